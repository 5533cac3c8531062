#include "tests/support/ScriptedHttpClient.h"

#include <chrono>
#include <thread>
#include <utility>

#include "win-common/error/WinErrors.h"

namespace QLTEST {

namespace {

constexpr auto kBound = std::chrono::seconds(30);

} // namespace

void ScriptedHttpClient::SetBody(std::string body, std::size_t blockSize)
{
    std::lock_guard guard(m_lock);
    m_body = std::move(body);
    m_blockSize = blockSize;
    m_failure = nullptr;
}

void ScriptedHttpClient::SetFailure(std::exception_ptr failure)
{
    std::lock_guard guard(m_lock);
    m_failure = std::move(failure);
}

void ScriptedHttpClient::SetEndless(bool endless)
{
    std::lock_guard guard(m_lock);
    m_endless = endless;
}

void ScriptedHttpClient::Hold()
{
    std::lock_guard guard(m_lock);
    m_held = true;
}

void ScriptedHttpClient::Release()
{
    {
        std::lock_guard guard(m_lock);
        m_held = false;
    }
    m_changed.notify_all();
}

int32_t ScriptedHttpClient::Download(const std::string& url, const QLCOMMON::ProxyInfo& proxy,
                                     QLCOMMON::HttpDownloadCallback callback)
{
    std::vector<std::vector<unsigned char>> blocks;
    bool endless = false;
    int64_t total = -1;
    {
        std::unique_lock guard(m_lock);
        m_downloads.push_back({url, proxy});
        m_changed.notify_all();
        m_changed.wait_for(guard, kBound, [this] { return !m_held; });
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
        const std::size_t size = m_blockSize == 0 ? m_body.size() : m_blockSize;
        for (std::size_t at = 0; at < m_body.size(); at += size) {
            const std::string piece = m_body.substr(at, size);
            blocks.emplace_back(piece.begin(), piece.end());
        }
        endless = m_endless;
        total = endless ? -1 : static_cast<int64_t>(m_body.size());
    }
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    do {
        for (const auto& block : blocks) {
            if (const uint32_t result = callback(block, total)) {
                return static_cast<int32_t>(result);
            }
        }
        if (endless) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } while (endless && std::chrono::steady_clock::now() < deadline);
    return QLCOMMON::S_OK;
}

std::vector<ScriptedHttpClient::Request> ScriptedHttpClient::Downloads() const
{
    std::lock_guard guard(m_lock);
    return m_downloads;
}

bool ScriptedHttpClient::WaitForDownloads(std::size_t count) const
{
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, kBound, [this, count] { return m_downloads.size() >= count; });
}

} // namespace QLTEST
