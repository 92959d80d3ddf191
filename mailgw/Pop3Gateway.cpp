#include "Pop3Gateway.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>

#include "VbError.h"
#include "core/FrameChars.h"
#include "core/RadioLink.h"
#include "core/SettingsStore.h"
#include "serial/MSComm.h"
#include "mailgw/Pop3Service.h"
#include "program/Lifetime.h"

namespace mailgw {

namespace {

// A field of a fetched message, or the asking station's callsign, on one line: a line break inside it
// would end the frame early and let the rest be taken as a frame of its own at the receiver, and an
// ENQ or ESC would start a frame or a field. A line break in the text becomes a blank.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return core::FieldForAir(text);
}

} // namespace

void RequestEmails(const QString& payload)
{
    if (app::shuttingDown() || !core::SettingIs1(core::keys::pop3enable))
        return;
    Pop3Gateway::instance().GetEmails(payload);
}

Pop3Gateway::Pop3Gateway()
{
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Adodc1.setObjectName(QStringLiteral("Adodc1"));
    connect(&Timer1, &QTimer::timeout, this, &Pop3Gateway::DeliveryTick);
    app::onShutdown([self = QPointer<Pop3Gateway>(this)] {
        if (self)
            self->stop();
    });
}

void Pop3Gateway::start()
{
    try {
        data::Adodc queue;
        QueueWriter(queue);
    } catch (const vb::VbError& e) {
        emit logLine(QStringLiteral("The delivery queue cannot be opened: ") + e.description() + QStringLiteral("\r\n"));
    }
    Timer1.start(3000);
}

void Pop3Gateway::stop()
{
    Timer1.stop();
    Adodc1.Close();
}

void Pop3Gateway::GetEmails(QString strEmailUser)
{
    emit requestHeard();
    strEmailUser.remove(QLatin1Char('\r'));
    const QStringList fields = strEmailUser.split(core::ESC);
    emit logLine(QStringLiteral("Checking Email for: ") + fields.at(0) + QStringLiteral("\r\n"));
    if (fields.size() < 4)
        return;
    if (!Pop3Service::instance().add({fields, m_pop3Server, ConnectTimeoutMs, ExchangeTimeoutMs, largestMessage()}))
        emit logLine(QStringLiteral("Too many requests at once; the request for ") + fields.at(0)
                     + QStringLiteral(" was not served.\r\n"));
}

qint64 Pop3Gateway::largestMessage()
{
    // A delivery frame is no longer than the message as the server lists it (its text decoded, its
    // headers shortened to the fields the frame carries) plus the callsign and the frame's own
    // characters; what would not fit into the transmit queue whole is left on the server.
    return std::max<qint64>(0, core::radio().port()->OutBufferLimit - FrameReserve);
}

void Pop3Gateway::deleteQueued(const QVariant& id)
{
    data::Adodc a;
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(QStringLiteral("select * from EmailTemp where [ID] = ?"), {id});
    a.Refresh();
    if (!a.Recordset().eof())
        a.Recordset().Delete();
}

// What became of a delivery frame: the message leaves the queue only once its last byte has left
// the device; a port that closed or failed first keeps it, and the frame goes out whole again later.
void Pop3Gateway::deliveryDone(const QVariant& id, bool written)
{
    m_onAir = false;
    if (!written)
        return;
    m_sentId = id;
    try {
        const data::BusyWait briefly(data::kReceiveBusyWaitMs);
        deleteQueued(id);
        m_sentId = QVariant();
    } catch (const vb::VbError&) {
        // The next tick deletes it before it sends anything, and logs what stops it.
    }
}

