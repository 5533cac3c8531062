#include "tests/support/StatusPipeClient.h"

#include <memory>
#include <thread>

#include "win-common/error/WinErrors.h"
#include "win-common/pipe/PipeName.h"
#include "win-common/pipe/SvcUiPrtcl.h"
#include "win-common/text/StringUtils.h"

namespace QLTEST {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Reads start only once bytes are there; this bounds the wait for the rest of a frame.
constexpr std::chrono::milliseconds kReadWait{5000};

} // namespace

StatusPipeClient::StatusPipeClient(const std::string& serviceId)
    : m_pipe(std::make_shared<QLCOMMON::NamedPipe>(kReadWait))
{
    const std::wstring name = QLCOMMON::PipeName::WithServiceId(QLCOMMON::PipeName::kStatus,
                                                                QLCOMMON::StringUtils::StringToWstring(serviceId));
    const Clock::time_point deadline = Clock::now() + kWait;
    while (!m_pipe->Open(name) && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
}

std::unique_ptr<QLCOMMON::SVC_UI_PRTCL::MsgBase> StatusPipeClient::NextMessage(std::chrono::milliseconds wait)
{
    const Clock::time_point deadline = Clock::now() + wait;
    while (Clock::now() < deadline) {
        uint32_t available = 0;
        if (!m_pipe->Peek(&available)) {
            return nullptr;
        }
        if (available == 0) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        std::unique_ptr<QLCOMMON::SVC_UI_PRTCL::MsgBase> message;
        const int32_t result = QLCOMMON::SVC_UI_PRTCL::ReadMessage(m_pipe, message);
        if (result == QLCOMMON::E_FAIL) {
            return nullptr;
        }
        if (result == QLCOMMON::S_OK && message) {
            return message;
        }
    }
    return nullptr;
}

template <class Message>
std::optional<Message> StatusPipeClient::NextOf(std::chrono::milliseconds wait)
{
    const Clock::time_point deadline = Clock::now() + wait;
    while (Clock::now() < deadline) {
        const auto message =
            NextMessage(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!message) {
            return std::nullopt;
        }
        if (const auto* state = dynamic_cast<const State*>(message.get())) {
            m_seen.push_back(*state);
        }
        if (const auto* wanted = dynamic_cast<const Message*>(message.get())) {
            return *wanted;
        }
    }
    return std::nullopt;
}

std::optional<StatusPipeClient::State> StatusPipeClient::Next(std::chrono::milliseconds wait)
{
    return NextOf<State>(wait);
}

std::optional<StatusPipeClient::UpdateNotice> StatusPipeClient::NextUpdateNotice(std::chrono::milliseconds wait)
{
    return NextOf<UpdateNotice>(wait);
}

std::optional<StatusPipeClient::State> StatusPipeClient::NextMatching(const std::function<bool(const State&)>& wanted,
                                                                      std::chrono::milliseconds wait)
{
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) {
            return std::nullopt;
        }
        std::optional<State> state = Next(left);
        if (!state || wanted(*state)) {
            return state;
        }
    }
}

std::optional<StatusPipeClient::State> StatusPipeClient::NextWithStatus(int32_t status, std::chrono::milliseconds wait)
{
    return NextMatching([status](const State& state) { return state.status == status; }, wait);
}

bool StatusPipeClient::ClosedByService(std::chrono::milliseconds wait)
{
    const Clock::time_point deadline = Clock::now() + wait;
    while (Clock::now() < deadline) {
        uint32_t available = 0;
        if (!m_pipe->Peek(&available)) {
            return true;
        }
        if (available > 0) {
            std::unique_ptr<QLCOMMON::SVC_UI_PRTCL::MsgBase> message;
            QLCOMMON::SVC_UI_PRTCL::ReadMessage(m_pipe, message);
        } else {
            std::this_thread::sleep_for(1ms);
        }
    }
    return false;
}

} // namespace QLTEST
