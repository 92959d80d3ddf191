#include "Relay.h"

#include <QPointer>
#include <QDate>
#include <QTime>
#include <QTimer>

#include "VbError.h"
#include "core/FrameChars.h"
#include "core/Logs.h"
#include "core/Notices.h"
#include "core/RadioLink.h"
#include "core/SettingsStore.h"
#include "data/Data.h"
#include "program/App.h"
#include "program/Lifetime.h"
#include "mail/Mail.h"

using namespace core;

namespace mailgw {

namespace {

// How often requests kept from the last run look whether the radio's port is open.
constexpr int PortWatchMs = 1000;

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
        // Kept before it is acknowledged: from here on the request survives an exit, a kill or a crash.
        RelayQueue::Relay relay{address, body, from, subject, reply, {}, false};
        QString why;
        const bool kept = RelayQueue::keep(relay, &why);
        autoReply(QStringLiteral("Email received from ") + FieldForAir(from) + QStringLiteral(" please wait!"));
        if (!kept) {
            // A request that cannot be kept is not taken: the station is asked to send it again.
            RelayQueue::instance().failed(why);
            return;
        }
        RelayQueue::instance().add(relay);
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
    RelayQueue::Relay relay{Address, Body, From, Subject, Reply, {}, false};
    QString why;
    if (RelayQueue::keep(relay, &why))
        RelayQueue::instance().add(relay);
    else
        RelayQueue::instance().failed(why);
}

namespace {

// Points a data control at the kept relay requests the select gives, refreshed.
data::Recordset& keptRelays(data::Adodc& a, const QString& sql, const QVariantList& values = {})
{
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(sql, values);
    a.Refresh();
    return a.Recordset();
}

} // namespace

bool RelayQueue::keep(Relay& relay, QString* why)
{
    data::Adodc a;
    const QString failure = data::storeRow(
        [&a]() -> data::Adodc& {
            keptRelays(a, QStringLiteral("select * from EmailRelay where ID = 0"));
            return a;
        },
        {{QStringLiteral("Address"), relay.Address},
         {QStringLiteral("Body"), relay.Body},
         {QStringLiteral("From"), relay.From},
         {QStringLiteral("Subject"), relay.Subject},
         {QStringLiteral("Reply"), relay.Reply}});
    if (!failure.isEmpty()) {
        if (why)
            *why = QStringLiteral("The relay request from ") + relay.From + QStringLiteral(" could not be kept: ") + failure;
        return false;
    }
    try {
        // The row just stored: the newest one.
        const data::BusyWait briefly(data::kReceiveBusyWaitMs);
        data::Adodc last;
        relay.id = keptRelays(last, QStringLiteral("select ID from EmailRelay order by ID desc")).Fields(QStringLiteral("ID"));
    } catch (const vb::VbError& e) {
        if (why)
            *why = QStringLiteral("The relay request from ") + relay.From + QStringLiteral(" could not be kept: ")
                   + e.description();
        return false;
    }
    return true;
}

void RelayQueue::resume()
{
    QList<Relay> kept;
    try {
        const data::BusyWait briefly(data::kReceiveBusyWaitMs);
        data::Adodc a;
        for (data::Recordset& rs = keptRelays(a, QStringLiteral("select * from EmailRelay order by ID")); !rs.eof();
             rs.MoveNext())
            kept.append({rs.text(QStringLiteral("Address")), rs.text(QStringLiteral("Body")),
                         rs.text(QStringLiteral("From")), rs.text(QStringLiteral("Subject")),
                         rs.text(QStringLiteral("Reply")), rs.Fields(QStringLiteral("ID")), true});
    } catch (const vb::VbError& e) {
        if (SettingIs1(keys::ErrorLog))
            SaveLog(TimeText(), QStringLiteral("The relay requests kept from the last run cannot be read: ")
                                    + e.description(), QStringLiteral("Relay"));
        return;
    }
    for (const Relay& relay : kept)
        m_waiting.enqueue(relay);
    next();
}

void RelayQueue::forget(const Relay& relay)
{
    if (!relay.id.isValid())
        return;
    try {
        const data::BusyWait briefly(data::kReceiveBusyWaitMs);
        data::Adodc a;
        data::Recordset& rs = keptRelays(a, QStringLiteral("select * from EmailRelay where ID = ?"), {relay.id});
        if (!rs.eof())
            rs.Delete();
    } catch (const vb::VbError& e) {
        // It would be relayed once more after the next start.
        const QString text = QStringLiteral("The relay request from ") + relay.From
                             + QStringLiteral(" is done but could not be removed from Data.db: ") + e.description();
        if (SettingIs1(keys::ErrorLog))
            SaveLog(TimeText(), text, QStringLiteral("Send Email"));
    }
}

RelayQueue::RelayQueue()
    : m_portWatch(new QTimer(this))
{
    m_portWatch->setInterval(PortWatchMs);
    connect(m_portWatch, &QTimer::timeout, this, &RelayQueue::next);
    app::onShutdown([self = QPointer<RelayQueue>(this)] {
        if (self)
            self->stop();
    });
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
        // A request kept from the last run goes once its station can hear the outcome.
        if (m_waiting.head().restored && !radio().isOpen()) {
            m_portWatch->start();
            return;
        }
        m_portWatch->stop();
        if (start(m_waiting.dequeue()))
            return;
        emit relayed();
    }
    if (m_waiting.isEmpty())
        m_portWatch->stop();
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
    ShowStatus(QString());
    autoReply(QStringLiteral("Email not sent, please contact Gateway Admin"));
}

bool RelayQueue::start(Relay relay)
{
    try {
        auto job = std::make_unique<mail::MailJob>(this);
        mail::MailMan& mailman = job->mailman();
        mailman.ConnectTimeoutMs = relayTimeouts().connectMs;
        mailman.ExchangeTimeoutMs = relayTimeouts().exchangeMs;
        ShowStatus(QString::number(mailman.LastSmtpStatus()));
        ShowStatus(QStringLiteral("loggin on"));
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

        ShowStatus(QStringLiteral("Sending mail"));
        if (own.isEmpty()) {
            forget(relay);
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
        forget(relay);
        failed(e.description());
    } catch (const std::exception& e) {
        forget(relay);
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
    forget(r);
    try {
        if (job->Result() == 1) {
            job->mailman().CloseSmtpConnection();
            // Recorded once it was relayed, never before.
            if (SettingIs1(keys::gatewaylog)) {
                const QString notStored = SaveGatewayLog(r.Reply, r.Address, r.Subject);
                if (!notStored.isEmpty()) {
                    emit errorLog(QStringLiteral("\r\nThe relay from ") + r.From
                                  + QStringLiteral(" was sent but not recorded in the gateway log: ") + notStored);
                    if (SettingIs1(keys::ErrorLog))
                        SaveLog(TimeText(), notStored, QStringLiteral("Gateway Log"));
                }
            }
            const QString note = QStringLiteral("System Message: Email relayed from ") + r.From + QStringLiteral(" to ")
                                 + r.Address + QStringLiteral(" at ") + TimeText();
            // The mail is out: a note that cannot be shown must not make the station send it twice;
            // the failure is logged.
            try {
                AddChatLine(note + QStringLiteral("\r\n"), keys::TXcolour.key());
            } catch (const vb::VbError& e) {
                SaveLogIfEnabled(e.description(), QStringLiteral("Relay note"));
            }
            WriteChatLog(note);
            ShowStatus(QStringLiteral("Mail Sent"));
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
    // What was not relayed stays kept in Data.db for the next start.
    m_portWatch->stop();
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
