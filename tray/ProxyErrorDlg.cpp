/*
 * Builds a one-button dialog whose message depends on the result code: 2 gives the text about the
 * unconfigured proxy, and for other values the label stays empty. Both ways out go through done(),
 * so the dialog's result is one of its own button ids.
 */
#include "tray/ProxyErrorDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "tray/BrandName.h"
#include "tray/DialogTexts.h"
#include "tray/TrayStrings.h"

namespace QLAGENTGUI {

namespace {

// The caption names the product family, not the product.
constexpr wchar_t kFamilyName[] = L"Quillora";

} // namespace

ProxyErrorDlg::ProxyErrorDlg(std::shared_ptr<QLCOMMON::NamedPipe> pipe, int32_t result, QWidget* owner)
    : QDialog(owner), m_pipe(std::move(pipe)), m_result(result)
{
    // The caption is the dialog's own text, a dash and the family name.
    setWindowTitle(QString::fromStdWString(DialogTexts::Get(DialogTexts::kProxyError, DialogTexts::kCaption) + L" - " +
                                           kFamilyName));
    std::wstring text;
    if (m_result == 2) {
        text = QLCOMMON::ReplaceBrandNames(TrayStrings::Get(TrayStrings::kProxyNotConfigured), true);
    }
    m_message = new QLabel(QString::fromStdWString(text), this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    auto* ok = new QPushButton(QString::fromStdWString(DialogTexts::Get(DialogTexts::kProxyError, kOk)), this);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { done(kOk); });
}

ProxyErrorDlg::~ProxyErrorDlg() = default;

// Qt calls this for Esc and the close box. The base version would end the dialog with 0 instead of
// kCancel.
void ProxyErrorDlg::reject()
{
    done(kCancel);
}

} // namespace QLAGENTGUI
