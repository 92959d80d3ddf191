/*
 * Sends one test mail through the account that smtpAccountForTest gives and shows the progress in
 * a status bar. cmdSend_Click copies the account into a new mail job, connects to its finished
 * signal and starts it; the result is dealt with in that handler. The job is independent of the
 * window, so either may go first.
 */
#include "frmEmail.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "program/App.h"
#include "forms/MsgBox.h"
#include "mail/Mail.h"
#include "mailgw/SmtpAccount.h"
#include "forms/PanelStatusBar.h"

namespace mailgw {

KESTRUNE_REGISTER_FORM(frmEmail)

QString TestMailBody()
{
    return QStringLiteral("Test email from Kestrune!\n\n\n*** Email sent using Kestrune Version ") + app::version()
           + QStringLiteral("\n *** Get it here: ") + app::homePage();
}

frmEmail::frmEmail()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Check SMTP Settings"));
    Label1 = new QLabel(QStringLiteral("Enter an Email address to send test email to."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Label1->setBuddy(Text1);
    Text1->setAccessibleName(QStringLiteral("Email address to send test email to"));
    cmdSend = new QPushButton(QStringLiteral("Send"), this);
    cmdSend->setObjectName(QStringLiteral("cmdSend"));
    cmdSend->setDefault(true); // Return in a field presses it
    StatusBar1 = new forms::PanelStatusBar(1, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Text1);
    layout->addWidget(cmdSend, 0, Qt::AlignRight);
    layout->addStretch(1);
    layout->addWidget(StatusBar1);
    layout->setContentsMargins(9, 9, 9, 0);
    resize(380, 150);

    connect(cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
    setEscapeCloses(true);
}

void frmEmail::Form_Load()
{
    // Suggests the gateway's own address, so an unchanged box mails the test back to its sender.
    Text1->setText(smtpAccountForTest().replyAddress);
}

void frmEmail::cmdSend_Click()
{
    // The exchange belongs to its job, which deletes itself when it ends: the window may be closed
    // meanwhile, and then nothing is shown.
    auto* job = new mail::MailJob;
    mail::MailMan& mailman = job->mailman();
    StatusBar1->setPanelText(1, QString::number(mailman.LastSmtpStatus()));
    StatusBar1->setPanelText(1, QStringLiteral("loggin on"));
    // Asked again at each click, not kept from Form_Load, so the source decides anew.
    const SmtpAccount account = smtpAccountForTest();
    mailman.SmtpHost = account.server;
    mailman.SmtpUsername = account.user;
    mailman.SmtpPassword = account.password;

    // Sent as the gateway's own address, the one relayed mail goes out with.
    mail::Email test;
    test.Subject = QStringLiteral("Test Email From Kestrune");
    test.Body = TestMailBody();
    test.FromAddress = account.replyAddress;
    test.AddTo(Text1->text(), Text1->text());

    StatusBar1->setPanelText(1, QStringLiteral("Sending mail"));
    cmdSend->setEnabled(false); // one test at a time
    // The job is its own context here, so it is freed even when the window is gone. deleteLater
    // waits for the event loop, which leaves the job usable in the handler below.
    connect(job, &mail::MailJob::finished, job, &QObject::deleteLater);
    // With the window as context, this connection ends when the window is destroyed.
    connect(job, &mail::MailJob::finished, this, [this, job] {
        if (forms::shuttingDown())
            return;
        cmdSend->setEnabled(true);
        if (job->Result() == 1) {
            job->mailman().CloseSmtpConnection();
            StatusBar1->setPanelText(1, QStringLiteral("Ok..."));
            return;
        }
        // The message box lets events run, so the window can be destroyed while it is open; the
        // status bar is touched only if the window still exists.
        const QPointer<frmEmail> self(this);
        forms::MsgBox(job->LastErrorText(), forms::vbOKOnly);
        if (self)
            StatusBar1->setPanelText(1, QStringLiteral("Error"));
    });
    // Started last, so both handlers are in place however quickly the job finishes.
    job->SendEmail(test);
}

} // namespace mailgw
