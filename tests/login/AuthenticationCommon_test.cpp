// The gateway address of the process's login object, read from other threads
// while login objects come and go.
#include "win-common/login/AuthenticationCommon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace QLCOMMON {
namespace {

TEST(AuthenticationCommonTest, AddressOfTheLiveLoginObject)
{
    EXPECT_EQ(AuthenticationCommon::GetInstanceGatewayUri(), "");
    {
        AuthenticationCommon login;
        EXPECT_EQ(AuthenticationCommon::GetInstanceGatewayUri(), "");
        login.SetGatewayUri("https://gw.example.test:8443");
        EXPECT_EQ(AuthenticationCommon::GetInstanceGatewayUri(), "https://gw.example.test:8443");
    }
    EXPECT_EQ(AuthenticationCommon::GetInstanceGatewayUri(), "");
}

TEST(AuthenticationCommonTest, OlderObjectGoingAwayKeepsTheNewerOne)
{
    auto older = std::make_unique<AuthenticationCommon>();
    older->SetGatewayUri("old:1");
    AuthenticationCommon newer;
    newer.SetGatewayUri("new:2");
    older.reset();
    EXPECT_EQ(AuthenticationCommon::GetInstanceGatewayUri(), "new:2");
}

// Readers race with the destruction of login objects; run under a sanitizer
// or valgrind this shows any read of a destroyed object.
TEST(AuthenticationCommonTest, ReadersNeverSeeADestroyedObject)
{
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            const std::string uri = AuthenticationCommon::GetInstanceGatewayUri();
            ASSERT_TRUE(uri.empty() || uri == std::string(64, 'g')) << uri;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        AuthenticationCommon login;
        login.SetGatewayUri(std::string(64, 'g'));
    }
    stop = true;
    reader.join();
}

} // namespace
} // namespace QLCOMMON
