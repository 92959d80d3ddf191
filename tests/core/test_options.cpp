// The options dialog: its load and Save through setup.ini, the model rule, the colour buttons, the
// comm port and serial device, and the keyboard.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QtTest>
#include <sys/stat.h>

#include "TestSupport.h"
#include "core/ui/Chat.h"
#include "core/ui/Form1.h"
#include "core/ui/Settings.h"
#include "core/ui/frmdonate.h"
#include "core/ui/SetupHints.h"
#include "core/Notices.h"
#include "core/SettingsStore.h"
#include "forms/RichTextBox.h"
#include "program/App.h"
#include "protect/Protect.h"
#include "serial/PortNames.h"

using namespace core;

using testsupport::MsgBoxRecorder;
using testsupport::TempProgramFolder;

namespace {

// The key lines of section Default, in file order, as "key=value".
QStringList defaultSection(const TempProgramFolder& folder)
{
    QStringList lines;
    bool in = false;
    for (const QString& line : QString::fromUtf8(folder.read(QStringLiteral("setup.ini"))).split(QStringLiteral("\r\n"))) {
        // A line that starts with "[" switches the collecting on or off and is not itself
        // returned. The whole line has to match "[Default]", in upper or lower case, so "[Email]"
        // ends the section, and a second "[Default]" header further down would add its lines to
        // the same list.
        if (line.startsWith(QLatin1Char('['))) {
            in = line.compare(QLatin1String("[Default]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        // Blank lines are left out because they separate sections and hold no key. A line without
        // "=" is kept as it is.
        if (in && !line.isEmpty())
            lines << line;
    }
    return lines;
}

// Takes the text before the first "=", so "logpath=/a=b" gives "logpath". Order and duplicates are
// kept, so comparing two of these lists also catches a key that moved or was written twice.
QStringList keysOf(const QStringList& lines)
{
    QStringList keys;
    for (const QString& l : lines)
        keys << l.section(QLatin1Char('='), 0, 0);
    return keys;
}

// Loads the dialog if needed and shows it without waiting for it to close, so a test can go on to
// work its controls. An accepted Save or a close unloads the form; a test that needs it afterwards
// must call this again and not use the old reference.
Settings& openDialog()
{
    Settings& s = forms::get<Settings>();
    s.Show();
    return s;
}

// Every key with a value the dialog takes and that differs from its default; the logo is the
// program's own, copied under another name.
QList<QPair<QString, QString>> storedValues(const TempProgramFolder& folder)
{
    // Save loads the picture that logopath names, so the value must be a real bitmap. The copy is
    // made once per test folder: loadAndSaveRoundTrip calls this function twice, and QFile::copy
    // does not overwrite an existing file.
    const QString logo = folder.file(QStringLiteral("mylogo.bmp"));
    if (!QFile::exists(logo))
        QFile::copy(folder.file(QStringLiteral("KestruneLogo.bmp")), logo);
    // QueryRespond and SavePM are "0" because the dialog shows them ticked by default. The speed
    // has to agree with the model, since loading a known model sets the speed: a different number
    // here would come back changed from a round trip.
    return {
        {"callsign", "Q0ABC"}, {"commport", "4"}, {"model", "IC-2820"}, {"baud", "9600"},
        {"AutoConnect", "1"}, {"QueryRespond", "0"}, {"rxtime", "0"}, {"txtime", "0"}, {"MCSTracker", "1"},
        {"regennode", "1"}, {"gps", "1"}, {"TXcolour", "255"}, {"RXcolour", "65280"}, {"PMcolour", "16711680"},
        {"BackColour", "12632256"}, {"RecallColour", "8421504"}, {"RecallFColour", "65535"}, {"ErrorLog", "1"},
        {"logenable", "1"}, {"logpath", "/var/tmp/chat.log"}, {"relay", "1"}, {"gatewaylog", "1"},
        {"smtp", "smtp.example.org"}, {"username", "q0abc"}, {"password", "smtp secret"},
        {"emailreply", "q0abc@example.org"}, {"pop3username", "q0abc-pop"}, {"pop3password", "pop secret"},
        {"logopath", logo}, {"PlayNewMessage", "1"}, {"Sound1Path", "/s/1.wav"}, {"PlayNewPM", "1"},
        {"Sound2Path", "/s/2.wav"}, {"PlayBeacon", "1"}, {"Sound3Path", "/s/3.wav"}, {"chkAutoReply", "1"},
        {"AutoReplyText", "Away from the radio, back soon"}, {"SavePM", "0"},
    };
}

// A caption as shown, without its mnemonic marker.
QString shown(QString text)
{
    // Removes each "&" in the text, so a caption to be compared with the result must be written
    // without one.
    return text.remove(QLatin1Char('&'));
}

// The index of the options tab with the caption, -1 when there is none.
int tabIndex(const Settings& s, const QString& caption)
{
    // The tabs are first looked for as buttons named SSTab1_Tab0 to SSTab1_Tab7, where the number
    // in the name is the index that setTab takes. The first matching caption wins.
    for (int i = 0; i < 8; ++i)
        if (auto* b = s.findChild<QAbstractButton*>(QStringLiteral("SSTab1_Tab%1").arg(i)); b && shown(b->text()) == caption)
            return i;
    // The fallback for a tab strip made of QTabBar widgets; the position in the bar is then the
    // index.
    for (const QTabBar* bar : s.findChildren<QTabBar*>())
        for (int i = 0; i < bar->count(); ++i)
            if (shown(bar->tabText(i)) == caption)
                return i;
    return -1;
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills the rows for the slot of
// the same name without that ending, and init and cleanup run around each row. Since a row starts
// with a new program folder and no loaded forms, the tests do not depend on one another's order.
class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstSaveWritesEveryKeyInReverseOrder();
    void loadAndSaveRoundTrip();
    void saveKeepsOtherLinesBytes();
    void modelRule_data();
    void modelRule();
    void handTypedSpeed();
    void unusableValuesShowTheirDefault();
    void coloursApplyAtOnce_data();
    void coloursApplyAtOnce();
    void cancelledColourChangesNothing();
    void emptyCommPortRefused_data();
    void emptyCommPortRefused();
    void bracketIsNotSaved();
    void deviceChoiceWritesPorts();
    void typedDeviceIsSavedAsTyped_data();
    void typedDeviceIsSavedAsTyped();
    void failedSaveKeepsDialogOpen_data();
    void failedSaveKeepsDialogOpen();
    void unloadableLogoKeepsOldOne();
    void filePickers();
    void keyboard();
    void everyKeySurvivesSaveAndReopen_data();
    void everyKeySurvivesSaveAndReopen();
    void placesNamedInMessagesExist_data();
    void placesNamedInMessagesExist();
    void setupHintFollowsSave_data();
    void setupHintFollowsSave();
    void centredOnTheMainWindow_data();
    void centredOnTheMainWindow();

private:
    // The folder that holds setup.ini and the logo for the running test. It has to outlive the
    // forms, which is why cleanup unloads them before it releases this.
    std::unique_ptr<TempProgramFolder> m_folder;
    // Every message box is recorded; a test that expects one checks and clears the calls.
    std::unique_ptr<MsgBoxRecorder> m_boxes;
};

// Runs before each test row. The logo is put in the folder because the main window shows it and
// several tests copy it to get a second valid bitmap.
void TestOptions::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
    m_folder->copyResource(QStringLiteral("KestruneLogo.bmp"));
    m_boxes = std::make_unique<MsgBoxRecorder>();
}

// The order matters: the forms are unloaded while the recorder and the folder still exist, so that
// a message box raised by the unload is recorded and not shown, which would block the run.
void TestOptions::cleanup()
{
    // The pickers are static and outlive the dialog, and the tests install lambdas that refer to
    // their own local variables. Clearing them here keeps a later test from calling into variables
    // that are gone.
    Settings::setColourPicker({});
    Settings::setFilePicker({});
    testsupport::unloadAllForms();
    // Read after the unload, so boxes raised by closing the forms count as well. A test that
    // expects a box must have cleared the recorded calls by now.
    const QStringList stray = m_boxes->prompts();
    m_boxes.reset();
    m_folder.reset();
    // Comes last because a failing QVERIFY2 returns from the function at once; placed any earlier
    // it would skip the release of the recorder and the folder.
    QVERIFY2(stray.isEmpty(), qPrintable(stray.join(QLatin1Char('|'))));
}

void TestOptions::firstSaveWritesEveryKeyInReverseOrder()
{
    // The key order checked below holds for a file that Save itself creates, so the test first
    // makes sure there is none.
    QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("setup.ini"))));
    Settings& s = openDialog();
    // The controls show the defaults of the keys that have one.
    QVERIFY(s.chkRespond->isChecked());
    QVERIFY(s.chkSavePM->isChecked());
    QCOMPARE(s.Shape1->FillColor(), SettingDefault(QStringLiteral("TXcolour")).toInt());
    // No model is chosen when none is stored. The count and the two end entries pin the list, on
    // which the model rule tests depend.
    QCOMPARE(s.Combo1->currentIndex(), -1);
    QCOMPARE(s.Combo1->count(), 7);
    QCOMPARE(s.Combo1->itemText(0), QStringLiteral("IC-91/92"));
    QCOMPARE(s.Combo1->itemText(6), QStringLiteral("IC-E2820"));

