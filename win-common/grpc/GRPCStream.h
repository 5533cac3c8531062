#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>

#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>

#include "win-common/grpc/GRPCError.h"
#include "win-common/grpc/GRPCLog.h"

namespace QLCOMMON {

// The stream of one gateway call (a grpc::ClientReaderWriter or grpc::ClientReader) with
// the read and write steps that every request object shares. gRPC aborts the process
// on a second Finish or WritesDone of a call, so each is done at most once here: a read
// after the end throws the end's number again, a write after a half-close fails.
// One thread may read while another writes; Stop (the context's TryCancel) ends both.
template <class Stream>
class GRPCStream {
public:
    bool IsOpen() const { return m_stream != nullptr; }

    // The stream of the call that the context carries.
    void Open(std::unique_ptr<Stream> stream, grpc::ClientContext& context)
    {
        m_stream = std::move(stream);
        m_context = &context;
    }

    // Returns only with a message read; throws "#000-003" with -200 (not started),
    // -198 (an exception) or the number of the call's final status.
    template <class Message>
    void Read(Message& message)
    {
        if (!m_stream) {
            GRPCError::Throw(GRPCError::kNoStream);
        }
        if (m_ended) {
            GRPCError::Throw(m_endValue);
        }
        bool received = false;
        try {
            MarkUnread(message);
            received = m_stream->Read(&message);
        } catch (const std::exception& e) {
            GRPCLog::ReceiveException();
            GRPCError::Throw(GRPCError::kReadException, e.what());
        }
        if (received) {
            return;
        }
        grpc::Status status;
        if (IsUnread(message)) {
            status = m_stream->Finish();
        } else {
            // A message came but did not parse. gRPC leaves such a call open, and
            // Finish would wait for the gateway to end it: end it here instead.
            m_context->TryCancel();
            m_stream->Finish();
            status = grpc::Status(grpc::StatusCode::INTERNAL, "Failed to parse server response");
        }
        m_ended = true;
        m_endValue = GRPCError::ConvertGrpcStatusCode(status.error_code());
        GRPCLog::ReadFailed(status);
        GRPCError::Throw(m_endValue);
    }

    // Sends one message; throws "#000-003" with -200 (not started) or -197 (failed,
    // after which the stream is half-closed). The failure lines are logged when asked.
    template <class Message>
    void Write(const Message& message, bool logFailure = true)
    {
        if (!m_stream) {
            GRPCError::Throw(GRPCError::kNoStream);
        }
        if (m_writesDone) {
            GRPCError::Throw(GRPCError::kWriteFailed);
        }
        bool sent = false;
        try {
            sent = m_stream->Write(message);
        } catch (const std::exception& e) {
            if (logFailure) {
                GRPCLog::SendException();
            }
            GRPCError::Throw(GRPCError::kWriteFailed, e.what());
        }
        if (sent) {
            return;
        }
        if (logFailure) {
            GRPCLog::SendFailed();
        }
        if (!m_writesDone.exchange(true)) {
            m_stream->WritesDone();
        }
        GRPCError::Throw(GRPCError::kWriteFailed);
    }

private:
    // Parsing a message clears it first, so this mark survives a read only when no
    // message arrived at all. The field number is the highest there is; no message
    // of the protocol uses it.
    static constexpr int kUnreadMark = 536870911;

    static void MarkUnread(google::protobuf::Message& message)
    {
        message.GetReflection()->MutableUnknownFields(&message)->AddVarint(kUnreadMark, 1);
    }

    static bool IsUnread(const google::protobuf::Message& message)
    {
        const google::protobuf::UnknownFieldSet& unknown = message.GetReflection()->GetUnknownFields(message);
        return unknown.field_count() > 0 && unknown.field(unknown.field_count() - 1).number() == kUnreadMark;
    }

    std::unique_ptr<Stream> m_stream;
    grpc::ClientContext* m_context = nullptr;
    // Written by the writing thread only, read by it; atomic so a reader may look too.
    std::atomic<bool> m_writesDone{false};
    // The reading thread's own: the call has been finished and ended with this number.
    bool m_ended = false;
    int32_t m_endValue = GRPCError::kFailed;
};

} // namespace QLCOMMON
