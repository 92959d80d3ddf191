// Start-up, the main window's load, its closing events, the menu's port test, the logs and sounds.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QtTest>

#include <csignal>
#include <unistd.h>

#include "ProgramProcess.h"
#include "TestSupport.h"
#include "core/ui/Form1.h"
#include "core/Logs.h"
#include "core/SettingsStore.h"
#include "core/ui/frmSplash1.h"
#include "program/App.h"
#include "forms/RichTextBox.h"
#include "shell/Shell.h"

using namespace core;

using testsupport::MsgBoxRecorder;
using testsupport::TempProgramFolder;

namespace {

// Makes a file of the program folder unusable: a folder in its place, a file nobody may read, or a
// link to nothing. False when it cannot be done here (root reads any file).
bool spoil(const QString& folder, const QString& name, const QString& how)
{
    const QString path = folder + QLatin1Char('/') + name;
    // Whatever holds the name has to go first, since mkdir and link both fail when an entry of
    // that name exists.
    QFile::remove(path);
    if (how == QLatin1String("folder"))
        return QDir(folder).mkdir(name);
    // The folder "gone" is never created, so a program that opens the link to create its target
    // fails as well as one that only reads it.
    if (how == QLatin1String("link to nothing"))
        return QFile::link(folder + QStringLiteral("/gone/") + name, path);
    if (::geteuid() == 0)
        return false;
    QFile f(path);
    // The permissions are dropped last, through the handle that is already open, so the write
    // itself succeeds. The text is a readable setting, which leaves the missing permission as the
    // only reason a reader fails.
    return f.open(QIODevice::WriteOnly) && f.write("[Default]\r\ncallsign=Q0ABC\r\n") > 0
           && f.setPermissions(QFileDevice::Permissions());
}

// Both tests of an unusable folder take their rows from here, so the form loaded in this process
// and the separately started program face the same cases: two files in three states, six rows with
// names such as "setup.ini, folder".
void unusableCases()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("how");
    for (const char* file : {"setup.ini", "Data.db"})
        for (const char* how : {"folder", "unreadable", "link to nothing"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(file), QLatin1String(how))))
                << QString::fromLatin1(file) << QString::fromLatin1(how);
}

// Counts occurrences of the bytes, which equals the number of lines as long as the searched text
// stands at most once in a line. The cast gives QCOMPARE the same type as its int literal.
int countLines(const QByteArray& log, const QByteArray& what)
{
    return static_cast<int>(log.count(what));
}
} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot of the same name. The tests that load forms in this process set up their
// program folder first, because the load reads its settings and logo from there.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void splashOpensMainWindowOnce_data();
    void splashOpensMainWindowOnce();
    void loadFillsCaptionAndCallsign();
    void firstStartSaysWhereToSetUp_data();
    void firstStartSaysWhereToSetUp();
    void unusableProgramFolder_data();
    void unusableProgramFolder();
    void unusableProgramFolderRealProgram_data();
    void unusableProgramFolderRealProgram();
    void loadStopsAtMissingLogo();
    void unreadableColourStopsLoadQuietly();
    void closingLogsOnce_data();
    void closingLogsOnce();
    void portTestedMenuEntries_data();
    void portTestedMenuEntries();
    void saveLogLine();
    void chatLogNeedsAPath();
    void soundsUseDefaultFileAndIgnoreMissingOnes();
};

void TestStartup::splashOpensMainWindowOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("timer") << "timer";
    QTest::newRow("key") << "key";
    QTest::newRow("click on logo") << "click";
}