    // Save refuses an empty comm port, so tests that expect a Save to succeed must supply one,
    // either typed here or stored beforehand.
    s.txtCommPort->setText(QStringLiteral("1"));
    QPointer<Settings> alive(&s);
    s.Command1->click();
    QVERIFY(!forms::loaded<Settings>());

    // In a file that starts empty, the key saved last ends up at the top of the section. Saving A,
    // B, C leaves C, B, A, so the expected list is the save order turned round.
    QStringList expected = Settings::SaveOrder();
    std::reverse(expected.begin(), expected.end());
    // A key added to or removed from the dialog changes this number, and storedValues should then
    // change with it.
    QCOMPARE(expected.size(), 38);
    const QStringList lines = defaultSection(*m_folder);
    QCOMPARE(keysOf(lines), expected);
    QVERIFY(lines.contains(QStringLiteral("commport=1")));
    // A setting without a value still gets its line, with nothing after the "=". The comparison is
    // with the whole line, so "model=IC-2820" would not match.
    QVERIFY(lines.contains(QStringLiteral("model=")));
    QVERIFY(lines.contains(QStringLiteral("SavePM=1")));
}

void TestOptions::loadAndSaveRoundTrip()
{
    forms::get<Form1>(); // loaded before the settings, so it does not connect at start
    for (const auto& [key, value] : storedValues(*m_folder))
        WriteSetting(key, value);
    // Taken before the dialog opens. Comparing it with the keys after Save shows that lines
    // already in the file are replaced where they stand, neither moved nor added a second time.
    const QStringList before = keysOf(defaultSection(*m_folder));

    Settings& s = openDialog();
    QCOMPARE(s.txtcallsign->text(), QStringLiteral("Q0ABC"));
    QCOMPARE(s.Combo1->currentText(), QStringLiteral("IC-2820"));
    QVERIFY(s.chkConnect->isChecked());
    QVERIFY(!s.chkRespond->isChecked());
    QCOMPARE(s.Shape4->FillColor(), 12632256);
    QCOMPARE(s.txtPassword->text(), QStringLiteral("smtp secret"));
    QCOMPARE(s.txtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(s.txtpop3password->echoMode(), QLineEdit::Password);
    QCOMPARE(s.txtAutoReply->toPlainText(), QStringLiteral("Away from the radio, back soon"));
    QCOMPARE(s.Tab(), 0);

    s.Command1->click();
    QVERIFY(!forms::loaded<Settings>());
    // Every key keeps its line and its value; the passwords stay protected.
    QCOMPARE(keysOf(defaultSection(*m_folder)), before);
    for (const auto& [key, value] : storedValues(*m_folder)) {
        // A password is stored in sealed form, so its raw text can't be compared with the value.
        // The test checks that the raw text is sealed and that ReadPassword gives back the plain
        // text.
        if (isPasswordKey(key)) {
            QVERIFY(protect::isProtected(Setting(key)));
            QCOMPARE(ReadPassword(key), value);
        } else {
            QCOMPARE(Setting(key), value);
        }
    }
}

void TestOptions::saveKeepsOtherLinesBytes()
{
    // Lines of a file carried over from the Windows program, in Windows-1252, in both sections.
    const QByteArray email = "[Email]\r\npop3server=h\xf4te.example.org\r\n";
    // The file mixes a foreign key, a key the dialog owns and a second section behind a blank
    // line. The stored commport lets Save go through without typing one.
    m_folder->write(QStringLiteral("setup.ini"), "[Default]\r\n" + testsupport::Windows1252Line + "commport=1\r\n\r\n" + email);
    Settings& s = openDialog();
    // The callsign and the reply have no line in the file yet, so Save has to add lines between
    // bytes it must leave alone. The reply holds non-ASCII characters, to show that new text and
    // old Windows-1252 text can be read from one file.
    s.txtcallsign->setText(QStringLiteral(u"Q0ABC"));
    s.txtAutoReply->setPlainText(QStringLiteral(u"Zur\u00fcck um 5 \u20ac"));
    s.Command1->click();
    QVERIFY(!forms::loaded<Settings>());

    const QByteArray file = m_folder->read(QStringLiteral("setup.ini"));
    // The leading line break makes sure the old line still starts a line of its own and was not
    // joined to a new one.
    QVERIFY(file.contains("\r\n" + testsupport::Windows1252Line));
    // The new keys must go above the blank line, inside section Default. Added at the end of the
    // file, they would belong to section Email.
    QVERIFY(file.endsWith("\r\n\r\n" + email));
    // Unchanged bytes are not enough: the old lines must also still decode to the right
    // characters, next to a newly written value.
    QCOMPARE(Setting(QStringLiteral("bHeader")), QStringLiteral(u"Caf\u00e9 \u20ac cp1252"));
    QCOMPARE(Setting(QStringLiteral("AutoReplyText")), QStringLiteral(u"Zur\u00fcck um 5 \u20ac"));
    QCOMPARE(Setting(QStringLiteral("pop3server"), QStringLiteral("Email")), QStringLiteral(u"h\u00f4te.example.org"));
}

// The stored speed is 4800 in every row, and no model row expects that number. A result of 4800
// therefore means the rule left the speed alone, while 9600 or 38400 means that it acted.
void TestOptions::modelRule_data()
{
    QTest::addColumn<QString>("storedModel");
    QTest::addColumn<QString>("picked"); // empty: no pick, the load alone
    QTest::addColumn<QString>("baud");
    QTest::newRow("load IC-91/92") << "IC-91/92" << "" << "38400";
    QTest::newRow("load ID-800H over a stored speed") << "ID-800H" << "" << "9600";
    QTest::newRow("load without model keeps speed") << "" << "" << "4800";
    QTest::newRow("model is case-sensitive") << "id-800h" << "" << "4800";
    QTest::newRow("pick ID-800H") << "" << "ID-800H" << "9600";
    QTest::newRow("pick IC-E91/92") << "IC-2820" << "IC-E91/92" << "38400";
    QTest::newRow("pick IC-E2820") << "IC-91/92" << "IC-E2820" << "9600";
}

void TestOptions::modelRule()
{
    QFETCH(QString, storedModel);
    QFETCH(QString, picked);
    QFETCH(QString, baud);
    WriteSetting(QStringLiteral("baud"), QStringLiteral("4800"));
    WriteSetting(QStringLiteral("model"), storedModel);
    Settings& s = openDialog();
    if (!picked.isEmpty()) {
        // The arrow keys move the choice one entry at a time. From "IC-91/92" at index 0 to
        // "IC-E2820" at index 6 that is six presses of Down, and with nothing chosen the first
        // Down goes from -1 to 0. The loop stops only at the wanted text, so a data row must name
        // an entry of the list.
        s.Combo1->setFocus();
        // Picked with the keyboard, as a user does.
        while (s.Combo1->currentText() != picked)
            QTest::keyClick(s.Combo1, s.Combo1->currentIndex() < s.Combo1->findText(picked) ? Qt::Key_Down : Qt::Key_Up);
    }
    QCOMPARE(s.txtBaudRate->text(), baud);
}

// The speed follows the model when a model is picked and when the dialog loads, but not during
// Save. A typed speed is therefore stored as typed, and lasts until the dialog next loads with a
// known model.
void TestOptions::handTypedSpeed()
{
    WriteSetting(QStringLiteral("commport"), QStringLiteral("1"));
    // A pointer, because the dialog is loaded twice and the second one has to take the place of
    // the first.
    Settings* s = &openDialog();
    s->Combo1->setCurrentIndex(s->Combo1->findText(QStringLiteral("ID-800H")));
    QCOMPARE(s->txtBaudRate->text(), QStringLiteral("9600"));
    s->txtBaudRate->clear();
    QTest::keyClicks(s->txtBaudRate, QStringLiteral("19200"));
    s->Command1->click();
    QCOMPARE(Setting(QStringLiteral("baud")), QStringLiteral("19200"));

    // The file now holds ID-800H with 19200. The load sets the speed to 9600 from the model, and
    // the next Save writes that number over the typed one.
    s = &openDialog();
    QCOMPARE(s->txtBaudRate->text(), QStringLiteral("9600"));
    s->Command1->click();
    QCOMPARE(Setting(QStringLiteral("baud")), QStringLiteral("9600"));
}

void TestOptions::unusableValuesShowTheirDefault()
{
    // Bad values early and in the middle of the load; the keys after them load as stored.
    forms::get<Form1>(); // loaded before the settings, so it does not connect at start
    for (const auto& [key, value] : storedValues(*m_folder))
        WriteSetting(key, value);
    // From here one good value after another is replaced by one its control can't show: a flag
    // that is neither 0 nor 1, a model not in the list, a colour that is not a number and a
    // password that can't be unsealed.
    WriteSetting(QStringLiteral("QueryRespond"), QStringLiteral("yes"));
    // A usable speed, stored to show that an unknown model does not change it.
    WriteSetting(QStringLiteral("baud"), QStringLiteral("4800"));
    WriteSetting(QStringLiteral("model"), QStringLiteral("IC-9700"));
    WriteSetting(QStringLiteral("rxtime"), QStringLiteral("7"));
    WriteSetting(QStringLiteral("RXcolour"), QStringLiteral("green"));
    WriteSetting(QStringLiteral("password"), QStringLiteral("kpw1:not-a-sealed-value"));

    Settings& s = openDialog();
    // The expected values come from SettingDefault and not from fixed numbers, so the test still
    // holds when a default is changed.
    QCOMPARE(s.chkRespond->isChecked(), SettingDefault(QStringLiteral("QueryRespond")) == QLatin1String("1"));
    QCOMPARE(s.Combo1->currentIndex(), -1);
    QCOMPARE(s.txtBaudRate->text(), QStringLiteral("4800"));
    QCOMPARE(s.chkrxtime->isChecked(), SettingDefault(QStringLiteral("rxtime")) == QLatin1String("1"));
    QCOMPARE(s.Shape2->FillColor(), SettingDefault(QStringLiteral("RXcolour")).toInt());
    QCOMPARE(s.txtPassword->text(), QString());
    // Keys after the bad ones.
    QCOMPARE(s.txtemailreply->text(), QStringLiteral("q0abc@example.org"));
    QCOMPARE(s.Shape6->FillColor(), 65535);
    QCOMPARE(s.txtLogPath->text(), QStringLiteral("/var/tmp/chat.log"));
    QVERIFY(!s.chkSavePM->isChecked());
    QVERIFY(s.chkMCSTracker->isChecked());

    // Save writes what the controls show, so the unusable text is replaced: the unknown model
    // becomes empty and "green" becomes the default colour number. Values that loaded well are
    // written back unchanged.
    s.Command1->click();
    QCOMPARE(Setting(QStringLiteral("model")), QString());
    QCOMPARE(Setting(QStringLiteral("RXcolour")), SettingDefault(QStringLiteral("RXcolour")));
    QCOMPARE(Setting(QStringLiteral("MCSTracker")), QStringLiteral("1"));
    QCOMPARE(Setting(QStringLiteral("AutoReplyText")), QStringLiteral("Away from the radio, back soon"));
}

void TestOptions::coloursApplyAtOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("swatch");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("target"); // main-window control, empty for none
    QTest::addColumn<int>("role");
    QTest::newRow("back") << "cmdBackcolour" << "Shape4" << "BackColour" << "Text1" << int(QPalette::Base);
    QTest::newRow("recall back") << "cmdRecallColour" << "Shape5" << "RecallColour" << "cmbReplay" << int(QPalette::Base);
    QTest::newRow("recall fore") << "cmdRecallFColour" << "Shape6" << "RecallFColour" << "cmbReplay" << int(QPalette::Text);
    QTest::newRow("tx") << "cmdTXcolour" << "Shape1" << "TXcolour" << "" << int(QPalette::Base);
}

