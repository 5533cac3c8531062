#pragma once
// The GNOME desktop's proxy settings (org.gnome.system.proxy, read through
// GSettings). Mode "none" gives ProxyEnable 0; "auto" ProxyEnable 0 with the
// script address as AutoConfigURL; "manual" ProxyEnable 1 with the HTTP
// proxy (else the HTTPS one) as ProxyServer "host:port" (the host alone for
// port 0). The ignored hosts become ProxyOverride.

#include "tray/IProxyImportSource.h"

namespace QLAGENTGUI {

class GnomeProxySource : public IProxyImportSource {
public:
    // None when the schema is not installed: GSettings would end the process
    // for a schema it does not know, so it is looked up first.
    std::optional<InternetProxyValues> Read() const override;
};

} // namespace QLAGENTGUI
