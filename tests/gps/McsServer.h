#pragma once
// The MCS server of the bridge tests: it takes one connection on 127.0.0.1 and keeps everything the
// bridge sends; and the bytes of a login and its answer.
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace mcstest {

template <std::size_t N>
inline QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N) - 1);
}

inline const QByteArray TenLf(10, '\n');
inline const QByteArray Login = bytes("*LOGIN*\nuser\nsecret\n1\ndstar\0");
inline const QByteArray Accepted = bytes("LOGINRESULT\nuser\ndstar\nLogin Success\0");

// The MCS server: takes one connection on 127.0.0.1 and keeps everything the bridge sends.
struct McsServer {
    QTcpServer server;
    QPointer<QTcpSocket> client;
    QByteArray received;

    McsServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            client = server.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, client, [this] { received += client->readAll(); });
        });
    }
    quint16 port() const { return server.serverPort(); }
    bool send(const QByteArray& data)
    {
        if (!client || client->write(data) != data.size())
            return false;
        return client->waitForBytesWritten(2000) || client->bytesToWrite() == 0;
    }
    // Waits until n bytes have come and takes them.
    QByteArray take(qsizetype n)
    {
        QElapsedTimer waited;
        waited.start();
        while (received.size() < n && waited.elapsed() < 3000)
            QTest::qWait(5);
        const QByteArray out = received.left(n);
        received.remove(0, n);
        return out;
    }
};

} // namespace mcstest
