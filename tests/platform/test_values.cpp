// Value conversions and errors with the automation rules, and windows with one instance each.
#include <QMessageBox>
#include <QtTest>

#include "Convert.h"
#include "TestSupport.h"
#include "VbError.h"
#include "forms/Forms.h"
#include "forms/MsgBox.h"

namespace {
// A window that counts its loads and unloads.
class frmProbe : public forms::Form {
public:
    // The same text goes to the base class and is what the test hands to forms::byName.
    static constexpr const char* FormName = "frmProbe";
    frmProbe() : forms::Form(QString::fromLatin1(FormName)) { ++created; }
    void Form_Load() override { ++loads; }
    // Returning false keeps the window loaded when it is closed.
    bool Form_QueryUnload() override { return allowUnload; }
    void Form_Unload() override { ++unloads; }
    // Static, because the counts must outlive the instances, which the forms functions create and
    // destroy. A test that relies on them resets them first.
    static inline int created = 0;
    static inline int loads = 0;
    static inline int unloads = 0;
    static inline bool allowUnload = true;
};
} // namespace
KESTRUNE_REGISTER_FORM(frmProbe)

class TestValues : public QObject {
    Q_OBJECT
private slots:
    void cint_data();
    void cint();
    void conversionErrors_data();
    void conversionErrors();
    void booleansAndText();
    void dates();
    void val();
    void errorDescriptions();
    void windowsHaveOneInstance();
    void queryUnloadCanKeepAWindow();
    void msgBoxWithoutTitleShowsProgramTitle();
    void msgBoxShowsMarkupAsText();
};

// Halves go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4. Rounding comes before the
// range check, which lets 32767.4 through as 32767. True is -1, and &H1F is 16 + 15 = 31.
void TestValues::cint_data()
{
    QTest::addColumn<QVariant>("in");
    QTest::addColumn<int>("out");
    QTest::newRow("2.5 to even") << QVariant(QStringLiteral("2.5")) << 2;
    QTest::newRow("3.5 to even") << QVariant(QStringLiteral("3.5")) << 4;
    QTest::newRow("-2.5 to even") << QVariant(-2.5) << -2;
    QTest::newRow("blanks around") << QVariant(QStringLiteral(" 12 ")) << 12;
    QTest::newRow("hex") << QVariant(QStringLiteral("&H1F")) << 31;
    QTest::newRow("True text") << QVariant(QStringLiteral("True")) << -1;
    QTest::newRow("bool true") << QVariant(true) << -1;
    QTest::newRow("upper bound") << QVariant(QStringLiteral("32767.4")) << 32767;
    QTest::newRow("exponent") << QVariant(QStringLiteral("1e3")) << 1000;
}

void TestValues::cint()
{
    QFETCH(QVariant, in);
    QFETCH(int, out);
    // QCOMPARE wants the same type on both sides, hence the cast to int.
    QCOMPARE(int(vb::CInt(in)), out);
}

// The expected numbers are 13 for text that can't be converted and 6 for a value out of range.
// Each overflow row lies just past a limit: 32767.5 rounds to the even 32768, one above the 16-bit
// maximum, and 2147483648 is one above the 32-bit one. 1e39 exceeds the largest float, about
// 3.4e38.
void TestValues::conversionErrors_data()
{
    QTest::addColumn<QString>("fn");
    QTest::addColumn<QVariant>("in");
    QTest::addColumn<int>("error");
    QTest::newRow("CInt letters") << "CInt" << QVariant(QStringLiteral("abc")) << 13;
    QTest::newRow("CInt empty text") << "CInt" << QVariant(QString()) << 13;
    QTest::newRow("CInt 32767.5") << "CInt" << QVariant(QStringLiteral("32767.5")) << 6;
    QTest::newRow("CInt -32769") << "CInt" << QVariant(-32769) << 6;
    QTest::newRow("CLng 2^31") << "CLng" << QVariant(2147483648.0) << 6;
    QTest::newRow("CSng 1e39") << "CSng" << QVariant(QStringLiteral("1e39")) << 6;
    QTest::newRow("CBool word") << "CBool" << QVariant(QStringLiteral("yes")) << 13;
}

// A function name that no branch matches falls through to CBool, so a row for another function
// needs its own branch here.
void TestValues::conversionErrors()
{
    QFETCH(QString, fn);
    QFETCH(QVariant, in);
    QFETCH(int, error);
    try {
        if (fn == QLatin1String("CInt"))
            vb::CInt(in);
        else if (fn == QLatin1String("CLng"))
            vb::CLng(in);
        else if (fn == QLatin1String("CSng"))
            vb::CSng(in);
        else
            vb::CBool(in);
        // Reached only if the conversion returned normally.
        QFAIL("no error raised");
    } catch (const vb::VbError& e) {
        QCOMPARE(e.number(), error);
    }
}

void TestValues::booleansAndText()
{
    QCOMPARE(vb::CStr(true), QStringLiteral("True"));
    QCOMPARE(vb::CStr(false), QStringLiteral("False"));
    QVERIFY(vb::CBool(QStringLiteral("False")) == false);
    QVERIFY(vb::CBool(QStringLiteral("-1")));
    // Half to even again, and a value CInt would refuse as too large.
    QCOMPARE(int(vb::CLng(QStringLiteral("70000.5"))), 70000);
    QCOMPARE(vb::CSng(QStringLiteral("1.5")), 1.5f);
}

