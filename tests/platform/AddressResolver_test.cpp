#include "platform/AddressResolver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace {

using QLPLATFORM::AddressResolver;
using QLPLATFORM::NetAddress;
using Failure = AddressResolver::Failure;

uint16_t PortOf(const NetAddress& address)
{
    sockaddr_in6 raw{};
    std::memcpy(&raw, address.Data(), std::min(address.Size(), sizeof(raw)));
    return ntohs(raw.sin6_port); // at the same place in sockaddr_in
}

TEST(AddressResolver, NumericAddressesResolveToThemselvesAsStreamAddresses)
{
    const struct {
        const char* host;
        NetAddress::Family family;
    } cases[] = {{"127.0.0.1", NetAddress::Family::IPv4}, {"::1", NetAddress::Family::IPv6}};
    for (const auto& c : cases) {
        const AddressResolver::Result result = AddressResolver::Resolve(c.host, "8443");
        ASSERT_EQ(result.failure, Failure::None) << c.host;
        ASSERT_EQ(result.addresses.size(), 1u) << c.host;
        const NetAddress& address = result.addresses[0];
        EXPECT_EQ(address.GetFamily(), c.family) << c.host;
        EXPECT_EQ(address.Text(), c.host);
        EXPECT_EQ(address.SocketType(), SOCK_STREAM) << c.host;
        EXPECT_EQ(PortOf(address), 8443) << c.host;
    }
}

TEST(AddressResolver, LocalhostResolvesToLoopbackAddresses)
{
    const AddressResolver::Result result = AddressResolver::Resolve("localhost", "80");
    ASSERT_EQ(result.failure, Failure::None);
    ASSERT_FALSE(result.addresses.empty());
    for (const NetAddress& address : result.addresses) {
        const std::string text = address.Text().value_or("");
        EXPECT_TRUE(text == "::1" || text.rfind("127.", 0) == 0) << text;
        EXPECT_EQ(PortOf(address), 80);
    }
}

// A port is taken as digits only, and a name that is not there gives no address.
TEST(AddressResolver, UnknownNamesAndServiceNamesFail)
{
    const AddressResolver::Result named = AddressResolver::Resolve("127.0.0.1", "http");
    EXPECT_EQ(named.failure, Failure::NoName);
    EXPECT_TRUE(named.addresses.empty());

    // Without a name server the answer is "try again" rather than "no such name".
    const AddressResolver::Result unknown = AddressResolver::Resolve("no-such-host.invalid", "443");
    EXPECT_TRUE(unknown.failure == Failure::NoName || unknown.failure == Failure::NoData ||
                unknown.failure == Failure::TryAgain)
        << static_cast<int>(unknown.failure);
    EXPECT_EQ(unknown.error, 0);
    EXPECT_TRUE(unknown.addresses.empty());
}

} // namespace
