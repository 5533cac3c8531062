#include "win-common/grpc/GRPCLog.h"

#include <grpcpp/support/status.h>

#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"
#include "win-common/text/StringUtils.h"

namespace QLCOMMON {

void GRPCLog::Line(LogLevel level, const std::string& text)
{
    Logger::Write(level, StringUtils::StringToWstring(text));
}

void GRPCLog::Call(LogLevel level, const char* message, const void* request)
{
    Logger::WriteDebug(level, LogRecord(message).AddCaller(request));
}

void GRPCLog::Caught(const std::exception& e, const char* function)
{
    Logger::WriteRecord(LOG_WARNING, LogRecord(e.what()).AddFunction(function));
}

void GRPCLog::ReceiveException()
{
    Logger::WriteRecord(LOG_ANNOYING, LogRecord("grpc receive exception"));
}

void GRPCLog::ReadFailed(const grpc::Status& status)
{
    Logger::WriteDebug(LOG_WARNING, LogRecord("gRPC Read failed.")
                                        .Add("error_code", static_cast<int>(status.error_code()))
                                        .Add("error_message", status.error_message())
                                        .Add("thread_id", LogRecord::ThreadId::Current()));
}

void GRPCLog::SendException()
{
    Logger::WriteDebug(LOG_WARNING, LogRecord("gRPC send exception.").Add("thread_id", LogRecord::ThreadId::Current()));
}

void GRPCLog::SendFailed()
{
    Logger::WriteDebug(LOG_WARNING, LogRecord("gRPC send failed.").Add("thread_id", LogRecord::ThreadId::Current()));
}

} // namespace QLCOMMON