void TestOptions::coloursApplyAtOnce()
{
    QFETCH(QString, button);
    QFETCH(QString, swatch);
    QFETCH(QString, key);
    QFETCH(QString, target);
    QFETCH(int, role);
    const QColor picked(12, 34, 56);
    // The lambda stands in for the colour dialog, which would otherwise wait for a user. It refers
    // to the local colour, which lives until the test ends.
    Settings::setColourPicker([&](QWidget*) { return std::optional<QColor>(picked); });
    Form1& main = forms::get<Form1>();
    // Read through SettingOrDefault because the key has no line in setup.ini yet; the later
    // comparison must see the same default again.
    const QString stored = SettingOrDefault(key);
    // Where the colour has no control in the main window, Text1 is watched instead, to show that
    // its background does not change.
    QWidget* widget = target.isEmpty() ? static_cast<QWidget*>(main.Text1) : main.findChild<QWidget*>(target);
    const QColor before = widget->palette().color(QPalette::ColorRole(role));

    Settings& s = openDialog();
    s.findChild<QPushButton*>(button)->click();
    QCOMPARE(s.findChild<ColourSwatch*>(swatch)->FillColor(), NumberFromColour(picked));
    QCOMPARE(widget->palette().color(QPalette::ColorRole(role)), target.isEmpty() ? before : picked);

    // Closed without Save: the main window keeps the colour, setup.ini the old value.
    s.close();
    QVERIFY(!forms::loaded<Settings>());
    QCOMPARE(widget->palette().color(QPalette::ColorRole(role)), target.isEmpty() ? before : picked);
    // The preview in the main window and the stored value are separate: a pick reaches the window
    // at once, and the file only through Save.
    QCOMPARE(SettingOrDefault(key), stored);

    // Saved: the key takes the colour.
    Settings& again = openDialog();
    // The colour has to be picked again because the first dialog was closed without saving, so
    // this one was filled from the old value.
    again.findChild<QPushButton*>(button)->click();
    again.txtCommPort->setText(QStringLiteral("1"));
    again.Command1->click();
    QCOMPARE(Setting(key), QString::number(NumberFromColour(picked)));
}

