#pragma once
// The tray program's own message box: a coloured band with an icon and the
// message's title, a white panel with its body and an optional web link, and
// for errors, questions and warnings a reference-code line and a button that
// copies a diagnostics text for the support desk. The type takes the flags of
// the system message box: its low four bits choose the buttons (OK/Cancel,
// Yes/No, else OK), the next four the icon class, the next four the default
// button. Every text is shown as plain text.

#include <QColor>
#include <QDialog>
#include <map>
#include <string>

#include "tray/MessageParts.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace QLAGENTGUI {
class ClickableLabel;
}

namespace QLCOMMON {

class MessageDlg : public QDialog {
public:
    // Button ids, as the dialog returns them.
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;
    static constexpr int kYes = 6;
    static constexpr int kNo = 7;
    static constexpr int kCopy = 29106;

    // Type flags, with the values of the system message box's.
    static constexpr unsigned kTypeOkCancel = 0x1;
    static constexpr unsigned kTypeYesNo = 0x4;
    static constexpr unsigned kTypeIconError = 0x10;
    static constexpr unsigned kTypeIconQuestion = 0x20;
    static constexpr unsigned kTypeIconWarning = 0x30;
    static constexpr unsigned kTypeIconInformation = 0x40;
    static constexpr unsigned kTypeDefaultButton2 = 0x100;
    static constexpr unsigned kTypeTaskModal = 0x2000;

    // The dialog kinds by their buttons: OK and copy, OK and Cancel, Yes and No.
    static constexpr int kOkDialog = 29001;
    static constexpr int kOkCancelDialog = 29002;
    static constexpr int kYesNoDialog = 29003;

    // 2 in the tray program; while it is 0 no dialog is shown.
    static int s_appKind;

    MessageDlg(QWidget* owner, std::wstring text, int code, unsigned type);
    ~MessageDlg() override;
    MessageDlg(const MessageDlg&) = delete;
    MessageDlg& operator=(const MessageDlg&) = delete;

    // Shows the message modally and returns the id of the button that ended it
    // (the close box and Esc give kCancel), or -1 when s_appKind is 0, there is
    // no application, the type has no dialog (abort/retry/ignore and
    // yes/no/cancel) or the dialog cannot be made.
    static int Show(QWidget* owner, const std::wstring& text, int code, unsigned type);

    // kOkDialog, kOkCancelDialog or kYesNoDialog; 0 for a type without one.
    static int DialogFor(unsigned type);

    // The copy button: the diagnostics text to the clipboard, then a notice.
    void CopyToClipboard();
    // The link: opened only when it is a well-formed http or https address.
    void OpenLink();

    // What the dialog shows, for those who look at it.
    const QLAGENTGUI::MessageParts& Parts() const { return m_parts; }
    // The message as the diagnostics text quotes it.
    const std::wstring& HeldText() const { return m_held_text; }
    int Dialog() const { return m_dialog; }
    QColor BandColour() const { return m_band_colour; }
    QPushButton* Button(int id) const;

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildWidgets();
    void FillTexts();
    void ArrangeIconAndButtons();
    void ChooseDefaultButton();
    void AddButton(int id, const std::wstring& label);

    std::wstring m_text;
    int m_code;
    unsigned m_type;
    std::wstring m_held_text;
    QLAGENTGUI::MessageParts m_parts;
    int m_dialog;
    QColor m_band_colour;

    QWidget* m_band = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_panel = nullptr;
    QLabel* m_body = nullptr;
    QLAGENTGUI::ClickableLabel* m_link = nullptr;
    QLabel* m_contact = nullptr;
    QPlainTextEdit* m_reference = nullptr;
    QWidget* m_button_row = nullptr;
    std::map<int, QPushButton*> m_buttons;
};

} // namespace QLCOMMON
