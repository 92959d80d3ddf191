// The About box, the donation note and the update wizard against an HTTP server inside the test.
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "HttpServer.h"
#include "TestSupport.h"
#include "core/SettingsStore.h"
#include "core/ui/frmAbout1.h"
#include "core/ui/frmUpdate.h"
#include "core/ui/frmdonate.h"
#include "program/App.h"
#include "forms/RichTextBox.h"
#include "forms/Rtf.h"

using namespace core;
using testsupport::HttpServer;
using testsupport::MsgBoxRecorder;
using testsupport::TempProgramFolder;

namespace {

// A transfer the user cancels shows this text alone, as closeDuringSecondFile expects. A transfer
// that fails shows it as the first paragraph of failureBox.
const QString kFailure = QStringLiteral("Update cancelled or cannot connect to internet!");

// The failure box of a transfer: the text above, then the address tried, the reason and the setting.
QString failureBox(const QString& address, const QString& reason)
{
    // The tests compare the whole prompt, so the blank line, the colon and the final sentence must
    // match the program's text character for character.
    return kFailure + QStringLiteral("\n\nTried ") + address + QStringLiteral(": ") + reason
        + QStringLiteral("\nThe update server is set by UpdateHost in the [Default] section of setup.ini.");
}

// A host:port where nothing listens.
QString closedHost()
{
    // Listening on port 0 lets the system choose a free port. The number is read before close(),
    // since a server that no longer listens reports 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// Builds the four lines the update reads: the version, two file names, and the name under which
// the setup file is stored. versionFile("1.1.0") gives 1.1.0, a.bin, b.bin and setup.dat, each
// ended by CR LF. Passing another name for one position lets a test spoil just that line.
QByteArray versionFile(const QString& version, const QString& one = QStringLiteral("a.bin"),
                       const QString& two = QStringLiteral("b.bin"), const QString& four = QStringLiteral("setup.dat"))
{
    return (version + QStringLiteral("\r\n") + one + QStringLiteral("\r\n") + two + QStringLiteral("\r\n") + four
            + QStringLiteral("\r\n")).toLatin1();
}

// Byte i is i * 7 + 3 modulo 256, so the bytes run 3, 10, 17 and so on and repeat after 256. A
// shorter pattern is the beginning of a longer one, which lets noContentLengthFailsAtFirstChunk
// compare a partial file with pattern(1024).
QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(i * 7 + 3);
    return b;
}

// Puts a release on the server: the version file naming a.bin, b.bin and setup.dat, and the three files.
void serveRelease(HttpServer& server, const QByteArray& one, const QByteArray& two, const QByteArray& setup,
                  const QString& version = QStringLiteral("2.0.0"))
{
    server.setFile(QStringLiteral("version.txt"), versionFile(version));
    server.setFile(QStringLiteral("a.bin"), one);
    server.setFile(QStringLiteral("b.bin"), two);
    // The setup file is requested as setup.txt, while the fourth line of the version file gives
    // its local name, setup.dat. The two names must stay different here for downloadInChunks to
    // prove that both are used in the right place.
    server.setFile(QStringLiteral("setup.txt"), setup);
}

// Writes an updater that leaves a mark beside itself when it runs.
void writeUpdater(const TempProgramFolder& folder)
{
    // The mark is placed by way of $0 and not the working directory, so it lands in the program
    // folder wherever the script is started from.
    folder.write(QStringLiteral("updater"), "#!/bin/sh\ntouch \"$(dirname \"$0\")/updater-ran\"\n");
    // Without the execute permission the script could not be started and the mark would never
    // appear.
    QFile::setPermissions(folder.file(QStringLiteral("updater")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// One reading of the download page: Label5, Label3 and Label4 in that order. The defaulted
// comparison lets QCOMPARE check whole lists of readings.
struct Progress {
    QString file, percent, amount;
    bool operator==(const Progress&) const = default;
};

// Samples the progress labels at every turn of the event loop and keeps each change.
class ProgressWatch : public QObject {
public:
    // The watch must exist before Download is clicked. The click handler runs the event loop while
    // it transfers, so the timer fires inside that click and the readings are complete when
    // mouseClick returns.
    explicit ProgressWatch(frmUpdate& w)
        : m_w(&w)
    {
        // An interval of 0 makes the timer fire whenever the event loop has no other events
        // waiting.
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // A finished update closes the window while the watch is still alive, and the QPointer
            // is then null.
            if (!m_w)
                return;
            const Progress p{m_w->Label5->text(), m_w->Label3->text(), m_w->Label4->text()};
            // An empty percent label means that no progress is on show, as before the first chunk.
            if (p.percent.isEmpty())
                return;
            // A change of file name alone adds no entry. Two files in a row with one and the same
            // reading would therefore merge into one, so test sizes need at least two different
            // readings for each file.
            if (seen.isEmpty() || seen.last().percent != p.percent || seen.last().amount != p.amount)
                seen << p;
        });
        m_timer.start();
    }
    QList<Progress> seen;

private:
    QPointer<frmUpdate> m_w;
    QTimer m_timer;
};

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name. The update tests share one order: make the program folder,
// set up the server, write UpdateHost, then get the window, because its first page already shows
// the host.
class TestAboutUpdate : public QObject {
    Q_OBJECT
private slots:
    void versionFileLines_data();
    void versionFileLines();
    void installNames_data();
    void installNames();
    void versionCheck_data();
    void versionCheck();
    void failedCheckNamesAddressAndAllowsRetry_data();
    void failedCheckNamesAddressAndAllowsRetry();
    void downloadInChunks_data();
    void downloadInChunks();
    void noContentLengthFailsAtFirstChunk();
    void closeDuringSecondFile();
    void unsafeNamesRefused_data();
    void unsafeNamesRefused();
    void missingUpdaterReported();
    void aboutHidesButStaysLoaded_data();
    void aboutHidesButStaysLoaded();
    void aboutLabelClickDoesNothing();
    void rtfReading_data();
    void rtfReading();
    void donateShowsNote();
};

// The rows fix the line rule: a CR ends a line and takes a following LF with it, while an LF alone
// is ordinary text. An end of line after the last text adds no empty line, and a last line without
// one still counts.
void TestAboutUpdate::versionFileLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF") << QByteArray("1.0.0\r\na\r\nb\r\nc\r\n") << QStringList{"1.0.0", "a", "b", "c"};
    QTest::newRow("lone CR, no end") << QByteArray("1\ra\r\nb\rc") << QStringList{"1", "a", "b", "c"};
    QTest::newRow("LF only is one line") << QByteArray("1\na\nb\nc\n") << QStringList{"1\na\nb\nc\n"};
    // Empty lines are kept, so the positions of the names after them do not shift.
    QTest::newRow("empty lines") << QByteArray("\r\n\r\nx") << QStringList{"", "", "x"};
}

void TestAboutUpdate::versionFileLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(VersionFileLines(bytes), lines);
}

