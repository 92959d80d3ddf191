#include "Relay.h"

#include <QDate>
#include <QTime>

#include "VbError.h"
#include "core/FrameChars.h"
#include "core/Logs.h"
#include "core/RadioLink.h"
#include "core/SettingsStore.h"
#include "data/Data.h"
#include "program/App.h"
#include "program/Lifetime.h"
#include "mail/Mail.h"

using namespace core;

namespace mailgw {

namespace {

// A GatewayAutoReply line: own callsign, the reply, CR; remembered as the main window's last text.
void autoReply(const QString& text)
{
    RadioLink& link = radio();
    link.sendRemembered(link.callsign() + QStringLiteral("> ** Auto Reply ** ") + text + QLatin1Char('\r'));
}

// The gateway's own address, which relayed mail is sent from: its reply address, or else the SMTP
// user name when that is an address. Empty when it has neither.
QString gatewayAddress()
{
    const QString reply = Setting(keys::emailreply).trimmed();
    if (!reply.isEmpty())
        return reply;
    const QString user = Setting(keys::username).trimmed();
    return user.contains(QLatin1Char('@')) ? user : QString();
}

} // namespace

RelayTimeouts& relayTimeouts()
{
    static RelayTimeouts t;
    return t;
}

QString RelayFooter()
{
    return QStringLiteral("\r\r\n\r\n*** Email sent using Kestrune Version %1.%2.%3\r\n\r\n *** Get it here: %4")
        .arg(app::major())
        .arg(app::minor())
        .arg(app::revision())
        .arg(app::homePage());
}

void ProcessEmail(const QString& line)
{
    if (!SettingIs1(keys::relay))
        return;
    const QString rest = line.mid(1);
    const QStringList fields = rest.isEmpty() ? QStringList() : rest.split(ESC);
    const auto field = [&fields](int i) -> const QString& {
        if (i >= fields.size())
            throw vb::VbError(vb::errSubscript);
        return fields.at(i);
    };
    const bool errorLog = SettingIs1(keys::ErrorLog);
    try {
        if (field(0) != radio().callsign())
            return;
        if (errorLog) {
            for (int i = 0; i <= 5; ++i)
                SaveLog(TimeText(), QStringLiteral("EmailStrSplitArray"), field(i));
        }
        // Every field is there before anyone is answered: a short frame gets no reply at all.
        const QString address = field(1), body = field(2), from = field(3), subject = field(4), reply = field(5);
        autoReply(QStringLiteral("Email received from ") + FieldForAir(from) + QStringLiteral(" please wait!"));
        cmdSendEmaila(address, body, from, subject, reply);
    } catch (const vb::VbError& e) {
        if (errorLog)
            SaveLog(TimeText(), QStringLiteral("Process Email Error"), e.description());
    } catch (const std::exception& e) {
        if (errorLog)
            SaveLog(TimeText(), QStringLiteral("Process Email Error"), QString::fromLocal8Bit(e.what()));
    }
}

void cmdSendEmaila(const QString& Address, const QString& Body, const QString& From, const QString& Subject,
                   QString Reply)
{
    RelayQueue::instance().add({Address, Body, From, Subject, Reply});
}

RelayQueue& RelayQueue::instance()
{
    // Never destroyed: a relay may still be winding down while the program ends.
    static RelayQueue* queue = new RelayQueue;
    return *queue;
}

RelayQueue::RelayQueue()
{
    app::onShutdown([this] { stop(); });
}

void RelayQueue::add(const Relay& relay)
{
    if (app::shuttingDown())
        return;
    m_waiting.enqueue(relay);
    next();
}

void RelayQueue::next()
{
    while (!m_job && !m_waiting.isEmpty() && !app::shuttingDown()) {
        if (start(m_waiting.dequeue()))
            return;
        emit relayed();
    }
}

void RelayQueue::failed(const QString& description)
{
    if (SettingIs1(keys::ErrorLog))
        SaveLog(TimeText(), description, QStringLiteral("Send Email"));
    autoReply(QStringLiteral("Email not received fully, Send again!"));
}

void RelayQueue::notSent(const QString& why)
{
    emit errorLog(QStringLiteral("\r\n") + why);
    emit status(QString());
    autoReply(QStringLiteral("Email not sent, please contact Gateway Admin"));
}

bool RelayQueue::start(Relay relay)
{
    try {
        auto job = std::make_unique<mail::MailJob>(this);
        mail::MailMan& mailman = job->mailman();
        mailman.ConnectTimeoutMs = relayTimeouts().connectMs;
        mailman.ExchangeTimeoutMs = relayTimeouts().exchangeMs;
        emit status(QString::number(mailman.LastSmtpStatus()));
        emit status(QStringLiteral("loggin on"));
        mailman.SmtpHost = Setting(keys::smtp);
        mailman.SmtpUsername = Setting(keys::username);
        mailman.SmtpPassword = ReadPassword(keys::password);
        relay.Reply.remove(QLatin1Char('\r'));

        // The mail goes out from the gateway's own address, so receivers that check the sender's
        // domain accept it and no station can send in someone else's name; the asking station's
        // callsign is the display name and its reply address takes the replies.
        mail::Email email;
        email.Subject = relay.Subject;
        email.Body = relay.Body + RelayFooter();
        const QString own = gatewayAddress();
        email.FromAddress = own;
        email.FromName = relay.From;
        email.ReplyTo = relay.Reply;
        email.AddTo(relay.Address, relay.Address);

        if (SettingIs1(keys::gatewaylog)) {
            const QString notStored = SaveGatewayLog(relay.Reply, relay.Address, relay.Subject);
            if (!notStored.isEmpty()) {
                failed(notStored);
                return false;
            }
        }

        emit status(QStringLiteral("Sending mail"));
        if (own.isEmpty()) {
            notSent(QStringLiteral("The gateway has no e-mail address of its own to send from: set the reply address "
                                   "in the options, or use an e-mail address as the SMTP user name. The mail was not "
                                   "sent."));
            return false;
        }
        m_current = relay;
        m_job = job.release();
        connect(m_job, &mail::MailJob::finished, this, &RelayQueue::finish);
        m_job->SendEmail(email);
        return true;
    } catch (const vb::VbError& e) {
        failed(e.description());
    } catch (const std::exception& e) {
        failed(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void RelayQueue::finish()
{
    mail::MailJob* job = std::exchange(m_job, nullptr);
    job->deleteLater();
    if (app::shuttingDown())
        return;
    const Relay& r = m_current;
    try {
        if (job->Result() == 1) {
            job->mailman().CloseSmtpConnection();
            const QString note = QStringLiteral("System Message: Email relayed from ") + r.From + QStringLiteral(" to ")
                                 + r.Address + QStringLiteral(" at ") + TimeText();
            // The mail is out: a note that cannot be shown must not make the station send it twice
            // (the view reports that itself).
            emit relayNote(note + QStringLiteral("\r\n"), QStringLiteral("TXcolour"));
            WriteChatLog(note);
            emit status(QStringLiteral("Mail Sent"));
            autoReply(QStringLiteral("Email for ") + FieldForAir(r.From) + QStringLiteral(" has been sent!"));
        } else {
            notSent(job->LastErrorText());
        }
    } catch (const vb::VbError& e) {
        failed(e.description());
    } catch (const std::exception& e) {
        failed(QString::fromLocal8Bit(e.what()));
    }
    emit relayed();
    next();
}

void RelayQueue::stop()
{
    m_waiting.clear();
    if (mail::MailJob* job = std::exchange(m_job, nullptr)) {
        // The exchange ends at once and its result reaches nobody.
        job->disconnect(this);
        job->cancel();
        job->deleteLater();
    }
}

QString SaveGatewayLog(const QString& strEFrom, const QString& StrETo, const QString& strESu)
{
    data::Adodc a; // the gateway log's own data control
    return data::storeRow(
        [&a]() -> data::Adodc& {
            a.ConnectionString = data::ConnectionText();
            a.setRecordSource(QStringLiteral("select * from GatewayLog"));
            a.Refresh();
            return a;
        },
        {{QStringLiteral("GDate"), QDate::currentDate()},
         {QStringLiteral("GTime"), QTime::currentTime()},
         {QStringLiteral("From"), strEFrom},
         {QStringLiteral("To"), StrETo},
         {QStringLiteral("Subject"), strESu}});
}

} // namespace mailgw
