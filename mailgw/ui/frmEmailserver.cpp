/*
 * Shows the gateway's two settings and its activity log, while the work itself is done by the
 * Pop3Gateway instance. Form_Load brings the settings into the boxes and Save writes them back;
 * GetEmails and Timer1_Timer just pass calls on. Edits to the server box are signalled at once
 * through pop3ServerChanged, and pop3Server returns the box's text, so an unsaved host counts too.
 */
#include "frmEmailserver.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/SettingsStore.h"
#include "forms/Accessible.h"
#include "mailgw/Pop3Gateway.h"

namespace mailgw {

KESTRUNE_REGISTER_FORM(frmEmailserver)

using forms::named;

frmEmailserver::frmEmailserver()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("POP3 to RF Client Gateway"));
    chkEnabled = named(new QCheckBox(QStringLiteral("Enable Gateway"), this), "chkEnabled");
    txtPop3Server = named(new QLineEdit(this), "txtPop3Server");
    // Connected before Form_Load fills the box, so the loaded host is signalled like a typed one,
    // provided it differs from the empty box.
    connect(txtPop3Server, &QLineEdit::textChanged, this, &frmEmailserver::pop3ServerChanged);
    Command2 = named(new QPushButton(QStringLiteral("Save"), this), "Command2");
    logwindow = named(new QPlainTextEdit(this), "logwindow");
    forms::makeLog(logwindow);
    logwindow->setTabChangesFocus(true);
    Label1 = named(new QLabel(this), "Label1");
    Command3 = named(new QPushButton(QStringLiteral("Clear Log"), this), "Command3");
    // Borrowed from the gateway instance, which owns the timer; this window must not delete it.
    Timer1 = &Pop3Gateway::instance().Timer1;

    auto* server = forms::caption(QStringLiteral("POP3 Server"), txtPop3Server, this);
    auto* settings = new QGridLayout;
    settings->addWidget(chkEnabled, 0, 0, 1, 3);
    settings->addWidget(server, 1, 0);
    settings->addWidget(txtPop3Server, 1, 1);
    settings->addWidget(Command2, 1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label1, 1);
    bottom->addWidget(Command3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    layout->addWidget(forms::caption(QStringLiteral("Activity Log"), logwindow, this));
    layout->addWidget(logwindow, 1);
    layout->addLayout(bottom);
    resize(460, 360);
    setTabOrder(chkEnabled, txtPop3Server);
    setTabOrder(txtPop3Server, Command2);
    setTabOrder(Command2, logwindow);
    setTabOrder(logwindow, Command3);
    txtPop3Server->setFocus();
    // Escape closes the window while the gateway is off; an enabled gateway serves requests and stays.
    connect(chkEnabled, &QCheckBox::toggled, this, [this](bool on) { setEscapeCloses(!on); });
    // toggled fires on a change alone, and the box starts unchecked, so the first state is set by
    // hand. A stored 1 then turns Escape off when Form_Load checks the box.
    setEscapeCloses(true);

    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
}

void frmEmailserver::Form_Load()
{
    // Just the number 1 enables: a 1 with blanks around it counts after trimming, while 0, 2 or a
    // text that isn't a number leaves the box unchecked.
    chkEnabled->setChecked(core::SettingOrDefault(core::keys::pop3enable).trimmed().toInt() == 1);
    txtPop3Server->setText(core::Setting(core::keys::pop3server));
    // The gateway opens its queue and starts its delivery tick once the window is loaded (wiring).
}

void frmEmailserver::Command2_Click()
{
    // The host is stored as typed, and the check mark as 1 or 0, the form Form_Load compares with.
    core::WriteSetting(core::keys::pop3server, txtPop3Server->text());
    core::WriteSetting(core::keys::pop3enable, chkEnabled->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmEmailserver::Command3_Click()
{
    logwindow->clear();
}

void frmEmailserver::appendLog(const QString& text)
{
    forms::appendToLog(logwindow, text);
}

void frmEmailserver::showSent(int n)
{
    Label1->setText(QStringLiteral("Just sent ") + QString::number(n) + QStringLiteral(" messages."));
}

void frmEmailserver::GetEmails(const QString& strEmailUser)
{
    Pop3Gateway::instance().GetEmails(strEmailUser);
}

void frmEmailserver::Timer1_Timer()
{
    Pop3Gateway::instance().DeliveryTick();
}

QString frmEmailserver::pop3Server() const
{
    return txtPop3Server->text();
}

} // namespace mailgw
