#pragma once
// The program's modal steps: the dialog's own loop, the message dialog.

#include "tray/IDialogPresenter.h"

namespace QLAGENTGUI {

class ModalPresenter : public IDialogPresenter {
public:
    int Run(QDialog& dialog) override;
    int ShowMessage(QWidget* owner, int id, unsigned int type) override;
};

} // namespace QLAGENTGUI
