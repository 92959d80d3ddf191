// The component runtime: registration, creation by ProgID, late binding, events, dispatch
// identifiers and property bags, against the probe control library built beside the tests.
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "Ax.h"
#include "VbError.h"

namespace {

// Must match the progId that the probe library puts in its class information.
const QString probeProgId = QStringLiteral("Kestrune_Probe.Probe");

// A file that cannot be opened reads as empty, so the failure shows in the caller's comparison.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// On a failed open QVERIFY marks the test as failed but leaves only this helper; the caller goes
// on running.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Calls an exported function of the probe library. The results -1000 for a library that does not
// load and -1001 for a missing function keep both cases apart from 0, which the tests expect on
// success. QLibrary does not unload in its destructor, so the library's code stays in memory after
// the return.
int callEntry(const char* name)
{
    QLibrary lib(QStringLiteral(PROBE_LIBRARY));
    if (!lib.load())
        return -1000;
    // The cast is unchecked: the export must take no arguments and return int.
    auto fn = reinterpret_cast<int (*)()>(lib.resolve(name));
    return fn ? fn() : -1001;
}

// Entries of another library that registration and unregistration must leave exactly as they are.
const QByteArray otherEntries = "[TypeLib\\{00000000-AAAA-0000-0000-000000000001}]\n"
                                "name=Other\n"
                                "path=/opt/other/libOther.so\n"
                                "\n"
                                "[ProgID\\Other.Thing]\n"
                                "clsid={00000000-AAAA-0000-0000-000000000002}\n";

} // namespace

// Qt Test runs init and cleanup around each test function, and around each row of a data-driven
// one. Every run therefore starts with a fresh registry file, the other library's entries first
// and the probe's after them, and with no control left over, so a test may damage the registry or
// change properties without affecting the next.
class TestAutomation : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_registry;
    ax::AxControl* m_probe = nullptr;

    // Creates the control at the first call and returns the same one until cleanup, so a test can
    // call it repeatedly and still act on one object.
    ax::AxControl* probe()
    {
        if (!m_probe)
            m_probe = ax::CreateObject(probeProgId);
        return m_probe;
    }

