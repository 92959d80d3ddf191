// The chat window: ChatAppend, the recall list, Clear, Font, Save Chat and the order of an own line's steps.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QtTest>

#include <ctime>

#include "Pty.h"
#include "StationFixture.h"
#include "TestSupport.h"
#include "core/ui/Chat.h"
#include "core/ui/Form1.h"
#include "core/Receive.h"
#include "core/SettingsStore.h"
#include "forms/RichTextBox.h"
#include "serial/MSComm.h"
#include "forms/Flash.h"
#include "VbError.h"

using namespace core;

using testsupport::MsgBoxRecorder;
using testsupport::Pty;
using testsupport::TempProgramFolder;

namespace {

// Runs f on the next modal dialog of type T once it is shown.
template <typename T, typename F>
void onDialog(F f)
{
    // The timer fires once an event loop turns, which is the loop of the dialog opened afterwards.
    // Call onDialog before the action that opens the dialog, as that action does not return until
    // the dialog closes.
    QTimer::singleShot(0, [f] {
        // Looks up to 200 times, 10 ms apart, so for about two seconds. A modal window of another
        // type is passed over, and if no T appears f is never run, so what it should have filled
        // in stays empty.
        for (int i = 0; i < 200; ++i) {
            if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
                f(d);
                return;
            }
            QTest::qWait(10);
        }
    });
}

QColor colourAt(RichTextBox* view, int position)
{
    QTextCursor c(view->document());
    c.setPosition(position);
    // charFormat() describes the character before the cursor, so the cursor moves one past the
    // wanted position. For position 6 it stands at 7 and reports the character at 6.
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return c.charFormat().foreground().color();
}

} // namespace

// ChatAppend only hands a line over; it enters the view later, in slices, as the event loop turns.
// A test that reads Text1 straight away therefore calls ChatFlush first. Tests that build no
// Station make a temporary program folder before they fetch Form1, so settings and files are their
// own.
class TestChat : public QObject {
    Q_OBJECT
private slots:
    void chatAppendColoursAtTheEnd();
    void chatAppendRefusesUnreadableColour();
    void recallList();
    void clickInSendBoxStopsFlashing();
    void clearAsksFirst_data();
    void clearAsksFirst();
    void saveChat_data();
    void saveChat();
    void saveChatCancelled();
    void fontDialog_data();
    void fontDialog();
    void ownLineOrder_data();
    void ownLineOrder();
    void longWordsBrokenInView_data();
    void longWordsBrokenInView();
    void longLineWithoutBlanks();
    void burstTakenInWhileTheLoopTurns();
};

void TestChat::chatAppendColoursAtTheEnd()
{
    TempProgramFolder folder;
    // Colours are stored as one number with red in the lowest byte: 255 is pure red, and 65280,
    // which is 255 times 256, is pure green.
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\nTXcolour=255\r\nRXcolour=65280\r\n");
    Form1& f = forms::get<Form1>();
    ChatAppend(QStringLiteral("first\r\n"), QStringLiteral("TXcolour"));
    ChatFlush();
    // The user selects text; the next line still goes to the end and leaves the selection's colour alone.
    QTextCursor sel = f.Text1->textCursor();
    // The anchor stays at 0 while the cursor goes to 3, so "fir" is selected when the second line
    // arrives.
    sel.setPosition(0);
    sel.setPosition(3, QTextCursor::KeepAnchor);
    f.Text1->setTextCursor(sel);
    ChatAppend(QStringLiteral("second\r\n"), QStringLiteral("RXcolour"));
    ChatFlush();

    QCOMPARE(f.Text1->toPlainText(), QStringLiteral("first\nsecond\n"));
    QCOMPARE(colourAt(f.Text1, 0), QColor(255, 0, 0));
    // "first" fills positions 0 to 4 and its line end is 5, so 6 is the "s" of "second".
    QCOMPARE(colourAt(f.Text1, 6), QColor(0, 255, 0));
    // characterCount() includes the closing paragraph mark, so the last cursor position is one
    // less: 13 characters of text give a count of 14 and a cursor at 13.
    QCOMPARE(f.Text1->textCursor().position(), f.Text1->document()->characterCount() - 1);
    QVERIFY(!f.Text1->textCursor().hasSelection());
}