void TestOptions::cancelledColourChangesNothing()
{
    WriteSetting(QStringLiteral("BackColour"), QStringLiteral("255"));
    WriteSetting(QStringLiteral("commport"), QStringLiteral("1"));
    Form1& main = forms::get<Form1>();
    const QColor before = main.Text1->palette().color(QPalette::Base);
    // Counts the calls of the picker. Without it the test would also pass if the button did
    // nothing at all.
    int asked = 0;
    // An empty optional is how the picker reports that the user cancelled.
    Settings::setColourPicker([&](QWidget*) { ++asked; return std::optional<QColor>(); });
    Settings& s = openDialog();
    s.cmdBackcolour->click();
    QCOMPARE(asked, 1);
    QCOMPARE(s.Shape4->FillColor(), 255);
    QCOMPARE(main.Text1->palette().color(QPalette::Base), before);
    // Save still writes the key, with the number the swatch has kept.
    s.Command1->click();
    QCOMPARE(Setting(QStringLiteral("BackColour")), QStringLiteral("255"));
}

// The refusal covers the empty text alone. A blank or a word is accepted and stored as typed,
// neither trimmed nor checked for being a number.
void TestOptions::emptyCommPortRefused_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("saved");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank is text") << " " << true;
    QTest::newRow("any text") << "COM x" << true;
}

void TestOptions::emptyCommPortRefused()
{
    QFETCH(QString, port);
    QFETCH(bool, saved);
    MsgBoxRecorder& boxes = *m_boxes;
    Settings& s = openDialog();
    s.txtcallsign->setText(QStringLiteral("q0abc"));
    s.txtCommPort->setText(port);
    s.Command1->click();
    if (saved) {
        QVERIFY(boxes.calls.isEmpty());
        QVERIFY(!forms::loaded<Settings>());
        QCOMPARE(Setting(QStringLiteral("commport")), port);
        // The callsign is stored and shown in the main window in upper case at once.
        QCOMPARE(Setting(QStringLiteral("callsign")), QStringLiteral("Q0ABC"));
        // The typed callsign was in lower case, so the upper case form in the file, the main
        // window and the radio object shows that all three got the converted text.
        QCOMPARE(forms::get<Form1>().txtcallsign->text(), QStringLiteral("Q0ABC"));
        QCOMPARE(radio().callsign(), QStringLiteral("Q0ABC"));
        return;
    }
    QCOMPARE(boxes.prompts(), QStringList{QStringLiteral("Please enter a valid comm port!")});
    QCOMPARE(boxes.calls[0].buttons, int(forms::vbOKOnly));
    QCOMPARE(boxes.calls[0].title, QStringLiteral("Kestrune"));
    QVERIFY(forms::loaded<Settings>());
    // The check comes before the first write: a refused Save leaves no key behind, not even the
    // callsign that was valid.
    QVERIFY(defaultSection(*m_folder).isEmpty());
    // The expected box is removed from the record, or cleanup would report it as a stray one.
    boxes.calls.clear();
}

void TestOptions::bracketIsNotSaved()
{
    // A "[" would end section Default at its line and hide the keys below it.
    WriteSetting(QStringLiteral("callsign"), QStringLiteral("Q0ABC"));
    Settings& s = openDialog();
    s.txtCommPort->setText(QStringLiteral("1"));
    s.txtAutoReply->setPlainText(QStringLiteral("Away [back at 5]"));
    s.Command1->click();
    QCOMPARE(m_boxes->calls.size(), 1);
    QVERIFY(forms::loaded<Settings>());
    // The dialog moves to the tab with the field at fault, here the automatic reply, so the user
    // sees what to correct.
    QCOMPARE(s.Tab(), 6);
    // The comm port was acceptable, yet it is not stored: one refused field stops the whole Save.
    QCOMPARE(Setting(QStringLiteral("commport")), QString());
    m_boxes->calls.clear();

    // The same dialog is still open and is used again, so the refusal must not have left it in a
    // state that blocks the next Save.
    s.txtAutoReply->setPlainText(QStringLiteral("Away (back at 5)"));
    s.Command1->click();
    QVERIFY(!forms::loaded<Settings>());
    QCOMPARE(Setting(QStringLiteral("AutoReplyText")), QStringLiteral("Away (back at 5)"));
    QCOMPARE(Setting(QStringLiteral("callsign")), QStringLiteral("Q0ABC"));
}

