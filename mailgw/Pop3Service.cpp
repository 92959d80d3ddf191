#include "Pop3Service.h"

#include <QPointer>
#include <QSet>
#include <QThread>

#include "VbError.h"
#include "core/RadioLink.h"
#include "data/Data.h"
#include "mail/Mail.h"
#include "mailgw/Pop3Gateway.h"
#include "program/Lifetime.h"

namespace mailgw {

namespace {

// A mailbox is its server, as the gateway names it, and the user.
QVariantList mailbox(const Pop3Service::Request& r)
{
    return {r.host.trimmed().toLower(), r.fields.at(1)};
}

bool removes(const Pop3Service::Request& r)
{
    return r.fields.at(3) != QLatin1String("1");
}

// Remembered ids forgotten in one store.
constexpr int ForgetSlice = 2000;

} // namespace

Pop3Service::Pop3Service()
{
    app::onShutdown([self = QPointer<Pop3Service>(this)] {
        if (self)
            self->stop();
    });
}

bool Pop3Service::add(const Request& request)
{
    if (app::shuttingDown() || (m_job && m_waiting.size() >= MaxWaitingRequests))
        return false;
    m_waiting.enqueue(request);
    if (!m_job) {
        next();
        emit servingChanged(true);
    }
    return true;
}

void Pop3Service::next()
{
    if (m_job || m_waiting.isEmpty() || app::shuttingDown())
        return;
    const Request r = m_waiting.dequeue();
    m_current = r;
    m_job = new mail::MailJob(this);
    mail::MailMan& mm = m_job->mailman();
    mm.MailHost = r.host;
    mm.PopUsername = r.fields.at(1);
    mm.PopPassword = r.fields.at(2);
    mm.ConnectTimeoutMs = r.connectMs;
    mm.ExchangeTimeoutMs = r.exchangeMs;
    mm.MaxMessageBytes = r.maxMessageBytes;
    if (removes(r)) {
        // The messages an earlier request queued and could not delete: read beside the event loop
        // (there may be very many); none when they cannot be read, and then the mailbox is fetched
        // whole, as from a server without unique ids.
        mm.LoadKnownUidls = [path = data::databasePath(), box = mailbox(r)] {
            try {
                const QStringList ids = data::readColumnAside(
                    path, QStringLiteral("select UIDL from EmailQueued where Server = ? and Username = ?"), box,
                    data::kReceiveBusyWaitMs);
                return QSet<QString>(ids.cbegin(), ids.cend());
            } catch (const vb::VbError&) {
                return QSet<QString>();
            }
        };
    }
    connect(m_job, &mail::MailJob::finished, this, &Pop3Service::finish);
    // The mail is queued while the connection waits, part by part beside the event loop; it leaves
    // the server only once it is all queued.
    m_fetch = std::make_shared<Fetch>();
    auto keep = [this, r, fetch = m_fetch, path = data::databasePath()](const mail::EmailBundle& part) {
        return queuePart(r, *fetch, path, part);
    };
    if (removes(r))
        m_job->TransferMail(keep, mail::MailJob::KeepOn::ExchangeThread);
    else
        m_job->CopyMail(keep, mail::MailJob::KeepOn::ExchangeThread);
}

void Pop3Service::post(const std::function<void()>& report)
{
    QMetaObject::invokeMethod(
        this,
        [report] {
            if (!app::shuttingDown())
                report();
        },
        Qt::QueuedConnection);
}

void Pop3Service::finish()
{
    mail::MailJob* job = std::exchange(m_job, nullptr);
    job->deleteLater();
    if (app::shuttingDown())
        return;
    if (!job->Bundle() || !job->LastErrorText().isEmpty())
        emit errorLog(job->LastErrorText());
    else if (m_fetch && m_fetch->keptAll && removes(m_current))
        forgetRemoved();
    emit served();
    next();
    if (!m_job)
        emit servingChanged(false);
}

void Pop3Service::forgetRemoved()
{
    // The server has deleted what this request queued and what earlier ones could not delete: those
    // ids are forgotten beside the event loop, a slice per store. Ids remembered after this moment (by
    // the next request) stay.
    qint64 maxId = 0;
    try {
        const data::BusyWait briefly(data::kReceiveBusyWaitMs);
        data::Adodc last;
        last.ConnectionString = data::ConnectionText();
        last.setRecordSource(QStringLiteral("select * from EmailQueued order by ID desc"));
        last.Refresh();
        if (last.Recordset().eof())
            return;
        maxId = last.Recordset().Fields(QStringLiteral("ID")).toLongLong();
    } catch (const vb::VbError&) {
        return; // remembered ids of deleted messages cost nothing but a row; a later request forgets them
    }
    QThread* forgetting = QThread::create([path = data::databasePath(), box = mailbox(m_current), maxId] {
        try {
            const QString slice = QStringLiteral("delete from EmailQueued where ID in (select ID from EmailQueued "
                                                 "where Server = ? and Username = ? and ID <= ? limit %1)")
                                      .arg(ForgetSlice);
            while (data::execAside(path, slice, {box.at(0), box.at(1), maxId}) > 0) {
            }
        } catch (const vb::VbError&) {
        }
    });
    forgetting->setObjectName(QStringLiteral("forget queued mail"));
    connect(forgetting, &QThread::finished, forgetting, &QObject::deleteLater);
    m_forgetting = forgetting;
    forgetting->start();
}

void Pop3Service::stop()
{
    if (m_forgetting)
        m_forgetting->wait(1000); // a slice or two
    m_waiting.clear();
    if (mail::MailJob* job = std::exchange(m_job, nullptr)) {
        // The fetch ends at once without a QUIT: whatever it did not queue stays on the server.
        job->disconnect(this);
        job->cancel();
        job->deleteLater();
    }
}

// On the exchange's thread: what the main thread shows goes there by post().
bool Pop3Service::queuePart(const Request& request, Fetch& fetch, const QString& path, const mail::EmailBundle& part)
{
    const QString callsign = request.fields.at(0);
    const int n = part.MessageCount();
    if (!fetch.noticeSent) {
        // Before anything is queued; only the last part can be empty, so this tells whether there is mail.
        fetch.noticeSent = true;
        post([this, n] {
            try {
                core::radio().send(MailNoticeFrame(n > 0));
            } catch (const vb::VbError& e) {
                emit logLine(QStringLiteral("The notice could not be sent: ") + e.description() + QStringLiteral("\r\n"));
            }
        });
    }
    if (n > 0 && !callsign.isEmpty()) {
        data::RowsInto queue{QStringLiteral("EmailTemp"),
                             {QStringLiteral("EC"), QStringLiteral("EF"), QStringLiteral("ES"), QStringLiteral("EB"),
                              QStringLiteral("ET")},
                             {}};
        data::RowsInto remembered{QStringLiteral("EmailQueued"),
                                  {QStringLiteral("Server"), QStringLiteral("Username"), QStringLiteral("UIDL")},
                                  {}};
        const QVariantList box = mailbox(request);
        for (int i = 0; i < n; ++i) {
            const mail::Email m = part.GetEmail(i);
            queue.rows.append({callsign, m.FromAddress, m.Subject, m.Body, GeneralDateText(m.Date)});
            if (removes(request) && !m.Uidl.isEmpty())
                remembered.rows.append({box.at(0), box.at(1), m.Uidl});
        }
        try {
            data::storeRowsAside(path, {queue, remembered});
        } catch (const vb::VbError& e) {
            const QString text = QStringLiteral("The mail for ") + callsign + QStringLiteral(" could not be queued (")
                                 + e.description() + QStringLiteral("); it stays on the POP3 server.\r\n");
            post([this, text] { emit errorLog(text); });
            return false;
        }
    }
    fetch.count += n;
    if (n > 0) {
        const QString lines = QStringLiteral("Email sent to: %1\r\n").arg(callsign).repeated(n);
        post([this, lines] { emit logLine(lines); });
    }
    if (!part.Final)
        return true; // with no callsign nothing is queued, and nothing goes from the server at the end
    QString tooBig;
    for (const mail::EmailBundle::Skipped& big : part.TooBig)
        tooBig += QStringLiteral("A message of %1 bytes for %2 is too big to go on the air whole; it was left on "
                                 "the server.\r\n")
                      .arg(big.size)
                      .arg(callsign);
    const int count = fetch.count;
    post([this, tooBig, count] {
        if (!tooBig.isEmpty()) {
            emit errorLog(tooBig);
            emit logLine(tooBig);
        }
        emit fetched(count);
    });
    fetch.keptAll = count == 0 || !callsign.isEmpty();
    return fetch.keptAll;
}

} // namespace mailgw