// Each row ends the splash in a different way and then meets the same checks. ErrorLog is switched
// on so that each start-up leaves a line in the log, and the count at the end shows whether it ran
// twice.
void TestStartup::splashOpensMainWindowOnce()
{
    QFETCH(QString, how);
    TempProgramFolder folder;
    folder.copyResource(QStringLiteral("KestruneLogo.bmp"));
    WriteSetting(QStringLiteral("ErrorLog"), QStringLiteral("1"));

    frmSplash1& splash = forms::get<frmSplash1>();
    // Becomes null once the splash is destroyed, so the later check can tell a splash that still
    // waits for deletion from one that is gone.
    QPointer<frmSplash1> alive(&splash);
    QVERIFY(splash.Timer1->isActive());
    QCOMPARE(splash.lblVersion->text(), QStringLiteral("Version 1.0.0"));
    QCOMPARE(splash.lblProductName->text(), QStringLiteral("Kestrune"));
    if (how == QLatin1String("timer")) {
        QTest::qWait(0);
        // The timer needs a running event loop, which this wait provides. It ends as soon as the
        // main window is loaded and gives up after five seconds.
        QVERIFY(QTest::qWaitFor([&] { return forms::loaded<Form1>() != nullptr; }, 5000));
    } else if (how == QLatin1String("key")) {
        // sendEvent delivers the key at once and straight to the splash, so the row needs no
        // keyboard focus and the checks below need no wait.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(&splash, &key);
    } else {
        QTest::mouseClick(splash.imgLogo, Qt::LeftButton);
    }
    // forms::loaded only looks a form up. forms::get would load the main window by itself and hide
    // a splash that failed to open it.
    QVERIFY(forms::loaded<Form1>());
    QVERIFY(forms::loaded<Form1>()->isVisible());
    QVERIFY(!forms::loaded<frmSplash1>());
    // Any later trigger of the same splash opens nothing more.
    if (alive) {
        // The splash is already unloaded but its object may still exist, and in that time neither
        // its timer nor a direct call may start the program again.
        QVERIFY(!alive->Timer1->isActive());
        alive->ResumeStartUp();
    }
    // Objects released with deleteLater normally go when control returns to the event loop. The
    // test never returns there, so the deletions are carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(countLines(folder.read(QStringLiteral("ErrorLog.txt")), "Application Start"), 1);
}

void TestStartup::loadFillsCaptionAndCallsign()
{
    TempProgramFolder folder;
    folder.copyResource(QStringLiteral("KestruneLogo.bmp"));
    // Differs from the callsign in the expected title on purpose: the title's Q0ABC is fixed,
    // while only the text box follows the setting.
    WriteSetting(QStringLiteral("callsign"), QStringLiteral("Q0XYZ"));
    Form1& main = forms::get<Form1>();
    QCOMPARE(main.windowTitle(), QStringLiteral("Kestrune by Q0ABC - Version 1.0.0"));
    QCOMPARE(main.txtcallsign->text(), QStringLiteral("Q0XYZ"));
    QVERIFY(!main.Image1->pixmap().isNull());
    QVERIFY(!main.isVisible()); // loaded hidden; only an explicit show shows it
    QVERIFY(main.mnuOnline->isChecked());
    QVERIFY(!main.mnuMCSBridge->isEnabled());

    // The logo (240 x 120) is every window's icon, drawn square at each size a desktop asks for: the
    // whole logo across the middle, its ground colour above and below, nothing squeezed.
    const QIcon icon = QApplication::windowIcon();
    const QImage logo(folder.file(QStringLiteral("KestruneLogo.bmp")));
    // The logo is twice as wide as high, so at size 16 it fills 16 x 8 pixels with four rows of
    // ground above and below. The middle pixel of the first and last row must therefore have the
    // colour of the logo's corner.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
        const QImage square = icon.pixmap(size, size).toImage();
        QCOMPARE(square.size(), QSize(size, size));
        QCOMPARE(square.pixelColor(size / 2, 0), logo.pixelColor(0, 0));
        QCOMPARE(square.pixelColor(size / 2, size - 1), logo.pixelColor(0, 0));
    }
    const QImage big = icon.pixmap(256, 256).toImage();
    const QImage drawn = logo.scaled(256, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // At 256 the logo is 128 rows high and starts at row (256 - 128) / 2 = 64. Both images are
    // brought to one format first, because QImage also compares formats and would call equal
    // pixels different.
    QCOMPARE(big.copy(0, 64, 256, 128).convertToFormat(QImage::Format_RGB32), drawn.convertToFormat(QImage::Format_RGB32));
}

