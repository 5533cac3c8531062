#include "win-common/pipe/SvcUiPrtcl.h"

#include <array>
#include <mutex>

#include "win-common/error/WinErrors.h"
#include "win-common/log/Log.h"
#include "win-common/pipe/ConnectionState.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/LittleEndian.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/ResponseCheckForUpdates.h"
#include "win-common/pipe/ResponsePermission.h"
#include "win-common/pipe/SettingMessage.h"

namespace QLCOMMON::SVC_UI_PRTCL {

namespace {

// The message of a received type; none for a type that a reader has no class for.
std::unique_ptr<MsgBase> MakeMessage(uint32_t type)
{
    switch (type) {
    case MSG_QUERY_CONN_STATE:
        return std::make_unique<QueryConnState>();
    case MSG_CONNECTION_STATE:
        return std::make_unique<ConnectionState>();
    case MSG_REQUEST_SETTINGS:
        return std::make_unique<RequestSettings>();
    case MSG_SETTING_MESSAGE:
        return std::make_unique<SettingMessage>();
    case MSG_RESPONSE_CHG_SETTINGS:
        return std::make_unique<ResponseChgSettings>();
    case MSG_QUERY_PERMISSION:
        return std::make_unique<QueryPermission>();
    case MSG_RESPONSE_PERMISSION:
        return std::make_unique<ResponsePermission>();
    case MSG_REQUEST_AUTHEN:
        return std::make_unique<RequestAuthen>();
    case MSG_RESPONSE_AUTHEN:
        return std::make_unique<ResponseAuthen>();
    case MSG_REQUEST_RELOGIN:
        return std::make_unique<RequestRelogin>();
    case MSG_REQUEST_LOGOUT:
        return std::make_unique<RequestLogout>();
    case MSG_RESPONSE_LOGOUT:
        return std::make_unique<ResponseLogout>();
    case MSG_REQUEST_CHECK_FOR_UPDATES:
        return std::make_unique<RequestCheckForUpdates>();
    case MSG_RESPONSE_CHECK_FOR_UPDATES:
        return std::make_unique<ResponseCheckForUpdates>();
    default:
        return nullptr;
    }
}

} // namespace

bool WriteHeader(std::vector<uint8_t>& frame, uint32_t size, uint32_t type, uint32_t version, int32_t result)
{
    if (size < MsgHeader::kSize) {
        return false;
    }
    try {
        frame.assign(size, 0);
    } catch (const std::exception&) {
        return false;
    }
    LittleEndian::Put32(frame.data(), size);
    LittleEndian::Put32(frame.data() + 4, type);
    LittleEndian::Put32(frame.data() + 8, version);
    LittleEndian::Put32(frame.data() + 12, static_cast<uint32_t>(result));
    return true;
}

bool WriteMessage(MsgBase& message, const std::shared_ptr<NamedPipe>& pipe, bool noWait)
{
    if (!pipe) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(pipe->Lock());
    try {
        std::vector<uint8_t> frame;
        if (!message.Serialize(frame)) {
            return false;
        }
        if (!pipe->WriteAsync(frame.data(), static_cast<uint32_t>(frame.size()))) {
            return false;
        }
        if (noWait) {
            return true;
        }
        const bool completed = pipe->WaitWrite();
        Log(LOG_DEBUG, LogRecord("Written sychronized via named pipe.")
                           .Add("completed", completed)
                           .Add("err", LogRecord::ErrorNumber{pipe->LastError()})
                           .AddCaller(&message));
        return completed;
    } catch (const std::exception&) {
        return false;
    }
}

int32_t ReadMessage(const std::shared_ptr<NamedPipe>& pipe, std::unique_ptr<MsgBase>& message)
{
    message.reset();
    if (!pipe) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> guard(pipe->Lock());
    try {
        std::array<uint8_t, 4> sizeBytes{};
        uint32_t got = 0;
        if (!pipe->Read(sizeBytes.data(), 4, &got) || got != 4) {
            return E_FAIL;
        }
        // The size is checked before anything is allocated from it.
        const uint32_t size = LittleEndian::Get32(sizeBytes.data());
        if (size < MsgHeader::kSize || size > MsgHeader::kMaxFrameSize) {
            return E_FAIL;
        }
        std::vector<uint8_t> frame(size, 0);
        LittleEndian::Put32(frame.data(), size);
        if (!pipe->Read(frame.data() + 4, size - 4, &got) || got != size - 4) {
            return E_FAIL;
        }
        return TakeMessage(frame, message);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

int32_t TakeMessage(const std::vector<uint8_t>& frame, std::unique_ptr<MsgBase>& message)
{
    message.reset();
    if (frame.size() < MsgHeader::kSize) {
        return E_FAIL;
    }
    try {
        message = MakeMessage(LittleEndian::Get32(frame.data() + 4));
        if (!message) {
            return RESULT_WRONG_TYPE;
        }
        return message->Deserialize(frame);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

} // namespace QLCOMMON::SVC_UI_PRTCL
