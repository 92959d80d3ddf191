#pragma once
// A small HTTP/1.1 server inside a test, on a free port of the local host.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace testsupport {

// A small HTTP/1.1 server: serves files from a table, answers a Range request with 206, can leave
// out Content-Length (then it closes the connection after the body) and can stall a file halfway.
class HttpServer : public QObject {
public:
    QHash<QString, QByteArray> files; // by path, e.g. "/files/latest/version.txt"
    bool sendLength = true;
    QString stallPath;                // sends half of this file, then holds the connection
    std::function<void(const QString&)> onRequest;
    QStringList requests;             // paths asked for, in order
    QStringList ranges;               // the Range header of each request

    HttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
        });
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    void setFile(const QString& name, const QByteArray& bytes) { files.insert(QStringLiteral("/files/latest/") + name, bytes); }

private:
    void serve(QTcpSocket* s)
    {
        QByteArray& in = m_pending[s];
        in += s->readAll();
        const qsizetype end = in.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = in.left(end).split('\n');
        in.remove(0, end + 4);
        const QString path = QString::fromLatin1(lines.value(0).split(' ').value(1));
        QString range;
        for (const QByteArray& l : lines)
            if (l.toLower().startsWith("range:"))
                range = QString::fromLatin1(l.mid(6).trimmed());
        requests << path;
        ranges << range;
        if (onRequest)
            onRequest(path);
        if (!files.contains(path)) {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
            return;
        }
        const QByteArray body = files.value(path);
        QByteArray head = range.isEmpty() ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 206 Partial Content\r\n";
        if (!range.isEmpty())
            head += "Content-Range: bytes 0-" + QByteArray::number(qMax<qsizetype>(0, body.size() - 1)) + "/"
                + QByteArray::number(body.size()) + "\r\n";
        if (sendLength)
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        else
            head += "Connection: close\r\n";
        s->write(head + "\r\n");
        if (path == stallPath) {
            s->write(body.left(body.size() / 2));
            return;
        }
        s->write(body);
        if (!sendLength)
            s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

} // namespace testsupport
