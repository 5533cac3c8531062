#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <variant>

#include "agent/QLClientUpdater.h"
#include "tests/support/AgentProcess.h"
#include "tests/support/TempDir.h"
#include "win-common/error/Exception.h"
#include "win-common/grpc/GRPCRequestFactory.h"
#include "win-common/http/HttpClientWrapper.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/text/StringUtils.h"

namespace {

TEST(DevGatewayTest, AgentRequestsWorkAgainstTheDevelopmentGateway)
{
    QLTEST::AgentProcess gateway(QL_DEV_GATEWAY_PROGRAM, {}, {}, true);
    const std::string listening = gateway.WaitForLine("listening ");
    ASSERT_FALSE(listening.empty());
    const std::string uri = listening.substr(10);

    QLCOMMON::GRPCRequestFactory factory;
    auto base =
        factory.CreateBaseConnectionAgent(uri, QLCOMMON::ProxyInfo(), "secret-token", "base-1", "pc", "group", "alice");
    base->Start();
    const std::string described = gateway.WaitForLine("call AgentBaseConnection");
    EXPECT_NE(described.find("base_connection_session_id=base-1"), std::string::npos);
    EXPECT_NE(described.find("authorization-length=12"), std::string::npos);
    EXPECT_EQ(described.find("secret-token"), std::string::npos);

    ASSERT_TRUE(gateway.Write("start 3389 remote-9 AWSALB=dev 500\n"));
    QLCOMMON::BaseConnectionRequest request;
    base->Read(&request);
    const auto& start = std::get<QLCOMMON::StartRemoteRequest>(request);
    EXPECT_EQ(start.dst_port, 3389);
    EXPECT_EQ(start.remote_connection_session_id, "remote-9");
    EXPECT_EQ(start.sticky_session, "AWSALB=dev");
    EXPECT_EQ(start.max_bitrate, 500u);

    auto remote = factory.CreateRemoteConnectionAgent(QLCOMMON::ProxyInfo(), start.sticky_session, "base-1",
                                                      start.remote_connection_session_id, "alice");
    remote->Start();
    remote->Write("echo me", 7);
    ASSERT_EQ(remote->Read(), 7u);
    char echoed[7];
    ASSERT_TRUE(remote->GetData(echoed, sizeof echoed));
    EXPECT_EQ(std::string(echoed, 7), "echo me");

    ASSERT_TRUE(gateway.Write("end 16 token expired\n"));
    try {
        base->Read(nullptr);
        ADD_FAILURE() << "read succeeded";
    } catch (const QLCOMMON::Exception& e) {
        EXPECT_EQ(e.GetValue(), -92);
    }
    remote->Stop();
}

TEST(DevGatewayTest, UpdatesFolderServesTheDescriptionThatTheUpdaterChecks)
{
    const QLTEST::TempDir folder;
    std::ofstream(folder.Path() / "main.json")
        << R"({"tv-agent": {"linux-x86_64": {"uri": "http://127.0.0.1/tv-agent.run", "ver": "99.0.0.0"}}})";
    QLTEST::AgentProcess gateway(QL_DEV_GATEWAY_PROGRAM, {"--updates", folder.Path().string()}, {}, true);
    const std::string line = gateway.WaitForLine("updates ");
    ASSERT_FALSE(line.empty());
    const std::string uri = line.substr(8);
    EXPECT_EQ(uri.rfind("http://127.0.0.1:", 0), 0u);

    QLCOMMON::QLClientUpdater updater(std::make_shared<QLCOMMON::HttpClientWrapper>());
    updater.SetAppName(L"tv-agent");
    updater.SetPlatform(L"linux-x86_64");
    updater.SetCurrentVersion(L"1.0.0.0");
    updater.SetAutoUpdateUri(QLCOMMON::StringUtils::StringToWstring(uri));
    QLCOMMON::ClientUpdateInfoItem item;
    EXPECT_EQ(updater.CheckForUpdates(&item), 0);
    EXPECT_EQ(item.ver, L"99.0.0.0");
}

} // namespace
