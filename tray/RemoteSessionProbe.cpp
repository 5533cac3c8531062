#include "tray/RemoteSessionProbe.h"

#include <array>
#include <string>

#include "win-common/json/Json.h"
#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"

namespace QLAGENTGUI {

using QLCOMMON::LogRecord;

namespace {

void Debug(const LogRecord& record)
{
    QLCOMMON::Logger::WriteDebug(QLCOMMON::LOG_DEBUG, record);
}

std::string Hex(const char* data, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        text.push_back(kDigits[byte >> 4U]);
        text.push_back(kDigits[byte & 0x0FU]);
    }
    return text;
}

} // namespace

RemoteSessionProbe::RemoteSessionProbe(std::shared_ptr<IVirtualChannelApi> channels,
                                       std::shared_ptr<IWindowSystem> windows)
    : m_channels(std::move(channels)), m_optimizer(std::move(windows))
{
}

RemoteSessionProbe::~RemoteSessionProbe()
{
    Close();
}

bool RemoteSessionProbe::Open()
{
    m_channel.reset();
    m_frames.Clear();
    if (!m_channels) {
        return false;
    }
    int error = 0;
    m_channel = m_channels->Open(kChannelName, &error);
    if (!m_channel) {
        if (!m_open_failure_logged) {
            m_open_failure_logged = true;
            Debug(LogRecord("WTSVirtualChannelOpen faild.").Add("GetLastError", error));
        }
        return false;
    }
    m_open_failure_logged = false;
    Debug(LogRecord("Remote session channel opened.").Add("name", std::string(kChannelName)));
    return true;
}

bool RemoteSessionProbe::SendRequest()
{
    if (!m_channel) {
        return false;
    }
    // An empty message: its length 0 and no text.
    static constexpr std::array<char, ChannelFrames::kHeadSize> kRequest{};
    int error = 0;
    if (!m_channel->Write(kRequest.data(), kRequest.size(), &error)) {
        Debug(LogRecord("WTSVirtualChannelWrite faild.").Add("GetLastError", error));
        Close();
        return false;
    }
    return true;
}

bool RemoteSessionProbe::Receive(std::chrono::milliseconds wait)
{
    std::array<char, kReadSize> buffer{};
    for (;;) {
        std::size_t got = 0;
        int error = 0;
        if (!m_channel->Read(buffer.data(), buffer.size(), wait, &got, &error)) {
            Debug(LogRecord("WTSVirtualChannelRead faild.").Add("GetLastError", error));
            Close();
            return false;
        }
        if (got == 0) {
            return true;
        }
        Debug(LogRecord("read data.").Add("data", Hex(buffer.data(), got)));
        m_frames.Append(buffer.data(), got);
        // A full read may have left more behind; what is held stays bounded
        // by one capped answer and one read.
        if (got < buffer.size() || m_frames.Held() > ChannelFrames::kHeadSize + ChannelFrames::kMaxText) {
            return true;
        }
        wait = std::chrono::milliseconds(0);
    }
}

bool RemoteSessionProbe::ReadMessage(QLCOMMON::Json* target, std::chrono::milliseconds wait)
{
    if (target == nullptr || !m_channel) {
        return false;
    }
    if (!m_frames.Ready() && !Receive(wait)) {
        return false;
    }
    std::string text;
    uint32_t size = 0;
    const ChannelFrames::Next next = m_frames.Take(&text, &size);
    if (next == ChannelFrames::Next::None) {
        return false;
    }
    Debug(LogRecord("parsed size from 4 bytes of head.").Add("size", size));
    if (next == ChannelFrames::Next::TooLong) {
        Debug(LogRecord("answer too long.").Add("size", size).Add("max", ChannelFrames::kMaxText));
        Close();
        return false;
    }
    if (!target->Parse(text.data(), static_cast<int>(text.size()))) {
        Debug(LogRecord("json parse faild."));
        Close();
        return false;
    }
    return true;
}

void RemoteSessionProbe::CheckExternalDisplay(std::chrono::milliseconds wait)
{
    // Only the first answer may read from the channel; the others were
    // already held, so one call never waits for more than one read.
    do {
        QLCOMMON::Json answer;
        if (!ReadMessage(&answer, wait)) {
            return;
        }
        Handle(answer);
    } while (m_frames.Ready());
}

void RemoteSessionProbe::Handle(const QLCOMMON::Json& answer)
{
    std::wstring value;
    if (!answer.GetNamedValue(L"externaldisplay", &value)) {
        Debug(LogRecord("dont have external display"));
        return;
    }
    Debug(LogRecord("has external display.").Add(L"external display", value));
    if (value == L"1") {
        m_optimizer.Stop();
    } else if (value == L"0") {
        m_optimizer.Start();
    }
}

void RemoteSessionProbe::Close()
{
    if (m_channel) {
        m_channel.reset();
        Debug(LogRecord("Remote session channel closed."));
    }
    m_frames.Clear();
    m_optimizer.Stop();
}

} // namespace QLAGENTGUI
