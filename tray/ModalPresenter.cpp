/*
 * Forwards both modal steps to the blocking dialog loop and to ShowMessageById, returning their
 * results unchanged.
 */
#include "tray/ModalPresenter.h"

#include <QDialog>

#include "tray/ShowMessageById.h"

namespace QLAGENTGUI {

int ModalPresenter::Run(QDialog& dialog)
{
    return dialog.exec();
}

int ModalPresenter::ShowMessage(QWidget* owner, int id, unsigned int type)
{
    return ShowMessageById(owner, id, type);
}

} // namespace QLAGENTGUI