void TestOptions::deviceChoiceWritesPorts()
{
    WriteSetting(QStringLiteral("commport"), QStringLiteral("3"));
    Settings& s = openDialog();
    // Without an entry in section Ports, port N opens /dev/ttyS with the number N-1: port 3 gives
    // ttyS2, and port 5 further down gives ttyS4.
    QCOMPARE(s.lblCommDevice->text(), QStringLiteral("opens /dev/ttyS2"));
    // The devices present on a test machine vary; offer two known ones.
    s.cboDevice->addItem(QStringLiteral("usb-Prolific_USB-Serial-if00-port0  (ttyUSB0)"),
                         QStringLiteral("/dev/serial/by-id/usb-Prolific_USB-Serial-if00-port0"));
    s.cboDevice->addItem(QStringLiteral("/dev/ttyACM0"), QStringLiteral("/dev/ttyACM0"));
    // The index is counted from the end of the list, because the number of devices before the two
    // added ones depends on the machine. Here count - 2 is the USB adapter and count - 1 is
    // ttyACM0.
    s.cboDevice_Click(s.cboDevice->count() - 2);
    // Written on Save only, with the other values.
    QVERIFY(Setting(QStringLiteral("com3"), QStringLiteral("Ports")).isEmpty());
    QCOMPARE(s.lblCommDevice->text(), QStringLiteral("opens /dev/serial/by-id/usb-Prolific_USB-Serial-if00-port0"));

    // Another number maps its own key; the first stays.
    s.txtCommPort->setText(QStringLiteral("5"));
    QCOMPARE(s.lblCommDevice->text(), QStringLiteral("opens /dev/ttyS4"));
    // This choice belongs to port 5, the number now in the box. The choice made for port 3 is kept
    // beside it until Save.
    s.cboDevice_Click(s.cboDevice->count() - 1);

    // No port number: nothing to map.
    s.txtCommPort->setText(QStringLiteral("COM x"));
    QCOMPARE(s.lblCommDevice->text(), QStringLiteral("not a port number"));
    QVERIFY(!s.cboDevice->isEnabled());
    s.cboDevice_Click(s.cboDevice->count() - 1);
    QVERIFY(Setting(QStringLiteral("com0"), QStringLiteral("Ports")).isEmpty());
    // Nothing of this went into section Default.
    QVERIFY(Setting(QStringLiteral("commport")) == QLatin1String("3"));
    // Going back to a number brings back the device chosen for it, so nothing has to be picked
    // again before Save.
    s.txtCommPort->setText(QStringLiteral("5"));
    s.Command1->click();
    QCOMPARE(Setting(QStringLiteral("com5"), QStringLiteral("Ports")), QStringLiteral("/dev/ttyACM0"));
    // One Save writes the choices made for both ports, not just the one for the number that is
    // showing.
    QCOMPARE(Setting(QStringLiteral("com3"), QStringLiteral("Ports")),
             QStringLiteral("/dev/serial/by-id/usb-Prolific_USB-Serial-if00-port0"));
}

// An editable combo box may complete typed text or replace it with a list entry that matches in
// another case. The rows try the texts where that could happen, and a path that is in no list.
void TestOptions::typedDeviceIsSavedAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("opens"); // what the label beside the port number then says
    QTest::newRow("a pseudo-terminal, not listed") << "/dev/pts/4" << "opens /dev/pts/4";
    QTest::newRow("a by-id name") << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0"
                                  << "opens /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0";
    // This text is the start of several entries, so inline completion would turn it into a longer
    // path.
    QTest::newRow("the start of a listed device") << "/dev/tty" << "opens /dev/tty";
    QTest::newRow("a listed device in other case") << "/DEV/TTYS0" << "opens /DEV/TTYS0";
    QTest::newRow("a listed device") << "/dev/ttyS0" << "opens /dev/ttyS0";
    // An empty box takes the mapping away, and port 3 goes back to ttyS2 by the N-1 rule.
    QTest::newRow("nothing: the port's own device") << "" << "opens /dev/ttyS2";
}

void TestOptions::typedDeviceIsSavedAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, opens);
    WriteSetting(QStringLiteral("commport"), QStringLiteral("3"));
    // A device is already mapped, so the test can tell a new value from an untouched one and can
    // see the old one stay until Save.
    WriteSetting(QStringLiteral("com3"), QStringLiteral("/dev/ttyUSB9"), QStringLiteral("Ports"));
    Settings& s = openDialog();
    s.activateWindow();
    // Keyboard focus, and the signals sent when a box loses it, need an active window.
    QVERIFY(QTest::qWaitForWindowActive(&s));
    QCOMPARE(s.cboDevice->currentText(), QStringLiteral("/dev/ttyUSB9"));
    // Listed devices the typed text could be mistaken for.
    s.cboDevice->addItem(QStringLiteral("/dev/ttyS0  (16550A)"), QStringLiteral("/dev/ttyS0"));
    s.cboDevice->addItem(QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS0"));
    s.cboDevice->addItem(QStringLiteral("/dev/ttyUSB0  (FT232R USB UART)"), QStringLiteral("/dev/ttyUSB0"));
    QVERIFY(s.cboDevice->isEditable());
    QLineEdit* box = s.cboDevice->lineEdit();
    box->setFocus();
    // The old text is selected and deleted by key, as a user would do it. In the row with no text
    // nothing is typed afterwards and the box stays empty.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, typed);
    QCOMPARE(s.cboDevice->currentText(), typed);
    // Leaving the box, or Return in it, keeps the text as typed.
    QTest::keyClick(box, Qt::Key_Tab);
    QVERIFY(!box->hasFocus());
    QCOMPARE(s.cboDevice->currentText(), typed);
    QCOMPARE(s.lblCommDevice->text(), opens);
    QCOMPARE(Setting(QStringLiteral("com3"), QStringLiteral("Ports")), QStringLiteral("/dev/ttyUSB9")); // Save writes it
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    // Return in the box may press the default button and save, or may just end the editing. Both
    // are accepted: if the dialog is still open, the text is checked once more and Save is clicked
    // here.
    if (forms::loaded<Settings>()) {
        QCOMPARE(s.cboDevice->currentText(), typed);
        s.Command1->click();
    }
    QVERIFY(!forms::loaded<Settings>());
    QCOMPARE(Setting(QStringLiteral("com3"), QStringLiteral("Ports")), typed);
    // The label text starts with "opens ", which is six characters, so mid(6) leaves the path. The
    // device that will really be opened must be the one the label announced.
    QCOMPARE(SerialPortDevice(app::path(), 3), opens.mid(6));
}

