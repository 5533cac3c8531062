#include "platform/PacScriptFetcher.h"

#include <curl/curl.h>

#include <memory>

namespace QLPLATFORM {

namespace {

struct Sink {
    std::string* text;
    size_t maxBytes;
};

size_t Collect(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    if (bytes > sink->maxBytes - sink->text->size()) {
        return CURL_WRITEFUNC_ERROR; // over the cap: abort the transfer
    }
    sink->text->append(data, bytes);
    return bytes;
}

} // namespace

PacScriptFetcher::PacScriptFetcher(std::chrono::milliseconds timeout, size_t maxBytes)
    : m_timeout(timeout), m_maxBytes(maxBytes)
{
}

PacStatus PacScriptFetcher::Fetch(const std::string& url, std::string& script) const
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        return PacStatus::DownloadFailed;
    }
    std::string text;
    Sink sink{&text, m_maxBytes};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    // The script tells which proxy to use, so it is fetched without one.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "ProxyAutoCfg");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(m_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_maxBytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    if (curl_easy_perform(handle) != CURLE_OK) {
        return PacStatus::DownloadFailed;
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        return PacStatus::DownloadFailed;
    }
    script = std::move(text);
    return PacStatus::Ok;
}

} // namespace QLPLATFORM