// A serial counts days from 30 December 1899, with the time as a fraction of a day: 1 January 1900
// at noon is two days and a half, 2.5.
void TestValues::dates()
{
    QCOMPARE(vb::DateToSerial(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    QCOMPARE(vb::DateToSerial(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
    QCOMPARE(vb::SerialToDate(2.25), QDateTime(QDate(1900, 1, 1), QTime(6, 0)));
    // Before the epoch the fraction is the time of that day.
    QCOMPARE(vb::SerialToDate(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // The way back must follow the same split. A plain difference in days between 29 December
    // 06:00 and the epoch would be -0.75, not -1.25.
    QCOMPARE(vb::DateToSerial(vb::SerialToDate(-1.25)), -1.25);
    // A time without a date falls on day zero, leaving only the fraction 6/24.
    QCOMPARE(vb::DateToSerial(vb::CDate(QStringLiteral("06:00:00"))), 0.25);
}

// Val reads the number at the start of the text and stops at the first character that doesn't
// belong to it. Without a number it gives 0, where CInt raises error 13 for the same "abc".
void TestValues::val()
{
    QCOMPARE(vb::Val(QStringLiteral(" 12ab")), 12.0);
    QCOMPARE(vb::Val(QStringLiteral("abc")), 0.0);
    QCOMPARE(vb::Val(QStringLiteral("-3.5x")), -3.5);
}

void TestValues::errorDescriptions()
{
    QCOMPARE(vb::VbError(13).description(), QStringLiteral("Type mismatch"));
    QCOMPARE(vb::VbError(6).description(), QStringLiteral("Overflow"));
    QCOMPARE(vb::VbError(8002).description(), QStringLiteral("Invalid port number"));
    // A text passed along with the number takes the place of the standard description.
    QCOMPARE(vb::VbError(9, QStringLiteral("own text")).description(), QStringLiteral("own text"));
}

void TestValues::windowsHaveOneInstance()
{
    // Zeroed here since the counters are shared by all tests of this class.
    frmProbe::created = frmProbe::loads = frmProbe::unloads = 0;
    QVERIFY(!forms::loaded<frmProbe>());
    frmProbe& a = forms::get<frmProbe>();
    // The lookup by name must find the instance that get made: the addresses match and the load
    // count stays at 1.
    frmProbe& b = *static_cast<frmProbe*>(forms::byName(QStringLiteral("frmProbe")));
    QCOMPARE(&a, &b);
    QCOMPARE(frmProbe::loads, 1);
    QVERIFY(!a.isVisible()); // loaded hidden
    forms::unload<frmProbe>();
    QCOMPARE(frmProbe::unloads, 1);
    QVERIFY(!forms::loaded<frmProbe>());
    // Deletions put off with deleteLater wait for an event loop, which doesn't run here, so they
    // are delivered by hand before the window is created again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    forms::get<frmProbe>(); // the next touch creates it anew
    QCOMPARE(frmProbe::created, 2);
    QCOMPARE(frmProbe::loads, 2);
    // The second instance is still loaded and would otherwise carry over into the next test.
    testsupport::unloadAllForms();
}

// The same close is tried twice, first refused by Form_QueryUnload and then allowed. The flag is
// static, so it has to be true again for later tests as well.
void TestValues::queryUnloadCanKeepAWindow()
{
    frmProbe::allowUnload = false;
    frmProbe& f = forms::get<frmProbe>();
    f.Show();
    f.close();
    QVERIFY(forms::loaded<frmProbe>());
    frmProbe::allowUnload = true;
    f.close();
    QVERIFY(!forms::loaded<frmProbe>());
    // From here on f may refer to a deleted window and must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestValues::msgBoxWithoutTitleShowsProgramTitle()
{
    // The recorder answers with vbNo in place of a user and keeps each call, so no box waits for a
    // click.
    testsupport::MsgBoxRecorder boxes(forms::vbNo);
    QCOMPARE(forms::MsgBox(QStringLiteral("Clear?"), forms::vbYesNo | forms::vbQuestion), int(forms::vbNo));
    QCOMPARE(boxes.calls.at(0).title, QStringLiteral("Kestrune"));
    // Icon and buttons were passed combined in one flags value; icon() and buttonSet() take them
    // apart again.
    QCOMPARE(boxes.calls.at(0).icon(), int(forms::vbQuestion));
    QCOMPARE(boxes.calls.at(0).buttonSet(), int(forms::vbYesNo));
}

void TestValues::msgBoxShowsMarkupAsText()
{
    // A text that came from outside (a server's answer in an error) is shown as it stands.
    const QString prompt = QStringLiteral("the server answered 404 <b>Not</b> <a href=\"http://x\">Found</a>");
    // Notice returns while its box is still open, so the test has to look for the box among the
    // top-level windows, for up to two seconds.
    forms::Notice(prompt, forms::vbOKOnly);
    QMessageBox* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = [] {
                                 for (QWidget* w : QApplication::topLevelWidgets())
                                     if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                                         return b;
                                 // The cast gives both returns of the lambda one type; a bare
                                 // nullptr would make the deduction fail.
                                 return static_cast<QMessageBox*>(nullptr);
                             }()) != nullptr,
                             2000);
    // With Qt's automatic format the tags would turn the prompt into rich text with a link.
    // Comparing text() alone wouldn't notice, as it returns the string as set.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->text(), prompt);
    box->close();
    // Waits until the closed notice is no longer counted, so that none is left pending when the
    // test ends.
    QTRY_COMPARE_WITH_TIMEOUT(forms::pendingNotices(), 0, 2000);
}

QTEST_MAIN(TestValues)
#include "test_values.moc"
