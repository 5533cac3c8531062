#include "tray/ClickableLabel.h"

#include <QMouseEvent>

namespace QLAGENTGUI {

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent)
{
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_on_click) {
        m_on_click();
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace QLAGENTGUI