void TestChat::chatAppendRefusesUnreadableColour()
{
    TempProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\nPMcolour=red\r\n");
    // The colour is read when the line is added, so the error comes out of ChatAppend itself and
    // not out of a later flush.
    QVERIFY_THROWS_EXCEPTION(vb::VbError, ChatAppend(QStringLiteral("lost\r\n"), QStringLiteral("PMcolour")));
    QCOMPARE(forms::get<Form1>().Text1->toPlainText(), QString());
}

void TestChat::recallList()
{
    TempProgramFolder folder;
    MsgBoxRecorder boxes;
    Form1& f = forms::get<Form1>();
    // "one" is sent twice on purpose: a repeated line gets an entry of its own, so the list ends
    // with three. The refused text also stays in the send box for another try.
    for (const QString& text : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("one")}) {
        f.txtSend->setPlainText(text);
        f.cmdSend->click(); // not connected: still recorded
        QCOMPARE(f.txtSend->toPlainText(), text);
    }
    QCOMPARE(boxes.prompts(), QStringList(3, QStringLiteral("You are not connected, please Connect!")));
    QCOMPARE(boxes.calls[0].buttons, int(forms::vbOKOnly));
    QCOMPARE(f.cmbReplay->count(), 3);
    QCOMPARE(f.cmbReplay->itemText(2), QStringLiteral("one"));

    f.txtSend->clear();
    f.cmbReplay->setCurrentIndex(1);
    QCOMPARE(f.txtSend->toPlainText(), QStringLiteral("two"));
    // Setting index 1 again would raise no change signal, so the signal of a user's click is sent
    // by hand.
    emit f.cmbReplay->activated(1); // a click on the entry already shown copies it again
    QCOMPARE(f.txtSend->toPlainText(), QStringLiteral("two"));

    f.mnuClearRecall->trigger();
    QCOMPARE(f.cmbReplay->count(), 0);
}

void TestChat::clickInSendBoxStopsFlashing()
{
    TempProgramFolder folder;
    Form1& f = forms::get<Form1>();
    forms::FlashWindow(&f, 500);
    QVERIFY(forms::isFlashing());
    // A text box takes its mouse events on the viewport, so the click has to go there to be
    // handled as a user's would.
    QTest::mouseClick(f.txtSend->viewport(), Qt::LeftButton);
    QVERIFY(!forms::isFlashing());
}

void TestChat::clearAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("OK") << int(forms::vbOK) << true;
    QTest::newRow("Cancel") << int(forms::vbCancel) << false;
}

void TestChat::clearAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, cleared);
    TempProgramFolder folder;
    MsgBoxRecorder boxes(answer);
    Form1& f = forms::get<Form1>();
    ChatAppend(QStringLiteral("something\r\n"), QStringLiteral("RXcolour"));
    f.cmdClear->click();
    QCOMPARE(boxes.prompts(), QStringList{QStringLiteral("Clear Main Window?")});
    QCOMPARE(boxes.calls[0].title, QStringLiteral("Confirm..."));
    QCOMPARE(boxes.calls[0].buttons, int(forms::vbQuestion | forms::vbOKCancel));
    // Brings in whatever is still waiting. In the Cancel row the line would otherwise not be in
    // the view yet, and in the OK row a line that outlived the clearing would go unnoticed.
    ChatFlush();
    QCOMPARE(f.Text1->toPlainText().isEmpty(), cleared);
}

void TestChat::saveChat_data()
{
    QTest::addColumn<QString>("typed"); // the name typed in the dialog
    QTest::addColumn<QString>("saved"); // the file written
    QTest::newRow("with .txt") << "chat.txt" << "chat.txt";
    QTest::newRow("no extension: .txt added") << "chat_saved" << "chat_saved.txt";
    QTest::newRow("another extension stays") << "chat.csv" << "chat.csv";
}

