// The bulletin editor: reading and writing bulletin files, Clear Window, Exit and Send Bulletin.
#include <QAction>
#include <QLineEdit>
#include <QtTest>

#include "Pty.h"
#include "TestSupport.h"
#include "core/ui/Form1.h"
#include "core/SettingsStore.h"
#include "serial/MSComm.h"
#include "station/ui/Beacons.h"
#include "station/ui/frmBulletin.h"

using namespace core;
using namespace station;

using testsupport::MsgBoxRecorder;
using testsupport::TempProgramFolder;

namespace {

// Answers the file dialogs with the paths given, in turn ("" cancels), and records what they showed.
struct DialogAnswers {
    // Each dialog takes the first path off the list. Once the list is empty the answer is an empty
    // string, the same as a cancel, so a dialog the test did not expect touches no file.
    QStringList paths;
    // One entry per dialog, true for a save, in the order shown. This proves both the kind and the
    // sequence of the dialogs.
    QList<bool> saves;
    QStringList titles;
    QStringList filters;
    DialogAnswers()
    {
        // The handler keeps a pointer to this object, so the object must stay where it is while
        // the handler is installed. A copy would not receive the answers, because the handler goes
        // on writing to the original.
        CommonDialog::setHandler([this](const CommonDialog& d, bool save) {
            saves << save;
            titles << d.DialogTitle;
            filters << d.Filter;
            return paths.isEmpty() ? QString() : paths.takeFirst();
        });
    }
    // Takes the handler out before the lists are destroyed. Otherwise a dialog in a later test
    // would write through a dangling pointer.
    ~DialogAnswers() { CommonDialog::setHandler({}); }
};

} // namespace

// QtTest pairs each slot ending in _data with the test of the same name and runs that test once
// per row. The tests create their TempProgramFolder first, so it is the last local to be
// destroyed.
class TestBulletin : public QObject {
    Q_OBJECT
private slots:
    void fileLineEnds_data();
    void fileLineEnds();
    void openThenSaveAgain_data();
    void openThenSaveAgain();
    void savingReplacesExistingFile();
    void cancelledDialogsTouchNoFile_data();
    void cancelledDialogsTouchNoFile();
    void unreadableOrUnwritableFileIsReported_data();
    void unreadableOrUnwritableFileIsReported();
    void clearWindowAsksFirst_data();
    void clearWindowAsksFirst();
    void exitHidesAndKeepsText();
    void sendBulletin_data();
    void sendBulletin();
};

// The rows pin how a file is cut into lines: CR LF or a lone CR ends a line, a lone LF does not,
// and each line found is given CR LF in the result.
void TestBulletin::fileLineEnds_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::newRow("three CR LF lines") << QByteArray("A\r\nB\r\nC\r\n") << QStringLiteral("A\r\nB\r\nC\r\n");
    // Without a CR the whole file is one line. Its three LF characters stay inside it and a single
    // CR LF follows, giving "A\nB\nC\n\r\n".
    QTest::newRow("LF only: one line") << QByteArray("A\nB\nC\n") << QStringLiteral("A\nB\nC\n\r\n");
    QTest::newRow("lone CR ends a line") << QByteArray("A\rB") << QStringLiteral("A\r\nB\r\n");
    QTest::newRow("last line without break") << QByteArray("A\r\nB") << QStringLiteral("A\r\nB\r\n");
    QTest::newRow("empty lines kept") << QByteArray("A\r\n\r\nB\r\n") << QStringLiteral("A\r\n\r\nB\r\n");
    // No bytes means no line, so no CR LF is added either.
    QTest::newRow("empty file") << QByteArray() << QString();
    // Byte E9 becomes U+00E9 and byte 80 becomes the euro sign, as in Windows-1252. Latin-1 would
    // turn byte 80 into a control character, so this row tells the two apart.
    QTest::newRow("code page byte") << QByteArray("caf\xe9 \x80\r\n") << QStringLiteral("caf\u00e9 \u20ac\r\n");
}

