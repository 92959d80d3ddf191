// What every window tells a screen reader and a keyboard user: each field has a name of its own, each
// "..." button says what it picks, each menu entry has a mnemonic, and the options dialog's tab strip
// reads as tabs.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QtTest>

#include "StationFixture.h"
#include "core/ui/Settings.h"
#include "forms/Accessible.h"

namespace {

// A control that takes input (or, a list, a choice) from the user.
bool isInput(const QWidget* w)
{
    // A read-only text box shows text and takes none, so it does not count. The casts are tried in
    // turn, and a widget that is neither kind of text box falls through to the other input types
    // below.
    if (const auto* e = qobject_cast<const QTextEdit*>(w))
        return !e->isReadOnly();
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return !e->isReadOnly();
    // A line edit or combo box counts even when it cannot be edited. QAbstractItemView takes in
    // lists, trees and tables alike.
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

// The window's inputs that show when the window shows, on every page of its page stacks; the parts
// of an input (a combo box's line edit) are the input itself.
QList<QWidget*> inputsOf(QWidget* window)
{
    QList<QWidget*> inputs;
    // Run once for the window as it stands and again for each stacked page, so an input outside
    // the stacks is met many times; inputs.contains keeps it in the list once.
    const auto collect = [&] {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // The window() test drops children that are windows of their own, such as a combo
            // box's popup list. isVisibleTo(window) tells whether the widget would show if the
            // window did, so the window need not be on screen.
            if (w->window() != window || !isInput(w) || !w->isVisibleTo(window) || inputs.contains(w))
                continue;
            bool part = false;
            // Climbs the parents up to the window. The line edit inside a spin box has an input
            // above it and is left out; the spin box itself, in a plain frame, is kept.
            for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
                part = part || isInput(p);
            if (!part)
                inputs << w;
        }
    };
    collect();
    for (QStackedWidget* stack : window->findChildren<QStackedWidget*>()) {
        // Remembered so the stack goes back to this page before the next stack is turned.
        // Otherwise inputs on its other pages would be hidden while later stacks are searched, and
        // the caller would get a changed window.
        const int shown = stack->currentIndex();
        for (int i = 0; i < stack->count(); ++i) {
            stack->setCurrentIndex(i);
            collect();
        }
        stack->setCurrentIndex(shown);
    }
    return inputs;
}

QString describe(const QWidget* w)
{
    return QStringLiteral("%1 (%2)").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
}

// The mnemonic letter of a caption, lower case; empty when it has none.
QString mnemonicOf(const QString& caption)
{
    // Stops one short of the end, so the look at i + 1 stays in range and a lone "&" closing the
    // caption marks nothing.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) != QLatin1Char('&'))
            return caption.at(i + 1).toLower();
        // A doubled "&" is a literal ampersand, so both are stepped over. In "Fish && Chips" the
        // pair is at 5 and 6, the search goes on at 7 and the result is empty; "A && &B" gives
        // "b".
        ++i;
    }
    return QString();
}

// Every entry of a menu (or of a menu bar) has a mnemonic of its own; the same for its submenus.
// Returns the faults found.
QStringList mnemonicFaults(const QList<QAction*>& entries, const QString& where)
{
    QStringList faults;
    // Letter to the caption that has it, for this one level. A submenu gets a table of its own
    // through the recursion, so the same letter may serve in two different menus.
    QHash<QString, QString> taken;
    for (QAction* a : entries) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QString letter = mnemonicOf(a->text());
        // A caption that clashes is not inserted, so a third entry with the same letter is again
        // reported against the first.
        if (letter.isEmpty())
            faults << where + QStringLiteral(": \"%1\" has no mnemonic").arg(a->text());
        else if (taken.contains(letter))
            faults << where + QStringLiteral(": \"%1\" and \"%2\" share Alt+%3").arg(taken.value(letter), a->text(), letter);
        else
            taken.insert(letter, a->text());
        // The submenu is searched even when its title was at fault, and its path grows by the
        // title, so a fault deep down names the menus that lead to it.
        if (a->menu())
            faults << mnemonicFaults(a->menu()->actions(), where + QStringLiteral(" > ") + a->text());
    }
    return faults;
}

} // namespace