void TestChat::saveChat()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    TempProgramFolder folder;
    MsgBoxRecorder boxes;
    Form1& f = forms::get<Form1>();
    ChatAppend(QStringLiteral("one\r\n"), QStringLiteral("TXcolour"));
    ChatAppend(QString::fromUtf8("twö\r\n"), QStringLiteral("RXcolour"));
    QString title;
    QString offered;
    // The locals are captured by reference, which works because the trigger below returns only
    // after the dialog has closed.
    onDialog<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        // Read before selectFile, which replaces the offered name with the typed one.
        offered = d->selectedFiles().value(0);
        d->selectFile(folder.file(typed));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(d, "accept");
    });
    f.mnuSaveChat->trigger();
    QCOMPARE(title, QStringLiteral("Select File ..."));
    // A name is offered: the day's chat, as a text file.
    QCOMPARE(QFileInfo(offered).fileName(),
             QStringLiteral("Kestrune chat %1.txt").arg(QDate::currentDate().toString(Qt::ISODate)));
    // The file is UTF-8 with CR LF line ends. The view's text ends in an empty last line, which is
    // written as well and gives the second CR LF at the end.
    QCOMPARE(folder.read(saved), QByteArray("one\r\ntw\xc3\xb6\r\n\r\n"));
    // Only one file may be there, so in the row without an extension a bare "chat_saved" beside
    // "chat_saved.txt" would fail.
    QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("chat*")}, QDir::Files), QStringList{saved});
    QVERIFY(boxes.calls.isEmpty());
}

void TestChat::saveChatCancelled()
{
    TempProgramFolder folder;
    Form1& f = forms::get<Form1>();
    ChatAppend(QStringLiteral("one\r\n"), QStringLiteral("TXcolour"));
    onDialog<QFileDialog>([](QFileDialog* d) { d->reject(); });
    f.mnuSaveChat->trigger();
    // The offered name ends in .txt too, so this also catches a file written under that name.
    QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("*.txt")}, QDir::Files), QStringList{});
}

void TestChat::fontDialog_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("chosen") << true;
    QTest::newRow("cancelled") << false;
}

void TestChat::fontDialog()
{
    QFETCH(bool, accept);
    TempProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\nfont=Monospace\r\nbold=False\r\nitalic=True\r\nsize=11\r\n");
    Form1& f = forms::get<Form1>();
    QFont picked;
    onDialog<QFontDialog>([accept, &picked](QFontDialog* d) {
        picked = d->currentFont(); // what the dialog was given
        if (!accept) {
            d->reject();
            return;
        }
        QFont font = d->currentFont();
        font.setBold(true);
        font.setItalic(false);
        font.setPointSize(14);
        d->setCurrentFont(font);
        picked = d->currentFont(); // as the dialog could take it (styles depend on the installed fonts)
        d->accept();
    });
    f.cmdFont->click();
    // Settings keep flags as the words True and False, so the chosen font is turned into those
    // before comparing.
    const auto flag = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
    if (!accept)
        QVERIFY(picked.italic() && !picked.bold()); // the stored font was put in
    // On Cancel the stored values must be those written to setup.ini above. On OK they are
    // compared with what the dialog reported back, since an installed font may lack the bold or
    // upright style asked for.
    QCOMPARE(Setting(QStringLiteral("bold")), accept ? flag(picked.bold()) : QStringLiteral("False"));
    QCOMPARE(Setting(QStringLiteral("italic")), accept ? flag(picked.italic()) : QStringLiteral("True"));
    QCOMPARE(Setting(QStringLiteral("size")), accept ? QStringLiteral("14") : QStringLiteral("11"));
    QCOMPARE(f.Text1->font().bold(), Setting(QStringLiteral("bold")) == QLatin1String("True"));
    QCOMPARE(f.Text1->font().italic(), Setting(QStringLiteral("italic")) == QLatin1String("True"));
    QCOMPARE(f.Text1->font().pointSizeF(), accept ? 14.0 : 11.0);
    // Only checked for being present, as the family the dialog settles on depends on the fonts
    // installed.
    QVERIFY(!Setting(QStringLiteral("font")).isEmpty());
}

void TestChat::ownLineOrder_data()
{
    QTest::addColumn<QByteArray>("txtime");
    QTest::newRow("with time stamp: shown first") << QByteArray("1");
    QTest::newRow("without: bridge and log first") << QByteArray("0");
}