void Pop3Gateway::DeliveryTick()
{
    // Never in the middle of a request: its rows and notice come first. Never while a frame is still
    // going out: one delivery at a time.
    if (Pop3Service::instance().serving() || m_onAir)
        return;
    try {
        const data::BusyWait briefly(data::kReceiveBusyWaitMs);
        // A message that went out and is still queued leaves the queue before anything else goes.
        if (m_sentId.isValid()) {
            deleteQueued(m_sentId);
            m_sentId = QVariant();
        }
        Adodc1.ConnectionString = data::ConnectionText();
        Adodc1.setRecordSource(QStringLiteral("select * from EmailTemp order by ID desc"));
        Adodc1.Refresh();
        data::Recordset& rs = Adodc1.Recordset();
        if (rs.bof() || rs.eof())
            return;
        // While the port is closed the queue waits; a frame that went nowhere must not cost the message.
        if (!core::radio().isOpen())
            return;
        // The newest message whose frame fits into the transmit queue whole; one that never can (queued
        // before messages were measured) stays queued, is reported once and is passed over.
        const qsizetype limit = core::radio().port()->OutBufferLimit;
        QVariant id;
        for (rs.MoveFirst(); !rs.eof(); rs.MoveNext()) {
            const QString frame = EmailDeliveryFrame(rs.text(QStringLiteral("EC")), rs.text(QStringLiteral("EF")),
                                                     rs.text(QStringLiteral("ES")), rs.text(QStringLiteral("EB")),
                                                     rs.text(QStringLiteral("ET")));
            const QVariant rowId = rs.Fields(QStringLiteral("ID"));
            if (frame.size() <= limit) {
                id = rowId;
                strDataToBeSent = frame;
                break;
            }
            if (!m_tooBig.contains(rowId.toLongLong())) {
                m_tooBig.insert(rowId.toLongLong());
                const QString text = QStringLiteral("The queued message for %1 (%2 characters) is too big to go on "
                                                    "the air whole; it stays in the queue.\r\n")
                                         .arg(rs.text(QStringLiteral("EC")))
                                         .arg(frame.size());
                emit tooBig(text);
                emit logLine(text);
            }
        }
        if (!id.isValid())
            return;
        m_onAir = core::radio().send(strDataToBeSent, [self = QPointer<Pop3Gateway>(this), id](bool written) {
            // A frame still going out when the gateway ends (the program ends) keeps its message queued.
            if (self)
                self->deliveryDone(id, written);
        }) != 0;
        m_lastTickError.clear();
    } catch (const vb::VbError& e) {
        if (e.description() != m_lastTickError)
            emit logLine(QStringLiteral("Delivery stopped: ") + e.description() + QStringLiteral("\r\n"));
        m_lastTickError = e.description();
    }
}

QString EmailCollectionRequestFrame(const QString& callsign, const QString& user, const QString& password,
                                    bool leaveCopy)
{
    return core::ENQ + QStringLiteral("10") + callsign + core::ESC + user + core::ESC + password + core::ESC
           + (leaveCopy ? QStringLiteral("1") : QStringLiteral("0")) + QLatin1Char('\r');
}

QString EmailDeliveryFrame(const QString& callsign, const QString& from, const QString& subject,
                           const QString& body, const QString& date)
{
    return core::ENQ + QStringLiteral("11") + oneLine(callsign) + core::ESC + oneLine(from) + core::ESC + oneLine(subject) + core::ESC
           + oneLine(body) + core::ESC + oneLine(date) + QLatin1Char('\r');
}

QString MailNoticeFrame(bool hasMail)
{
    return core::ENQ + (hasMail ? QStringLiteral("13") : QStringLiteral("12")) + QLatin1Char('\r');
}

data::Adodc& Pop3Gateway::QueueWriter(data::Adodc& a)
{
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(QStringLiteral("select EC,EF,ES,EB,ET from EmailTemp"));
    a.Refresh();
    return a;
}

QString GeneralDateText(const QDateTime& when)
{
    if (!when.isValid())
        return QString();
    const QDateTime local = when.toLocalTime();
    return data::displayText(local.date()) + QLatin1Char(' ') + data::displayText(local.time());
}

} // namespace mailgw
