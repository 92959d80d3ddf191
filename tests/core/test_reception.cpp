// Reception under faults: lines that arrive while the previous one is handled, message boxes raised by
// received frames, the reason shown when the radio goes away, and a termination signal.
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QtTest>

#include <csignal>

#include "ProgramProcess.h"
#include "StationFixture.h"
#include "TestSupport.h"
#include "core/ui/Chat.h"
#include "core/ui/Form1.h"
#include "core/RadioLink.h"
#include "core/Receive.h"
#include "forms/Flash.h"
#include "forms/MsgBox.h"
#include "forms/RichTextBox.h"
#include "serial/MSComm.h"
#include "station/Query.h"

using namespace core;

using testsupport::Pty;
using testsupport::TempProgramFolder;

namespace {

// Waits (processing events) until the chat view shows the text.
bool waitForView(const Station& s, const QString& text, int ms = 2000)
{
    QElapsedTimer t;
    t.start();
    while (s.view() != text && t.elapsed() < ms)
        QTest::qWait(5);
    return s.view() == text;
}

} // namespace

class TestReception : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { testsupport::unloadAllForms(); }
    void cutAtLineEnds_data();
    void cutAtLineEnds();
    void linesAndPmSplitAcrossReads_data();
    void linesAndPmSplitAcrossReads();
    void multiLineBeaconStaysWhole();
    void chatViewKeepsItsNewestLines();
    void lineDuringHandlerIsNotHeldBack_data();
    void lineDuringHandlerIsNotHeldBack();
    void burstDoesNotWaitForPainting();
    void receivedLineFlashesTheWindow();
    void noticeDoesNotStopReception();
    void lostPortShowsTheRealReason();
    void terminationSignalClosesCleanly();
};

void TestReception::cutAtLineEnds_data()
{
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("two lines") << QStringList{"A\rB\r"} << QStringList{"A\r", "B\r"};
    QTest::newRow("CR LF stays with its line") << QStringList{"A\r\nB\r\n"} << QStringList{"A\r\n", "B\r\n"};
    QTest::newRow("a line and the start of the next") << QStringList{"A\rB", "C\r"} << QStringList{"A\r", "B", "C\r"};
    QTest::newRow("LF after a CR at the end of the last read")
        << QStringList{"A\r", "\nB\r"} << QStringList{"A\r", "\n", "B\r"};
    QTest::newRow("LF inside a beacon is text") << QStringList{"A\nB\nC\r"} << QStringList{"A\nB\nC\r"};
    QTest::newRow("LF after a CR LF is text") << QStringList{"A\r\n", "\nB\r"} << QStringList{"A\r\n", "\nB\r"};
    QTest::newRow("LF after text is text") << QStringList{"A", "\nB\r"} << QStringList{"A", "\nB\r"};
    QTest::newRow("lone CRs") << QStringList{"\r\r"} << QStringList{"\r", "\r"};
}

void TestReception::cutAtLineEnds()
{
    QFETCH(QStringList, reads);
    QFETCH(QStringList, pieces);
    bool afterCr = false;
    QStringList got;
    for (const QString& read : reads)
        got += CutAtLineEnds(read, afterCr);
    QCOMPARE(got, pieces);
}

namespace {
// Two chat lines and a private message for this station from Q9XYZ, as another station sends them.
const QByteArray linesAndPm = "Q1XYZ> one\rQ2XYZ> two\r\x05" "5Q0ABC\x1bhi there\x1bQ9XYZ\r";
} // namespace

void TestReception::linesAndPmSplitAcrossReads_data()
{
    QTest::addColumn<int>("split");
    for (int k = 0; k < linesAndPm.size(); ++k)
        QTest::addRow("%s", k == 0 ? "one read" : qPrintable(QStringLiteral("split at %1").arg(k))) << k;
}

