#pragma once
// The proxy that programs of this desktop and of this machine are told to
// use: the user's from the proxy variables of the environment (http_proxy,
// https_proxy, ftp_proxy and all_proxy, lower case first), the machine's from
// the same variables in /etc/environment. Both are given in the form of the
// Internet Options' ProxyServer value ("http=host:port;https=host:port").

#include <map>
#include <string>

#include "tray/ISystemProxySource.h"

namespace QLAGENTGUI {

class EnvironmentProxySource : public ISystemProxySource {
public:
    // The process's environment and /etc/environment.
    EnvironmentProxySource();
    EnvironmentProxySource(std::map<std::string, std::string> environment, std::string machineFile);

    InternetProxyValues UserProxy() const override;
    std::optional<std::wstring> MachineProxy() const override;

    // The ProxyServer form of the variables; empty when none is set.
    static std::wstring ProxyServerText(const std::map<std::string, std::string>& variables);

private:
    std::map<std::string, std::string> m_environment;
    std::string m_machine_file;
};

} // namespace QLAGENTGUI
