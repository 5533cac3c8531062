#pragma once
// Asked after a settings change that the service accepted and that the
// running connection does not yet use: "Reconnect" asks the service to log
// in again (the relogin request, which has no answer) and ends with kOk;
// "Cancel", Esc and the close box end with kCancel and send nothing.

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;

namespace QLCOMMON {
class NamedPipe;
}

namespace QLAGENTGUI {

class ReConnectDlg : public QDialog {
public:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    explicit ReConnectDlg(std::shared_ptr<QLCOMMON::NamedPipe> pipe, QWidget* owner = nullptr);
    ~ReConnectDlg() override;
    ReConnectDlg(const ReConnectDlg&) = delete;
    ReConnectDlg& operator=(const ReConnectDlg&) = delete;

    void OnReconnect();
    void reject() override;

    QLabel* Message() const { return m_message; }
    QPushButton* ReconnectButton() const { return m_reconnect; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    std::shared_ptr<QLCOMMON::NamedPipe> m_pipe;
    QLabel* m_message = nullptr;
    QPushButton* m_reconnect = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace QLAGENTGUI
