#pragma once
// Tells the user that the computer has no proxy to import into the Advanced
// Settings dialog (the import's result 2). OK, Esc and the close box end it.

#include <QDialog>
#include <cstdint>
#include <memory>

class QLabel;

namespace QLCOMMON {
class NamedPipe;
}

namespace QLAGENTGUI {

class ProxyErrorDlg : public QDialog {
public:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    ProxyErrorDlg(std::shared_ptr<QLCOMMON::NamedPipe> pipe, int32_t result, QWidget* owner = nullptr);
    ~ProxyErrorDlg() override;
    ProxyErrorDlg(const ProxyErrorDlg&) = delete;
    ProxyErrorDlg& operator=(const ProxyErrorDlg&) = delete;

    void reject() override;

    int32_t Result() const { return m_result; }
    QLabel* Message() const { return m_message; }

private:
    std::shared_ptr<QLCOMMON::NamedPipe> m_pipe;
    int32_t m_result;
    QLabel* m_message = nullptr;
};

} // namespace QLAGENTGUI
