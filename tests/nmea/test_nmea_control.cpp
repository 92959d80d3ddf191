// The NMEA reader control: ports (pseudo-terminals as GPS receivers), polling, replay of a log,
// its properties and their puts, the property bag and late binding.
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "Ax.h"
#include "NmeaCtl.h"
#include "PortProbe.h"
#include "Pty.h"
#include "TestSupport.h"
#include "VbError.h"

using testsupport::Pty;

namespace {

// The fix is 48 degrees 7.038 minutes north, 11 degrees 31 minutes east. There is no line end
// here, so a test that sends it adds CR LF itself.
const QByteArray Gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

// Records a control's events in order.
struct Recorder {
    QStringList events;
    // The lambdas hold this and are connected without a context object, so the connections last as
    // long as the control. A Recorder therefore has to stay at its address while the control
    // emits. All signals go into one list, which lets a test check the order between different
    // signals as well as their values.
    explicit Recorder(NmeaCtl* c)
    {
        QObject::connect(c, &NmeaCtl::NMEAMsg, [this](const QString& s) { events << "NMEAMsg " + s; });
        QObject::connect(c, &NmeaCtl::Position, [this](qint32 a, qint32 b) {
            events << QStringLiteral("Position %1 %2").arg(a).arg(b);
        });
        QObject::connect(c, &NmeaCtl::Heading, [this](float course, const QString& q) {
            events << QStringLiteral("Heading %1 %2").arg(double(course)).arg(q);
        });
        QObject::connect(c, &NmeaCtl::CommError, [this](const QString& s) { events << "CommError " + s; });
        QObject::connect(c, &NmeaCtl::propertyChanged, [this](const QString& s) { events << "changed " + s; });
    }
    // Matching by prefix lets a test count a kind of event, such as "Heading", or one exact
    // message, whatever values follow it.
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& e : events)
            n += e.startsWith(prefix);
        return n;
    }
};

} // namespace

// Each test builds its own control against a temporary program folder whose setup.ini maps com3
// and com5 to pseudo-terminals. Bytes written to a Pty reach the control as if a receiver had sent
// them, and a Recorder collects what the control emits. Timer ticks arrive only while the event
// loop runs, so port tests wait with qWait or QTRY_ macros, while some replay tests call tick()
// themselves to get an exact number of steps.
class TestNmeaControl : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempProgramFolder> m_folder;
    std::unique_ptr<Pty> m_gps3; // port 3
    std::unique_ptr<Pty> m_gps5; // port 5

    // Ports 3 and 5 are pseudo-terminals, the others missing devices.
    void writePorts()
    {
        // Only com1 to com8 get an entry, so port 9 in commPortPuts has no line at all, whereas
        // port 1 has a line naming a device that does not exist.
        QByteArray ini = "[Ports]\r\n";
        for (int n = 1; n <= 8; ++n) {
            QByteArray device = m_folder->file(QStringLiteral("missing%1").arg(n)).toLocal8Bit();
            if (n == 3)
                device = m_gps3->slavePath().toLocal8Bit();
            if (n == 5)
                device = m_gps5->slavePath().toLocal8Bit();
            ini += "com" + QByteArray::number(n) + "=" + device + "\r\n";
        }
        m_folder->write(QStringLiteral("setup.ini"), ini);
    }

    // InitProperties gives the control its defaults, as for one newly created. Tests that load
    // from a property bag build the control themselves, because there this call is part of what is
    // tested.
    std::unique_ptr<NmeaCtl> newControl()
    {
        auto c = std::make_unique<NmeaCtl>();
        c->InitProperties();
        return c;
    }

    // The bytes go in as given, so a test decides on the line ends itself. The name is the same on
    // each call.
    QString writeLog(const QByteArray& bytes)
    {
        m_folder->write(QStringLiteral("track.log"), bytes);
        return m_folder->file(QStringLiteral("track.log"));
    }

