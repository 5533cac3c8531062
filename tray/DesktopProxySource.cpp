#include "tray/DesktopProxySource.h"

#include "tray/EnvironmentProxySource.h"
#include "tray/GnomeProxySource.h"
#include "tray/KdeProxySource.h"

namespace QLAGENTGUI {

DesktopProxySource::DesktopProxySource(std::vector<std::shared_ptr<const IProxyImportSource>> desktops,
                                       std::shared_ptr<const ISystemProxySource> environment)
    : m_desktops(std::move(desktops)), m_environment(std::move(environment))
{
}

std::shared_ptr<const IProxyImportSource> DesktopProxySource::System()
{
    return std::make_shared<DesktopProxySource>(
        std::vector<std::shared_ptr<const IProxyImportSource>>{std::make_shared<GnomeProxySource>(),
                                                               std::make_shared<KdeProxySource>()},
        std::make_shared<EnvironmentProxySource>());
}

std::optional<InternetProxyValues> DesktopProxySource::Read() const
{
    for (const auto& desktop : m_desktops) {
        if (std::optional<InternetProxyValues> values = desktop->Read()) {
            return values;
        }
    }
    if (m_environment) {
        InternetProxyValues values = m_environment->UserProxy();
        if (values.proxyServer && !values.proxyServer->empty()) {
            return values;
        }
    }
    return std::nullopt;
}

} // namespace QLAGENTGUI