void TestOptions::failedSaveKeepsDialogOpen_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("setup.ini cannot be written") << "folder" << "setup.ini";
    QTest::newRow("password key refused") << "key" << "accessible by other users";
}

void TestOptions::failedSaveKeepsDialogOpen()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    // An old callsign is stored first, so that the main window has a value that must survive the
    // failed Save. It also creates the setup.ini that the "folder" row removes.
    WriteSetting(QStringLiteral("callsign"), QStringLiteral("Q0OLD"));
    Form1& main = forms::get<Form1>();
    Settings& s = openDialog();
    s.txtCommPort->setText(QStringLiteral("1"));
    s.txtcallsign->setText(QStringLiteral("Q0NEW"));
    // The password is what makes Save need the key file; without one to seal, the "key" row might
    // not reach the refusal.
    s.txtpop3password->setText(QStringLiteral("secret"));
    if (fault == QLatin1String("folder")) {
        // setup.ini replaced by a folder: no write can succeed, not even as root.
        QVERIFY(QFile::remove(m_folder->file(QStringLiteral("setup.ini"))));
        // The file has to be removed first, because mkdir fails when the name is already taken.
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("setup.ini")));
    } else {
        // chmod takes a path in the system's own encoding, which encodeName provides.
        const QByteArray key = QFile::encodeName(protect::keyFilePath());
        QDir().mkpath(QFileInfo(protect::keyFilePath()).absolutePath());
        QFile f(protect::keyFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(32, 'k'));
        f.close();
        // Mode 0644 lets the group and others read the key, and that is the condition the message
        // has to name.
        QCOMPARE(::chmod(key.constData(), 0644), 0);
    }
    MsgBoxRecorder& boxes = *m_boxes;
    s.Command1->click();
    QCOMPARE(boxes.calls.size(), 1);
    QVERIFY2(boxes.calls[0].prompt.contains(reason), qPrintable(boxes.calls[0].prompt));
    QCOMPARE(boxes.calls[0].icon(), int(forms::vbExclamation));
    QVERIFY(forms::loaded<Settings>());
    QVERIFY(s.isVisible());
    // The main window takes the new callsign only from a Save that succeeded. If it changed
    // earlier, it would show a value that is not in the file.
    QCOMPARE(main.txtcallsign->text(), QStringLiteral("Q0OLD"));
    boxes.calls.clear();
    // The folder and key are put right for the unload.
    QDir(m_folder->file(QStringLiteral("setup.ini"))).removeRecursively();
    QFile::remove(protect::keyFilePath());
}

void TestOptions::unloadableLogoKeepsOldOne()
{
    Form1& main = forms::get<Form1>();
    // Makes sure a logo was loaded; otherwise the later comparison could pass with two empty
    // pictures.
    QVERIFY(!main.Image1->pixmap().isNull());
    const QImage before = main.Image1->pixmap().toImage();
    m_folder->write(QStringLiteral("broken.bmp"), QByteArray("not a bitmap"));
    Settings& s = openDialog();
    s.txtCommPort->setText(QStringLiteral("1"));
    s.txtLogoPath->setText(m_folder->file(QStringLiteral("broken.bmp")));
    MsgBoxRecorder& boxes = *m_boxes;
    // Unlike a failed write, a logo that can't be loaded does not stop the Save. The box names the
    // file, the old picture stays on show, and the dialog closes with the new path stored.
    s.Command1->click();
    QCOMPARE(boxes.calls.size(), 1);
    QVERIFY2(boxes.calls[0].prompt.contains(QStringLiteral("broken.bmp")), qPrintable(boxes.calls[0].prompt));
    QCOMPARE(main.Image1->pixmap().toImage(), before);
    boxes.calls.clear();
    // The settings were saved and the dialog closed.
    QVERIFY(!forms::loaded<Settings>());
    QCOMPARE(Setting(QStringLiteral("logopath")), m_folder->file(QStringLiteral("broken.bmp")));
}

void TestOptions::filePickers()
{
    struct Call {
        bool save;
        QString filter;
    };
    QList<Call> calls;
    // The lambda reads this when a button is clicked, so setting it before the click decides what
    // the picker returns. It starts empty, which stands for a picker closed without a choice.
    QString answer;
    Settings::setFilePicker([&](QWidget*, bool save, const QString& filter) {
        calls.append({save, filter});
        return answer;
    });
    Settings& s = openDialog();
    s.txtSound1Path->setText(QStringLiteral("/keep.wav"));
    s.cmdSound1Path->click(); // closed without a file
    QCOMPARE(s.txtSound1Path->text(), QStringLiteral("/keep.wav"));

    // The order of these clicks fixes the order in calls: the three sounds at 0 to 2, the logo at
    // 3 and the log file at 4. The checks below rely on these positions.
    answer = QStringLiteral("/x/2.wav");
    s.Command4->click();
    answer = QStringLiteral("/x/3.wav");
    s.Command3->click();
    answer = QStringLiteral("/x/logo.bmp");
    s.Command2->click();
    answer = QStringLiteral("/x/chat.log");
    s.cmdOpenPath->click();
    QCOMPARE(s.txtSound2Path->text(), QStringLiteral("/x/2.wav"));
    QCOMPARE(s.txtSound3Path->text(), QStringLiteral("/x/3.wav"));
    QCOMPARE(s.txtLogoPath->text(), QStringLiteral("/x/logo.bmp"));
    QCOMPARE(s.txtLogPath->text(), QStringLiteral("/x/chat.log"));
    QCOMPARE(calls.size(), 5);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(calls[i].filter, QStringLiteral("Wav (*.wav)"));
    QCOMPARE(calls[3].filter, QStringLiteral("Bitmap (*.bmp)"));
    QVERIFY(!calls[3].save);
    // The log path is asked for as a file to save, so the user can name one that does not exist
    // yet. The logo picker, by contrast, asks for an existing file.
    QVERIFY(calls[4].save);
    QCOMPARE(calls[4].filter, QString());
}

