// The SMTP relay gateway: 200 relay frames from the pseudo-terminal radio through the local SMTP
// test server. Prints the median and worst time from a frame's last byte to the "sent" answer on the
// air, and the longest time the event loop was held up during the relays. Then one relay to a
// silent SMTP server (one that accepts the connection and never answers, given up after 3 s):
// the longest main-thread stall during the wait (the longest gap between ticks of a 2 ms timer, from
// the frame to 2.8 s) and how long a gateway ping heard half a second into the wait takes to be
// answered.
// Run from the build's program folder: ./bench_relay
#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "MailServers.h"
#include "StationFixture.h"
#include "mailgw/Relay.h"

namespace {

// The 200 relays through the test server; prints the figures and returns how many were not answered "sent".
int relays(const testsupport::SmtpTestServer& smtp)
{
    Station s("relay=1\r\nemailreply=gw@gateway.example\r\nsmtp=" + smtp.host().toUtf8() + "\r\nusername="
              + testsupport::SmtpTestServer::User + "\r\npassword=" + testsupport::SmtpTestServer::Password
              + "\r\nErrorLog=0\r\nlogenable=0\r\n");

    const QByteArray sent = "Q0ABC> ** Auto Reply ** Email for q9xyz has been sent!\r";
    const QByteArray received = "Q0ABC> ** Auto Reply ** Email received from q9xyz please wait!\r";

    constexpr int kFrames = 200;
    std::vector<double> times;
    int failures = 0;
    std::optional<testsupport::LoopWatch> loop(std::in_place, 5);
    for (int i = 0; i < kFrames; ++i) {
        const QByteArray frame = "\x1bQ0ABC\x1b" "friend@example.org\x1bRelayed message number " + QByteArray::number(i)
                                 + " over the air\x1bq9xyz\x1bTest " + QByteArray::number(i) + "\x1bq9xyz@example.net\r";
        QElapsedTimer t;
        s.pty.write(frame);
        t.start();
        const QByteArray air = s.pty.readExactly(received.size() + sent.size(), 10000);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        if (air != received + sent)
            ++failures;
    }
    const double longestBlock = loop->longestBlockMs();
    loop.reset();

    std::sort(times.begin(), times.end());
    std::printf("relay: %d frames, %d not answered \"sent\", %d mails on the server\n", kFrames, failures,
                int(smtp.deliveries().size()));
    std::printf("frame's last byte to the \"sent\" answer: median %.1f ms, worst %.1f ms (goal: median < 50 ms)\n",
                times[times.size() / 2], times.back());
    std::printf("longest event-loop block during the relays: %.1f ms (goal: < 50 ms)\n", longestBlock);
    return failures;
}

// One relay to a server that never answers; prints the figures. False when the relay was not answered.
bool silentServer()
{
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    Station s("relay=1\r\nemailreply=gw@gateway.example\r\nsmtp=127.0.0.1:" + QByteArray::number(silent.serverPort())
              + "\r\nusername=gateway\r\nErrorLog=0\r\nlogenable=0\r\n");
    mailgw::relayTimeouts().exchangeMs = 3000;
    const QByteArray notSent = "Q0ABC> ** Auto Reply ** Email not sent, please contact Gateway Admin\r";
    const QByteArray pingAnswer = "\x05" "2y\x1bQ0ABC\x1bQ9XYZ\r";

    std::optional<testsupport::LoopWatch> loop(std::in_place, 2);
    QElapsedTimer clock;
    clock.start();
    s.pty.write("\x1bQ0ABC\x1b" "friend@example.org\x1b" "body\x1bq9xyz\x1bsubject\x1bq9xyz@example.net\r");
    QByteArray air;
    while (clock.elapsed() < 500)
        air += s.pty.read(10);
    s.pty.write("\x05" "1Q0ABC\x1bQ9XYZ\r");
    const qint64 pingSent = clock.elapsed();
    qint64 pingAnswered = -1;
    qint64 givenUp = -1;
    double stall = -1;
    while ((givenUp < 0 || pingAnswered < 0) && clock.elapsed() < 40000) {
        air += s.pty.read(5);
        if (pingAnswered < 0 && air.contains(pingAnswer))
            pingAnswered = clock.elapsed();
        if (givenUp < 0 && air.contains(notSent))
            givenUp = clock.elapsed();
        // The wait itself, up to shortly before the time-out (not the failure report after it).
        if (loop && clock.elapsed() >= 2800) {
            stall = loop->longestBlockMs();
            loop.reset();
        }
    }
    std::printf("relay to a silent SMTP server, given up after %.1f s: longest main-thread stall %.1f ms (goal: < 50 ms)\n",
                double(givenUp) / 1000, stall);
    if (pingAnswered < 0)
        std::printf("a gateway ping heard 0.5 s into the wait was not answered\n");
    else
        std::printf("a gateway ping heard 0.5 s into the wait was answered after %lld ms\n", pingAnswered - pingSent);
    return air.contains(notSent);
}

} // namespace

int main(int argc, char** argv)
{
    bench::runWithoutDisplay();
    QApplication app(argc, argv);
    testsupport::SmtpTestServer smtp;
    if (!smtp.running()) {
        std::printf("the SMTP test server did not start\n");
        return 1;
    }
    const int failures = relays(smtp);
    const bool silentAnswered = silentServer();
    return failures || !silentAnswered ? 1 : 0;
}
