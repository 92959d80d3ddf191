/*
 * Sends a ping to a mail gateway by radio and counts down ten seconds on the Check button while
 * the answer may come in. The sending and the answer are separate: cmdPing_Click clears the status
 * box and starts the timer, and showStatus puts in whatever is heard. When the countdown ends,
 * Timer1_Timer judges by the status box alone whether there was an answer, so that box is the
 * state the three share.
 */
#include "frmPing.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "VbError.h"
#include "core/RadioLink.h"
#include "core/SettingsStore.h"
#include "forms/Accessible.h"
#include "forms/MsgBox.h"
#include "mailgw/GatewayCheck.h"

using namespace core;

namespace mailgw {

KESTRUNE_REGISTER_FORM(frmPing)

frmPing::frmPing()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Check Remote Email Gateway"));
    txtGateway = new QLineEdit(this);
    txtGateway->setObjectName(QStringLiteral("txtGateway"));
    auto* hint = new QLabel(
        QStringLiteral("Enter the callsign of the email gateway you would like to check to see if Enabled then press CHECK."),
        this);
    hint->setWordWrap(true);
    cmdPing = new QPushButton(QStringLiteral("Check"), this);
    cmdPing->setObjectName(QStringLiteral("cmdPing"));
    cmdPing->setDefault(true); // Return in a field presses it
    txtStatus = new QLineEdit(this);
    txtStatus->setObjectName(QStringLiteral("txtStatus"));
    txtStatus->setReadOnly(true);
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    auto* gatewayLabel = forms::caption(QStringLiteral("Callsign/Gateway"), txtGateway, this);
    auto* statusLabel = forms::caption(QStringLiteral("Status"), txtStatus, this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(gatewayLabel, 0, 0);
    grid->addWidget(txtGateway, 0, 1);
    grid->addWidget(hint, 1, 0, 1, 3);
    grid->addWidget(cmdPing, 0, 2);
    grid->addWidget(statusLabel, 2, 0);
    grid->addWidget(txtStatus, 2, 1);
    grid->addWidget(cmdClose, 2, 2);
    grid->setColumnStretch(1, 1);
    setTabOrder(txtGateway, cmdPing);
    setTabOrder(cmdPing, txtStatus);
    setTabOrder(txtStatus, cmdClose);
    resize(420, 150);

    connect(cmdPing, &QPushButton::clicked, this, [this] { cmdPing_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    setEscapeCloses(true);
}

void frmPing::Form_Load()
{
    // The box starts with the callsign that the last check saved.
    txtGateway->setText(Setting(keys::EmailGatewayCallsign));
}

void frmPing::cmdPing_Click()
{
    // The box has to be emptied before a check, or an old answer would hide the "Nothing Heard"
    // that Timer1_Timer puts into an empty box.
    txtStatus->clear();
    if (txtGateway->text().isEmpty()) {
        forms::MsgBox(QStringLiteral("Call Sign/Gateway not set!"), forms::vbCritical | forms::vbOKOnly,
                      QStringLiteral("Error"));
        return;
    }
    try {
        const QString gateway = txtGateway->text().toUpper();
        // The callsign is saved before the send, so it is kept for next time even when the send
        // fails.
        WriteSetting(keys::EmailGatewayCallsign, gateway);
        RadioLink& link = radio();
        // The send comes before the countdown is set up: if it throws, the button stays enabled
        // and no timer runs.
        link.send(GatewayPingRequest(gateway, link.callsign()));
        txtGateway->setText(gateway);
        n = 10;
        cmdPing->setText(QString::number(n));
        cmdPing->setEnabled(false);
        Timer1->start();
    } catch (const vb::VbError&) {
        // A failure ends the check without a word; the port's own reports tell the user.
    }
}

void frmPing::Timer1_Timer()
{
    // The click showed 10; the ticks show 9 down to 1, and the tenth tick goes on past the return
    // below.
    cmdPing->setText(QString::number(n - 1));
    --n;
    if (n > 0)
        return;
    Timer1->stop();
    cmdPing->setText(QStringLiteral("Check"));
    cmdPing->setEnabled(true);
    // Text in the box means that showStatus ran during the countdown, and that answer must stay.
    if (txtStatus->text().isEmpty())
        txtStatus->setText(QStringLiteral("Nothing Heard"));
}

void frmPing::cmdClose_Click()
{
    forms::Unload(this);
}

void frmPing::showStatus(const QString& text)
{
    // The countdown goes on after an answer, so the button stays locked until it ends. An answer
    // that comes later replaces "Nothing Heard".
    txtStatus->setText(text);
}

} // namespace mailgw
