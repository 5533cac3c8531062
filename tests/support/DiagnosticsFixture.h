#pragma once
// Stand-in sources of the tray's diagnostics text with fixed answers, and the
// settings they are read with.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tray/DiagnosticsSources.h"

namespace QLTEST {

class FixedAdapters : public QLAGENTGUI::INetworkAdapterSource {
public:
    explicit FixedAdapters(std::optional<std::vector<QLAGENTGUI::NetworkAdapter>> adapters)
        : m_adapters(std::move(adapters))
    {
    }
    bool ListAdapters(std::vector<QLAGENTGUI::NetworkAdapter>& list) const override
    {
        if (!m_adapters) {
            return false;
        }
        list = *m_adapters;
        return true;
    }

private:
    std::optional<std::vector<QLAGENTGUI::NetworkAdapter>> m_adapters;
};

class FixedProxy : public QLAGENTGUI::ISystemProxySource {
public:
    FixedProxy(QLAGENTGUI::InternetProxyValues user, std::optional<std::wstring> machine)
        : m_user(std::move(user)), m_machine(std::move(machine))
    {
    }
    QLAGENTGUI::InternetProxyValues UserProxy() const override { return m_user; }
    std::optional<std::wstring> MachineProxy() const override { return m_machine; }

private:
    QLAGENTGUI::InternetProxyValues m_user;
    std::optional<std::wstring> m_machine;
};

class FixedClock : public QLAGENTGUI::IClockSource {
public:
    FixedClock(QLPLATFORM::LocalTime now, int32_t bias, std::optional<QLPLATFORM::LocalTime> boot)
        : m_now(now), m_bias(bias), m_boot(boot)
    {
    }
    QLPLATFORM::LocalTime Now() const override { return m_now; }
    int32_t StandardBiasMinutes() const override { return m_bias; }
    std::optional<QLPLATFORM::LocalTime> BootTime() const override { return m_boot; }

private:
    QLPLATFORM::LocalTime m_now;
    int32_t m_bias;
    std::optional<QLPLATFORM::LocalTime> m_boot;
};

class FixedOs : public QLAGENTGUI::IOsSource {
public:
    explicit FixedOs(std::wstring text) : m_text(std::move(text)) {}
    std::wstring OsVersionText() const override { return m_text; }

private:
    std::wstring m_text;
};

class FixedMemory : public QLAGENTGUI::IMemorySource {
public:
    FixedMemory(bool known, uint64_t total, uint64_t available) : m_known(known), m_total(total), m_available(available)
    {
    }
    bool Memory(uint64_t& total, uint64_t& available) const override
    {
        total = m_total;
        available = m_available;
        return m_known;
    }

private:
    bool m_known;
    uint64_t m_total;
    uint64_t m_available;
};

class FixedServiceState : public QLAGENTGUI::IServiceStateSource {
public:
    explicit FixedServiceState(std::wstring state) : m_state(std::move(state)) {}
    std::wstring ServiceState() const override { return m_state; }

private:
    std::wstring m_state;
};

class FixedLogFolder : public QLAGENTGUI::ILogFolderSource {
public:
    explicit FixedLogFolder(std::wstring folder) : m_folder(std::move(folder)) {}
    std::wstring LogFolder() const override { return m_folder; }

private:
    std::wstring m_folder;
};

// A machine in Tokyo (or wherever bias puts it) with three adapters: one with
// two addresses, one without a hardware address, one without addresses.
inline QLAGENTGUI::DiagnosticsSources FixtureSources(int32_t bias = -540, int32_t bootOffsetSeconds = 32400)
{
    QLAGENTGUI::DiagnosticsSources sources;
    sources.adapters = std::make_shared<FixedAdapters>(std::vector<QLAGENTGUI::NetworkAdapter>{
        {L"enp3s0", {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}, {L"192.168.10.20", L"fe80::81b:2cff:fe3d:4e5f"}},
        {L"lo", {}, {L"127.0.0.1", L"::1"}},
        {L"wlp2s0", {0x00, 0x00, 0x00, 0x00, 0x00, 0x07}, {}}});
    QLAGENTGUI::InternetProxyValues user;
    user.proxyEnable = 1;
    user.proxyServer = L"http=10.0.0.1:8080;https=10.0.0.2:8443";
    sources.proxy = std::make_shared<FixedProxy>(user, L"10.0.0.3:3128");
    sources.clock = std::make_shared<FixedClock>(QLPLATFORM::LocalTime{2026, 12, 17, 9, 5, 7, -bias * 60L}, bias,
                                                 QLPLATFORM::LocalTime{2026, 12, 1, 8, 0, 59, bootOffsetSeconds});
    sources.os = std::make_shared<FixedOs>(L"Debian GNU/Linux Win64 Version 12(Build 6.1.0-18-amd64)");
    sources.memory = std::make_shared<FixedMemory>(true, 8ull << 30, 3ull << 30);
    sources.service = std::make_shared<FixedServiceState>(L"active");
    sources.logFolder = std::make_shared<FixedLogFolder>(L"/home/u1/.local/state/tv_agent");
    return sources;
}

} // namespace QLTEST
