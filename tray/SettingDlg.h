#pragma once
// The "Settings" dialog of the notification icon's menu: the account, the
// automatic connection at start-up and the automatic update, the tray
// program's version, and the way to the Advanced Settings dialog. It edits the
// settings object it is given (as the service last sent it) and on OK sends the
// changed settings to the service and judges its answer; Cancel, and a failed
// apply, put back the values the dialog opened with. After a change that the
// running connection does not use yet it offers to reconnect.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "win-common/util/Version.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace QLCOMMON {
class NamedPipe;
}

namespace QLAGENTGUI {

class IDialogPresenter;
class IProxyImportSource;
class SettingHandlerGui;

class SettingDlg : public QDialog {
public:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;
    // Controls, by their ids.
    static constexpr int kAdvanced = 3;
    static constexpr int kUserName = 1016;
    static constexpr int kPassword = 1017;
    static constexpr int kVersion = 1020;
    static constexpr int kLogo = 1035;
    static constexpr int kAutoUpdate = 1036;
    static constexpr int kAutoLogin = 1037;
    static constexpr int kTextLimit = 255;

    // connectionState: the connection state the icon last showed, read on OK;
    // none: disconnected. proxySource: the Advanced Settings dialog's import
    // source; none: the desktop's.
    SettingDlg(std::shared_ptr<QLCOMMON::NamedPipe> pipe, const QLCOMMON::Version& version, SettingHandlerGui& settings,
               IDialogPresenter& presenter, std::function<int32_t()> connectionState = nullptr,
               std::shared_ptr<const IProxyImportSource> proxySource = nullptr, QWidget* owner = nullptr);
    ~SettingDlg() override;
    SettingDlg(const SettingDlg&) = delete;
    SettingDlg& operator=(const SettingDlg&) = delete;

    void OnOK();
    void OnAdvanced();
    // Cancel, Esc and the close box: the values the dialog opened with come back.
    void reject() override;
    // The logo for the scale (device pixels per logical pixel).
    void UpdateLogo(qreal scale);

    QWidget* Control(int id) const;
    QPushButton* OkButton() const { return m_ok; }
    // Whether the account, the automatic connection or the advanced settings changed.
    bool ChangedFlag() const { return m_changed; }

protected:
    bool event(QEvent* event) override;

private:
    void BuildWidgets(const QLCOMMON::Version& version);
    void UpdateOkButton();
    bool ApplySettings();

    std::shared_ptr<QLCOMMON::NamedPipe> m_pipe;
    SettingHandlerGui& m_settings;
    IDialogPresenter& m_presenter;
    std::function<int32_t()> m_connection_state;
    std::shared_ptr<const IProxyImportSource> m_proxy_source;
    bool m_changed = false;
    std::map<int, QWidget*> m_controls;
    QCheckBox* m_auto_login = nullptr;
    QLineEdit* m_user_name = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_auto_update = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_logo = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace QLAGENTGUI