void TestStartup::firstStartSaysWhereToSetUp_data()
{
    QTest::addColumn<QByteArray>("ini");  // setup.ini as the start finds it; null: no file at all
    QTest::addColumn<bool>("logo");       // the logo is there (without it the load skips its later steps)
    QTest::addColumn<QString>("status");  // the main window's status bar once loaded
    const QString all = QStringLiteral(
        "Set \"My Callsign / Gateway\", \"Comm Port\" and \"Baud Rate\" in Tools > Options, "
        "\"Comms\" tab, then press Connect.");
    QTest::newRow("no setup.ini") << QByteArray() << true << all;
    // QByteArray("") is empty but not null, which is how the test tells an empty file from no file
    // at all.
    QTest::newRow("empty setup.ini") << QByteArray("") << true << all;
    QTest::newRow("empty, no logo") << QByteArray("") << false << all;
    // A callsign of one space counts as missing, just like a value with nothing after the equals
    // sign.
    QTest::newRow("blank values") << QByteArray("[Default]\r\ncallsign= \r\ncommport=\r\nbaud=\r\n") << true << all;
    QTest::newRow("port missing") << QByteArray("[Default]\r\ncallsign=Q0XYZ\r\nbaud=9600\r\n") << true
                                  << "Set \"Comm Port\" in Tools > Options, \"Comms\" tab, then press Connect.";
    // The hint names only what is missing: two names are joined by "and", three by a comma and
    // "and", and with nothing missing the status bar stays empty.
    QTest::newRow("callsign and baud missing")
        << QByteArray("[Default]\r\ncommport=1\r\n") << true
        << "Set \"My Callsign / Gateway\" and \"Baud Rate\" in Tools > Options, \"Comms\" tab, then press Connect.";
    QTest::newRow("set up") << QByteArray("[Default]\r\ncallsign=Q0XYZ\r\ncommport=1\r\nbaud=9600\r\n") << true << "";
}

void TestStartup::firstStartSaysWhereToSetUp()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, logo);
    QFETCH(QString, status);
    TempProgramFolder folder;
    if (logo)
        folder.copyResource(QStringLiteral("KestruneLogo.bmp"));
    if (!ini.isNull())
        folder.write(QStringLiteral("setup.ini"), ini);
    // Stands before the load, so that a message box raised while the window loads is recorded too.
    MsgBoxRecorder boxes;

    Form1& main = forms::get<Form1>();
    QCOMPARE(main.StatusBar1->currentMessage(), status);
    QVERIFY(boxes.calls.isEmpty());
    // The hint is read from setup.ini, never written to it (a first start leaves it empty).
    QCOMPARE(folder.read(QStringLiteral("setup.ini")), ini.isNull() ? QByteArray("") : ini);
}

void TestStartup::unusableProgramFolder_data()
{
    unusableCases();
}

void TestStartup::unusableProgramFolder()
{
    // The main window loads whatever the folder holds, and its status bar says what cannot be used.
    QFETCH(QString, file);
    QFETCH(QString, how);
    TempProgramFolder folder;
    MsgBoxRecorder boxes;
    folder.copyResource(QStringLiteral("KestruneLogo.bmp"));
    // With complete settings there is no set-up hint to show, which leaves Data.db as the one
    // thing for the status bar to report.
    if (file == QLatin1String("Data.db"))
        folder.write(QStringLiteral("setup.ini"), "[Default]\r\ncallsign=Q0ABC\r\ncommport=3\r\nbaud=9600\r\n");
    if (!spoil(folder.path(), file, how))
        QSKIP("root reads any file");
    Form1& f = forms::get<Form1>();
    const QString shown = f.StatusBar1->currentMessage();
    // The text starts with the file's name, as in "setup.ini cannot be used (", and must also hold
    // the folder's path so the user can find the file.
    QVERIFY2(shown.startsWith(file + QStringLiteral(" cannot be used (")), qPrintable(shown));
    QVERIFY2(shown.contains(folder.path()), qPrintable(shown));
    QVERIFY(boxes.calls.isEmpty());
    // Leaving must work on the same spoilt folder. The trigger runs the whole exit before it
    // returns, so the window can be checked straight away.
    f.mnuExit->trigger();
    QVERIFY(!forms::loaded<Form1>());
}

void TestStartup::unusableProgramFolderRealProgram_data()
{
    unusableCases();
}

