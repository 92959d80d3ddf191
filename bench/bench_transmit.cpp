// Transmit figures: the longest stall of the main thread (the longest gap between the ticks of a
// 1-ms timer) while a 1 MB frame goes out to a radio that takes 960 bytes a second, measured over
// the first 15 seconds of the frame's air time (the whole frame would take some 18 minutes), with
// the bytes the radio took meanwhile and whether the port stayed open.
// Runs on the offscreen platform.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "BenchSupport.h"
#include "StationFixture.h"
#include "core/ui/Link.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Station s;
    testsupport::PtyReader radio(s.pty, 960);
    const QByteArray frame = "Q0ABC> " + QByteArray(1024 * 1024, 'x') + "\r";
    const int windowMs = 15000;

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    long ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
    });
    double sendMs = 0;
    QTimer::singleShot(100, [&] {
        QElapsedTimer t;
        t.start();
        core::TXSendData(QString::fromLatin1(frame));
        sendMs = bench::ms(t);
    });
    QTimer::singleShot(windowMs, &app, &QApplication::quit);
    clock.start();
    tick.start(1);
    app.exec();
    std::printf("1 MB frame to a 960 B/s radio, first %d s: longest main-thread stall %.1f ms (goal < 50 ms), "
                "%ld ticks of a 1-ms timer, the send call took %.1f ms, the radio took %lld bytes, port %s\n",
                windowMs / 1000, double(longest) / 1e6, ticks, sendMs, static_cast<long long>(radio.count()),
                s.f->MSComm1->PortOpen() ? "open" : "closed");
    return 0;
}
