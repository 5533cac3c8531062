#include "tray/TrayMenu.h"

#include <QAction>
#include <QMenu>
#include <QString>

#include "win-common/messages/StrRes.h"
#include "win-common/pipe/ConnectionStatus.h"

namespace QLAGENTGUI {

namespace {

struct Label {
    const wchar_t* english;
    const wchar_t* japanese;
};

constexpr std::array<Label, 5> kLabels = {{{L"Connect", L"接続"},
                                           {L"Disconnect", L"切断"},
                                           {L"Settings...", L"設定..."},
                                           {L"Check for updates...", L"更新をチェック..."},
                                           {L"Show error message...", L"エラーメッセージを表示..."}}};

} // namespace

std::array<bool, 5> TrayMenu::Enabled(const Facts& facts)
{
    std::array<bool, 5> enabled{};
    if (!facts.serviceReachable) {
        return enabled;
    }
    const std::array<bool, 3> flags = facts.permission.value_or(std::array<bool, 3>{});
    using QLCOMMON::ConnectionStatus;
    using QLCOMMON::ToWire;
    if (facts.state != ToWire(ConnectionStatus::None)) {
        enabled[0] = facts.state == ToWire(ConnectionStatus::Disconnected) && flags[2];
        enabled[1] = facts.state != ToWire(ConnectionStatus::Disconnected) && flags[2];
    }
    enabled[2] = flags[0] && flags[1];
    enabled[3] = flags[2];
    enabled[4] = facts.state != ToWire(ConnectionStatus::RemoteConnected) && facts.errorFlag != 0 && facts.hasErrorText;
    return enabled;
}

void TrayMenu::Fill(QMenu& menu, const std::array<bool, 5>& enabled)
{
    const bool japanese = QLCOMMON::StrRes::s_uiLanguage == 1;
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        const wchar_t* text = japanese ? kLabels[i].japanese : kLabels[i].english;
        QAction* action = menu.addAction(QString::fromWCharArray(text));
        action->setData(kCommands[i]);
        action->setEnabled(enabled[i]);
        if (kCommands[i] == kDisconnect || kCommands[i] == kCheckForUpdates) {
            menu.addSeparator();
        }
    }
}

} // namespace QLAGENTGUI
