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
#include "core/Form1.h"
#include "core/Receive.h"
#include "forms/MsgBox.h"
#include "forms/RichTextBox.h"
#include "serial/MSComm.h"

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
    void cleanup()
    {
        setDispatchWatcher({});
        testsupport::unloadAllForms();
    }
    void lineDuringHandlerIsNotHeldBack_data();
    void lineDuringHandlerIsNotHeldBack();
    void burstDoesNotWaitForPainting();
    void noticeDoesNotStopReception();
    void lostPortShowsTheRealReason();
    void terminationSignalClosesCleanly();
};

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
    QTRY_VERIFY_WITH_TIMEOUT(r.f->Timer1->isActive(), 2000); // the query's answer is on its way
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
