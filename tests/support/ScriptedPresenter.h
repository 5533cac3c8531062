#pragma once
// The settings dialogs' modal steps as a test scripts them: the messages
// shown are recorded (and answered with OK), and each dialog run is recorded
// by its class and handed to the test's step, which ends it (none: Cancel).

#include <QDialog>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "tray/IDialogPresenter.h"

namespace QLTEST {

class ScriptedPresenter : public QLAGENTGUI::IDialogPresenter {
public:
    struct Message {
        int id;
        unsigned type;
    };

    int Run(QDialog& dialog) override
    {
        dialogs.emplace_back(typeid(dialog).name());
        return onRun ? onRun(dialog) : 2;
    }
    int ShowMessage(QWidget*, int id, unsigned int type) override
    {
        messages.push_back({id, type});
        return 1;
    }

    template <class Dialog>
    int Runs() const
    {
        int count = 0;
        for (const std::string& name : dialogs) {
            count += name == typeid(Dialog).name() ? 1 : 0;
        }
        return count;
    }

    std::function<int(QDialog&)> onRun;
    std::vector<std::string> dialogs;
    std::vector<Message> messages;
};

} // namespace QLTEST