void TestOptions::keyboard()
{
    Settings& s = openDialog();
    // Key clicks and focus checks give dependable results only once the window is active, so the
    // test waits for that before it reads the focus.
    QApplication::setActiveWindow(&s);
    QVERIFY(QTest::qWaitForWindowActive(&s));
    QCOMPARE(QApplication::focusWidget(), s.txtcallsign);
    QVERIFY(s.testAttribute(Qt::WA_WState_Visible));
    // Equal minimum and maximum sizes mean that the user can't resize the dialog.
    QCOMPARE(s.size(), s.minimumSize());
    QCOMPARE(s.size(), s.maximumSize());

    // "Check SMTP settings" shows only on the Email tab.
    for (int tab = 0; tab < 8; ++tab) {
        s.setTab(tab);
        QCOMPARE(s.cmdcheckEmail->isVisible(), tab == 3);
    }
    // The tab strip: the selected tab takes the focus, the arrow keys move along the rows.
    auto* tab3 = s.findChild<QAbstractButton*>(QStringLiteral("SSTab1_Tab3"));
    // The loop above ended on tab 7. Giving tab 3 the focus starts the arrow keys from there, so
    // Right leads to tab 4.
    tab3->setFocus();
    QTest::keyClick(tab3, Qt::Key_Right);
    QCOMPARE(s.Tab(), 4);
    // Tabs 4 and 0 are in the same column of the two rows, so Down leads from one to the other.
    // The key goes to the widget with the focus, because the focus moves along with the selected
    // tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(s.Tab(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), s.txtcallsign);
    QTest::keyClick(s.txtcallsign, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), s.txtCommPort);
    // Ctrl+PageDown goes to a text field and still changes the tab, so the shortcut works from
    // inside a page, not just on the tab strip.
    QTest::keyClick(s.txtcallsign, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(s.Tab(), 1);

    // Enter adds no line break to the automatic reply.
    s.setTab(6);
    s.txtAutoReply->setFocus();
    QTest::keyClicks(s.txtAutoReply, QStringLiteral("back"));
    // Return and Enter are two key codes, one on the main keyboard and one on the keypad, so both
    // are tried between the two words.
    QTest::keyClick(s.txtAutoReply, Qt::Key_Return);
    QTest::keyClick(s.txtAutoReply, Qt::Key_Enter);
    QTest::keyClicks(s.txtAutoReply, QStringLiteral(" soon"));
    QCOMPARE(s.txtAutoReply->toPlainText(), QStringLiteral("back soon"));
    // Tab leaves the box.
    QTest::keyClick(s.txtAutoReply, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), s.chkAutoReply);

    // Escape closes the dialog and saves nothing.
    QTest::keyClick(s.chkAutoReply, Qt::Key_Escape);
    QVERIFY(!forms::loaded<Settings>());
    // The text typed above was never saved, so the key must have no value.
    QVERIFY(Setting(QStringLiteral("AutoReplyText")).isEmpty());
}

void TestOptions::everyKeySurvivesSaveAndReopen_data()
{
    // The control that edits each key, by its name.
    const QHash<QString, QString> controls{
        {"callsign", "txtcallsign"}, {"commport", "txtCommPort"}, {"model", "Combo1"}, {"baud", "txtBaudRate"},
        {"AutoConnect", "chkConnect"}, {"QueryRespond", "chkRespond"}, {"rxtime", "chkrxtime"},
        {"txtime", "chktxtime"}, {"MCSTracker", "chkMCSTracker"}, {"regennode", "chkRepeater"}, {"gps", "chkGPS"},
        {"TXcolour", "Shape1"}, {"RXcolour", "Shape2"}, {"PMcolour", "Shape3"}, {"BackColour", "Shape4"},
        {"RecallColour", "Shape5"}, {"RecallFColour", "Shape6"}, {"ErrorLog", "chkErrorLog"}, {"logenable", "chkLog"},
        {"logpath", "txtLogPath"}, {"relay", "chkRelay"}, {"gatewaylog", "chkgatewaylog"}, {"smtp", "txtsmtpserver"},
        {"username", "username"}, {"password", "txtPassword"}, {"emailreply", "txtemailreply"},
        {"pop3username", "txtpop3username"}, {"pop3password", "txtpop3password"}, {"logopath", "txtLogoPath"},
        {"PlayNewMessage", "chkNMA"}, {"Sound1Path", "txtSound1Path"}, {"PlayNewPM", "chkNPMA"},
        {"Sound2Path", "txtSound2Path"}, {"PlayBeacon", "chkBeacon"}, {"Sound3Path", "txtSound3Path"},
        {"chkAutoReply", "chkAutoReply"}, {"AutoReplyText", "txtAutoReply"}, {"SavePM", "chkSavePM"},
    };
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("value"); // a value other than the key's default
    // The rows come from the list of keys the dialog loads, so a key added there is tested without
    // a new row here. It does need an entry in the table of controls.
    for (const SettingKey* k : keys::optionsLoad) {
        QString value;
        switch (k->kind) {
        // The opposite of the default, because a value equal to the default would also pass if the
        // key were never saved.
        case SettingKind::Flag:
            value = k->defaultValue() == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
            break;
        // 1193046 is 0x123456. Its three bytes differ, so a mix-up in their order on the way to
        // the file and back would give another number.
        case SettingKind::Colour:
            value = QStringLiteral("1193046");
            break;
        // Must be an entry of the model list, or the control could not select it.
        case SettingKind::Model:
            value = QStringLiteral("IC-E2820");
            break;
        // The text is in capitals because Save turns the callsign into upper case; in small
        // letters that row would come back changed.
        case SettingKind::Text:
        case SettingKind::Password:
            value = QStringLiteral("VALUE OF ") + k->key().toUpper();
            break;
        }
        // Fails with the name of the key when the table above has no control for it.
        QVERIFY2(controls.contains(k->key()), k->name);
        QTest::newRow(k->name) << k->key() << controls.value(k->key()) << value;
    }
}

void TestOptions::everyKeySurvivesSaveAndReopen()
{
    QFETCH(QString, key);
    QFETCH(QString, control);
    QFETCH(QString, value);
    if (key == QLatin1String("logopath")) { // Save loads the logo: it must be a picture
        value = m_folder->file(QStringLiteral("mylogo.bmp"));
        QVERIFY(QFile::copy(m_folder->file(QStringLiteral("KestruneLogo.bmp")), value));
    }
    const SettingKey& declared = *findSettingKey(key);
    forms::get<Form1>(); // loaded before the settings, so it does not connect at start

    // Sets the control according to its type, in the text form used by setup.ini: "1" for a ticked
    // box and the decimal number for a colour. A control of none of the first four types is taken
    // to be a line edit.
    const auto put = [&](Settings& s, const QString& v) {
        QWidget* w = s.findChild<QWidget*>(control);
        QVERIFY(w);
        if (auto* box = qobject_cast<QCheckBox*>(w))
            box->setChecked(v == QLatin1String("1"));
        else if (auto* swatch = qobject_cast<ColourSwatch*>(w))
            swatch->setFillColor(v.toInt());
        else if (auto* list = qobject_cast<QComboBox*>(w))
            list->setCurrentIndex(list->findText(v));
        else if (auto* text = qobject_cast<QPlainTextEdit*>(w))
            text->setPlainText(v);
        else
            qobject_cast<QLineEdit*>(w)->setText(v);
    };
    // The reverse of put: reads the control back as the text setup.ini would hold. Within this
    // test the name hides the function shown that strips captions.
    const auto shown = [&](Settings& s) {
        QWidget* w = s.findChild<QWidget*>(control);
        if (auto* box = qobject_cast<QCheckBox*>(w))
            return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        if (auto* swatch = qobject_cast<ColourSwatch*>(w))
            return QString::number(swatch->FillColor());
        if (auto* list = qobject_cast<QComboBox*>(w))
            return list->currentText();
        if (auto* text = qobject_cast<QPlainTextEdit*>(w))
            return text->toPlainText();
        return qobject_cast<QLineEdit*>(w)->text();
    };
    const auto stored = [](const SettingKey& k) {
        return k.kind == SettingKind::Password ? ReadPassword(k) : Setting(k);
    };

    Settings& s = openDialog();
    // Filled in before the tested value, so that in the row for commport itself put replaces the
    // "1".
    s.txtCommPort->setText(QStringLiteral("1"));
    put(s, value);
    s.Command1->click();
    QVERIFY(!forms::loaded<Settings>());
    QCOMPARE(stored(declared), value);
    // The other keys hold what the dialog showed: their defaults.
    for (const SettingKey* other : keys::optionsSave) {
        // Three keys may differ from their defaults: the one under test, the comm port that Save
        // demands, and the speed when a model was chosen, since IC-E2820 sets it to 9600.
        if (other == &declared || other == &keys::commport || (other == &keys::baud && key == QLatin1String("model")))
            continue;
        QCOMPARE(stored(*other), other->defaultValue());
    }

    // A new dialog reads the file again, so this checks the load as well as the Save.
    Settings& again = openDialog();
    QCOMPARE(shown(again), value);
}

