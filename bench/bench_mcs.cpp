// The MCS bridge under a burst: 20,000 messages from the server in one go, shown in the bridge's
// receive view and the main chat view. Prints how long they took to show, the longest time the event
// loop was held up meanwhile, and how often the bridge window painted.
// Run from the build's program folder: ./bench_mcs
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextDocument>
#include <cstdio>
#include <optional>

#include "BenchSupport.h"
#include "StationFixture.h"
#include "forms/RichTextBox.h"
#include "gps/McsBridge.h"
#include "gps/McsProtocol.h"
#include "gps/ui/frmMcs.h"

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, e);
    }
};

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace

int main(int argc, char** argv)
{
    bench::runWithoutDisplay();
    QApplication app(argc, argv);
    Station s("MCSCHANNEL=dstar\r\nlogenable=1\r\n");
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QTcpSocket* client = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        client = server.nextPendingConnection();
        QObject::connect(client, &QTcpSocket::readyRead, client, [&] { client->readAll(); });
    });

    gps::frmMcs& w = forms::get<gps::frmMcs>();
    w.txtIP->setText(QStringLiteral("127.0.0.1"));
    w.txtPort->setText(QString::number(server.serverPort()));
    w.txtUserName->setText(QStringLiteral("user"));
    w.txtPassword->setText(QStringLiteral("secret"));
    w.Show();
    s.f->Show();
    w.cmdConnect->click();
    if (!waitFor([&] { return client && gps::mcs().isConnected(); }, 5000)) {
        std::printf("the bridge did not connect\n");
        return 1;
    }
    client->write(QByteArray("LOGINRESULT\nuser\ndstar\nLogin Success") + '\0');
    if (!waitFor([&] { return w.txtTX->toPlainText().contains(QStringLiteral("Login Success")); }, 5000)) {
        std::printf("the bridge did not log in\n");
        return 1;
    }

    constexpr int kMessages = 20000;
    QByteArray burst;
    for (int i = 0; i < kMessages; ++i)
        burst += gps::McsMessage(QStringLiteral("burst message number %1 from the server").arg(i), QStringLiteral("N0CALL"));
    const auto shown = [&w] { return w.txtRX->document()->blockCount() - 1; };
    PaintCounter counter;
    w.txtRX->viewport()->installEventFilter(&counter);

    // Watched every millisecond: a gap between two turns of the watch is a block plus at most the 1 ms
    // the watch waits (with a 5 ms watch the figures read up to 5 ms over the block).
    std::optional<testsupport::LoopWatch> loop(std::in_place, 1);
    QElapsedTimer t;
    t.start();
    client->write(burst);
    const bool all = waitFor([&] { return shown() >= kMessages; }, 600000);
    const double total = bench::ms(t);
    const double longest = loop->longestBlockMs();
    const double longestCpu = loop->longestBlockCpuMs();
    loop.reset();
    std::printf("MCS burst: %d of %d messages shown in %.0f ms (%.3f ms per message)\n", shown(), kMessages, total,
                total / kMessages);
    std::printf("longest event-loop block while showing: %.1f ms, of which the main thread ran %.1f ms (goal < 16 ms; "
                "the slices share half a frame, then the windows paint)\n",
                longest, longestCpu);
    std::printf("bridge receive view painted %d times, %.1f per second (at most once a frame)\n", counter.paints,
                counter.paints / (total / 1000));
    return all ? 0 : 1;
}
