#pragma once
// The "Advanced Settings" dialog: the agent's HTTP proxy (on or off, setup
// script, manual host and port, proxy authentication) and the names under
// which the PC is listed in the viewer. A button copies the user's desktop
// proxy settings into it. OK checks the input, stores what changed in the
// settings object it is given and sends it to the service; the dialog ends with
// kOk whenever something changed (whether or not the service took it) and
// with kCancel otherwise.

#include <QDialog>
#include <map>
#include <memory>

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

class SettingDetailDlg : public QDialog {
public:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;
    // Controls, by their ids.
    static constexpr int kUseProxy = 1023;
    static constexpr int kImport = 117;
    static constexpr int kUseScript = 1027;
    static constexpr int kScript = 1006;
    static constexpr int kUseManual = 1026;
    static constexpr int kHost = 1005;
    static constexpr int kPort = 1007;
    static constexpr int kUseAuth = 1025;
    static constexpr int kUser = 1008;
    static constexpr int kPass = 1009;
    static constexpr int kNames = 1039;
    static constexpr int kDisplayName = 1011;
    static constexpr int kGroupName = 1012;
    static constexpr int kLogo = 1035;
    static constexpr int kTextLimit = 255;
    static constexpr int kPortLimit = 5;

    // proxySource: where the import reads; none: the desktop's.
    SettingDetailDlg(std::shared_ptr<QLCOMMON::NamedPipe> pipe, SettingHandlerGui& settings,
                     IDialogPresenter& presenter, std::shared_ptr<const IProxyImportSource> proxySource = nullptr,
                     QWidget* owner = nullptr);
    ~SettingDetailDlg() override;
    SettingDetailDlg(const SettingDetailDlg&) = delete;
    SettingDetailDlg& operator=(const SettingDetailDlg&) = delete;

    void OnOK();
    void OnImportProxySettings();
    void reject() override;
    // The logo for the scale (device pixels per logical pixel).
    void UpdateLogo(qreal scale);

    QWidget* Control(int id) const;
    QPushButton* OkButton() const { return m_ok; }

protected:
    bool event(QEvent* event) override;

private:
    void BuildWidgets();
    void LoadValues();
    void OnUseProxy();
    void OnUseScript();
    void OnUseManualProxy();
    void OnUseProxyAuth();
    void UpdateOkButton();
    // The message of the first input check that fails, in their order; 0 when all pass.
    int InputMessage() const;
    bool Changed() const;
    bool Store() const;

    std::shared_ptr<QLCOMMON::NamedPipe> m_pipe;
    SettingHandlerGui& m_settings;
    IDialogPresenter& m_presenter;
    std::shared_ptr<const IProxyImportSource> m_proxy_source;
    std::map<int, QWidget*> m_controls;
    QCheckBox* m_use_proxy = nullptr;
    QPushButton* m_import = nullptr;
    QCheckBox* m_use_script = nullptr;
    QLineEdit* m_script = nullptr;
    QCheckBox* m_use_manual = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_use_auth = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_pass = nullptr;
    QLineEdit* m_display_name = nullptr;
    QLineEdit* m_group_name = nullptr;
    QLabel* m_logo = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace QLAGENTGUI
