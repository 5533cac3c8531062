#pragma once
// The KDE desktop's proxy settings: the [Proxy Settings] group of the user's
// kioslaverc. ProxyType 0 gives ProxyEnable 0; 1 ProxyEnable 1 with httpProxy
// (else httpsProxy) as ProxyServer "host:port"; 2 ProxyEnable 0 with
// "Proxy Config Script" as AutoConfigURL; 3 (automatic detection) ProxyEnable
// 0. NoProxyFor becomes ProxyOverride.

#include <string>

#include "tray/IProxyImportSource.h"

namespace QLAGENTGUI {

class KdeProxySource : public IProxyImportSource {
public:
    // $XDG_CONFIG_HOME/kioslaverc, else ~/.config/kioslaverc.
    KdeProxySource();
    explicit KdeProxySource(std::string file);

    // None when the file has no ProxyType, or ProxyType 4 (the environment's
    // variables, which are read after this source anyway).
    std::optional<InternetProxyValues> Read() const override;

    // "http://host 8080", "host:8080" or "http://host:8080/" gives "host:8080".
    static std::string ServerOf(std::string value);

private:
    std::string m_file;
};

} // namespace QLAGENTGUI
