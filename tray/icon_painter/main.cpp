// Paints the message dialog's four icons (error, warning, information,
// question), the notification icon's three (disconnected, error, connected)
// and the settings dialogs' logo in its four sizes as PNG files into the
// folder given, for the tray program's resources. Shapes only, no text, so
// that no font is needed at build time.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>

namespace {

constexpr int kSize = 64;

QImage Canvas()
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void Disc(QPainter& painter, const QColor& colour)
{
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(3, 3, kSize - 6, kSize - 6));
}

QImage Error()
{
    QImage image = Canvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    Disc(painter, QColor(0xD1, 0x24, 0x33));
    painter.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(21, 21), QPointF(43, 43));
    painter.drawLine(QPointF(43, 21), QPointF(21, 43));
    return image;
}

QImage Warning()
{
    QImage image = Canvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(32, 5);
    triangle.lineTo(60, 57);
    triangle.lineTo(4, 57);
    triangle.closeSubpath();
    painter.setPen(QPen(QColor(0x40, 0x30, 0x00), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(0xFF, 0xD5, 0x4F));
    painter.drawPath(triangle);
    painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(32, 22), QPointF(32, 39));
    painter.drawPoint(QPointF(32, 49));
    return image;
}

QImage Information()
{
    QImage image = Canvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    Disc(painter, QColor(0x00, 0x63, 0xB1));
    painter.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
    painter.drawPoint(QPointF(32, 18));
    painter.drawLine(QPointF(32, 29), QPointF(32, 46));
    return image;
}

QImage Question()
{
    QImage image = Canvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    Disc(painter, QColor(0x00, 0x63, 0xB1));
    painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath hook;
    hook.arcMoveTo(QRectF(22, 13, 20, 18), 160);
    hook.arcTo(QRectF(22, 13, 20, 18), 160, -250);
    hook.lineTo(32, 38);
    painter.drawPath(hook);
    painter.drawPoint(QPointF(32, 48));
    return image;
}

// The notification icon: a ring with a short tail on a rounded square, in the
// state's colour; the error picture adds a white bar and dot.
QImage TrayIcon(const QColor& colour, bool error)
{
    QImage image = Canvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(2, 2, kSize - 4, kSize - 4), 12, 12);
    painter.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    if (error) {
        painter.drawLine(QPointF(32, 14), QPointF(32, 38));
        painter.drawPoint(QPointF(32, 50));
        return image;
    }
    painter.drawEllipse(QRectF(14, 14, 32, 32));
    painter.drawLine(QPointF(40, 40), QPointF(50, 50));
    return image;
}

// The product logo, drawn to fill width x height: the icon's ring and tail on
// the left, three bars standing for the name beside it, on a transparent ground.
QImage Logo(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = height / 25.0;
    const QColor green(0x1E, 0x88, 0x4B);
    painter.setPen(QPen(green, 3 * unit, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(3 * unit, 3 * unit, 15 * unit, 15 * unit));
    painter.drawLine(QPointF(16 * unit, 16 * unit), QPointF(21 * unit, 21 * unit));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x36, 0x3C));
    for (int bar = 0; bar < 3; ++bar) {
        const qreal top = (5 + bar * 6) * unit;
        const qreal length = (bar == 1 ? 56 : 66) * unit;
        painter.drawRoundedRect(QRectF(26 * unit, top, length, 3.5 * unit), 1.5 * unit, 1.5 * unit);
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const struct {
        const char* name;
        QImage image;
    } icons[] = {{"message_error.png", Error()},
                 {"message_warning.png", Warning()},
                 {"message_information.png", Information()},
                 {"message_question.png", Question()},
                 {"tray_disconnected.png", TrayIcon(QColor(0x80, 0x86, 0x8C), false)},
                 {"tray_error.png", TrayIcon(QColor(0xD1, 0x24, 0x33), true)},
                 {"tray_connected.png", TrayIcon(QColor(0x1E, 0x88, 0x4B), false)},
                 {"logo_143.png", Logo(96, 25)},
                 {"logo_144.png", Logo(120, 31)},
                 {"logo_145.png", Logo(144, 38)},
                 {"logo_146.png", Logo(168, 44)}};
    for (const auto& icon : icons) {
        const QString path = folder + '/' + QLatin1String(icon.name);
        if (!icon.image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
