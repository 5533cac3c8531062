#pragma once
// Reads the user's proxy settings, in the form of the Internet Options values,
// for the Advanced Settings dialog's import.

#include <string>

#include "tray/IProxyImportSource.h"
#include "tray/InternetProxySettings.h"

namespace QLAGENTGUI {

// 0 when something was read (out says what), 2 when the computer has no proxy
// configured. Throws QLCOMMON::Exception "#004-001" when the source gives no
// ProxyEnable value. A target URL listed in ProxyOverride gives 0 without a
// proxy address; empty entries of the list match nothing. A ProxyServer of
// per-scheme entries ("http=host:port;https=host:port") gives the http entry,
// else the https one; a list of neither (socks, ftp) names no proxy.
int ReadInternetOptionsProxy(const std::string& targetUrl, InternetProxySettings& out,
                             const IProxyImportSource& source);

} // namespace QLAGENTGUI
