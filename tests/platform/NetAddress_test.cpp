#include "platform/NetAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

namespace {

using QLPLATFORM::NetAddress;
using Family = NetAddress::Family;

TEST(NetAddress, LoopbackIPv4IsAStreamAddressOfThePort)
{
    const NetAddress address = NetAddress::LoopbackIPv4(3389);
    EXPECT_EQ(address.GetFamily(), Family::IPv4);
    EXPECT_EQ(address.Text(), "127.0.0.1");
    EXPECT_EQ(address.Domain(), AF_INET);
    EXPECT_EQ(address.SocketType(), SOCK_STREAM);
    ASSERT_EQ(address.Size(), sizeof(sockaddr_in));
    sockaddr_in raw{};
    std::memcpy(&raw, address.Data(), sizeof(raw));
    EXPECT_EQ(raw.sin_family, AF_INET);
    EXPECT_EQ(ntohs(raw.sin_port), 3389);
    EXPECT_EQ(ntohl(raw.sin_addr.s_addr), INADDR_LOOPBACK);
}

TEST(NetAddress, IPv6IsWrittenAsInetNtopWritesIt)
{
    sockaddr_in6 raw{};
    raw.sin6_family = AF_INET6;
    ASSERT_EQ(inet_pton(AF_INET6, "2001:db8:0:0:0:0:0:1", &raw.sin6_addr), 1);
    const NetAddress address(AF_INET6, SOCK_STREAM, IPPROTO_TCP, &raw, sizeof(raw));
    EXPECT_EQ(address.GetFamily(), Family::IPv6);
    EXPECT_EQ(address.Text(), "2001:db8::1");
    EXPECT_EQ(address.Protocol(), IPPROTO_TCP);
}

// An address of another family, or one too short for its family, has no text.
TEST(NetAddress, OtherOrShortAddressesHaveNoText)
{
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    const NetAddress other(AF_UNIX, SOCK_STREAM, 0, &local, sizeof(local));
    EXPECT_EQ(other.GetFamily(), Family::Other);
    EXPECT_FALSE(other.Text());

    sockaddr_in6 raw{};
    raw.sin6_family = AF_INET6;
    const NetAddress shortV6(AF_INET6, SOCK_STREAM, 0, &raw, sizeof(sockaddr_in));
    EXPECT_EQ(shortV6.GetFamily(), Family::Other);
    EXPECT_FALSE(shortV6.Text());
}

} // namespace