void TestStartup::unusableProgramFolderRealProgram()
{
    // The real program starts past its splash on such a folder and ends normally when asked to.
    QFETCH(QString, file);
    QFETCH(QString, how);
    testsupport::ProgramProcess program;
    // The folder belongs to the program object and has to be spoilt before the process starts,
    // since the files are read during start-up.
    if (!spoil(program.folder.path(), file, how))
        QSKIP("root reads any file");
    program.process.start();
    // The process id used for the signal is valid only once the process has started. The wait that
    // follows lasts 4.5 seconds, which leaves about 1.5 seconds of running after the splash.
    QVERIFY(program.process.waitForStarted());
    // The splash gives way to the main window after three seconds.
    QVERIFY(!program.process.waitForFinished(4500));
    ::kill(pid_t(program.process.processId()), SIGTERM);
    QVERIFY(program.process.waitForFinished(5000));
    // A process that SIGTERM simply ends is reported as CrashExit, so this holds only if the
    // program takes the signal and shuts itself down.
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
}

void TestStartup::loadStopsAtMissingLogo()
{
    TempProgramFolder folder; // no KestruneLogo.bmp in this program folder
    // The colour is a number with red in its lowest byte, so 255 is pure red, QColor(255, 0, 0).
    WriteSetting(QStringLiteral("BackColour"), QStringLiteral("255"));
    WriteSetting(QStringLiteral("AutoConnect"), QStringLiteral("1"));
    WriteSetting(QStringLiteral("commport"), QStringLiteral("99"));
    MsgBoxRecorder boxes;
    Form1& main = forms::get<Form1>();
    QVERIFY(boxes.calls.isEmpty()); // auto-connect never ran
    // The load ends at the missing logo, before the colours are applied, so the box keeps another
    // background and no message is shown.
    QVERIFY(main.Text1->palette().color(QPalette::Base) != QColor(255, 0, 0));

    // With the logo present the same settings reach the colours.
    testsupport::unloadAllForms();
    folder.copyResource(QStringLiteral("KestruneLogo.bmp"));
    // This load gets past the logo and would reach the auto-connect, so it is switched off here.
    WriteSetting(QStringLiteral("AutoConnect"), QStringLiteral("0"));
    Form1& again = forms::get<Form1>();
    QCOMPARE(again.Text1->palette().color(QPalette::Base), QColor(255, 0, 0));
}

void TestStartup::unreadableColourStopsLoadQuietly()
{
    TempProgramFolder folder;
    folder.copyResource(QStringLiteral("KestruneLogo.bmp"));
    // A word where the load needs a number like the 255 above. The failed conversion must not
    // reach the user as a message box, and the window stays usable with its caption set.
    WriteSetting(QStringLiteral("BackColour"), QStringLiteral("red"));
    WriteSetting(QStringLiteral("RecallColour"), QStringLiteral("255"));
    MsgBoxRecorder boxes;
    Form1& main = forms::get<Form1>();
    QVERIFY(boxes.calls.isEmpty());
    QVERIFY(main.windowTitle().startsWith(QStringLiteral("Kestrune")));
}

void TestStartup::closingLogsOnce_data()
{
    QTest::addColumn<QString>("how");
    // Closing by the frame fires the close request, the unload and the termination; File > Exit
    // runs the steps itself and then unloads the window. Either way the shutdown runs once.
    QTest::newRow("frame") << "frame";
    QTest::newRow("File > Exit") << "exit";
}

// Shuts the program down with two windows loaded, then checks that none is left, that none can
// come back and that the log has one start and one close.
void TestStartup::closingLogsOnce()
{
    QFETCH(QString, how);
    TempProgramFolder folder;
    folder.copyResource(QStringLiteral("KestruneLogo.bmp"));
    WriteSetting(QStringLiteral("ErrorLog"), QStringLiteral("1"));
    Form1& main = forms::get<Form1>();
    main.Show();
    forms::get<frmSplash1>(); // another window, unloaded by the shutdown
    if (how == QLatin1String("frame"))
        main.close();
    else
        main.mnuExit->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(forms::loadedNames().isEmpty());
    // Whatever still runs cannot bring a window back: touching one loads nothing.
    forms::get<Form1>().txtcallsign->setText(QStringLiteral("Q0LATE"));
    QVERIFY(!forms::byName(QStringLiteral("frmAbout1")));
    QVERIFY(forms::loadedNames().isEmpty());
    const QByteArray log = folder.read(QStringLiteral("ErrorLog.txt"));
    QCOMPARE(countLines(log, "Application Start"), 1);
    // The two spaces are the separator after the event and the single blank passed as its detail,
    // the same shape that saveLogLine checks.
    QCOMPARE(countLines(log, "Application Closed  \r\n"), 1);
}

