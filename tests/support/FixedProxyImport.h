#pragma once
// A proxy import source that gives what the test set: values, or none.

#include "tray/IProxyImportSource.h"

namespace QLTEST {

class FixedProxyImport : public QLAGENTGUI::IProxyImportSource {
public:
    explicit FixedProxyImport(std::optional<QLAGENTGUI::InternetProxyValues> values = std::nullopt)
        : values(std::move(values))
    {
    }
    std::optional<QLAGENTGUI::InternetProxyValues> Read() const override { return values; }

    std::optional<QLAGENTGUI::InternetProxyValues> values;
};

} // namespace QLTEST