// The captions come from the same constants that the messages use. A tab or label renamed in the
// dialog alone then fails here, before a message sends the user to a place that does not exist.
void TestOptions::placesNamedInMessagesExist_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("field");
    for (const OptionsField& f : {fields::callsign, fields::commport, fields::serialDevice, fields::baud, fields::pop3username,
                                  fields::pop3password})
        QTest::newRow(f.field) << QString::fromLatin1(f.tab) << QString::fromLatin1(f.field);
}

void TestOptions::placesNamedInMessagesExist()
{
    QFETCH(QString, tab);
    QFETCH(QString, field);
    // The messages send the user to Tools > Options: the main window's Tools menu has the entry.
    Form1& main = forms::get<Form1>();
    // The parent of the action must be a menu, which shows that the entry really sits in the menu
    // whose title is checked next.
    auto* tools = qobject_cast<QMenu*>(main.mnuOptions->parent());
    QVERIFY(tools);
    QCOMPARE(shown(tools->title()), QStringLiteral("Tools"));
    QVERIFY(shown(main.mnuOptions->text()).startsWith(QStringLiteral("Options")));
    // The tab has the caption the message names, and its page shows a field with the other.
    Settings& s = openDialog();
    const int index = tabIndex(s, tab);
    QVERIFY2(index >= 0, qPrintable(tab));
    // The tab is selected before the search, because labels on a page that is not showing do not
    // count as visible.
    s.setTab(index);
    bool found = false;
    // Looks for a label that has the caption and is also visible on the selected page; the same
    // caption on another tab is not enough.
    for (const QLabel* label : s.findChildren<QLabel*>())
        found = found || (shown(label->text()) == field && label->isVisibleTo(&s));
    QVERIFY2(found, qPrintable(field));
}

void TestOptions::setupHintFollowsSave_data()
{
    QTest::addColumn<QString>("callsign"); // typed into the dialog (the comm port is always given: Save needs it)
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("between"); // a status text shown after the load, before Save
    QTest::addColumn<QString>("after");   // the status bar after Save
    QTest::newRow("all set") << "q0xyz" << "9600" << "" << "";
    QTest::newRow("callsign still missing")
        << "" << "9600" << ""
        << "Set \"My Callsign / Gateway\" in Tools > Options, \"Comms\" tab, then press Connect.";
    QTest::newRow("another text shown meanwhile") << "q0xyz" << "9600" << "Break Error" << "Break Error";
}

void TestOptions::setupHintFollowsSave()
{
    QFETCH(QString, callsign);
    QFETCH(QString, baud);
    QFETCH(QString, between);
    QFETCH(QString, after);
    Form1& main = forms::get<Form1>();
    // With nothing stored, the main window starts with a hint about the missing settings. The test
    // needs that hint in place to see what Save does with it.
    QCOMPARE(main.StatusBar1->currentMessage(), StationSetupHint());
    QVERIFY(!main.StatusBar1->currentMessage().isEmpty());
    if (!between.isEmpty())
        ShowStatus(between);

    Settings& s = openDialog();
    s.txtcallsign->setText(callsign);
    s.txtCommPort->setText(QStringLiteral("1"));
    s.txtBaudRate->setText(baud);
    s.Command1->click();
    QVERIFY(!forms::loaded<Settings>());
    // Save works out the hint again but touches only its own text: it clears the hint when nothing
    // is missing, shortens it to the callsign when just that is missing, and leaves a message such
    // as "Break Error" in place.
    QCOMPARE(main.StatusBar1->currentMessage(), after);
}

void TestOptions::centredOnTheMainWindow_data()
{
    QTest::addColumn<bool>("options"); // the options dialog (modal), else the donation note
    QTest::newRow("options") << true;
    QTest::newRow("donation note") << false;
}

void TestOptions::centredOnTheMainWindow()
{
    QFETCH(bool, options);
    Form1& main = forms::get<Form1>();
    main.Show();
    main.move(30, 40); // away from the screen's centre
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QRect placed;
    // The timer is set before the menu entry is triggered, because the options dialog is modal and
    // trigger does not return until it closes. The timer then fires inside the dialog's own event
    // loop.
    QTimer::singleShot(0, [&placed, options] {
        if (options) {
            if (Settings* s = forms::loaded<Settings>()) {
                placed = s->frameGeometry();
                s->Hide(); // the modal show returns
            }
        } else if (frmdonate* d = forms::loaded<frmdonate>()) {
            // The note is not modal, so trigger has already returned, and the timer fires during
            // the wait below. The note needs no hiding here; cleanup unloads it.
            placed = d->frameGeometry();
        }
    });
    (options ? main.mnuOptions : main.mnuDonate)->trigger();
    // Runs the event loop until the position has been recorded. If the window never loaded, the
    // rectangle stays null and the wait times out as a failure.
    QTRY_VERIFY(!placed.isNull());
    // The centres are whole pixels, so halving an odd width or height may shift them by one. One
    // pixel across plus one down gives the permitted 2.
    QVERIFY2((placed.center() - main.frameGeometry().center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2 for %3,%4").arg(placed.center().x()).arg(placed.center().y())
                            .arg(main.frameGeometry().center().x()).arg(main.frameGeometry().center().y())));
}

// Creates the QApplication that widgets need and runs the class. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestOptions)
#include "test_options.moc"
