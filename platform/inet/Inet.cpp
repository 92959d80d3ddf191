/*
 * Runs one GET at a time and turns the reply's signals into numbered states. Execute drops any
 * earlier reply, clears the last results and connects the handlers; the body gathers in m_body as
 * it arrives, while the headers are copied once the reply finishes. A non-empty m_error marks
 * failure, and the finished handler then discards the body.
 */
#include "Inet.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace inet {

Inet::Inet(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
}

Inet::~Inet()
{
    // abort makes the reply report finished, so the connections are cut first; otherwise the
    // handlers would run on an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void Inet::setState(State s)
{
    emit StateChanged(s);
}

// Keeps the first reason only: an oversized response or a cancel sets its text before abort, and
// the abort's own error then cannot replace it. An empty reason gets a fixed text because failed()
// tests for a non-empty one.
void Inet::fail(const QString& why)
{
    if (m_error.isEmpty())
        m_error = why.isEmpty() ? QStringLiteral("The request failed") : why;
}

void Inet::Execute(const QString& url, const QString& operation, const QByteArray& data, const QString& requestHeaders)
{
    Q_UNUSED(data);
    if (!url.isEmpty())
        m_url = url;
    if (m_reply) {
        // Disconnected before the abort, the old reply cannot report icError into the new request.
        // Its finished handler no longer runs, so its deletion is scheduled here.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_error.clear();
    m_body.clear();
    m_headers.clear();
    m_bodyRead = 0;
    m_receiving = false;

    const QUrl target(m_url);
    if (operation.compare(QLatin1String("GET"), Qt::CaseInsensitive) != 0 || !target.isValid()
        || target.scheme().isEmpty() || target.host().isEmpty()) {
        fail(QStringLiteral("Cannot request %1").arg(m_url));
        setState(icError);
        return;
    }

    QNetworkRequest request(target);
    // The body is counted against Content-Length, so it must arrive as sent, not decompressed.
    request.setRawHeader("Accept-Encoding", "identity");
    for (const QString& line : requestHeaders.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // A line with no colon, or with nothing before it, is skipped; "Range: bytes=0-99" gives
        // the name Range and the value bytes=0-99.
        if (colon > 0)
            request.setRawHeader(line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toLatin1());
    }
    request.setTransferTimeout(transferTimeout);

    setState(icResolvingHost);
    QNetworkReply* reply = m_manager->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
        setState(icHostResolved);
        setState(icConnecting);
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        setState(icConnected);
        setState(icRequesting);
        setState(icRequestSent);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (!m_receiving) {
            m_receiving = true;
            setState(icReceivingResponse);
        }
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        // A missing length leaves ok false, and the limit then rests on the count kept in the
        // readyRead handler.
        if (ok && length > maxBody) {
            fail(QStringLiteral("The response is too large"));
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        m_body += reply->readAll();
        if (m_body.size() > maxBody) {
            fail(QStringLiteral("The response is too large"));
            m_body.clear();
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        m_headers = reply->rawHeaderPairs();
        // An error status is reported as the server's answer; the transport's own text repeats the
        // whole address before it.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError && status >= 400)
            fail(QStringLiteral("the server answered %1 %2")
                     .arg(status)
                     .arg(QString::fromLatin1(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray().left(80))
                              .simplified()));
        else if (reply->error() != QNetworkReply::NoError)
            fail(reply->errorString());
        else
            m_body += reply->readAll();
        reply->deleteLater();
        if (failed()) {
            m_body.clear();
            setState(icError);
        } else {
            setState(icResponseReceived);
            setState(icResponseCompleted);
        }
    });
}

bool Inet::StillExecuting() const
{
    // A finished reply stays in m_reply until its deferred deletion, so the pointer alone does not
    // tell.
    return m_reply && !m_reply->isFinished();
}

QString Inet::GetHeader(const QString& name) const
{
    const QByteArray wanted = name.toLatin1();
    for (const auto& [key, value] : m_headers)
        if (key.compare(wanted, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(value);
    return QString();
}

QByteArray Inet::GetChunk(int size)
{
    if (size <= 0 || m_bodyRead >= m_body.size())
        return QByteArray();
    // mid stops at the end of the body: 10 bytes read 4 at a time come as 4, 4, 2, then empty.
    const QByteArray piece = m_body.mid(m_bodyRead, size);
    m_bodyRead += piece.size();
    return piece;
}

void Inet::Cancel()
{
    if (StillExecuting()) {
        fail(QStringLiteral("Cancelled"));
        m_reply->abort();
    }
}

} // namespace inet
