// The SMTP relay gateway: 200 relay frames from the pseudo-terminal radio through the local SMTP
// test server. Prints the median and worst time from a frame's last byte to the "sent" answer on the
// air, and the longest time the event loop was held up during the relays.
// Run from the build's program folder: ./bench_relay
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "MailServers.h"
#include "StationFixture.h"

int main(int argc, char** argv)
{
    bench::runWithoutDisplay();
    QApplication app(argc, argv);
    testsupport::SmtpTestServer smtp;
    if (!smtp.running()) {
        std::printf("the SMTP test server did not start\n");
        return 1;
    }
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
    return failures ? 1 : 0;
}