// A name passes if it stays directly inside the install folder. Dots are fine within a name, but
// separators of either kind, a name of dots alone and an empty name are refused. The name updater
// is refused although it has the form of a plain file name.
void TestAboutUpdate::installNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "kestrune-1.2.tar" << true;
    QTest::newRow("dots inside a name") << "a.b.c" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("absolute") << "/etc/x" << false;
    QTest::newRow("parent") << "../updater" << false;
    QTest::newRow("only dots") << ".." << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("sub folder") << "sub/file" << false;
    QTest::newRow("the updater") << "updater" << false;
}

void TestAboutUpdate::installNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(isSafeInstallName(name), safe);
}

void TestAboutUpdate::versionCheck_data()
{
    QTest::addColumn<QByteArray>("served"); // the version file on the server
    QTest::addColumn<QString>("label");     // Label1 afterwards
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<bool>("offered");
    const QString offer = QStringLiteral(
        "Version %1 is available, Press download to download and install the latest version.  Please note that the "
        "install will start automatically and Kestrune will be closed after download.");
    QTest::newRow("latest") << versionFile(QStringLiteral("1.0.0")) << "Application is the latest!" << QStringList{} << false;
    QTest::newRow("newer") << versionFile(QStringLiteral("1.2.10")) << offer.arg("1.2.10") << QStringList{} << true;
    QTest::newRow("older") << versionFile(QStringLiteral("0.9.0")) << offer.arg("0.9.0") << QStringList{} << true;
    QTest::newRow("trailing blank") << versionFile(QStringLiteral("1.0.0 ")) << offer.arg("1.0.0 ") << QStringList{} << true;
    // With LF alone the whole file is one line, so reading the second line raises the end of file
    // error. Label1 then keeps the text set when the answer arrived, and the expected string must
    // keep the program's spelling.
    QTest::newRow("LF only") << QByteArray("1.0.0\na\nb\nc\n") << "Response Recieved"
                             << QStringList{"Input past end of file"} << false;
}