// However the bytes fall into reads of the port, every line is dispatched on its own: no line is
// glued to the next, and the private message is stored with its sender.
void TestReception::linesAndPmSplitAcrossReads()
{
    QFETCH(int, split);
    Station r;
    QString read;
    connect(r.f->link, &RadioLink::received, this, [&](const QString& text) { read += text; });
    QStringList calls;
    setDispatchWatcher([&](const QString& handler, const QString& argument) {
        if (handler == QLatin1String("SendMessageToMCS") || handler == QLatin1String("PMReceived"))
            calls << handler + QLatin1Char(':') + argument;
    });
    if (split > 0) {
        // The first part is read before the second is on the line (a busy machine may take seconds).
        r.pty.write(linesAndPm.left(split));
        QTRY_COMPARE_WITH_TIMEOUT(read, QString::fromLatin1(linesAndPm.left(split)), 10000);
    }
    r.pty.write(linesAndPm.mid(split));
    const QStringList expected{QStringLiteral("SendMessageToMCS:Q1XYZ> one"), QStringLiteral("SendMessageToMCS:Q2XYZ> two"),
                               QStringLiteral("PMReceived:Q0ABC\x1bhi there\x1bQ9XYZ\r")};
    QTRY_COMPARE_WITH_TIMEOUT(calls, expected, 10000);
    QCOMPARE(testsupport::tableRows(QStringLiteral("select * from Messages"), {QStringLiteral("Callsign"), QStringLiteral("Message")}),
             QStringList{QStringLiteral("Q9XYZ|hi there")});
    QCOMPARE(r.view(), QStringLiteral("Q1XYZ> one\nQ2XYZ> two\n(PM) Q9XYZ> hi there\n"));
    QVERIFY(RXBuffer().isEmpty());
}

// A beacon of several lines (LF inside, CR at the end) that arrives in one read is one beacon.
void TestReception::multiLineBeaconStaysWhole()
{
    Station r;
    QStringList shown;
    setDispatchWatcher([&](const QString& handler, const QString& argument) {
        if (handler == QLatin1String("SendMessageToMCS"))
            shown << argument;
    });
    r.pty.write("Q1XYZ> Net tonight\nat 20:00 local\n73\r");
    QTRY_COMPARE_WITH_TIMEOUT(shown, QStringList{QStringLiteral("Q1XYZ> Net tonight\nat 20:00 local\n73")}, 2000);
    QCOMPARE(r.view(), QStringLiteral("Q1XYZ> Net tonight\nat 20:00 local\n73\n"));
}

// The view keeps its newest lines, trimming a batch at a time; the chat log keeps every line.
void TestReception::chatViewKeepsItsNewestLines()
{
    Station r;
    setChatViewLimit(20, 5);
    const auto lines = [](int from, int to) {
        QByteArray out;
        for (int i = from; i < to; ++i)
            out += "Q1XYZ> line " + QByteArray::number(i) + '\r';
        return out;
    };
    const auto viewLines = [&] { return r.view().split(QLatin1Char('\n'), Qt::SkipEmptyParts); };
    const auto newest = [](int from, int to) {
        QStringList out;
        for (int i = from; i < to; ++i)
            out << QStringLiteral("Q1XYZ> line %1").arg(i);
        return out;
    };
    int handled = 0;
    setDispatchWatcher([&](const QString& handler, const QString&) { handled += handler == QLatin1String("SendMessageToMCS"); });
    r.pty.write(lines(0, 24));
    QTRY_COMPARE_WITH_TIMEOUT(handled, 24, 2000);
    QCOMPARE(viewLines(), newest(0, 24)); // within the limit and a batch: all kept
    r.pty.write(lines(24, 40));
    QTRY_COMPARE_WITH_TIMEOUT(handled, 40, 2000);
    QCOMPARE(viewLines(), newest(20, 40)); // over it: down to the newest 20
    r.pty.write(lines(40, 43));
    QTRY_COMPARE_WITH_TIMEOUT(handled, 43, 2000);
    QCOMPARE(viewLines(), newest(20, 43));
    setChatViewLimit(10000, 1000);

    const QList<QByteArray> log = r.chatLog().split('\n');
    QCOMPARE(log.size(), 44);
    for (int i = 0; i < 43; ++i)
        QVERIFY2(log[i].endsWith(" Q1XYZ> line " + QByteArray::number(i) + '\r'), log[i].constData());
}

void TestReception::lineDuringHandlerIsNotHeldBack_data()
{
    QTest::addColumn<int>("split");
    const QByteArray first("K9PM> first\r");
    for (int k = 0; k < first.size(); ++k)
        QTest::addRow("first line split at %d", k) << k;
}