// The tests with windows() as their data run once for each registered form, and cleanup() unloads
// that form after the row. One Station serves the whole run, which is why the main window is left
// loaded between rows.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void fieldName_data();
    void fieldName();
    // Qt Test finds a test's rows through the slot with the same name and "_data", so each of
    // these tests needs its own, though all share windows().
    void everyInputHasItsOwnName_data() { windows(); }
    void everyInputHasItsOwnName();
    void pickerButtonsSayWhatTheyPick_data() { windows(); }
    void pickerButtonsSayWhatTheyPick();
    void menuEntriesHaveMnemonics_data() { windows(); }
    void menuEntriesHaveMnemonics();
    void mainMenuCaptionsStay();
    void optionsTabsReadAsTabs();

private:
    static void windows();
    // Reads the "window" column of the current row, so it can be called only from a test whose
    // data comes from windows().
    forms::Form* open();
    std::unique_ptr<Station> m_station;
};

void TestAccessibility::initTestCase()
{
    m_station = std::make_unique<Station>();
}

void TestAccessibility::cleanup()
{
    // Every window but the main window goes, so each window is built anew for its row.
    for (const QString& name : forms::loadedNames())
        if (name != QLatin1String(core::Form1::FormName))
            forms::Unload(name);
    // Objects waiting on deleteLater are destroyed when this event reaches them. Sending it here
    // clears them before the next row starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestAccessibility::cleanupTestCase()
{
    // The forms are unloaded before the station is released; no test may use m_station after this.
    testsupport::unloadAllForms();
    m_station.reset();
}

void TestAccessibility::windows()
{
    QTest::addColumn<QString>("window");
    const QStringList names = forms::registeredNames();
    // A registry that is empty or lacks the main window fails here, instead of leaving the window
    // tests with few or no rows to run.
    QVERIFY(names.contains(QLatin1String(core::Form1::FormName)));
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << name;
}

forms::Form* TestAccessibility::open()
{
    QFETCH(QString, window);
    // Hands the result on unchecked; each caller verifies the pointer before using it.
    forms::Form* f = forms::byName(window);
    return f;
}

void TestAccessibility::fieldName_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Comm Port" << "Comm Port";
    QTest::newRow("mnemonic") << "&Save" << "Save";
    QTest::newRow("doubled ampersand stays") << "Fish && Chips" << "Fish & Chips";
    QTest::newRow("closing colon") << "Message Text:" << "Message Text";
    // A colon goes when a blank follows it, as here, or when it closes the caption; in the next
    // row each colon has a digit or letter after it and stays.
    QTest::newRow("colon before a blank") << "To: (Callsign)" << "To (Callsign)";
    QTest::newRow("colons inside a word stay") << "Latitude (35:12.34:56:S)" << "Latitude (35:12.34:56:S)";
    QTest::newRow("blanks around") << " Email Outbound Gateway " << "Email Outbound Gateway";
}

void TestAccessibility::fieldName()
{
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QCOMPARE(forms::fieldName(caption), name);
}

