#pragma once
// A label that reports a left click, for the message dialog's link.

#include <QLabel>
#include <functional>

namespace QLAGENTGUI {

class ClickableLabel : public QLabel {
public:
    explicit ClickableLabel(QWidget* parent = nullptr);

    void SetOnClick(std::function<void()> onClick) { m_on_click = std::move(onClick); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_on_click;
};

} // namespace QLAGENTGUI