void TestReception::lineDuringHandlerIsNotHeldBack()
{
    QFETCH(int, split);
    Station r;
    const QByteArray first("K9PM> first\r");
    // The next station's line lands on the port while the first line is being handled.
    bool sent = false;
    setDispatchWatcher([&](const QString& handler, const QString& argument) {
        if (!sent && handler == QLatin1String("checkcallsign") && argument.startsWith(QLatin1String("K9PM"))) {
            sent = true;
            r.pty.write("W2XYZ> next\r");
        }
    });
    if (split > 0) {
        r.pty.write(first.left(split));
        QTRY_COMPARE_WITH_TIMEOUT(RXBuffer(), QString::fromLatin1(first.left(split)), 2000);
    }
    r.pty.write(first.mid(split));
    QVERIFY2(waitForView(r, QStringLiteral("K9PM> first\nW2XYZ> next\n")), qPrintable(r.view()));
    QVERIFY(sent);
    QVERIFY(RXBuffer().isEmpty());
}

void TestReception::burstDoesNotWaitForPainting()
{
    Station r;
    r.f->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.f));
    QTest::qWait(50);
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    r.f->Text1->viewport()->installEventFilter(&counter);
    int paintsAtLastChange = 0;
    connect(r.f->Text1->document(), &QTextDocument::contentsChanged, &counter,
            [&] { paintsAtLastChange = counter.paints; });
    // Each line goes out once the one before is in the view; every one changes the view.
    const int lines = 150;
    QString expected;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < lines; ++i) {
        const QByteArray line = "Q1XYZ> line " + QByteArray::number(i) + '\r';
        expected += QString::fromLatin1(line.chopped(1)) + QLatin1Char('\n');
        r.pty.write(line);
        QVERIFY2(waitForView(r, expected), qPrintable(QStringLiteral("line %1").arg(i)));
    }
    const qint64 elapsed = t.elapsed();
    // The view is painted at most about once a screen frame, not once a line.
    const qreal rate = r.f->screen()->refreshRate();
    const int allowed = int(elapsed * rate / 1000) + 3;
    QVERIFY2(counter.paints <= allowed,
             qPrintable(QStringLiteral("%1 paints for %2 lines in %3 ms").arg(counter.paints).arg(lines).arg(elapsed)));
    // And it catches up with the last line.
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > paintsAtLastChange, 1000);
}

void TestReception::receivedLineFlashesTheWindow()
{
    Station s;
    forms::StopFlash(s.f);
    QVERIFY(s.pty.write("Q1XYZ> hello\r"));
    QVERIFY(waitForView(s, QStringLiteral("Q1XYZ> hello\n")));
    QVERIFY(forms::isFlashing()); // the window is not in front
}

void TestReception::noticeDoesNotStopReception()
{
    Station r;
    forms::setMsgBoxHandler({}); // the real box opens, as for an unattended station
    r.pty.write(QByteArray("\x05" "8X\r"));
    QTRY_COMPARE_WITH_TIMEOUT(forms::pendingNotices(), 1, 2000);
    // While the box is open, traffic is still dispatched.
    r.pty.write("Q1XYZ> still here\r");
    QVERIFY2(waitForView(r, QStringLiteral("Q1XYZ> still here\n")), qPrintable(r.view()));
    r.pty.write(QByteArray("\x05" "7Q9XYZ\r"));
    QTRY_VERIFY_WITH_TIMEOUT(station::query().Timer1->isActive(), 2000); // the query's answer is on its way
    QCOMPARE(forms::pendingNotices(), 1);
    // A flood of bad frames does not pile up boxes without end.
    for (int i = 0; i < 100; ++i)
        r.pty.write(QByteArray("\x05" "8X\r"));
    QTest::qWait(300);
    QVERIFY(forms::pendingNotices() <= 21);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w))
            box->close();
}

void TestReception::lostPortShowsTheRealReason()
{
    Station r;
    r.pty.close();
    QTRY_VERIFY_WITH_TIMEOUT(!r.f->MSComm1->PortOpen(), 2000);
    const QString shown = r.f->StatusBar1->currentMessage();
    QVERIFY2(shown.startsWith(QStringLiteral("Radio connection lost, port closed: ")), qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("ioctl")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("hung up")) || shown.contains(QStringLiteral("gone")), qPrintable(shown));
}

void TestReception::terminationSignalClosesCleanly()
{
    // The real program, in a program folder of its own, connected to a pseudo-terminal.
    testsupport::ProgramProcess program;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        QVERIFY(program.start());
        ::kill(pid_t(program.process.processId()), sig);
        QVERIFY(program.process.waitForFinished(5000));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(program.errorLog().contains("Application Closed"), program.errorLog().constData());
    }
}

QTEST_MAIN(TestReception)
#include "test_reception.moc"
