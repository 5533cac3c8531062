#pragma once
// The modal steps of the settings dialogs: running a dialog and showing a
// message of the string table. The program runs them for real (ModalPresenter);
// tests take them over.

class QDialog;
class QWidget;

namespace QLAGENTGUI {

class IDialogPresenter {
public:
    virtual ~IDialogPresenter() = default;
    // Runs the dialog modally and returns the id it ended with.
    virtual int Run(QDialog& dialog) = 0;
    // ShowMessageById's result.
    virtual int ShowMessage(QWidget* owner, int id, unsigned int type) = 0;
};

} // namespace QLAGENTGUI
