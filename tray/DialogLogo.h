#pragma once
// The product logo of the settings dialogs, in the size made for the screen's
// scale: 96x25 pixels at 96 DPI, 120x31 at 120, 144x38 at 144, 168x44 at 168.

#include <QPixmap>

class QLabel;

namespace QLAGENTGUI {

class DialogLogo {
public:
    // The logo's resource id for a DPI: below 120 143; 120 to 143 144; 144 to
    // 167 145; 168 and above 146.
    static int IdForDpi(int dpi);
    // The DPI of a screen scale (device pixels per logical pixel), 96 at 1.
    static int DpiForScale(qreal scale);
    // The logo picture of the id; a null pixmap for an unknown id.
    static QPixmap LoadPngBitmap(int id);
    // Puts the logo for the scale on the label, drawn at the logo's logical
    // size; the label is left as it is when the picture cannot be had.
    static void Show(QLabel& label, qreal scale);
};

} // namespace QLAGENTGUI