// The click on Next returns when the check is over, so the results are compared at once without
// waiting.
void TestAboutUpdate::versionCheck()
{
    QFETCH(QByteArray, served);
    QFETCH(QString, label);
    QFETCH(QStringList, prompts);
    QFETCH(bool, offered);
    TempProgramFolder folder;
    HttpServer server;
    server.setFile(QStringLiteral("version.txt"), served);
    WriteSetting(QStringLiteral("UpdateHost"), server.host());
    MsgBoxRecorder boxes;

    frmUpdate& w = forms::get<frmUpdate>();
    QCOMPARE(w.Label2->text(), QStringLiteral("This version: 1.0.0"));
    // The first page says what Next does, and where it asks.
    QCOMPARE(w.Label1->text(), QStringLiteral("Press Next to ask the update server (http://%1/files/latest/) whether a "
                                              "newer version is available.")
                                   .arg(server.host()));
    QVERIFY(w.ProgressBar1->isHidden());
    QVERIFY(w.cmddownload->isHidden());
    QTest::mouseClick(w.Command1, Qt::LeftButton);

    QCOMPARE(w.Label1->text(), label);
    QCOMPARE(boxes.prompts(), prompts);
    QCOMPARE(server.requests, QStringList{QStringLiteral("/files/latest/version.txt")});
    // The range asks for everything from the first byte on, which is the whole file.
    QCOMPARE(server.ranges, QStringList{QStringLiteral("bytes=0-")});
    // The two buttons trade places: Download appears exactly when Next is hidden.
    QCOMPARE(!w.cmddownload->isHidden(), offered);
    QCOMPARE(w.Command1->isHidden(), offered);
    // Next stays enabled only after the answer that the program is the latest. In the LF row it
    // remains visible but disabled.
    QCOMPARE(w.Command1->isEnabled(), label == QLatin1String("Application is the latest!"));
    QVERIFY(w.ProgressBar1->isHidden());
    QCOMPARE(w.MousePointer(), short(0));
    // The answer is saved byte for byte in kver.dat, even when its lines cannot be read
    // afterwards.
    QCOMPARE(folder.read(QStringLiteral("kver.dat")), served);
}

// The 404 rows need no file on the server, because version.txt is then simply absent. The stale
// rows check that an old answer on disk does not stand in for the missing new one.
void TestAboutUpdate::failedCheckNamesAddressAndAllowsRetry_data()
{
    QTest::addColumn<QString>("failure"); // how the server fails the check
    QTest::addColumn<QString>("reason");  // the reason the box gives after the address
    QTest::addColumn<bool>("stale");      // a version file of an earlier check lies in the program folder
    QTest::newRow("nothing listens") << "closed" << "Connection refused" << false;
    QTest::newRow("nothing listens, earlier version file") << "closed" << "Connection refused" << true;
    QTest::newRow("no version file") << "404" << "the server answered 404 Not Found" << false;
    QTest::newRow("no version file, earlier version file") << "404" << "the server answered 404 Not Found" << true;
    QTest::newRow("no Content-Length") << "no length" << "the server did not say how long the file is (no Content-Length)"
                                       << false;
}

