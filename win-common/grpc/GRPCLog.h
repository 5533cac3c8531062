#pragma once
#include <exception>
#include <string>

#include "win-common/log/LogLevel.h"

namespace grpc {
class Status;
}

namespace QLCOMMON {

// The log lines of the gateway requests, written straight to the log file.
class GRPCLog {
public:
    // One line of UTF-8 text.
    static void Line(LogLevel level, const std::string& text);
    // A record of the request object and the calling thread ("this", "thread").
    static void Call(LogLevel level, const char* message, const void* request);
    // The library's convention for a caught exception: its text and the function, WARNING.
    static void Caught(const std::exception& e, const char* function);

    // The shared read and write steps.
    static void ReceiveException();
    static void ReadFailed(const grpc::Status& status);
    static void SendException();
    static void SendFailed();
};

} // namespace QLCOMMON
