#include "frmMcs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "Convert.h"
#include "VbError.h"
#include "core/ui/Chat.h"
#include "core/SettingsStore.h"
#include "forms/Accessible.h"
#include "forms/MsgBox.h"
#include "forms/ParagraphStackLayout.h"
#include "forms/QuietScrollBar.h"
#include "forms/RichTextBox.h"
#include "gps/McsBridge.h"

using namespace core;

namespace gps {

KESTRUNE_REGISTER_FORM(frmMcs)

namespace {

const QString CrLf = QStringLiteral("\r\n");

} // namespace

frmMcs::frmMcs()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("MCS Bridge"));

    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    // Created in the order of the layout, top to bottom and left to right, which is the Tab order.
    fraConnection = new QGroupBox(QStringLiteral("MCS Connection Details"), this);
    fraConnection->setObjectName(QStringLiteral("fraConnection"));
    txtIP = new QLineEdit(fraConnection);
    txtPort = new QLineEdit(QStringLiteral("82"), fraConnection);
    txtUserName = new QLineEdit(fraConnection);
    txtPassword = new QLineEdit(fraConnection);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    txtChannel = new QLineEdit(fraConnection);
    txtChannel->setEnabled(false);
    chkResponse = new QCheckBox(QStringLiteral("Receive Data"), fraConnection);
    chkMCStoTX = new QCheckBox(QStringLiteral("Re-Broadcast"), fraConnection);
    chkMCStoTX->setToolTip(
        QStringLiteral("If enabled all received data from MCS will be re-broadcast to the connected Dstar Radio"));
    cmdConnect = new QPushButton(QStringLiteral("Log in"), this);
    cmdDisconnect = new QPushButton(QStringLiteral("Log out"), this);
    txtTX = new QPlainTextEdit(this);
    txtTX->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtTX->setEnabled(false);
    txtTX->setUndoRedoEnabled(false); // a status log: only ever appended to
    txtTX->setAccessibleName(QStringLiteral("MCS Status"));
    txtRX = new RichTextBox(this);
    txtRX->setReadOnly(true);
    // The server's messages only ever go at the end: each is laid out alone, not the view after it.
    forms::ParagraphStackLayout::install(txtRX->document());
    txtRX->setVerticalScrollBar(new forms::QuietScrollBar(Qt::Vertical));
    named(txtIP, "txtIP");
    named(txtPort, "txtPort");
    named(txtUserName, "txtUserName");
    named(txtPassword, "txtPassword");
    named(txtChannel, "txtChannel");
    named(chkResponse, "chkResponse");
    named(chkMCStoTX, "chkMCStoTX");
    named(cmdConnect, "cmdConnect");
    named(cmdDisconnect, "cmdDisconnect");
    named(txtTX, "txtTX");
    named(txtRX, "txtRX");

    auto* details = new QGridLayout(fraConnection);
    auto row = [&](int r, int column, const QString& caption, QWidget* box) {
        details->addWidget(forms::caption(caption, box, fraConnection), r, column);
        details->addWidget(box, r, column + 1);
    };
    row(0, 0, QStringLiteral("Server"), txtIP);
    row(0, 2, QStringLiteral("Port"), txtPort);
    row(1, 0, QStringLiteral("User Name"), txtUserName);
    row(1, 2, QStringLiteral("Password"), txtPassword);
    row(2, 0, QStringLiteral("Channel"), txtChannel);
    details->addWidget(chkResponse, 3, 1);
    details->addWidget(chkMCStoTX, 3, 3);
    details->setColumnStretch(1, 3);
    details->setColumnStretch(3, 1);
    txtPort->setMaximumWidth(txtPort->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8 + 16);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdConnect);
    buttons->addWidget(cmdDisconnect);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraConnection);
    layout->addLayout(buttons);
    layout->addWidget(txtTX, 1);
    layout->addWidget(forms::caption(QStringLiteral("MCS Receive"), txtRX, this));
    layout->addWidget(txtRX, 2);
    resize(480, 520);

    chkResponse->setChecked(true);
    showButtons(false);
    txtIP->setFocus();

    connect(cmdConnect, &QPushButton::clicked, this, [this] { cmdConnect_Click(); });
    connect(cmdDisconnect, &QPushButton::clicked, this, [this] { cmdDisconnect_Click(); });
    connect(chkMCStoTX, &QCheckBox::toggled, this, [](bool on) { mcs().reBroadcast = on; });
}

void frmMcs::Form_Load()
{
    // The channel is a value of the installation: read here, never written by this window.
    txtChannel->setText(Setting(keys::MCSCHANNEL));
    try {
        txtIP->setText(Setting(keys::MCSIP));
        txtPort->setText(Setting(keys::MCSPORT));
        txtUserName->setText(Setting(keys::MCSUSERNAME));
        txtPassword->setText(ReadPassword(keys::MCSPASSWORD));
        const qint16 tick = vb::CInt(Setting(keys::MCStoTX));
        if (tick != 0 && tick != 1)
            throw vb::VbError(vb::errInvalidPropertyValue);
        chkMCStoTX->setChecked(tick == 1);
    } catch (const vb::VbError&) {
        // A setting that cannot be read stops the load there; the boxes after it keep their text.
    }
}

void frmMcs::Form_Unload()
{
    // Closing the window ends the connection; what was still to be shown goes with the window.
    mcs().end();
}

void frmMcs::showButtons(bool connected)
{
    cmdConnect->setEnabled(!connected);
    cmdDisconnect->setEnabled(connected);
}

void frmMcs::clearStatus()
{
    txtTX->clear();
}

void frmMcs::status(const QString& line)
{
    forms::appendToLog(txtTX, line + CrLf);
}

void frmMcs::showReceived(const QString& text)
{
    QTextCursor c(txtRX->document());
    c.movePosition(QTextCursor::End);
    c.insertText(viewText(QStringLiteral("From MCS: ") + text + CrLf));
    // The caret, and the view with it, goes to the end once the messages of this turn are in: moved
    // for each message of a burst, it scrolled the window's image for each.
    if (m_receivedCaretDue)
        return;
    m_receivedCaretDue = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_receivedCaretDue = false;
            QTextCursor end(txtRX->document());
            end.movePosition(QTextCursor::End);
            txtRX->setTextCursor(end);
        },
        Qt::QueuedConnection);
}

void frmMcs::cmdConnect_Click()
{
    try {
        WriteSetting(keys::MCSIP, txtIP->text());
        WriteSetting(keys::MCSPORT, txtPort->text());
        WriteSetting(keys::MCSUSERNAME, txtUserName->text());
        WriteSetting(keys::MCSPASSWORD, txtPassword->text());
        WriteSetting(keys::MCStoTX, chkMCStoTX->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        mcs().logIn({txtIP->text(), txtPort->text(), txtUserName->text(), txtPassword->text(),
                     chkResponse->isChecked(), txtChannel->text()});
    } catch (const vb::VbError& e) {
        forms::MsgBox(QStringLiteral("Error : ") + e.description(), forms::vbCritical);
        showButtons(false);
    }
}

void frmMcs::cmdDisconnect_Click()
{
    mcs().logOut();
}

} // namespace gps
