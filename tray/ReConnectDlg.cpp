/*
 * Asks whether to reconnect and, on agreement, writes a relogin request to the shared pipe before
 * closing. The reconnect button leads to OnReconnect(); the cancel button, Esc and the close box
 * all meet in reject(). The pipe may be null, in which case nothing is sent.
 */
#include "tray/ReConnectDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "tray/BrandName.h"
#include "tray/DialogTexts.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogRecord.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace QLAGENTGUI {

namespace {

// Looks up a text of this dialog by control id; the buttons use their result ids as control ids
// too.
QString Text(int control)
{
    return QString::fromStdWString(DialogTexts::Get(DialogTexts::kReconnect, control));
}

} // namespace

ReConnectDlg::ReConnectDlg(std::shared_ptr<QLCOMMON::NamedPipe> pipe, QWidget* owner)
    : QDialog(owner), m_pipe(std::move(pipe))
{
    setWindowTitle(Text(DialogTexts::kCaption) + QStringLiteral(" - ") + QString::fromStdWString(QLCOMMON::BrandName));
    m_message = new QLabel(Text(9001), this);
    m_message->setTextFormat(Qt::PlainText);
    m_reconnect = new QPushButton(Text(kOk), this);
    m_reconnect->setDefault(true);
    m_cancel = new QPushButton(Text(kCancel), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_reconnect);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addLayout(buttons);
    connect(m_reconnect, &QPushButton::clicked, this, [this] { OnReconnect(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
}

ReConnectDlg::~ReConnectDlg() = default;

void ReConnectDlg::OnReconnect()
{
    // The service answers nothing; a broken pipe is opened again by the icon
    // window's timer, and the user is not told.
    QLCOMMON::SVC_UI_PRTCL::RequestRelogin request;
    request.result = -2;
    // The write is tried only with a pipe; a failed one closes the pipe, for other holders of the
    // same object as well.
    if (m_pipe && !QLCOMMON::SVC_UI_PRTCL::WriteMessage(request, m_pipe, true)) {
        m_pipe->Close();
        QLCOMMON::Log(QLCOMMON::LOG_WARNING, QLCOMMON::LogRecord("The reconnect request could not be written."));
    }
    // Reached whether or not the request was written: kOk tells the caller what the user chose,
    // not that the service received it.
    done(kOk);
}

// Ends with kCancel, where the base class would give 0.
void ReConnectDlg::reject()
{
    done(kCancel);
}

} // namespace QLAGENTGUI