void TestStartup::portTestedMenuEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("window");
    QTest::newRow("Send PM") << "mnuSendPM" << "frmSendPM";
    QTest::newRow("Compose") << "mnuCompose" << "email";
    QTest::newRow("Remote SMTP Gateway") << "mnuRemoteGateway" << "frmPing";
}

void TestStartup::portTestedMenuEntries()
{
    QFETCH(QString, entry);
    QFETCH(QString, window);
    TempProgramFolder folder;
    folder.copyResource(QStringLiteral("KestruneLogo.bmp"));
    Form1& main = forms::get<Form1>();
    // Created after the load, so the single call expected below can come only from the menu entry.
    MsgBoxRecorder boxes;
    // The entry is found by its object name, so renaming the action makes the lookup give null,
    // which the next line catches before it is used.
    auto* action = main.findChild<QAction*>(entry);
    QVERIFY(action);
    action->trigger();
    // A failed QCOMPARE leaves the test, so the first call is read only when it exists.
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].prompt, QStringLiteral("You must be connected first!"));
    QCOMPARE(boxes.calls[0].icon(), int(forms::vbCritical));
    QCOMPARE(boxes.calls[0].title, QStringLiteral("Connection Error"));
    QVERIFY(!forms::loadedByName(window));
}

void TestStartup::saveLogLine()
{
    TempProgramFolder folder;
    // The three parts are joined by single spaces and ended with CR LF, and a second call appends
    // to the file. A blank detail therefore gives two spaces before the line end.
    SaveLog(QStringLiteral("10:00:00"), QStringLiteral("Application Start"), QStringLiteral(" "));
    SaveLog(QStringLiteral("10:00:01"), QStringLiteral("Connect"), QStringLiteral("Q0ABC : 9600 : 1"));
    QCOMPARE(folder.read(QStringLiteral("ErrorLog.txt")),
             QByteArray("10:00:00 Application Start  \r\n10:00:01 Connect Q0ABC : 9600 : 1\r\n"));
    // A program folder that cannot be written is ignored.
    app::setPath(folder.path() + QStringLiteral("/missing"));
    SaveLog(QStringLiteral("t"), QStringLiteral("e"), QStringLiteral("f"));
    // Puts the path back, so that what follows does not work with a folder that does not exist.
    app::setPath(folder.path());
}

void TestStartup::chatLogNeedsAPath()
{
    TempProgramFolder folder;
    // Logging is on but has no path yet, so the line is dropped. The only file in the folder is
    // the setup.ini that WriteSetting made.
    WriteSetting(QStringLiteral("logenable"), QStringLiteral("1"));
    WriteChatLog(QStringLiteral("ignored"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("setup.ini")});
    WriteSetting(QStringLiteral("logpath"), folder.file(QStringLiteral("chat.txt")));
    WriteChatLog(QStringLiteral("12:00:00 Q0AAA> hello"));
    // The path is still set, which shows that the switch alone is enough to stop the log.
    WriteSetting(QStringLiteral("logenable"), QStringLiteral("0"));
    WriteChatLog(QStringLiteral("not written"));
    QCOMPARE(folder.read(QStringLiteral("chat.txt")), QByteArray("12:00:00 Q0AAA> hello\r\n"));
}

void TestStartup::soundsUseDefaultFileAndIgnoreMissingOnes()
{
    TempProgramFolder folder;
    // With no path set, the sound falls back to sound1.wav in the program folder.
    PlaySound1();
    QCOMPARE(shell::lastPlayedWave(), folder.file(QStringLiteral("sound1.wav")));
    WriteSetting(QStringLiteral("Sound3Path"), folder.file(QStringLiteral("nothere.wav")));
    // Turned on so that an error raised by the missing wave file would leave an ErrorLog.txt
    // behind.
    WriteSetting(QStringLiteral("ErrorLog"), QStringLiteral("1"));
    PlaySound3();
    QCOMPARE(shell::lastPlayedWave(), folder.file(QStringLiteral("nothere.wav")));
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("ErrorLog.txt")))); // nothing raised, nothing logged
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it for the program to link.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
