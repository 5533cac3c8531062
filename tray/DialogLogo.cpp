#include "tray/DialogLogo.h"

#include <QLabel>
#include <cmath>

namespace QLAGENTGUI {

namespace {

constexpr int kBaseDpi = 96;

} // namespace

int DialogLogo::IdForDpi(int dpi)
{
    if (dpi < 120) {
        return 143;
    }
    if (dpi < 144) {
        return 144;
    }
    if (dpi < 168) {
        return 145;
    }
    return 146;
}

int DialogLogo::DpiForScale(qreal scale)
{
    return static_cast<int>(std::lround(scale * kBaseDpi));
}

QPixmap DialogLogo::LoadPngBitmap(int id)
{
    if (id < 143 || id > 146) {
        return {};
    }
    return QPixmap(QStringLiteral(":/images/logo_%1.png").arg(id));
}

void DialogLogo::Show(QLabel& label, qreal scale)
{
    QPixmap logo = LoadPngBitmap(IdForDpi(DpiForScale(scale)));
    if (logo.isNull()) {
        return;
    }
    // Each size is drawn for its DPI: shown at 96 DPI's size in logical pixels.
    logo.setDevicePixelRatio(static_cast<qreal>(logo.width()) / kBaseDpi);
    label.setPixmap(logo);
}

} // namespace QLAGENTGUI