void TestBulletin::fileLineEnds()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QCOMPARE(BulletinFileText(file), text);
}

void TestBulletin::openThenSaveAgain_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines"); // as the editor shows them
    QTest::addColumn<QByteArray>("saved");
    // The text ends in CR LF, so the editor shows an empty fourth line after A, B and C. Saving
    // adds another CR LF to the text as it stands, so the saved file is one line end longer than
    // the one opened.
    QTest::newRow("three CR LF lines") << QByteArray("A\r\nB\r\nC\r\n") << QStringLiteral("A\r\nB\r\nC\r\n") << 4
                                       << QByteArray("A\r\nB\r\nC\r\n\r\n");
    // The lone LFs do not split the text in the editor: the one CR LF gives two lines, the second
    // empty. The accented letter goes back to the single byte E9.
    QTest::newRow("LF only") << QByteArray("A\nB\n\xe9") << QStringLiteral("A\nB\n\u00e9\r\n") << 2
                             << QByteArray("A\nB\n\xe9\r\n\r\n");
}

void TestBulletin::openThenSaveAgain()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(QByteArray, saved);
    TempProgramFolder folder;
    MsgBoxRecorder boxes;
    DialogAnswers dialogs;
    folder.write(QStringLiteral("in.txt"), file);
    // The first path answers Open and the second answers Save. With two files, what is read from
    // out.txt can only come from the save.
    dialogs.paths << folder.file(QStringLiteral("in.txt")) << folder.file(QStringLiteral("out.txt"));

    frmBulletin& w = forms::get<frmBulletin>();
    w.mnuOpen->trigger();
    QCOMPARE(w.Text1->Text(), text);
    // Text() returns the characters with their line ends, while blockCount() shows where the
    // editor really breaks lines. Both are needed to see that a lone LF is kept but starts no new
    // line.
    QCOMPARE(w.Text1->blockCount(), lines);
    w.mnuSave->trigger();
    QCOMPARE(folder.read(QStringLiteral("out.txt")), saved);

    // The extra parentheses are needed because QCOMPARE is a macro: the comma inside the braces
    // would otherwise split the list into two macro arguments.
    QCOMPARE(dialogs.saves, (QList<bool>{false, true}));
    QCOMPARE(dialogs.titles, (QStringList{QStringLiteral("Select File ..."), QStringLiteral("Select File ...")}));
    QCOMPARE(dialogs.filters, (QStringList{QStringLiteral("Text File (*.txt)|*.txt|All Files (*.*)|*.*"),
                                           QStringLiteral("Text (*.txt)|*.txt")}));
    QVERIFY(boxes.calls.isEmpty());
}

void TestBulletin::savingReplacesExistingFile()
{
    TempProgramFolder folder;
    MsgBoxRecorder boxes;
    DialogAnswers dialogs;
    // 500 bytes are far more than the 7 of "short\r\n", so a save that overwrote the start without
    // cutting the file would leave x characters behind it.
    folder.write(QStringLiteral("old.txt"), QByteArray(500, 'x'));
    dialogs.paths << folder.file(QStringLiteral("old.txt"));

    frmBulletin& w = forms::get<frmBulletin>();
    w.Text1->setText(QStringLiteral("short"));
    w.mnuSave->trigger();
    QCOMPARE(folder.read(QStringLiteral("old.txt")), QByteArray("short\r\n"));
    QVERIFY(boxes.calls.isEmpty()); // no question before overwriting
}

void TestBulletin::cancelledDialogsTouchNoFile_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("open cancelled") << false;
    QTest::newRow("save cancelled") << true;
}