void TestAboutUpdate::failedCheckNamesAddressAndAllowsRetry()
{
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    QFETCH(bool, stale);
    TempProgramFolder folder;
    // The old file names 1.0.0, the running version. If it were read after the failure, the window
    // would say that the application is the latest.
    if (stale)
        folder.write(QStringLiteral("kver.dat"), versionFile(QStringLiteral("1.0.0")));
    HttpServer server;
    // The server runs in the closed case too, though the window is first sent to another port. The
    // retry further down needs it.
    const QString host = failure == QLatin1String("closed") ? closedHost() : server.host();
    if (failure == QLatin1String("no length")) {
        server.setFile(QStringLiteral("version.txt"), versionFile(QStringLiteral("2.0.0")));
        server.sendLength = false;
    }
    WriteSetting(QStringLiteral("UpdateHost"), host);
    MsgBoxRecorder boxes;

    frmUpdate& w = forms::get<frmUpdate>();
    QTest::mouseClick(w.Command1, Qt::LeftButton);

    // One box: the failure, the address tried and why, and the setting that names the server.
    QCOMPARE(boxes.prompts(), QStringList{failureBox(QStringLiteral("http://%1/files/latest/version.txt").arg(host), reason)});
    QCOMPARE(boxes.calls.first().icon(), int(forms::vbExclamation));
    // No answer is read from a version file that did not come from this check; the window keeps the
    // address and the reason once the box has closed.
    QCOMPARE(w.Label1->text(), QStringLiteral("Tried http://%1/files/latest/version.txt: %2\nPress Next to check again.")
                                   .arg(host, reason));
    QVERIFY(w.cmddownload->isHidden());
    QVERIFY(w.ProgressBar1->isHidden());
    QCOMPARE(w.MousePointer(), short(0));
    // The progress labels are emptied, so no figure of the failed transfer stays in view.
    QVERIFY(w.Label3->text().isEmpty() && w.Label4->text().isEmpty());
    // Next asks again, and this time the server answers.
    QVERIFY(!w.Command1->isHidden());
    QVERIFY(w.Command1->isEnabled());
    // Now the server is made to answer properly and UpdateHost is pointed at it. The window is
    // already open, so this also shows that the setting is read again at each check.
    server.sendLength = true;
    server.setFile(QStringLiteral("version.txt"), versionFile(QStringLiteral("1.0.0")));
    WriteSetting(QStringLiteral("UpdateHost"), server.host());
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    QCOMPARE(w.Label1->text(), QStringLiteral("Application is the latest!"));
    // The count is still the one box of the first attempt: the retry succeeded without a message.
    QCOMPARE(boxes.calls.size(), 1);
    // Close still closes.
    QPointer<frmUpdate> alive(&w);
    QTest::mouseClick(w.cmdClose, Qt::LeftButton);
    // The window is destroyed through the event loop and not within the click, so the test waits
    // until the QPointer turns null.
    QVERIFY(QTest::qWaitFor([&] { return alive.isNull(); }, 5000));
}

// The file arrives in chunks of 1024 bytes, with a reading after each. The amount is bytes divided
// by 1000: 1024 gives 1.024k, and of 2048 that is 50%. Of 1025 bytes the first chunk is 99.9%,
// shown rounded as 100%, so both readings say 100% and differ only in the amount. The file name is
// left empty for the test to fill in.
void TestAboutUpdate::downloadInChunks_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<Progress>>("perFile");
    QTest::newRow("2048 bytes") << 2048
                                << QList<Progress>{{"", "50% complete", "1.024k"}, {"", "100% complete", "2.048k"}};
    QTest::newRow("1025 bytes") << 1025
                                << QList<Progress>{{"", "100% complete", "1.024k"}, {"", "100% complete", "1.025k"}};
}

void TestAboutUpdate::downloadInChunks()
{
    QFETCH(int, size);
    QFETCH(QList<Progress>, perFile);
    TempProgramFolder folder;
    writeUpdater(folder);
    HttpServer server;
    const QByteArray body = pattern(size);
    serveRelease(server, body, body, body, QStringLiteral("1.1.0"));
    WriteSetting(QStringLiteral("UpdateHost"), server.host());
    MsgBoxRecorder boxes;

    // A QPointer and not a reference, because a successful update closes and destroys the window.
    QPointer<frmUpdate> w(&forms::get<frmUpdate>());
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QVERIFY(!w->cmddownload->isHidden());
    ProgressWatch watch(*w);
    QTest::mouseClick(w->cmddownload, Qt::LeftButton);

    // Three files with two readings each make six entries, in download order. The name expected
    // for the last file is the local setup.dat, not the setup.txt that is requested.
    QList<Progress> expected;
    for (const char* name : {"a.bin", "b.bin", "setup.dat"})
        for (Progress p : perFile) {
            p.file = QString::fromLatin1(name);
            expected << p;
        }
    QCOMPARE(watch.seen, expected);
    QCOMPARE(boxes.prompts(), QStringList{});
    QCOMPARE(server.requests, (QStringList{"/files/latest/version.txt", "/files/latest/a.bin", "/files/latest/b.bin",
                                           "/files/latest/setup.txt"}));
    // The version check and the three files make four requests, and each asks for its file from
    // the start.
    QVERIFY(server.ranges.count(QStringLiteral("bytes=0-")) == 4);
    for (const char* name : {"install/a.bin", "install/b.bin", "install/setup.dat"})
        QCOMPARE(folder.read(QString::fromLatin1(name)), body);
    // The updater beside the program is started and every window closes.
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(folder.file(QStringLiteral("updater-ran"))); }, 5000));
    QVERIFY(!forms::loaded<frmUpdate>());
}