void TestChat::ownLineOrder()
{
    QFETCH(QByteArray, txtime);
    TempProgramFolder folder;
    MsgBoxRecorder boxes;
    Pty pty;
    // Port 4 is mapped to the slave end of the pseudo-terminal under [Ports], so connecting opens
    // that and the test reads the other end as the radio would.
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\ncallsign=Q0ABC\r\nbaud=9600\r\ncommport=4\r\ntxtime=" + txtime
                                                  + "\r\nlogenable=1\r\nlogpath=" + folder.file("chat.log").toUtf8()
                                                  + "\r\n[Ports]\r\ncom4=" + pty.slavePath().toUtf8() + "\r\n");
    Form1& f = forms::get<Form1>();
    f.txtcallsign->setText(QStringLiteral("Q0ABC"));
    f.cmdConnect->click();
    QVERIFY(f.MSComm1->PortOpen());
    // Takes away anything that connecting put on the line, so the read after sending sees the
    // message alone.
    pty.read(300);

    // What the bridge sees at its turn: whether the line is already in the view and in the chat log.
    bool shownBefore = false;
    // Both flags are set inside the watcher, in the middle of the send; looking after the click
    // would find the line in view and log in either row and say nothing of the order.
    bool loggedBefore = false;
    setDispatchWatcher([&](const QString& handler, const QString& line) {
        if (handler != QLatin1String("SendMessageToMCS"))
            return;
        // A failed QCOMPARE in here leaves only the lambda. The test is marked as failed, yet the
        // send goes on.
        QCOMPARE(line, QStringLiteral("Q0ABC> hi"));
        ChatFlush(); // whatever was added to the view so far
        shownBefore = f.Text1->toPlainText().contains(line);
        loggedBefore = folder.read(QStringLiteral("chat.log")).contains(line.toUtf8());
    });
    f.txtSend->setPlainText(QStringLiteral("hi"));
    f.cmdSend->click();

    // On the air the line carries no time stamp and ends in CR alone, in both rows.
    QCOMPARE(pty.read(), QByteArray("Q0ABC> hi\r"));
    QCOMPARE(shownBefore, txtime == "1");
    QCOMPARE(loggedBefore, txtime == "1");
    const QByteArray log = folder.read(QStringLiteral("chat.log"));
    if (txtime == "1") {
        // The stamp leads the logged line, with one or two digits for the hour. The anchors make
        // this the only line in the log, so it was not written twice.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{1,2}:\\d{2}:\\d{2} Q0ABC> hi\r\n$")).match(QString::fromUtf8(log)).hasMatch());
    } else {
        QCOMPARE(log, QByteArray("Q0ABC> hi\r\n"));
        ChatFlush();
        QCOMPARE(f.Text1->toPlainText(), QStringLiteral("Q0ABC> hi\n"));
    }
}

void TestChat::longWordsBrokenInView_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // 1024 UTF-16 units is the longest word shown unbroken, and the rows sit on either side of
    // that limit.
    const QString a1024(1024, QLatin1Char('a'));
    const QString smile = QString::fromUtf8("\U0001F600");
    const QString acute = QString::fromUtf8("\u0301");
    QTest::newRow("word of 1024 stays whole") << a1024 + QStringLiteral("\r\n") << a1024 + QStringLiteral("\n");
    QTest::newRow("word of 1025 broken") << a1024 + QStringLiteral("b\r\n") << a1024 + QStringLiteral("\nb\n");
    // The count starts again after a blank, so this line of 2049 characters is left whole.
    QTest::newRow("blanks end a word") << a1024 + QStringLiteral(" ") + a1024 + QStringLiteral("\r\n")
                                       << a1024 + QStringLiteral(" ") + a1024 + QStringLiteral("\n");
    // The emoji takes two units, 1024 and 1025, so a cut at the limit would split it. The break
    // moves behind it, and the first piece is 1025 units long.
    QTest::newRow("surrogate pair kept whole") << a1024.left(1023) + smile + QStringLiteral("b\r\n")
                                               << a1024.left(1023) + smile + QStringLiteral("\nb\n");
    // The accent is unit 1025 and belongs to the letter before it, so the break comes after the
    // accent and only "b" moves down.
    QTest::newRow("combining mark kept with its letter") << a1024 + acute + QStringLiteral("b\r\n")
                                                         << a1024 + acute + QStringLiteral("\nb\n");
}

// A word longer than the view can hold is shown in pieces, every character kept in order.
void TestChat::longWordsBrokenInView()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    TempProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\nRXcolour=0\r\n");
    Form1& f = forms::get<Form1>();
    f.Text1->clear();
    ChatAppend(text, QStringLiteral("RXcolour"));
    ChatFlush();
    QCOMPARE(f.Text1->toPlainText(), shown);
}