void TestBulletin::cancelledDialogsTouchNoFile()
{
    QFETCH(bool, save);
    TempProgramFolder folder;
    MsgBoxRecorder boxes;
    DialogAnswers dialogs;
    folder.write(QStringLiteral("a.txt"), "first\r\n");

    frmBulletin& w = forms::get<frmBulletin>();
    // The pick goes first so that a file has already been chosen when the cancel comes. A cancel
    // that fell back on the earlier name would then read or write a.txt and be noticed.
    dialogs.paths << folder.file(QStringLiteral("a.txt")) << QString(); // a pick, then a cancel
    w.mnuOpen->trigger();
    // Editor and disk are now given different contents. A wrong reload would show "changed on
    // disk" in the editor, and a wrong save would put "edited" into the file.
    w.Text1->setText(QStringLiteral("edited"));
    folder.write(QStringLiteral("a.txt"), "changed on disk\r\n");
    (save ? w.mnuSave : w.mnuOpen)->trigger();

    QCOMPARE(w.Text1->Text(), QStringLiteral("edited"));
    QCOMPARE(folder.read(QStringLiteral("a.txt")), QByteArray("changed on disk\r\n"));
    QVERIFY(boxes.calls.isEmpty());
}

// Each action fails in two ways: a path that leads nowhere, and a name that belongs to a folder
// and so cannot be opened as a file.
void TestBulletin::unreadableOrUnwritableFileIsReported_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("name");
    QTest::newRow("open a missing file") << false << QStringLiteral("missing.txt");
    QTest::newRow("open a folder") << false << QStringLiteral("folder");
    QTest::newRow("save into a missing folder") << true << QStringLiteral("nowhere/b.txt");
    QTest::newRow("save over a folder") << true << QStringLiteral("folder");
}

void TestBulletin::unreadableOrUnwritableFileIsReported()
{
    QFETCH(bool, save);
    QFETCH(QString, name);
    TempProgramFolder folder;
    MsgBoxRecorder boxes;
    DialogAnswers dialogs;
    QDir(folder.path()).mkdir(QStringLiteral("folder"));
    dialogs.paths << folder.file(name);

    frmBulletin& w = forms::get<frmBulletin>();
    // Set before the action so that a failed open can be seen to leave the editor's text alone
    // instead of emptying it.
    w.Text1->setText(QStringLiteral("kept"));
    (save ? w.mnuSave : w.mnuOpen)->trigger();

    // Must come before the at(0) calls: a failed QCOMPARE returns from the test, so the list is
    // not indexed when it is empty.
    QCOMPARE(boxes.calls.size(), 1);
    QVERIFY2(boxes.calls.at(0).prompt.contains(folder.file(name)), qPrintable(boxes.calls.at(0).prompt));
    QCOMPARE(boxes.calls.at(0).icon(), int(forms::vbCritical));
    QCOMPARE(w.Text1->Text(), QStringLiteral("kept"));
    // A failed save must not create the missing parent folder, and the next check shows that it
    // does not replace an existing folder with a file.
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("nowhere"))));
    QVERIFY(QFileInfo(folder.file(QStringLiteral("folder"))).isDir());
}

void TestBulletin::clearWindowAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("left");
    QTest::newRow("OK empties") << int(forms::vbOK) << QString();
    QTest::newRow("Cancel keeps") << int(forms::vbCancel) << QStringLiteral("A\r\nB");
}

void TestBulletin::clearWindowAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(QString, left);
    TempProgramFolder folder;
    // The recorder returns this answer to the box, so the same steps run once with OK and once
    // with Cancel.
    MsgBoxRecorder boxes(answer);
    frmBulletin& w = forms::get<frmBulletin>();
    w.Text1->setText(QStringLiteral("A\r\nB"));
    w.mnuClear->trigger();
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls.at(0).prompt, QStringLiteral("Clear Main Window?"));
    // The whole value is compared, not just the icon, so an added or missing button flag fails
    // too.
    QCOMPARE(boxes.calls.at(0).buttons, int(forms::vbQuestion | forms::vbOKCancel));
    QCOMPARE(boxes.calls.at(0).title, QStringLiteral("Confirm..."));
    QCOMPARE(w.Text1->Text(), left);
}