void TestAboutUpdate::noContentLengthFailsAtFirstChunk()
{
    TempProgramFolder folder;
    writeUpdater(folder);
    HttpServer server;
    serveRelease(server, pattern(3000), pattern(10), pattern(10));
    WriteSetting(QStringLiteral("UpdateHost"), server.host());
    MsgBoxRecorder boxes;

    frmUpdate& w = forms::get<frmUpdate>();
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    // The length is dropped only after the version check, because the check itself fails without
    // it and Download would never be offered.
    server.sendLength = false;
    QTest::mouseClick(w.cmddownload, Qt::LeftButton);

    QCOMPARE(boxes.prompts(), QStringList{failureBox(QStringLiteral("http://%1/files/latest/a.bin").arg(server.host()),
                                                     QStringLiteral("the server did not say how long the file is (no "
                                                                    "Content-Length)"))});
    // The version file and the first file only (the transport may repeat a request on a reused connection).
    QCOMPARE(QSet<QString>(server.requests.cbegin(), server.requests.cend()),
             (QSet<QString>{"/files/latest/version.txt", "/files/latest/a.bin"}));
    // The first chunk is written before the missing length is noticed, so 1024 of the 3000 bytes
    // remain in install/.
    QCOMPARE(folder.read(QStringLiteral("install/a.bin")), pattern(1024));
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("install/b.bin"))));
    // The failure leaves the cancel flag set, which is a string and not a number.
    QCOMPARE(w.inetcancel, QStringLiteral("1"));
    QVERIFY(w.cmddownload->isEnabled());
    QVERIFY(w.Label3->text().isEmpty() && w.Label4->text().isEmpty() && w.Label5->text().isEmpty());
    QCOMPARE(w.Label1->text(), QStringLiteral("Tried http://%1/files/latest/a.bin: the server did not say how long the "
                                              "file is (no Content-Length)")
                                   .arg(server.host()));
    // The wait gives an updater started by mistake the time to leave its mark, without which its
    // absence would prove little.
    QTest::qWait(50);
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("updater-ran"))));
    QVERIFY(forms::loaded<frmUpdate>());
}

// The window is closed from inside its own download: the click on Download is still running when
// the click on Close arrives through the event loop.
void TestAboutUpdate::closeDuringSecondFile()
{
    TempProgramFolder folder;
    writeUpdater(folder);
    HttpServer server;
    serveRelease(server, pattern(2048), pattern(4096), pattern(10));
    server.stallPath = QStringLiteral("/files/latest/b.bin");
    WriteSetting(QStringLiteral("UpdateHost"), server.host());
    MsgBoxRecorder boxes;

    QPointer<frmUpdate> w(&forms::get<frmUpdate>());
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    // The handler is installed after the version check and acts on the request for b.bin alone.
    // The delay of 20 ms lets that transfer get under way, and with the window as context the
    // timer is dropped if the window has gone.
    server.onRequest = [&](const QString& path) {
        if (path == server.stallPath)
            QTimer::singleShot(20, w, [&] { QTest::mouseClick(w->cmdClose, Qt::LeftButton); });
    };
    QTest::mouseClick(w->cmddownload, Qt::LeftButton);

    QVERIFY(QTest::qWaitFor([&] { return w.isNull(); }, 5000));
    // Closing counts as cancelling, so the box names no address and no reason.
    QCOMPARE(boxes.prompts(), QStringList{kFailure});
    QCOMPARE(server.requests.last(), QStringLiteral("/files/latest/b.bin"));
    QVERIFY(!server.requests.contains(QStringLiteral("/files/latest/setup.txt")));
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("install/setup.dat"))));
    QTest::qWait(50);
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("updater-ran"))));
}

