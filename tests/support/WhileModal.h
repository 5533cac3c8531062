#pragma once
// Runs something that shows a modal dialog and, once the dialog is the active
// modal widget, hands it to act (on the UI thread, inside the dialog's loop).

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace QLTEST {

template <class Result>
Result WhileModal(const std::function<Result()>& show, std::function<void(QWidget*)> act)
{
    // Looks again at each turn of the loop until the dialog is up.
    struct Look {
        std::function<void(QWidget*)> act;
        void operator()(const std::shared_ptr<Look>& self) const
        {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                act(dialog);
                return;
            }
            QTimer::singleShot(10, [self] { (*self)(self); });
        }
    };
    auto look = std::make_shared<Look>(Look{std::move(act)});
    QTimer::singleShot(0, [look] { (*look)(look); });
    return show();
}

} // namespace QLTEST