void TestBulletin::exitHidesAndKeepsText()
{
    TempProgramFolder folder;
    frmBulletin& w = forms::get<frmBulletin>();
    w.Show();
    w.Text1->setText(QStringLiteral("keep me"));
    w.mnuExit->trigger();
    QVERIFY(!w.isVisible());
    // Exit hides the window and keeps it loaded. The same object must still be registered, since a
    // newly created window would have lost the text.
    QCOMPARE(forms::loaded<frmBulletin>(), &w);
    w.Show();
    QCOMPARE(w.Text1->Text(), QStringLiteral("keep me"));
}

// The column "air" holds the exact bytes expected on the radio, and "prompts" the message boxes in
// the order they appear.
void TestBulletin::sendBulletin_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("air");
    QTest::addColumn<QStringList>("prompts");
    const QString confirm = QStringLiteral("Send Bulletin Now?");
    // The CR LF between the lines goes out unchanged and one CR is added at the end: "A\r\nB"
    // becomes "A\r\nB\r". Saving to a file adds CR LF instead.
    QTest::newRow("two lines") << "A\r\nB" << true << int(forms::vbOK) << QByteArray("A\r\nB\r") << QStringList{confirm};
    // An empty editor is not refused: the closing CR is sent by itself.
    QTest::newRow("empty editor") << "" << true << int(forms::vbOK) << QByteArray("\r") << QStringList{confirm};
    QTest::newRow("cancelled") << "A" << true << int(forms::vbCancel) << QByteArray() << QStringList{confirm};
    // The question comes before the check of the port, so a closed port gives two boxes even
    // though nothing can be sent.
    QTest::newRow("port closed") << "A" << false << int(forms::vbOK) << QByteArray()
                                 << QStringList{confirm, QStringLiteral("You must be connected first!")};
}

void TestBulletin::sendBulletin()
{
    QFETCH(QString, text);
    QFETCH(bool, connected);
    QFETCH(int, answer);
    QFETCH(QByteArray, air);
    QFETCH(QStringList, prompts);
    TempProgramFolder folder;
    testsupport::Pty radio;
    MsgBoxRecorder boxes(answer);
    // Must be stored before the port is opened: port 1 below takes its device from this setting,
    // which leads it to the pseudo-terminal.
    WriteSetting(QStringLiteral("com1"), radio.slavePath(), QStringLiteral("Ports"));
    Form1& main = forms::get<Form1>();
    // A call sign is set, yet none of the expected transmissions contains it: the bulletin goes
    // out as typed, without a sender in front.
    main.txtcallsign->setText(QStringLiteral("Q0ABC"));
    if (connected) {
        main.MSComm1->setCommPort(1);
        main.MSComm1->setPortOpen(true);
    }
    frmBulletin& w = forms::get<frmBulletin>();
    w.Text1->setText(text);
    w.mnuSend->trigger();

    // Rows that expect silence use the short limit, since no bytes are due. The others allow more
    // time for the bytes to arrive.
    QCOMPARE(radio.read(air.isEmpty() ? 300 : 2000), air);
    QCOMPARE(boxes.prompts(), prompts);
    QCOMPARE(boxes.calls.at(0).buttons, int(forms::vbQuestion | forms::vbOKCancel));
    QCOMPARE(boxes.calls.at(0).title, QStringLiteral("Confirm..."));
    // Just the closed-port row has a second box, so at(1) is read under this condition.
    if (prompts.size() > 1) {
        QCOMPARE(boxes.calls.at(1).icon(), int(forms::vbCritical));
        QCOMPARE(boxes.calls.at(1).title, QStringLiteral("Connection Error"));
    }
    // A bulletin is the main window's last transmission.
    QCOMPARE(main.link->strtimesent.isNull(), air.isEmpty());
    // Sending does not empty the editor, and neither does a cancel or a closed port, so the
    // bulletin can be sent again.
    QCOMPARE(w.Text1->Text(), text);
}

// QTEST_MAIN supplies main(), which makes this file a program of its own. The .moc include below
// it is required because the Q_OBJECT class is declared in a .cpp file instead of a header.
QTEST_MAIN(TestBulletin)
#include "test_bulletin.moc"