// The rows put the bad name in the second, fourth and third line in turn, and one leaves the third
// line empty. The other names are good, so each position is tested by itself.
void TestAboutUpdate::unsafeNamesRefused_data()
{
    QTest::addColumn<QByteArray>("versionBytes");
    QTest::newRow("parent folder") << versionFile("2.0.0", "../updater");
    QTest::newRow("absolute") << versionFile("2.0.0", "a.bin", "/etc/x");
    QTest::newRow("updater itself") << versionFile("2.0.0", "a.bin", "b.bin", "updater");
    QTest::newRow("empty") << versionFile("2.0.0", "a.bin", "");
}

void TestAboutUpdate::unsafeNamesRefused()
{
    QFETCH(QByteArray, versionBytes);
    TempProgramFolder folder;
    writeUpdater(folder);
    // The content is kept so that the end of the test can show that the updater beside the program
    // was not replaced.
    const QByteArray updater = folder.read(QStringLiteral("updater"));
    HttpServer server;
    server.setFile(QStringLiteral("version.txt"), versionBytes);
    // The server offers a body under the refused names as well, so that a request for one of them
    // would succeed. What stops the download must be the check of the names.
    for (const char* name : {"a.bin", "b.bin", "setup.txt", "../updater", "/etc/x", "updater"})
        server.setFile(QString::fromLatin1(name), "#!/bin/sh\necho hostile\n");
    WriteSetting(QStringLiteral("UpdateHost"), server.host());
    MsgBoxRecorder boxes;

    frmUpdate& w = forms::get<frmUpdate>();
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    QTest::mouseClick(w.cmddownload, Qt::LeftButton);

    QCOMPARE(boxes.prompts(), QStringList{failureBox(QStringLiteral("http://%1/files/latest/version.txt").arg(server.host()),
                                                     QStringLiteral("it names a file that may not be stored in ")
                                                         + folder.file(QStringLiteral("install")))});
    QCOMPARE(boxes.calls.first().icon(), int(forms::vbExclamation));
    // All names are judged before the first transfer. Even where a.bin is good and the fourth line
    // is bad, nothing beyond the version file is requested.
    QCOMPARE(server.requests, QStringList{QStringLiteral("/files/latest/version.txt")});
    QCOMPARE(folder.read(QStringLiteral("updater")), updater);
    // A folder that does not exist also lists no files, so this holds whether or not install/ was
    // made.
    QCOMPARE(QDir(folder.file(QStringLiteral("install"))).entryList(QDir::Files), QStringList{});
    QVERIFY(w.cmddownload->isEnabled());
    QTest::qWait(50);
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("updater-ran"))));
}

void TestAboutUpdate::missingUpdaterReported()
{
    TempProgramFolder folder;
    HttpServer server;
    // The three sizes differ, so a file stored under the wrong name would not match the comparison
    // below.
    serveRelease(server, pattern(5), pattern(6), pattern(7));
    WriteSetting(QStringLiteral("UpdateHost"), server.host());
    MsgBoxRecorder boxes;

    frmUpdate& w = forms::get<frmUpdate>();
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    // The version check by itself does not make install/, so the folder found later comes from the
    // download.
    QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("install"))));
    QTest::mouseClick(w.cmddownload, Qt::LeftButton);

    // install/ is made for the files; the missing updater is reported and the program stays.
    QCOMPARE(folder.read(QStringLiteral("install/setup.dat")), pattern(7));
    QCOMPARE(boxes.prompts(), QStringList{QStringLiteral("The updater program was not found: ") + folder.file("updater")});
    QVERIFY(forms::loaded<frmUpdate>());
    // Download can be pressed again, for instance once the updater has been put in place.
    QVERIFY(w.cmddownload->isEnabled());
}

void TestAboutUpdate::aboutHidesButStaysLoaded_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("key") << "key";
    QTest::newRow("click on frame") << "frame";
    QTest::newRow("click on logo") << "logo";
}

