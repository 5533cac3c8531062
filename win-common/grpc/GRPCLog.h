#pragma once

namespace grpc {
class Status;
}

namespace QLCOMMON {

// The log lines of the shared read and write steps of the gateway calls.
class GRPCLog {
public:
    // "grpc receive exception" (ANNOYING).
    static void ReceiveException();
    // "gRPC Read failed." with the status code and message and the thread (WARNING).
    static void ReadFailed(const grpc::Status& status);
    // "gRPC send exception." / "gRPC send failed." with the thread (WARNING).
    static void SendException();
    static void SendFailed();
};

} // namespace QLCOMMON
