// Every entry of the main menu that shows a window, triggered as the user does: the window it shows,
// of which class, modal or not, with the port open where the entry tests it.
#include <QAction>
#include <QMenu>
#include <QtTest>

#include "StationFixture.h"

namespace {

// The windows shown at this moment, by name.
QStringList visibleWindows()
{
    QStringList shown;
    for (const QString& name : forms::loadedNames())
        if (forms::Form* f = forms::loadedByName(name); f && f->isVisible())
            shown << name;
    shown.sort();
    return shown;
}

struct Seen {
    QStringList windows; // the windows shown besides those shown before the entry
    QString className;   // the class of the one window shown
    bool modal = false;
};

} // namespace

class TestMenus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void entryShowsItsWindow_data();
    void entryShowsItsWindow();

private:
    // One station for the whole table: connected, so the entries with the port test open their
    // window; capture on, so the tracker opens without its warning.
    std::unique_ptr<Station> m_station;
};

void TestMenus::initTestCase()
{
    Station::Setup setup;
    setup.settings = "MCSTracker=1\r\n";
    m_station = std::make_unique<Station>(setup);
    m_station->f->Show();
    QVERIFY(m_station->f->MSComm1->PortOpen());
}

void TestMenus::cleanup()
{
    // Every window but the main window goes, so the next entry finds its window unloaded.
    for (const QString& name : forms::loadedNames())
        if (name != QLatin1String(core::Form1::FormName))
            forms::Unload(name);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_station->boxes.calls.clear();
}

void TestMenus::cleanupTestCase()
{
    testsupport::unloadAllForms();
    m_station.reset();
}

void TestMenus::entryShowsItsWindow_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("window");    // empty: the entry shows nothing
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("modal");

    QTest::newRow("View > Address Book") << "mnuAddressBook" << "Address" << "mailgw::Address" << true;
    QTest::newRow("View > POP3 RF Gateway") << "mnuPOP3Gateway" << "frmEmailserver" << "mailgw::frmEmailserver" << false;
    QTest::newRow("View > Email Gateway Log") << "mnuGatewayLog" << "frmGateWayLog" << "mailgw::frmGateWayLog" << false;
    QTest::newRow("View > GPS Tracker") << "mnuGPSTracker" << "frmgps" << "gps::frmgps" << false;
    QTest::newRow("View > GPS Beacon Emulator") << "mnuGPSBeacon" << "frmGPStx2" << "gps::frmGPStx2" << false;
    QTest::newRow("View > Heard List") << "mnuHeardList" << "frmHeardList" << "station::frmHeardList" << false;
    // Present but disabled: the bridge window is never shown from the menu.
    QTest::newRow("View > MCS Bridge") << "mnuMCSBridge" << "" << "" << false;
    QTest::newRow("Email > Compose") << "mnuCompose" << "email" << "mailgw::email" << true;
    QTest::newRow("Email > Inbox") << "mnuEmailInbox" << "frmInbox" << "mailgw::frmInbox" << false;
    QTest::newRow("Email > Remote SMTP Gateway") << "mnuRemoteGateway" << "frmPing" << "mailgw::frmPing" << true;
    QTest::newRow("Private Messages (PM) > Send PM") << "mnuSendPM" << "frmSendPM" << "station::frmSendPM" << false;
    QTest::newRow("Private Messages (PM) > Inbox") << "mnuPMInbox" << "frmPMMessages" << "station::frmPMMessages" << false;
    QTest::newRow("Beacon > Beacon 1") << "mnuBeacon1" << "frmBeacon" << "station::frmBeacon" << false;
    QTest::newRow("Beacon > Beacon 2") << "mnuBeacon2" << "frmBeacon2" << "station::frmBeacon2" << false;
    QTest::newRow("Beacon > Bulletin") << "mnuBulletin" << "frmBulletin" << "station::frmBulletin" << false;
    QTest::newRow("Tools > Options...") << "mnuOptions" << "Settings" << "core::Settings" << true;
    QTest::newRow("Help > About") << "mnuAbout" << "frmAbout1" << "core::frmAbout1" << true;
    QTest::newRow("Help > Check for updates") << "mnuUpdates" << "frmUpdate" << "core::frmUpdate" << true;
    QTest::newRow("Help > Donate") << "mnuDonate" << "frmdonate" << "core::frmdonate" << false;
}

void TestMenus::entryShowsItsWindow()
{
    QFETCH(QString, entry);
    QFETCH(QString, window);
    QFETCH(QString, className);
    QFETCH(bool, modal);

    Station& s = *m_station;
    QCOMPARE(forms::loadedNames(), QStringList{QLatin1String(core::Form1::FormName)});
    auto* action = s.f->findChild<QAction*>(entry);
    QVERIFY(action);
    // The entry reads as the row names it, in the menu the row names, whatever its mnemonic.
    const QStringList path = QString::fromLatin1(QTest::currentDataTag()).split(QStringLiteral(" > "));
    QCOMPARE(QString(action->text()).remove(QLatin1Char('&')), path.at(1));
    QMenu* menu = nullptr;
    for (QObject* o : action->associatedObjects())
        menu = menu ? menu : qobject_cast<QMenu*>(o);
    QVERIFY(menu);
    QCOMPARE(menu->title().remove(QLatin1Char('&')), path.at(0));
    QCOMPARE(action->isEnabled(), !window.isEmpty());
    const QStringList before = visibleWindows();

    // Looks at what the entry shows from a single-shot timer: while a modal window blocks the entry,
    // or once a modeless one is shown and the entry has returned. A modal window is then hidden, which
    // ends its modal showing and lets the entry return.
    Seen seen;
    bool looked = false;
    QTimer timer; // gone with this test, whatever the entry did
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [&] {
        looked = true;
        for (const QString& name : visibleWindows()) {
            if (before.contains(name))
                continue;
            forms::Form* f = forms::loadedByName(name);
            seen.windows << name;
            seen.className = QString::fromLatin1(f->metaObject()->className());
            seen.modal = f->isShowingModal();
            if (seen.modal)
                f->Hide();
        }
    });
    timer.start(0);
    action->trigger();
    QCOMPARE(looked, modal); // a modal window held the entry until the timer hid it
    QVERIFY(QTest::qWaitFor([&] { return looked; }));

    QCOMPARE(seen.windows, window.isEmpty() ? QStringList() : QStringList{window});
    QCOMPARE(seen.className, className);
    QCOMPARE(seen.modal, modal);
    QVERIFY2(s.boxes.calls.isEmpty(), qPrintable(s.boxes.prompts().join(QLatin1Char('|'))));
}

QTEST_MAIN(TestMenus)
#include "test_menus.moc"
