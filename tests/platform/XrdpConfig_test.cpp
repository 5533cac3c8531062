#include "platform/XrdpConfig.h"

#include <gtest/gtest.h>

#include "tests/support/HostTree.h"

namespace {

using QLPLATFORM::XrdpConfig;

TEST(XrdpConfig, NotInstalledWithoutItsIni)
{
    QLTEST::HostTree tree;
    const XrdpConfig xrdp(tree.Etc());
    EXPECT_FALSE(xrdp.Installed());
    EXPECT_FALSE(xrdp.ListenPort().has_value());
}

TEST(XrdpConfig, FindsTheFirstTcpPortOfGlobals)
{
    const struct {
        const char* ini;
        std::optional<uint16_t> port;
    } cases[] = {
        {"[Globals]\nport=3389\n", 3389},
        {"[globals]\r\n  PORT = 3390 \r\n", 3390},
        {"[Globals]\nport=tcp://.:3391\n", 3391},
        {"[Globals]\nport=tcp6://:3392\n", 3392},
        {"[Globals]\nport=TCP://:3397\n", 3397},
        {"[Globals]\nport=tcp6://{::1}:3393\n", 3393},
        {"[Globals]\nport=tcp6://[::]:3398\n", 3398},
        {"[Globals]\nport=tcp://:3399 tcp6://.:3400\n", 3399},
        {"[Globals]\nport=unix://./tmp/xrdp.socket  vsock://-1:3389\ttcp6://.:3401\n", 3401},
        {"[Globals]\nport=tcp://127.0.0.1 tcp://:abc tcp://:3402\n", 3402},
        {"[Globals]\nport=unix://./tmp/xrdp.socket 127.0.0.1:3394\n", 3394},
        {"[Globals]\nport=vsock://-1:3389 *:3395\n", 3395},
        {"[Globals]\nfork=true\n", 3389},
        {"[Globals]\n;port=4000\n#port=4001\n", 3389},
        {"[Globals]\nport=3389\n[Xorg]\nport=-1\n", 3389},
        {"[Xorg]\nport=5900\n", 3389},
        {"[Globals]\nuse_vsock=true\nport=3389\n", std::nullopt},
        {"[Globals]\nuse_vsock=true\nport=tcp://:3396\n", 3396},
        {"[Globals]\nuse_vsock=true\n", std::nullopt},
        {"[Globals]\nport=unix://./tmp/xrdp.socket\n", std::nullopt},
        {"[Globals]\nport=unix://./tmp/xrdp.socket vsock://3:3389\n", std::nullopt},
        {"[Globals]\nport=0\n", std::nullopt},
        {"[Globals]\nport=65536\n", std::nullopt},
        {"[Globals]\nport=ask3389\n", std::nullopt},
        {"[Globals]\nport=\n", std::nullopt},
    };
    for (const auto& c : cases) {
        QLTEST::HostTree tree;
        tree.Write("etc/xrdp/xrdp.ini", c.ini);
        const XrdpConfig xrdp(tree.Etc());
        EXPECT_TRUE(xrdp.Installed());
        EXPECT_EQ(c.port, xrdp.ListenPort()) << c.ini;
    }
}

} // namespace