void TestAboutUpdate::aboutHidesButStaysLoaded()
{
    QFETCH(QString, how);
    TempProgramFolder folder;
    frmAbout1& about = forms::get<frmAbout1>();
    QCOMPARE(about.lblVersion->text(), QStringLiteral("Version 1.0.0"));
    QCOMPARE(about.lblProductName->text(), QStringLiteral("Kestrune"));
    QVERIFY(about.windowFlags() & Qt::FramelessWindowHint);

    // Show(true) blocks until the window is hidden, so the input has to be queued first. The timer
    // fires in the loop that Show runs. The click on the frame goes to a point near its corner,
    // away from the labels, which do not hide the window.
    QTimer::singleShot(0, &about, [&] {
        QVERIFY(about.isVisible());
        if (how == QLatin1String("key"))
            QTest::keyClick(&about, Qt::Key_A);
        else if (how == QLatin1String("frame"))
            QTest::mouseClick(about.Frame1, Qt::LeftButton, {}, QPoint(3, 3));
        else
            QTest::mouseClick(about.imgLogo, Qt::LeftButton);
    });
    about.Show(true); // returns when hidden
    QVERIFY(!about.isVisible());
    // The same object is still registered: the window was hidden and not destroyed.
    QCOMPARE(forms::loaded<frmAbout1>(), &about);
}

void TestAboutUpdate::aboutLabelClickDoesNothing()
{
    TempProgramFolder folder;
    frmAbout1& about = forms::get<frmAbout1>();
    about.Show();
    for (QLabel* l : {about.lblProductName, about.lblVersion, about.Label1})
        QTest::mouseClick(l, Qt::LeftButton);
    QVERIFY(about.isVisible());
    // The window stays loaded after the test, so it is hidden here and not left on the screen.
    about.Hide();
}

// A blank directly after a control word ends that word and is not text. In the toggles row \b0 is
// followed by two blanks, and the second one is the space between "on" and "off".
void TestAboutUpdate::rtfReading_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("boldText"); // the characters shown bold, in order
    // The names in the font and colour tables give no text, and the brace that closes the group
    // ends the bold.
    QTest::newRow("tables skipped, groups restore")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}A {\\b bold} b\\par C}")
        << QString::fromUtf8("A bold b\u2029C") << "bold";
    QTest::newRow("toggles") << QByteArray("{\\rtf1 \\b on\\b0  off \\b again\\plain  plain}") << "on off again plain"
                             << "onagain";
    QTest::newRow("escapes") << QByteArray("{\\rtf1 caf\\'e9 \\{x\\} \\\\ \\u8364?\\tab z}")
                             << QString::fromUtf8("café {x} \\ €\tz") << "";
    QTest::newRow("starred destination") << QByteArray("{\\rtf1 {\\*\\generator Writer;}x\\line y}")
                                         << QString::fromUtf8("x\u2028y") << "";
    // Text that does not begin as RTF is refused and leaves the document empty.
    QTest::newRow("not rich text") << QByteArray("plain words") << "" << "";
}

void TestAboutUpdate::rtfReading()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QFETCH(QString, boldText);
    QTextDocument doc;
    // The expected result is taken from the text column: a row with empty text expects the reader
    // to return false.
    QCOMPARE(forms::RtfToDocument(rtf, &doc), !text.isEmpty());
    QCOMPARE(doc.toRawText(), text); // paragraphs end in U+2029, line breaks are U+2028
    // Bold runs are joined without a separator across fragments and paragraphs, which is why the
    // toggles row expects "onagain".
    QString bold;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() == QFont::Bold)
                bold += it.fragment().text();
    QCOMPARE(bold, boldText);
}

void TestAboutUpdate::donateShowsNote()
{
    TempProgramFolder folder;
    MsgBoxRecorder boxes;
    {
        frmdonate& w = forms::get<frmdonate>();
        QVERIFY(w.Text1->toPlainText().isEmpty()); // no donate.rtf: an empty box, no message
        QCOMPARE(w.windowTitle(), QStringLiteral("Donate Details"));
        // The note is read when the window is created. The first window has to be unloaded before
        // the file is copied, or get would return the same empty one.
        forms::Unload(&w);
    }
    folder.copyResource(QStringLiteral("donate.rtf"));
    QPointer<frmdonate> w(&forms::get<frmdonate>());
    QVERIFY(w->Text1->toPlainText().startsWith(QStringLiteral("Supporting Kestrune\n")));
    QCOMPARE(w->Text1->document()->begin().begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
    // A backslash left in the text would mean that a control word was shown and not interpreted.
    QVERIFY(!w->Text1->toPlainText().contains(QLatin1Char('\\')));
    QCOMPARE(boxes.calls.size(), 0);
    w->Show();
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return w.isNull(); }, 2000));
}

// QTEST_MAIN creates the application object the windows need. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestAboutUpdate)
#include "test_about_update.moc"
