#pragma once
// An HTTP client that answers every download from a script instead of the
// network: a body handed over in blocks, a failure thrown, a body that never
// ends, or a wait before the first block until the test releases it. It
// records every download it was asked for.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "win-common/http/IHttpClient.h"

namespace QLTEST {

class ScriptedHttpClient : public QLCOMMON::IHttpClient {
public:
    struct Request {
        std::string url;
        QLCOMMON::ProxyInfo proxy;
    };

    // The body of every download, in blocks of blockSize bytes (0: one block).
    void SetBody(std::string body, std::size_t blockSize = 0);
    // Every download throws this.
    void SetFailure(std::exception_ptr failure);
    // Every download repeats its body's blocks until the callback ends it.
    void SetEndless(bool endless);
    // Downloads wait before their first block until Release (or a long bound).
    void Hold();
    void Release();

    int32_t Download(const std::string& url, const QLCOMMON::ProxyInfo& proxy,
                     QLCOMMON::HttpDownloadCallback callback) override;

    std::vector<Request> Downloads() const;
    // Waits until at least count downloads have begun; false after a long bound.
    bool WaitForDownloads(std::size_t count) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::string m_body;
    std::size_t m_blockSize = 0;
    std::exception_ptr m_failure;
    bool m_endless = false;
    bool m_held = false;
    std::vector<Request> m_downloads;
};

} // namespace QLTEST
