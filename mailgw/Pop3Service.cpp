#include "Pop3Service.h"

#include <QSet>

#include "VbError.h"
#include "core/RadioLink.h"
#include "data/Data.h"
#include "mail/Mail.h"
#include "mailgw/Pop3Gateway.h"
#include "program/Lifetime.h"

namespace mailgw {

namespace {

const QString QueuedIdsSource = QStringLiteral("select * from EmailQueued where Server = ? and Username = ?");

// A mailbox is its server, as the gateway names it, and the user.
QVariantList mailbox(const Pop3Service::Request& r)
{
    return {r.host.trimmed().toLower(), r.fields.at(1)};
}

data::Recordset& queuedIds(data::Adodc& a, const Pop3Service::Request& r)
{
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(QueuedIdsSource, mailbox(r));
    a.Refresh();
    return a.Recordset();
}

// The ids of the mailbox's messages already queued; none when they cannot be read (then the mailbox
// is fetched whole, as from a server without unique ids).
QSet<QString> knownIds(const Pop3Service::Request& r)
{
    QSet<QString> ids;
    try {
        const data::BusyWait briefly(data::kReceiveBusyWaitMs);
        data::Adodc a;
        for (data::Recordset& rs = queuedIds(a, r); !rs.eof(); rs.MoveNext())
            ids.insert(rs.text(QStringLiteral("UIDL")));
    } catch (const vb::VbError&) {
        ids.clear();
    }
    return ids;
}

} // namespace

Pop3Service& Pop3Service::instance()
{
    // Never destroyed: a fetch may still be winding down while the program ends.
    static Pop3Service* service = new Pop3Service;
    return *service;
}

Pop3Service::Pop3Service()
{
    app::onShutdown([this] { stop(); });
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
    m_job = new mail::MailJob(this);
    mail::MailMan& mm = m_job->mailman();
    mm.MailHost = r.host;
    mm.PopUsername = r.fields.at(1);
    mm.PopPassword = r.fields.at(2);
    mm.ConnectTimeoutMs = r.connectMs;
    mm.ExchangeTimeoutMs = r.exchangeMs;
    mm.KnownUidls = knownIds(r);
    connect(m_job, &mail::MailJob::finished, this, &Pop3Service::finish);
    // The mail is queued while the connection waits; it leaves the server only once it is queued.
    auto keep = [this, r](const mail::EmailBundle& bundle) { return queueMail(r, bundle); };
    if (r.fields.at(3) == QLatin1String("1"))
        m_job->CopyMail(keep);
    else
        m_job->TransferMail(keep);
}

void Pop3Service::finish()
{
    mail::MailJob* job = std::exchange(m_job, nullptr);
    job->deleteLater();
    if (app::shuttingDown())
        return;
    if (!job->Bundle() || !job->LastErrorText().isEmpty())
        emit errorLog(job->LastErrorText());
    emit served();
    next();
    if (!m_job)
        emit servingChanged(false);
}

void Pop3Service::stop()
{
    m_waiting.clear();
    if (mail::MailJob* job = std::exchange(m_job, nullptr)) {
        // The fetch ends at once without a QUIT: whatever it did not queue stays on the server.
        job->disconnect(this);
        job->cancel();
        job->deleteLater();
    }
}

bool Pop3Service::queueMail(const Request& request, const mail::EmailBundle& bundle)
{
    if (app::shuttingDown())
        return false;
    const QString callsign = request.fields.at(0);
    const int n = bundle.MessageCount();
    emit fetched(n);
    try {
        core::radio().send(MailNoticeFrame(n > 0));
    } catch (const vb::VbError& e) {
        emit logLine(QStringLiteral("The notice could not be sent: ") + e.description() + QStringLiteral("\r\n"));
    }
    const bool queueing = n > 0 && !callsign.isEmpty();
    if (queueing || bundle.HasUidls) {
        try {
            const data::BusyWait briefly(data::kReceiveBusyWaitMs); // a locked database never stalls reception
            data::Transaction all;
            data::Adodc ids;
            data::Adodc writer;
            data::Recordset& known = queuedIds(ids, request);
            // What the server no longer holds is forgotten.
            if (bundle.HasUidls) {
                const QSet<QString> listed(bundle.ServerUidls.cbegin(), bundle.ServerUidls.cend());
                for (; !known.eof(); known.MoveNext())
                    if (!listed.contains(known.text(QStringLiteral("UIDL"))))
                        known.Delete();
            }
            for (int i = 0; queueing && i < n; ++i) {
                const mail::Email m = bundle.GetEmail(i);
                data::Recordset& rs = Pop3Gateway::QueueWriter(writer).Recordset();
                rs.AddNew();
                rs.setField(QStringLiteral("EC"), callsign);
                rs.setField(QStringLiteral("EF"), m.FromAddress);
                rs.setField(QStringLiteral("ES"), m.Subject);
                rs.setField(QStringLiteral("EB"), m.Body);
                rs.setField(QStringLiteral("ET"), GeneralDateText(m.Date));
                rs.Update();
                if (!m.Uidl.isEmpty()) {
                    const QVariantList box = mailbox(request);
                    known.AddNew();
                    known.setField(QStringLiteral("Server"), box.at(0));
                    known.setField(QStringLiteral("Username"), box.at(1));
                    known.setField(QStringLiteral("UIDL"), m.Uidl);
                    known.Update();
                }
            }
            all.commit();
        } catch (const vb::VbError& e) {
            if (queueing) {
                emit errorLog(QStringLiteral("The mail for ") + callsign + QStringLiteral(" could not be queued (")
                               + e.description() + QStringLiteral("); it stays on the POP3 server.\r\n"));
                return false;
            }
        }
    }
    for (int i = 0; i < n; ++i)
        emit logLine(QStringLiteral("Email sent to: ") + callsign + QStringLiteral("\r\n"));
    return n == 0 || !callsign.isEmpty();
}

} // namespace mailgw