// A huge received line without blanks is shown at once: every character in the view, the whole line
// in the chat log.
void TestChat::longLineWithoutBlanks()
{
    Station s;
    s.f->show();
    // The window must really be on screen, so that laying out and painting the huge line is part
    // of the test.
    QVERIFY(QTest::qWaitForWindowExposed(s.f));
    // 1 << 20 is 1,048,576 characters in one word, about a thousand times the longest piece the
    // view keeps whole.
    const QString line = QStringLiteral("Q1XYZ> ") + QString(1 << 20, QLatin1Char('x'));
    ChatAppend(line + QStringLiteral("\r\n"), QStringLiteral("RXcolour"));
    // Paints at once instead of queueing an update, so the view is drawn before the checks go on.
    s.f->Text1->viewport()->repaint();
    QCoreApplication::processEvents();
    // The view stays usable after it: the operator can still type and the next line is shown.
    QVERIFY(s.f->isEnabled() && s.f->txtSend->isEnabled());
    ChatAppend(QStringLiteral("Q1XYZ> next\r\n"), QStringLiteral("RXcolour"));
    QVERIFY(s.view().endsWith(QStringLiteral("Q1XYZ> next\n")));
    // The breaks are newlines added for the view only. With all of them removed and the 11
    // characters of the second line cut off the end, the first line must be back unchanged.
    QCOMPARE(s.view().remove(QLatin1Char('\n')).chopped(int(qstrlen("Q1XYZ> next"))), line);

    // Through the radio: the view breaks the word, the chat log keeps the line as received.
    s.f->Text1->clear();
    // The blank ends the first word, so only the run of 3000 is broken: pieces of 1024, 1024 and
    // 952.
    const QByteArray received = "Q1XYZ> " + QByteArray(3000, 'y');
    QVERIFY(s.pty.write(received + "\r"));
    QVERIFY(QTest::qWaitFor([&] { return s.view().endsWith(QStringLiteral("y\n")); }, 3000));
    QCOMPARE(s.view().remove(QLatin1Char('\n')), QString::fromLatin1(received));
    // The log gets the line in one piece, with the received CR turned into CR LF.
    QVERIFY(s.chatLog().contains(received + "\r\n"));
}

// Thousands of lines added at once go into the view a slice at a time, without ChatFlush: all of them,
// in order, and the view is trimmed to its newest lines as it fills.
void TestChat::burstTakenInWhileTheLoopTurns()
{
    Station s;
    setChatViewLimit(100, 20);
    // The limits outlast the test, so the guard puts them back even when a failed check returns
    // early.
    const auto restore = qScopeGuard([] { setChatViewLimit(10000, 1000); });
    constexpr int Count = 3000;
    for (int i = 0; i < Count; ++i)
        ChatAppend(QStringLiteral("Q1XYZ> line %1\r\n").arg(i), QStringLiteral("RXcolour"));
    const auto viewLines = [&] { return s.f->Text1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); };
    const auto done = [&] {
        const QStringList lines = viewLines();
        // The last line is number 2999. For an empty view value(-1) gives an empty string, so the
        // first polls just answer no.
        return lines.size() <= 120 && lines.value(lines.size() - 1) == QStringLiteral("Q1XYZ> line %1").arg(Count - 1);
    };
    // The macro turns the event loop between its tries, and that alone moves the lines into the
    // view here.
    QTRY_VERIFY_WITH_TIMEOUT(done(), 20000);
    const QStringList shown = viewLines();
    // With these limits the view settles at 100 to 120 lines; fewer would mean that the trimming
    // took too much.
    QVERIFY2(shown.size() >= 100, qPrintable(QString::number(shown.size())));
    // The lines must run on without a gap up to the last. With 110 shown, the first is 3000 - 110
    // = 2890 and the last 2999.
    for (qsizetype i = 0; i < shown.size(); ++i)
        QCOMPARE(shown[i], QStringLiteral("Q1XYZ> line %1").arg(Count - shown.size() + i));
    QCOMPARE(s.f->Text1->textCursor().position(), s.f->Text1->document()->characterCount() - 1);
}

QTEST_MAIN(TestChat)
#include "test_chat.moc"
