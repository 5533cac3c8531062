#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <variant>

#include "agent/SettingReaders.h"
#include "proto/quillora.pb.h"
#include "tests/support/LoopbackGateway.h"
#include "win-common/error/Exception.h"
#include "win-common/grpc/GRPCRequestFactory.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/net/ProxyInfo.h"

// Starts the base connection, has the gateway send one start request naming the
// remote session and reads it back. Returns the gateway's side of the call, null
// when no call arrived.
inline std::shared_ptr<QLTEST::GatewayCall> RoundTrip(QLTEST::LoopbackGateway& gateway,
                                                      QLCOMMON::IGRPCRequestBaseConnectionAgent& base,
                                                      const std::string& remoteId)
{
    base.Start();
    auto call = gateway.WaitForCall(QLTEST::LoopbackGateway::kBaseConnection);
    if (!call) {
        return call;
    }
    ql::AgentBaseConnectionResponse response;
    response.set_remoteconnectionsessionid(remoteId);
    call->Send(response);
    QLCOMMON::BaseConnectionRequest record;
    base.Read(&record);
    EXPECT_EQ(std::get<QLCOMMON::StartRemoteRequest>(record).remote_connection_session_id, remoteId);
    return call;
}

// Starts the base connection and returns the "#000-003" value of its first read, for
// a connection that must be refused before it reaches the gateway. Should the call
// arrive after all, the gateway ends it (ABORTED, -93) so the read cannot hang.
inline int32_t RefusedRead(QLTEST::LoopbackGateway& gateway, QLCOMMON::IGRPCRequestBaseConnectionAgent& base)
{
    base.Start();
    auto read = std::async(std::launch::async, [&] {
        try {
            base.Read(nullptr);
            return 0;
        } catch (const QLCOMMON::Exception& e) {
            return e.GetValue();
        }
    });
    while (read.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        if (auto call = gateway.WaitForCall(QLTEST::LoopbackGateway::kBaseConnection, std::chrono::milliseconds(0))) {
            call->Finish(grpc::Status(grpc::StatusCode::ABORTED, "should not have arrived"));
        }
    }
    return read.get();
}

// A plain loopback gateway and a factory whose base connection (token "token-1",
// session "base-1") has been made against it, for the request tests of this folder.
class GatewayFixture : public ::testing::Test {
protected:
    static constexpr const char* kToken = "token-1";
    static constexpr const char* kCookie = "AWSALB=cookie-1";

    std::shared_ptr<QLCOMMON::IGRPCRequestBaseConnectionAgent> CreateBase(const std::string& token = kToken)
    {
        return m_factory.CreateBaseConnectionAgent(m_gateway.Uri(), m_noProxy, token, "base-1", "PC%20one", "group%201",
                                                   "alice@example.com");
    }

    // Made and started; the gateway's side of the call is in remoteCall.
    std::shared_ptr<QLCOMMON::IGRPCRequestRemoteConnection> StartRemote()
    {
        CreateBase();
        auto remote =
            m_factory.CreateRemoteConnectionAgent(m_noProxy, kCookie, "base-1", "remote-1", "alice@example.com");
        remote->Start();
        m_remoteCall = m_gateway.WaitForCall(QLTEST::LoopbackGateway::kRemoteConnection);
        EXPECT_NE(m_remoteCall, nullptr);
        return remote;
    }

    static QLCOMMON::RemoteSessionInfo Session() { return {"base-1", "remote-1", kCookie, "alice@example.com"}; }

    // The "#000-003" value the call throws (a failure when it throws nothing else).
    static int32_t FailureOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const QLCOMMON::Exception& e) {
            EXPECT_TRUE(e.IsCode(QLCOMMON::RC_000_003)) << e.GetCode();
            return e.GetValue();
        }
        ADD_FAILURE() << "no exception";
        return 0;
    }

    // The code of the factory's exception.
    static const char* CodeOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const QLCOMMON::Exception& e) {
            return e.GetCode();
        }
        ADD_FAILURE() << "no exception";
        return nullptr;
    }

    QLTEST::LoopbackGateway m_gateway;
    QLCOMMON::GRPCRequestFactory m_factory{QLCOMMON::RootCertificates::GatewayPem(), &QLAGENT::ReadChannelSizes};
    QLCOMMON::ProxyInfo m_noProxy;
    std::shared_ptr<QLTEST::GatewayCall> m_remoteCall;
};