void TestAccessibility::everyInputHasItsOwnName()
{
    forms::Form* f = open();
    QVERIFY(f);
    // Faults are gathered and checked at the end, so one failing row lists every nameless or
    // doubly named input of the window.
    QStringList faults;
    QHash<QString, QWidget*> named;
    for (QWidget* w : inputsOf(f)) {
        // Trimmed first, so a name of blanks counts as none, and two names that differ only by
        // outer blanks count as the same.
        const QString name = w->accessibleName().trimmed();
        if (name.isEmpty())
            faults << describe(w) + QStringLiteral(" has no name");
        else if (named.contains(name))
            faults << describe(w) + QStringLiteral(" and ") + describe(named.value(name)) + QStringLiteral(" are both \"")
                          + name + QLatin1Char('"');
        else
            named.insert(name, w);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void TestAccessibility::pickerButtonsSayWhatTheyPick()
{
    forms::Form* f = open();
    QVERIFY(f);
    QStringList faults;
    QStringList tips;
    for (QAbstractButton* b : f->findChildren<QAbstractButton*>()) {
        // fieldName takes off mnemonic marks and outer blanks, so a marked caption is still
        // recognised. Three dots and the single ellipsis character both make a picker.
        const QString text = forms::fieldName(b->text());
        if (text != QLatin1String("...") && text != QStringLiteral("\u2026"))
            continue;
        if (b->toolTip().isEmpty())
            faults << describe(b) + QStringLiteral(" has no tooltip");
        else if (tips.contains(b->toolTip()))
            faults << describe(b) + QStringLiteral(" says what another says: ") + b->toolTip();
        // Tooltips are compared within one window only. An empty one is added too, but the isEmpty
        // test comes first, so it is never reported as a repeat.
        tips << b->toolTip();
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void TestAccessibility::menuEntriesHaveMnemonics()
{
    forms::Form* f = open();
    QVERIFY(f);
    QStringList faults;
    // Each bar is checked apart, and a window without a menu bar passes.
    for (QMenuBar* bar : f->findChildren<QMenuBar*>())
        faults << mnemonicFaults(bar->actions(), f->formName());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void TestAccessibility::mainMenuCaptionsStay()
{
    // The mnemonics are marks only: without them every caption reads as the main menu always had it.
    QStringList menus;
    // Every title must have a menu, since title->menu() is used at once. Separators and hidden
    // entries are not skipped, so adding one changes the joined text and fails the comparison, as
    // does a change of order.
    for (QAction* title : m_station->f->menuBar->actions()) {
        QStringList entries;
        for (QAction* a : title->menu()->actions())
            entries << QString(a->text()).remove(QLatin1Char('&'));
        menus << QString(title->text()).remove(QLatin1Char('&')) + QStringLiteral(": ") + entries.join(QStringLiteral(" | "));
    }
    const QStringList expected{
        QStringLiteral("File: Save Chat | Exit"),
        QStringLiteral("Status: Online | Away"),
        QStringLiteral("View: Address Book | POP3 RF Gateway | Email Gateway Log | GPS Tracker | GPS Beacon Emulator | "
                       "Heard List | MCS Bridge"),
        QStringLiteral("Email: Compose | Inbox | Remote SMTP Gateway"),
        QStringLiteral("Private Messages (PM): Send PM | Inbox"),
        QStringLiteral("Beacon: Beacon 1 | Beacon 2 | Bulletin"),
        QStringLiteral("Tools: Options... | Query Stations | Clear Comms Buffer | Clear Recall Dropdown"),
        QStringLiteral("Help: About | Check for updates | Donate"),
    };
    QCOMPARE(menus, expected);
}

void TestAccessibility::optionsTabsReadAsTabs()
{
    auto& options = forms::get<core::Settings>();
    const QStringList captions{QStringLiteral("Comms"),        QStringLiteral("Text Window"), QStringLiteral("Log"),
                               QStringLiteral("Email"),        QStringLiteral("Graphic Logo"), QStringLiteral("Sounds"),
                               QStringLiteral("Auto Answer"), QStringLiteral("PM Mail Box")};
    auto* first = options.findChild<QAbstractButton*>(QStringLiteral("SSTab1_Tab0"));
    QVERIFY(first);
    // The strip is reached as the parent of its first tab button. Qt keeps the interface it
    // returns, so it is not deleted here.
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(first->parentWidget());
    QVERIFY(strip);
    QCOMPARE(strip->role(), QAccessible::PageTabList);
    QCOMPARE(strip->childCount(), captions.size());

    // Asks the strip for the child each time. state() is a snapshot, so it has to be read again
    // after every switch.
    const auto tab = [&](int i) { return strip->child(i); };
    for (int i = 0; i < captions.size(); ++i) {
        QVERIFY(tab(i));
        QCOMPARE(tab(i)->role(), QAccessible::PageTab);
        QCOMPARE(tab(i)->text(QAccessible::Name), captions.at(i));
        QCOMPARE(tab(i)->parent()->role(), QAccessible::PageTabList);
        QVERIFY(tab(i)->state().selectable);
        // The state flags are one-bit integer fields, and the cast gives QCOMPARE two values of
        // one type. The dialog must open on its first tab for this to hold.
        QCOMPARE(bool(tab(i)->state().selected), i == 0);
    }

    // The dialog's own switch and a press through the accessibility interface both select a tab.
    options.setTab(2);
    QVERIFY(tab(2)->state().selected);
    QVERIFY(!tab(0)->state().selected);
    // This is the way a screen reader presses a tab. Tab 5 is pressed while tab 2 is selected, so
    // the old tab must lose its mark and the dialog's own Tab() must follow.
    QAccessibleActionInterface* press = tab(5)->actionInterface();
    QVERIFY(press);
    QVERIFY(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
    press->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(options.Tab(), 5);
    QVERIFY(tab(5)->state().selected);
    QVERIFY(!tab(2)->state().selected);
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
