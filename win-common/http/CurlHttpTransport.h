#pragma once
// The HTTP exchange over libcurl. Nothing of libcurl's own defaults or of the
// environment reaches a request: the proxy is always set (none means none,
// whatever http_proxy or NO_PROXY say), HTTP/1.1 without "Expect:", peer and
// host verification always on, verbose output never on (it would print the
// proxy credentials). The body is pulled block by block: the transfer pauses
// while an unread block is held, so memory stays at one block.

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "win-common/http/IHttpTransport.h"

namespace QLCOMMON {

class CurlHttpTransport : public IHttpTransport {
public:
    // trustedCaPem empty: the system's CA bundle; otherwise exactly the
    // certificates of that PEM text are trusted.
    explicit CurlHttpTransport(std::string trustedCaPem = {});
    ~CurlHttpTransport() override;
    CurlHttpTransport(const CurlHttpTransport&) = delete;
    CurlHttpTransport& operator=(const CurlHttpTransport&) = delete;

    bool Connect(const UrlInfo& server, int64_t timeoutMs) override;
    bool OpenRequest(const std::string& verb, const std::string& path) override;
    bool SetProxy(const ProxyInfo& proxy) override;
    uint32_t Send(const std::string& headers, const std::string& body) override;
    uint32_t ReceiveResponse() override;
    uint32_t GetStatusCode() const override;
    const std::string& GetRawHeaders() const override;
    int64_t GetContentLength() const override;
    uint32_t QueryDataAvailable(size_t& available) override;
    uint32_t ReadData(unsigned char* buffer, size_t size, size_t& read) override;

    // The Windows HTTP error number that stands for a libcurl result.
    static uint32_t WinHttpErrorFor(CURLcode result);

private:
    struct EasyFree {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct MultiFree {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };
    struct ListFree {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };

    bool ApplyOptions(const std::string& headers);
    bool AddHeader(const std::string& line);
    template <typename Done>
    void Drive(Done done);
    uint32_t Failure() const;
    size_t Unread() const { return m_block.size() - m_blockOffset; }

    static int OnConnected(void* self, char*, char*, int, int);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);

    std::string m_trustedCaPem;
    std::unique_ptr<CURL, EasyFree> m_easy;
    std::unique_ptr<CURLM, MultiFree> m_multi;
    std::unique_ptr<curl_slist, ListFree> m_headerList;
    bool m_added = false;

    UrlInfo m_server;
    int64_t m_timeoutMs = 0;
    std::string m_verb;
    std::string m_url;
    ProxyInfo m_proxy;
    std::string m_body;

    using Clock = std::chrono::steady_clock;

    bool m_connected = false; // the connection (and any tunnel) stands
    curl_off_t m_uploaded = 0;
    curl_off_t m_downloaded = 0;
    Clock::time_point m_lastProgress;
    bool m_headDone = false; // the final answer's head has arrived
    bool m_finished = false;
    CURLcode m_result = CURLE_OK;
    bool m_paused = false;

    std::string m_rawHeaders;
    std::vector<unsigned char> m_block;
    size_t m_blockOffset = 0;
};

} // namespace QLCOMMON
