#include "tray/TrayIconSet.h"

#include <QFileInfo>
#include <QImageReader>
#include <QString>

namespace QLAGENTGUI {

const std::array<const wchar_t*, 3> IconFileNames = {L"qlicon_gray.ico", L"qlicon_err.ico", L"qlicon.ico"};

std::array<QIcon, 3> TrayIconSet::BuiltIn()
{
    return {QIcon(QStringLiteral(":/images/tray_disconnected.png")), QIcon(QStringLiteral(":/images/tray_error.png")),
            QIcon(QStringLiteral(":/images/tray_connected.png"))};
}

std::array<QIcon, 3> TrayIconSet::Load(const std::wstring& serviceId, const std::wstring& programFolder)
{
    std::array<QIcon, 3> icons = BuiltIn();
    if (serviceId.empty() || programFolder.empty()) {
        return icons;
    }
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const QString path = QString::fromStdWString(programFolder + IconFileNames[i]);
        if (!QFileInfo(path).isFile()) {
            continue;
        }
        // The first picture of the file; one that cannot be read leaves ours.
        QImageReader reader(path, "ico");
        const QImage image = reader.read();
        if (!image.isNull()) {
            icons[i] = QIcon(QPixmap::fromImage(image));
        }
    }
    return icons;
}

} // namespace QLAGENTGUI