private slots:
    // The order matters: writePorts needs the folder to write into and the slave paths of both
    // open terminals. The program folder is a static setting of NmeaCtl, so it has to be in place
    // before a test creates a control. A failed check here makes Qt Test skip the test function.
    void init()
    {
        m_folder = std::make_unique<testsupport::TempProgramFolder>();
        m_gps3 = std::make_unique<Pty>();
        m_gps5 = std::make_unique<Pty>();
        QVERIFY(m_gps3->isOpen() && m_gps5->isOpen());
        NmeaCtl::setProgramFolder(m_folder->path());
        writePorts();
    }

    // The static folder setting would outlive the test, so it is cleared before the folder it
    // names is removed. The test's own controls are locals and are already gone by now.
    void cleanup()
    {
        NmeaCtl::setProgramFolder(QString());
        m_gps3.reset();
        m_gps5.reset();
        m_folder.reset();
    }

    // The size is fixed: a resize to 300 by 200 leaves it at 56 by 28.
    void newControlHasNoPortAndDefaults()
    {
        auto c = newControl();
        QCOMPARE(c->CommPort(), qint16(0));
        QCOMPARE(c->DumpNMEA(), qint16(0));
        QCOMPARE(c->Settings(), QStringLiteral("4800,N,8,1"));
        QCOMPARE(c->PollInterval(), qint16(250));
        QVERIFY(!c->isTicking());
        QCOMPARE(c->size(), QSize(56, 28));
        c->resize(300, 200);
        QCOMPARE(c->size(), QSize(56, 28));
    }

    void sentenceSplitOverTwoReads()
    {
        auto c = newControl();
        Recorder r(c.get());
        c->setPollInterval(10);
        c->setDumpNMEA(1);
        c->setCommPort(3);
        QCOMPARE(c->CommPort(), qint16(3));
        QVERIFY(c->isTicking());
        QCOMPARE(c->tickInterval(), 10);
        // The puts above have already recorded property changes. They are cleared so that the
        // comparisons below see only what came from the port.
        r.events.clear();

        // The first line contains a $ but does not begin with one, so it must raise nothing. The
        // 30 characters after it are the start of a good sentence without a line end, which the
        // control has to keep until the rest arrives.
        QVERIFY(m_gps3->write("junk $GPHDT,1,T\r\n" + Gga.left(30)));
        // At an interval of 10 ms this leaves time for about fifteen ticks, so the first part is
        // read in a separate step from the second.
        QTest::qWait(150);
        QVERIFY(r.events.isEmpty());
        QVERIFY(m_gps3->write(Gga.mid(30) + "\r\n"));
        const QString position = QStringLiteral("Position %1 %2")
                                     .arg(qint32(std::nearbyint((48 + 7.038 / 60) * nmea::UnitsPerDegree)))
                                     .arg(qint32(std::nearbyint((11 + 31.0 / 60) * nmea::UnitsPerDegree)));
        // The raw sentence comes before the typed event and still has its CR, because only the LF
        // is taken off as the line end.
        QTRY_COMPARE(r.events, (QStringList{"NMEAMsg " + QString::fromLatin1(Gga) + "\r", position}));
    }

    // Positive values read back as 1, zero and negative ones as 0. So -1, the usual True of Visual
    // Basic, switches the raw sentences off.
    void dumpNmea_data()
    {
        QTest::addColumn<int>("put");
        QTest::addColumn<int>("read");
        QTest::newRow("5") << 5 << 1;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("-1") << -1 << 0;
        QTest::newRow("0") << 0 << 0;
    }

    void dumpNmea()
    {
        QFETCH(int, put);
        QFETCH(int, read);
        auto c = newControl();
        // Starting from 1 makes the rows that expect 0 meaningful: a put that was ignored would
        // leave 1 behind.
        c->setDumpNMEA(1);
        c->setDumpNMEA(qint16(put));
        QCOMPARE(c->DumpNMEA(), qint16(read));
    }

    // With DumpNMEA at 0 no NMEAMsg may appear. The checksum is cut off together with the CR
    // behind it, so the quality is a plain "T".
    void typedEventsWithoutDump()
    {
        auto c = newControl();
        Recorder r(c.get());
        c->setPollInterval(10);
        c->setCommPort(5);
        r.events.clear();
        QVERIFY(m_gps5->write("$HEHDT,274.5,T*03\r\n"));
        QTRY_COMPARE(r.events, QStringList{"Heading 274.5 T"});
    }

    // One error is expected when the earlier port is kept and two when none was open. Putting the
    // port already open does nothing, but putting 0 while the port is 0 still counts as an
    // attempt, with two errors and a change. A failed put also reports one property change, which
    // lets a listener read back the value that really holds.
    void commPortPuts_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("put");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("changes");
        QTest::newRow("same value") << 3 << 3 << 3 << 0 << 0;
        QTest::newRow("0 while 3 is open") << 3 << 0 << 3 << 1 << 1;
        QTest::newRow("0 while none is open") << 0 << 0 << 0 << 2 << 1;
        QTest::newRow("missing port, none open") << 0 << 1 << 0 << 2 << 1;
        QTest::newRow("9 while 5 is open") << 5 << 9 << 5 << 1 << 1;
        QTest::newRow("3 to 5") << 3 << 5 << 5 << 0 << 1;
        QTest::newRow("negative") << 0 << -2 << 0 << 2 << 1;
    }

    void commPortPuts()
    {
        QFETCH(int, before);
        QFETCH(int, put);
        QFETCH(int, after);
        QFETCH(int, errors);
        QFETCH(int, changes);
        auto c = newControl();
        c->setPollInterval(10);
        c->setCommPort(qint16(before));
        QCOMPARE(c->CommPort(), qint16(before));
        // Attached only after the first put, so that the errors and changes of reaching the
        // starting state are not counted.
        Recorder r(c.get());
        c->setCommPort(qint16(put));
        QCOMPARE(c->CommPort(), qint16(after));
        QCOMPARE(r.count("CommError Commport not available"), errors);
        QCOMPARE(r.count("changed CommPort"), changes);
        QCOMPARE(c->isTicking(), after != 0);
        if (after != 0) { // polling goes on
            // After a failed switch the old port must still deliver, so the sentence goes to the
            // terminal of whichever port is expected to be open.
            Pty* gps = after == 3 ? m_gps3.get() : m_gps5.get();
            QVERIFY(gps->write("$HEHDT,1,T\r\n"));
            QTRY_COMPARE(r.count("Heading"), 1);
        }
    }

    void portHeldByAnotherProgramIsNotAvailable()
    {
        QProcess holder;
        // The redirection opens the terminal for reading and writing. With exec the shell is
        // replaced by sleep, so the process that kill() ends is the one holding the terminal; a
        // separate child would keep it open.
        holder.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"), QStringLiteral("exec sleep 30 <>") + m_gps3->slavePath()});
        QVERIFY(holder.waitForStarted());
        // A started process has not necessarily carried out the redirection yet, so the test waits
        // until the port is seen as held.
        QTRY_VERIFY(nmea::portHeldElsewhere(m_gps3->slavePath()));
        auto c = newControl();
        Recorder r(c.get());
        c->setCommPort(3);
        QCOMPARE(c->CommPort(), qint16(0));
        QCOMPARE(r.count("CommError Commport not available"), 2);
        holder.kill();
        holder.waitForFinished();
        QTRY_VERIFY(!nmea::portHeldElsewhere(m_gps3->slavePath()));
        // The failed put left CommPort at 0, so 3 is a new value here and the port is really tried
        // again.
        c->setCommPort(3);
        QCOMPARE(c->CommPort(), qint16(3));
    }

    // A port is refused to a second control in the same process too, not only to other programs.
    void portOpenInThisProgramIsNotAvailable()
    {
        auto a = newControl();
        a->setCommPort(5);
        QCOMPARE(a->CommPort(), qint16(5));
        auto b = newControl();
        b->setCommPort(5);
        QCOMPARE(b->CommPort(), qint16(0));
        QCOMPARE(a->CommPort(), qint16(5)); // the holder was not disturbed
        QVERIFY(a->isTicking());
    }

    void replayOneLinePerTick()
    {
        auto c = newControl();
        c->setDumpNMEA(1);
        Recorder r(c.get());
        // The log mixes CR LF and LF, has a line that is no sentence, and ends without a line end.
        // The text after * plays no part in the result.
        const QString log = writeLog("$HEHDT,1,T*00\r\nnot a sentence\r\n$HEHDT,2,T\n$HEHDT,3,T");
        c->setPlayLogFile(log);
        QCOMPARE(c->PlayLogFile(), log);
        QVERIFY(c->isTicking());
        QCOMPARE(c->tickInterval(), 250);
        QCOMPARE(r.events, QStringList{"changed PlayLogFile"});
        r.events.clear();

        // Ticks are called by hand and nothing here runs the event loop, so the 250 ms timer adds
        // none of its own and each call stands for exactly one line.
        c->tick();
        QCOMPARE(r.events, (QStringList{"NMEAMsg $HEHDT,1,T*00", "Heading 1 T"}));
        // The second line uses up a tick although it raises nothing, so the event count stays at
        // 2.
        c->tick();
        QCOMPARE(r.events.size(), 2);
        c->tick();
        c->tick();
        QCOMPARE(r.events, (QStringList{"NMEAMsg $HEHDT,1,T*00", "Heading 1 T", "NMEAMsg $HEHDT,2,T", "Heading 2 T",
                                        "NMEAMsg $HEHDT,3,T", "Heading 3 T"}));
        QVERIFY(c->isTicking());
        // Four lines take four ticks. The end is noticed only when the fifth finds nothing to
        // read, which is why the control was still ticking just before.
        c->tick(); // end of the file
        QVERIFY(!c->isTicking());
        QVERIFY(!c->isReplaying());
        QCOMPARE(r.events.size(), 6);
    }

    void replayWhilePortOpenStopsPolling()
    {
        auto c = newControl();
        Recorder r(c.get());
        c->setPollInterval(10);
        c->setCommPort(3);
        // Replay takes over the ticks but leaves the port open: one tick plays the line, the next
        // finds the end and stops the timer, and polling does not resume by itself.
        c->setPlayLogFile(writeLog("$HEHDT,7,T\r\n"));
        r.events.clear();
        QVERIFY(m_gps3->write("$HEHDT,1,T*00\r\n"));
        QTest::qWait(100); // ticks replay the log, the port is not read
        QCOMPARE(r.events, QStringList{"Heading 7 T"});
        QVERIFY(!c->isTicking());
        QTest::qWait(50);
        QCOMPARE(r.events, QStringList{"Heading 7 T"});
        c->Poll(); // the port still holds the sentence
        QCOMPARE(r.events, (QStringList{"Heading 7 T", "Heading 1 T"}));
    }

    // An empty name does not stop the timer at once. The next tick finds no log, stops it, and
    // plays neither of the two lines.
    void emptyLogNameEndsReplayAtNextTick()
    {
        auto c = newControl();
        c->setPlayLogFile(writeLog("$HEHDT,1,T\r\n$HEHDT,2,T\r\n"));
        Recorder r(c.get());
        c->setPlayLogFile(QString());
        QCOMPARE(c->PlayLogFile(), QString());
        QVERIFY(c->isTicking());
        c->tick();
        QVERIFY(!c->isTicking());
        QCOMPARE(r.events, QStringList{"changed PlayLogFile"});
    }

    // A log that cannot be opened leaves the name as it was and raises no change event, error
    // event or tick.
    void missingLogChangesNothing()
    {
        auto c = newControl();
        Recorder r(c.get());
        c->setPlayLogFile(m_folder->file(QStringLiteral("nowhere.log")));
        QCOMPARE(c->PlayLogFile(), QString());
        QVERIFY(!c->isTicking());
        QVERIFY(r.events.isEmpty());
    }

    void settingsAndPollInterval()
    {
        auto c = newControl();
        c->setPollInterval(10);
        c->setCommPort(3);
        Recorder r(c.get());
        c->setSettings(QStringLiteral("9600,N,8,1"));
        QCOMPARE(r.events, QStringList{"changed Settings"});
        QVERIFY(m_gps3->write("$HEHDT,1,T\r\n"));
        QTRY_COMPARE(r.count("Heading"), 1); // reopened
        try {
            // Unusable settings raise error 380, but the property keeps the new text and the port
            // ends up closed, as the checks below show.
            c->setSettings(QStringLiteral("fast"));
            QFAIL("no error");
        } catch (const vb::VbError& e) {
            QCOMPARE(e.number(), 380);
        }
        QCOMPARE(c->Settings(), QStringLiteral("fast"));
        QVERIFY(m_gps3->write("$HEHDT,2,T\r\n"));
        // Six intervals of 10 ms, enough for a sentence to be read if the port were still open.
        QTest::qWait(60);
        QCOMPARE(r.count("Heading"), 1); // the port stays closed

        c->setPollInterval(40);
        QCOMPARE(c->tickInterval(), 40);
        QCOMPARE(r.events.last(), QStringLiteral("changed PollInterval"));
    }

    void propertyBag()
    {
        auto c = newControl();
        ax::PropertyBag bag;
        c->WriteProperties(bag);
        // Values equal to their default are left out of the bag.
        QCOMPARE(bag.names(), QStringList{"CommPort"}); // 0 differs from its default 1
        QCOMPARE(bag.ReadProperty(QStringLiteral("CommPort")).toInt(), 0);

        // All four values now differ from their defaults, so each must be written.
        c->setSettings(QStringLiteral("9600,E,7,2"));
        c->setPollInterval(100);
        c->setDumpNMEA(1);
        c->setCommPort(5);
        bag.clear();
        c->WriteProperties(bag);
        QCOMPARE(bag.ReadProperty(QStringLiteral("Settings")).toString(), QStringLiteral("9600,E,7,2"));
        QCOMPARE(bag.ReadProperty(QStringLiteral("PollInterval")).toInt(), 100);
        QCOMPARE(bag.ReadProperty(QStringLiteral("DumpNMEA")).toInt(), 1);
        QCOMPARE(bag.ReadProperty(QStringLiteral("CommPort")).toInt(), 5);
        // This releases port 5, so the CommPort of 0 checked below cannot come from the port still
        // being in use.
        c.reset();

        // Loading reads Settings and PollInterval only: no port, no raw sentences.
        NmeaCtl loaded;
        loaded.ReadProperties(bag);
        QCOMPARE(loaded.Settings(), QStringLiteral("9600,E,7,2"));
        QCOMPARE(loaded.PollInterval(), qint16(100));
        QCOMPARE(loaded.CommPort(), qint16(0));
        QCOMPARE(loaded.DumpNMEA(), qint16(0));
        QVERIFY(!loaded.isTicking());

        // A value that is no number leaves the default and does not stop the rest.
        ax::PropertyBag bad;
        // The bad value is written first, so the Settings check shows that loading goes on past
        // it.
        bad.WriteProperty(QStringLiteral("PollInterval"), QStringLiteral("often"));
        bad.WriteProperty(QStringLiteral("Settings"), QStringLiteral("1200,N,8,1"));
        NmeaCtl other;
        other.InitProperties();
        other.ReadProperties(bad);
        QCOMPARE(other.PollInterval(), qint16(250));
        QCOMPARE(other.Settings(), QStringLiteral("1200,N,8,1"));
    }

    // Members are reached by name only, as a script would do it. Event arguments arrive as a
    // variant list, and the sentence still has its CR.
    void lateBinding()
    {
        auto c = newControl();
        QStringList got;
        ax::On(c.get(), QStringLiteral("NMEAMsg"), [&](const QVariantList& a) { got << a.value(0).toString(); });
        ax::Put(c.get(), QStringLiteral("DumpNMEA"), 1);
        ax::Put(c.get(), QStringLiteral("PollInterval"), 10);
        ax::Put(c.get(), QStringLiteral("CommPort"), 5);
        QCOMPARE(ax::Get(c.get(), QStringLiteral("CommPort")).toInt(), 5);
        QVERIFY(m_gps5->write("$GPGLL,4916.45,N,12311.12,W\r\n"));
        QTRY_COMPARE(got, QStringList{"$GPGLL,4916.45,N,12311.12,W\r"});
        QCOMPARE(ax::Call(c.get(), QStringLiteral("NMEA_Parse"), {QStringLiteral("$GPXYZ,1")}).toString(),
                 QStringLiteral("XYZ"));
        // Second 0 falls on 1989-12-31, so one day of 86400 seconds gives 1990-01-01.
        QCOMPARE(ax::Call(c.get(), QStringLiteral("kLongToDateTimeText"), {86400}).toString(),
                 QStringLiteral("90-01-01 00:00:00"));
    }

    // Clients bound by number rely on these IDs, so renumbering a member breaks them. Properties,
    // methods and events are looked up through the same two functions.
    void registeredByProgId()
    {
        const QString progId = QStringLiteral("Nmea.NmeaCtl");
        QCOMPARE(ax::GetIDOfName(progId, QStringLiteral("PlayLogFile")), 0x68030004);
        QCOMPARE(ax::GetIDOfName(progId, QStringLiteral("PollInterval")), 0x68030000);
        QCOMPARE(ax::GetNameOfID(progId, 0x6003000F), QStringLiteral("NMEA_Parse"));
        QCOMPARE(ax::GetNameOfID(progId, 10), QStringLiteral("CommError"));
        std::unique_ptr<ax::AxControl> created(ax::CreateObject(progId));
        // The cast gives null for any other class, so this checks the type that the ProgID
        // creates. The caller owns the object, hence the unique_ptr.
        QVERIFY(qobject_cast<NmeaCtl*>(created.get()));
        QCOMPARE(ax::Get(created.get(), QStringLiteral("PollInterval")).toInt(), 250);
    }
};

// This main creates the application object with GUI support, and its event loop drives the
// control's timer.
QTEST_MAIN(TestNmeaControl)
#include "test_nmea_control.moc"
