#pragma once
// The internet transfer control: one HTTP request at a time over QNetworkAccessManager, started by
// Execute and watched through StillExecuting and StateChanged; afterwards the response's headers are
// read with GetHeader and its body in pieces with GetChunk.
//
// The body is held in memory until it is read. A response larger than maxBody, or one that stalls for
// longer than transferTimeout, ends the request as failed.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace inet {

// The state numbers StateChanged reports.
enum State : short {
    icNone = 0,
    icResolvingHost = 1,
    icHostResolved = 2,
    icConnecting = 3,
    icConnected = 4,
    icRequesting = 5,
    icRequestSent = 6,
    icReceivingResponse = 7,
    icResponseReceived = 8,
    icDisconnecting = 9,
    icDisconnected = 10,
    icError = 11,
    icResponseCompleted = 12,
};

class Inet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString URL READ URL WRITE setURL)
public:
    explicit Inet(QObject* parent = nullptr);
    ~Inet() override;

    QString URL() const { return m_url; }
    void setURL(const QString& url) { m_url = url; }

    // Starts a request (an empty url uses URL). requestHeaders: "Name: value" lines ended by CR LF.
    // Only "GET" is supported; any other operation fails at once.
    Q_INVOKABLE void Execute(const QString& url = QString(), const QString& operation = QStringLiteral("GET"),
                             const QByteArray& data = QByteArray(), const QString& requestHeaders = QString());
    Q_INVOKABLE bool StillExecuting() const;
    // A response header's value; empty when the response lacks it.
    Q_INVOKABLE QString GetHeader(const QString& name) const;
    // The next piece of the body, at most size bytes; empty once the body has been read.
    Q_INVOKABLE QByteArray GetChunk(int size);
    // Ends the running request (it then counts as failed).
    Q_INVOKABLE void Cancel();

    // After the request: whether it failed (no connection, an error status, cancelled, too large...)
    // and why.
    bool failed() const { return !m_error.isEmpty(); }
    QString errorText() const { return m_error; }

    qint64 maxBody = 256LL * 1024 * 1024;
    int transferTimeout = 30000; // milliseconds without progress

signals:
    void StateChanged(short State);

private:
    void setState(State s);
    void fail(const QString& why);

    QNetworkAccessManager* m_manager;
    QPointer<QNetworkReply> m_reply;
    QString m_url;
    QString m_error;
    QByteArray m_body;
    QList<QPair<QByteArray, QByteArray>> m_headers; // of the last response
    qint64 m_bodyRead = 0;
    bool m_receiving = false;
};

} // namespace inet
