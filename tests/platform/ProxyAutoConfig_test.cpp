#include "platform/ProxyAutoConfig.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/SanitizerBuild.h"
#include "tests/support/HttpFileServer.h"
#include "tests/support/TcpSinkServer.h"
#include "tests/support/TempDir.h"

namespace {

using QLPLATFORM::PacStatus;
using QLPLATFORM::ProxyAutoConfig;
using namespace std::chrono_literals;

// Scripts live in files of a temp folder served over loopback HTTP.
class ProxyAutoConfigTest : public testing::Test {
protected:
    std::string Publish(const std::string& name, const std::string& script)
    {
        std::ofstream(m_folder.Path() / name, std::ios::binary) << script;
        return m_server.Url(name);
    }

    static std::string Returning(const std::string& body)
    {
        return "function FindProxyForURL(url, host) {\n" + body + "\n}\n";
    }

    static ProxyAutoConfig::Result Find(const std::string& scriptUrl, const ProxyAutoConfig& autoConfig)
    {
        return autoConfig.FindProxyForUrl(scriptUrl, "https://login.example.com/api/login", "login.example.com");
    }

    ProxyAutoConfig::Limits m_limits{5s, 64UL * 1024, 5s};
    ProxyAutoConfig m_pac{QLTEST_PAC_HELPER, m_limits};
    QLTEST::TempDir m_folder;
    QLTEST::HttpFileServer m_server{m_folder.Path()};
};

struct ScriptCase {
    const char* name;
    const char* body;
    PacStatus status;
    const char* list;
};

void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProxyAutoConfigScripts : public ProxyAutoConfigTest, public testing::WithParamInterface<ScriptCase> {};

TEST_P(ProxyAutoConfigScripts, AnswerIsConvertedOrFailureReported)
{
    const ScriptCase& c = GetParam();
    const ProxyAutoConfig::Result result = Find(Publish("proxy.pac", Returning(c.body)), m_pac);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.proxyList, c.list);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyAutoConfigScripts,
    testing::Values(
        ScriptCase{"Direct", R"(return "DIRECT";)", PacStatus::Ok, ""},
        ScriptCase{"SingleProxy", R"(return "PROXY 127.0.0.1:3128";)", PacStatus::Ok, "127.0.0.1:3128"},
        ScriptCase{
            "FailoverList",
            R"(return "PROXY first.example:8080; SOCKS5 s.example:1080; HTTP second.example:3128; DIRECT; PROXY never.example:1";)",
            PacStatus::Ok, "first.example:8080;second.example:3128"},
        ScriptCase{
            "SeesUrlAndHost",
            R"(if (host == "login.example.com" && shExpMatch(url, "https://*/api/*") && dnsDomainIs(host, ".example.com"))
                          return "PROXY by-host.example:1";
                      return "DIRECT";)",
            PacStatus::Ok, "by-host.example:1"},
        ScriptCase{"Throws", R"(throw "no proxy for you";)", PacStatus::ScriptFailed, ""},
        ScriptCase{"SyntaxError", R"(return "DIRECT"; {{)", PacStatus::ScriptFailed, ""}));

TEST_F(ProxyAutoConfigTest, ScriptExhaustingMemoryEndsInTheHelperAlone)
{
    if (QLPLATFORM::kSanitizerBuild) {
        GTEST_SKIP() << "the helper of a sanitizer build has no memory bound: its shadow memory does not fit in one";
    }
    // Whether the memory bound or the time limit ends it first depends on the machine's load.
    const auto result = Find(Publish("greedy.pac", Returning(R"(var s = "x"; while (true) { s = s + s; })")), m_pac);
    EXPECT_TRUE(result.status == PacStatus::ScriptFailed || result.status == PacStatus::TimedOut);
    EXPECT_EQ(result.proxyList, "");
    EXPECT_EQ(Find(Publish("after.pac", Returning(R"(return "DIRECT";)")), m_pac).status, PacStatus::Ok);
}

TEST_F(ProxyAutoConfigTest, ScriptWithoutTheFunctionFails)
{
    EXPECT_EQ(Find(Publish("none.pac", "var unrelated = 1;"), m_pac).status, PacStatus::ScriptFailed);
}

TEST_F(ProxyAutoConfigTest, ScriptLoopingForeverIsKilledAtTheLimitAndTheCallerGoesOn)
{
    m_limits.evaluationLimit = 1s;
    const ProxyAutoConfig bounded(QLTEST_PAC_HELPER, m_limits);
    const auto looping = Find(Publish("loop.pac", Returning("while (true) {}")), bounded);
    EXPECT_EQ(looping.status, PacStatus::TimedOut);
    EXPECT_EQ(looping.proxyList, "");
    // Nothing of the killed run stays behind: the next script is answered (with the usual limit,
    // since a helper of a sanitizer build on a busy machine may take a second to start).
    const auto next = Find(Publish("next.pac", Returning(R"(return "PROXY after.example:1";)")), m_pac);
    EXPECT_EQ(next.status, PacStatus::Ok);
    EXPECT_EQ(next.proxyList, "after.example:1");
}

TEST_F(ProxyAutoConfigTest, ScriptsThatCannotBeFetchedAreDownloadFailures)
{
    EXPECT_EQ(Find(m_server.Url("missing.pac"), m_pac).status, PacStatus::DownloadFailed);
    EXPECT_EQ(Find("file:///etc/hostname", m_pac).status, PacStatus::DownloadFailed);
    EXPECT_EQ(Find("not a url", m_pac).status, PacStatus::DownloadFailed);
    const std::string big = Returning("return \"DIRECT\";") + "//" + std::string(m_limits.maxScriptBytes, 'x');
    EXPECT_EQ(Find(Publish("big.pac", big), m_pac).status, PacStatus::DownloadFailed);
}

TEST_F(ProxyAutoConfigTest, ServerThatNeverAnswersEndsAtTheFetchTimeout)
{
    QLTEST::TcpSinkServer silent;
    m_limits.fetchTimeout = 500ms;
    const ProxyAutoConfig bounded(QLTEST_PAC_HELPER, m_limits);
    EXPECT_EQ(Find("http://127.0.0.1:" + std::to_string(silent.Port()) + "/proxy.pac", bounded).status,
              PacStatus::DownloadFailed);
}

TEST_F(ProxyAutoConfigTest, MissingHelperIsAScriptFailure)
{
    const ProxyAutoConfig broken(m_folder.Path() / "no-such-helper", m_limits);
    EXPECT_EQ(Find(Publish("ok.pac", Returning(R"(return "DIRECT";)")), broken).status, PacStatus::ScriptFailed);
}

} // namespace
