#pragma once
// The user's proxy settings as this desktop keeps them: GNOME's when its
// schema is installed, else KDE's when its file says, else the proxy
// variables of the environment when one is set; none otherwise.

#include <memory>
#include <vector>

#include "tray/IProxyImportSource.h"

namespace QLAGENTGUI {

class DesktopProxySource : public IProxyImportSource {
public:
    DesktopProxySource(std::vector<std::shared_ptr<const IProxyImportSource>> desktops,
                       std::shared_ptr<const ISystemProxySource> environment);

    // GNOME, KDE and the process's environment.
    static std::shared_ptr<const IProxyImportSource> System();

    std::optional<InternetProxyValues> Read() const override;

private:
    std::vector<std::shared_ptr<const IProxyImportSource>> m_desktops;
    std::shared_ptr<const ISystemProxySource> m_environment;
};

} // namespace QLAGENTGUI
