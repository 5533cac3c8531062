#include "tests/support/HttpProxyServer.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <fstream>
#include <memory>

#include "tests/support/HttpFileServer.h"

namespace {

using QLTEST::HttpProxyServer;

size_t Append(char* data, size_t size, size_t count, void* text)
{
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

// GET through the proxy; the HTTP status, the body in body.
long GetThroughProxy(const std::string& url, const std::string& proxy, const std::string& credentials,
                     std::string& body)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "");
    if (!credentials.empty()) {
        curl_easy_setopt(curl.get(), CURLOPT_PROXYUSERPWD, credentials.c_str());
    }
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl.get()) != CURLE_OK) {
        return -1;
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

class HttpProxyServerKinds : public testing::TestWithParam<HttpProxyServer::Kind> {};

TEST_P(HttpProxyServerKinds, RelaysOnlyWithItsCredentials)
{
    const QLTEST::TempDir folder;
    std::ofstream(folder.Path() / "page.txt") << "through the proxy";
    const QLTEST::HttpFileServer origin(folder.Path());
    const HttpProxyServer proxy(GetParam(), HttpProxyServer::Credentials{"alice", "s3cret"});

    std::string body;
    EXPECT_EQ(GetThroughProxy(origin.Url("page.txt"), proxy.Address(), "", body), 407);
    body.clear();
    EXPECT_EQ(GetThroughProxy(origin.Url("page.txt"), proxy.Address(), "alice:s3cret", body), 200);
    EXPECT_EQ(body, "through the proxy");
}

TEST_P(HttpProxyServerKinds, OpenProxyRelaysAndStopsWithItsObject)
{
    const QLTEST::TempDir folder;
    std::ofstream(folder.Path() / "page.txt") << "open";
    const QLTEST::HttpFileServer origin(folder.Path());
    std::string address;
    {
        const HttpProxyServer proxy(GetParam());
        address = proxy.Address();
        std::string body;
        EXPECT_EQ(GetThroughProxy(origin.Url("page.txt"), address, "", body), 200);
        EXPECT_EQ(body, "open");
    }
    std::string body;
    EXPECT_EQ(GetThroughProxy(origin.Url("page.txt"), address, "", body), -1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HttpProxyServerKinds,
                         testing::Values(HttpProxyServer::Kind::Tinyproxy, HttpProxyServer::Kind::Squid),
                         [](const testing::TestParamInfo<HttpProxyServer::Kind>& kind) {
                             return kind.param == HttpProxyServer::Kind::Tinyproxy ? "Tinyproxy" : "Squid";
                         });

} // namespace