private slots:
    void init()
    {
        m_registry = m_dir.filePath(QStringLiteral("registry.ini"));
        QFile::remove(m_registry);
        // Has to come before DllRegisterServer, which takes no path and would otherwise register
        // somewhere else than in the test's file.
        ax::setRegistryPath(m_registry);
        writeAll(m_registry, otherEntries);
        QCOMPARE(callEntry("DllRegisterServer"), 0);
    }
    void cleanup()
    {
        delete m_probe;
        // Without the reset, probe() would hand the deleted control to the next test.
        m_probe = nullptr;
    }
    void cleanupTestCase() { ax::setRegistryPath(QString()); }

    // Follows one class through its whole life: registered, registered again, created and used,
    // unregistered, and then refused.
    void registrationRoundTrip()
    {
        const QString text = QString::fromUtf8(readAll(m_registry));
        // The other library's entries must still stand at the front, byte for byte, after the
        // probe's were added.
        QVERIFY(text.startsWith(QString::fromLatin1(otherEntries)));
        QVERIFY(text.contains(QStringLiteral("[ProgID\\Kestrune_Probe.Probe]\nclsid={6B1C2A40-3E55-4D7A-9C11-0F2E7D5A9001}")));
        QVERIFY(text.contains(QStringLiteral("path=") + QStringLiteral(PROBE_LIBRARY)));
        // This is the identifier given as eventsIid. The probe's class information holds no name
        // for it, so "__Probe" has to come from the registration.
        QVERIFY(text.contains(QStringLiteral("[Interface\\{6B1C2A40-3E55-4D7A-9C11-0F2E7D5A9003}]\nname=__Probe")));

        // Registering twice leaves one set of entries.
        QCOMPARE(callEntry("DllRegisterServer"), 0);
        QCOMPARE(QString::fromUtf8(readAll(m_registry)), text);

        // Create and use.
        ax::AxControl* c = ax::CreateObject(probeProgId);
        QVERIFY(c);
        QCOMPARE(c->objectName(), QStringLiteral("Probe"));
        QCOMPARE(ax::Get(c, QStringLiteral("Count")).toInt(), 7); // InitProperties ran
        QCOMPARE(ax::Call(c, QStringLiteral("Add"), {2, 3}).toInt(), 5);
        delete c;

        // Unregistering removes exactly its own entries.
        QCOMPARE(callEntry("DllUnregisterServer"), 0);
        QCOMPARE(readAll(m_registry), otherEntries);
        try {
            // The delete only matters if creation wrongly succeeds; then the object is freed
            // before QFAIL ends the test.
            delete ax::CreateObject(probeProgId);
            QFAIL("created an unregistered class");
        } catch (const vb::VbError& e) {
            // 429 is expected for a class that is not registered and, in unloadableLibrary, for
            // one whose library cannot be loaded. The description has to name the ProgID so the
            // user can tell which class is meant.
            QCOMPARE(e.number(), 429);
            QVERIFY2(e.description().contains(probeProgId), qPrintable(e.description()));
        }
    }

    void registrationTool()
    {
        // The tool registers into the registry file beside itself.
        QTemporaryDir folder;
        const QString tool = folder.filePath(QStringLiteral("axreg"));
        // The tool is copied because it uses the registry file in its own folder; the copy keeps
        // the test inside the temporary folder.
        QVERIFY(QFile::copy(QStringLiteral(AXREG_PROGRAM), tool));
        const QString reg = folder.filePath(QStringLiteral("registry.ini"));
        writeAll(reg, otherEntries);

        // execute waits for the tool to end and returns its exit code, so the file can be read
        // straight afterwards.
        QCOMPARE(QProcess::execute(tool, {QStringLiteral(PROBE_LIBRARY)}), 0);
        QVERIFY(readAll(reg).contains("[ProgID\\Kestrune_Probe.Probe]"));
        QCOMPARE(QProcess::execute(tool, {QStringLiteral(PROBE_LIBRARY), QStringLiteral("/u")}), 0);
        QCOMPARE(readAll(reg), otherEntries);

        // A library that does not exist and a call without arguments must both be reported through
        // the exit code, which a calling script can test.
        QVERIFY(QProcess::execute(tool, {folder.filePath(QStringLiteral("missing.so"))}) != 0);
        QVERIFY(QProcess::execute(tool, {}) != 0);
    }

    // Leaves the registration in place but points its path at a file that does not exist, so the
    // class is found and the loading fails. Here the error's source must be the ProgID as well.
    void unloadableLibrary()
    {
        QString text = QString::fromUtf8(readAll(m_registry));
        text.replace(QStringLiteral(PROBE_LIBRARY), m_dir.filePath(QStringLiteral("gone.so")));
        writeAll(m_registry, text.toUtf8());
        try {
            delete ax::CreateObject(probeProgId);
            QFAIL("created from a missing library");
        } catch (const vb::VbError& e) {
            QCOMPARE(e.number(), 429);
            QVERIFY2(e.description().contains(probeProgId), qPrintable(e.description()));
            QCOMPARE(e.source(), probeProgId);
        }
    }

    // Looks up names and numbers by ProgID, with no control created by the test. Names match in
    // any case, as "count" shows. Something unknown is answered, not thrown: -1 for a name or a
    // ProgID, an empty text for a number.
    void dispatchIdentifiers()
    {
        QCOMPARE(ax::GetIDOfName(probeProgId, QStringLiteral("Add")), 0x60030002);
        QCOMPARE(ax::GetIDOfName(probeProgId, QStringLiteral("count")), 0x68030001);
        QCOMPARE(ax::GetNameOfID(probeProgId, 0x68030001), QStringLiteral("Count"));
        QCOMPARE(ax::GetNameOfID(probeProgId, 1), QStringLiteral("Changed"));
        QCOMPARE(ax::GetIDOfName(probeProgId, QStringLiteral("Nothing")), -1);
        QCOMPARE(ax::GetNameOfID(probeProgId, 0x12345), QString());
        QCOMPARE(ax::GetIDOfName(QStringLiteral("No.Such"), QStringLiteral("Add")), -1);
    }

    // In each row an error of 0 means that the put must succeed and expected is read back. With
    // any other number the put must throw that error, and expected stays unused.
    void putAndGet_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<int>("error");
        QTest::newRow("integer from text") << "Count" << QVariant("12") << QVariant(short(12)) << 0;
        // A half goes to the even neighbour: 2.5 becomes 2, where rounding up would give 3.
        QTest::newRow("integer halves to even") << "Count" << QVariant(2.5) << QVariant(short(2)) << 0;
        // True counts as -1 when it becomes a number, not as 1 as in C++.
        QTest::newRow("integer from True") << "Count" << QVariant(true) << QVariant(short(-1)) << 0;
        // 40000 is above 32767, the largest short, so the put must fail with an overflow and not
        // wrap to a negative number.
        QTest::newRow("integer overflow") << "Count" << QVariant(40000) << QVariant() << 6;
        QTest::newRow("integer from words") << "Count" << QVariant("twelve") << QVariant() << 13;
        QTest::newRow("long colour") << "Colour" << QVariant("16711680") << QVariant(16711680) << 0;
        QTest::newRow("boolean from -1") << "Flag" << QVariant(-1) << QVariant(true) << 0;
        QTest::newRow("boolean from text") << "Flag" << QVariant("False") << QVariant(false) << 0;
        // 0.5 has an exact binary form, so the float can be compared without a tolerance.
        QTest::newRow("single") << "Ratio" << QVariant("0.5") << QVariant(0.5f) << 0;
        QTest::newRow("string from boolean") << "Caption" << QVariant(true) << QVariant("True") << 0;
        QTest::newRow("any case") << "caption" << QVariant("abc") << QVariant("abc") << 0;
        // Version has no WRITE function. The error differs from the one for an unknown name in the
        // next row.
        QTest::newRow("read-only") << "Version" << QVariant("2.0") << QVariant() << 383;
        QTest::newRow("unknown") << "Colour2" << QVariant(1) << QVariant() << 438;
    }
    void putAndGet()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        QFETCH(int, error);
        try {
            ax::Put(probe(), property, value);
            // Catches a put that should have failed but did not. The catch block covers the
            // reverse: an error in a row that expects 0 does not match either.
            QCOMPARE(error, 0);
            QCOMPARE(ax::Get(probe(), property), expected);
        } catch (const vb::VbError& e) {
            QCOMPARE(e.number(), error);
        }
    }

    void putTellsTheContainerAfterStoring()
    {
        QStringList changed;
        QVariant seen;
        // Reads the property back while the notification is still running, so seen is 3 only if
        // the setter stored the value first. The list of names also shows that one put notifies
        // exactly once.
        connect(probe(), &ax::AxControl::propertyChanged, this, [&](const QString& name) {
            changed << name;
            seen = ax::Get(probe(), name);
        });
        ax::Put(probe(), QStringLiteral("Count"), 3);
        QCOMPARE(changed, QStringList{QStringLiteral("Count")});
        QCOMPARE(seen, QVariant(short(3)));
    }

    void methods()
    {
        // The arguments are converted to the method's int parameters: "2" becomes 2 and 3.5 goes
        // to the even 4, which makes 6. Cutting off the fraction would give 5.
        QCOMPARE(ax::Call(probe(), QStringLiteral("Add"), {QStringLiteral("2"), 3.5}), QVariant(6));
        QCOMPARE(ax::Call(probe(), QStringLiteral("echo"), {QStringLiteral("x")}), QVariant(QStringLiteral("x")));
        QCOMPARE(ax::Call(probe(), QStringLiteral("Echo"), {QVariant()}), QVariant());
        QCOMPARE(ax::Call(probe(), QStringLiteral("Describe"), {QVariant::fromValue<QObject*>(this)}).toString(),
                 objectName());
        // An empty variant reaches an object parameter as a null pointer.
        QCOMPARE(ax::Call(probe(), QStringLiteral("Describe"), {QVariant()}).toString(), QStringLiteral("Nothing"));
        // A property read through Call, a method without arguments through Get.
        QCOMPARE(ax::Call(probe(), QStringLiteral("Version")).toString(), QStringLiteral("1.0"));

        // Gives the number of the error a call throws, or 0 when it returns normally, so a call
        // that wrongly succeeds fails the comparison.
        const auto errorOf = [&](const QString& name, const QVariantList& args) {
            try {
                ax::Call(probe(), name, args);
            } catch (const vb::VbError& e) {
                return e.number();
            }
            return 0;
        };
        QCOMPARE(errorOf(QStringLiteral("Fail"), {}), 5); // the member's own error reaches the caller
        // A wrong number of arguments gives the same error as an unknown method. With the right
        // number but a value that cannot be converted, as two lines below, the error is 13.
        QCOMPARE(errorOf(QStringLiteral("Add"), {1}), 438);
        QCOMPARE(errorOf(QStringLiteral("Launch"), {}), 438);
        QCOMPARE(errorOf(QStringLiteral("Add"), {QStringLiteral("x"), 1}), 13);
        try {
            // A null object must lead to an error the caller can catch, with a number of its own.
            ax::Get(nullptr, QStringLiteral("Count"));
            QFAIL("no error for a missing object");
        } catch (const vb::VbError& e) {
            QCOMPARE(e.number(), 91);
        }
    }

    // Connects by the event's name in another case, fires once, disconnects and fires again; the
    // count staying at 1 shows that the connection is really gone.
    void events()
    {
        QList<QVariantList> received;
        auto connection = ax::On(probe(), QStringLiteral("changed"), [&](const QVariantList& a) { received << a; });
        ax::Call(probe(), QStringLiteral("Fire"), {5, QStringLiteral("five")});
        QCOMPARE(received.size(), 1);
        // The int 5 arrives as a short, the type that the signal declares for its first parameter.
        QCOMPARE(received[0], (QVariantList{QVariant(short(5)), QVariant(QStringLiteral("five"))}));
        QObject::disconnect(connection);
        ax::Call(probe(), QStringLiteral("Fire"), {6, QStringLiteral("six")});
        QCOMPARE(received.size(), 1);
        // A misspelt event name must throw, since a handler that silently never ran would be hard
        // to notice.
        QVERIFY_THROWS_EXCEPTION(vb::VbError, ax::On(probe(), QStringLiteral("Nope"), [](const QVariantList&) {}));
        // HasMember finds events as well as methods, in any case.
        QVERIFY(ax::HasMember(probe(), QStringLiteral("Changed")));
        QVERIFY(ax::HasMember(probe(), QStringLiteral("add")));
        QVERIFY(!ax::HasMember(probe(), QStringLiteral("Subtract")));
    }

    // Each row tells whether a value written with that default must end up in the bag. Numbers and
    // booleans are compared by value, with True as -1 and False as 0; text is compared with its
    // case. Without a default there is nothing to be equal to, so the value is stored.
    void propertyBagDefaults_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<bool>("stored");
        QTest::newRow("equal number") << QVariant(7) << QVariant(7) << false;
        QTest::newRow("True equals -1") << QVariant(short(-1)) << QVariant(true) << false;
        QTest::newRow("False equals 0") << QVariant(false) << QVariant(0) << false;
        QTest::newRow("other number") << QVariant(8) << QVariant(7) << true;
        QTest::newRow("equal text") << QVariant("a") << QVariant("a") << false;
        QTest::newRow("text differs in case") << QVariant("A") << QVariant("a") << true;
        QTest::newRow("no default") << QVariant(7) << QVariant() << true;
    }
    void propertyBagDefaults()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, defaultValue);
        QFETCH(bool, stored);
        ax::PropertyBag bag;
        // Puts an entry in place first, so that writing a value equal to its default has to remove
        // the old 99 and not just skip the write.
        bag.WriteProperty(QStringLiteral("P"), 99);
        bag.WriteProperty(QStringLiteral("P"), value, defaultValue);
        QCOMPARE(bag.contains(QStringLiteral("P")), stored);
        QCOMPARE(bag.ReadProperty(QStringLiteral("P"), defaultValue), stored ? value : defaultValue);
    }

    // The text holds a bracket, a backslash, a line break, an equals sign and the four characters
    // \x5B, which look like an escape but must come back as they are.
    void propertyBagKeepsAnyText()
    {
        // Values pass through the sectioned-file reader, where "[" would end the section.
        const QString file = m_dir.filePath(QStringLiteral("bags.ini"));
        const QString text = QStringLiteral("[x] a\\b\r\nc=d \\x5B");
        ax::PropertyBag bag;
        bag.WriteProperty(QStringLiteral("Caption"), text);
        // Comes back only if the reader is still inside the section after the difficult caption.
        bag.WriteProperty(QStringLiteral("After"), QStringLiteral("kept"));
        bag.save(file, QStringLiteral("Form1.Link1"));
        ax::PropertyBag other;
        other.WriteProperty(QStringLiteral("Caption"), QStringLiteral("second"));
        // Saving a second section into the same file must leave the first one as it was.
        other.save(file, QStringLiteral("Form1.Link2"));
        const ax::PropertyBag back = ax::PropertyBag::load(file, QStringLiteral("Form1.Link1"));
        QCOMPARE(back.ReadProperty(QStringLiteral("Caption")).toString(), text);
        QCOMPARE(back.ReadProperty(QStringLiteral("After")).toString(), QStringLiteral("kept"));
        QCOMPARE(ax::PropertyBag::load(file, QStringLiteral("Form1.Link2")).ReadProperty(QStringLiteral("Caption")).toString(),
                 QStringLiteral("second"));
    }

    void propertyBagPersists()
    {
        const QString file = m_dir.filePath(QStringLiteral("state.ini"));
        QFile::remove(file);

        // A new instance: InitProperties; the defaults it set are not stored.
        ax::AxControl* c = ax::CreateObject(probeProgId, nullptr, file, QStringLiteral("Form1.Probe1"));
        ax::PropertyBag bag;
        c->WriteProperties(bag);
        QVERIFY(bag.names().isEmpty());

        ax::Put(c, QStringLiteral("Count"), 3);
        ax::Put(c, QStringLiteral("Caption"), QStringLiteral("two\nlines \\ here"));
        bag.clear();
        c->WriteProperties(bag);
        // Count and Caption are the two values that now differ from their defaults. The names come
        // back in alphabetical order; WriteProperties writes Count first and Caption last.
        QCOMPARE(bag.names(), (QStringList{QStringLiteral("Caption"), QStringLiteral("Count")}));
        bag.save(file, QStringLiteral("Form1.Probe1"));
        ax::PropertyBag other;
        other.WriteProperty(QStringLiteral("Count"), 1);
        // Uses the same control name on another form, to show that the state is kept under the
        // full name and the two do not mix.
        other.save(file, QStringLiteral("Form2.Probe1"));
        delete c;

        // Saved state is read back; names missing from the bag get their defaults.
        c = ax::CreateObject(probeProgId, nullptr, file, QStringLiteral("Form1.Probe1"));
        QCOMPARE(ax::Get(c, QStringLiteral("Count")), QVariant(short(3)));
        QCOMPARE(ax::Get(c, QStringLiteral("Caption")), QVariant(QStringLiteral("two\nlines \\ here")));
        // Flag and Colour were not stored, so true and 0xFF0000 can only come from the defaults in
        // ReadProperties; the bare fields would give false and 0.
        QCOMPARE(ax::Get(c, QStringLiteral("Flag")), QVariant(true));
        QCOMPARE(ax::Get(c, QStringLiteral("Colour")), QVariant(0xFF0000));
        delete c;
        // Read straight from the bag the number is still the text "1"; turning it into a number is
        // left to the control.
        QCOMPARE(ax::PropertyBag::load(file, QStringLiteral("Form2.Probe1")).ReadProperty(QStringLiteral("Count")),
                 QVariant(QStringLiteral("1")));
        // A section that does not exist loads as an empty bag, without an error.
        QVERIFY(ax::PropertyBag::load(file, QStringLiteral("Form3.Probe1")).names().isEmpty());
    }
};

QTEST_MAIN(TestAutomation)
#include "test_automation.moc"
