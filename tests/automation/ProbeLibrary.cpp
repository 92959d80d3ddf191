// A control library for the tests of the component runtime: one class, Kestrune_Probe.Probe, with a
// property of each automation type, methods and an event.
#include "Ax.h"
#include "Convert.h"
#include "VbError.h"

// A control with properties of type short, int, bool, float and string and a read-only Version, so
// a caller's conversions can be tried on each. The fields start at zero or empty; a new instance
// gets its values from InitProperties and a stored one from ReadProperties.
class Probe : public ax::AxControl {
    Q_OBJECT
    Q_PROPERTY(short Count READ Count WRITE setCount)
    Q_PROPERTY(int Colour READ Colour WRITE setColour)
    Q_PROPERTY(bool Flag READ Flag WRITE setFlag)
    Q_PROPERTY(float Ratio READ Ratio WRITE setRatio)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QString Version READ Version)

public:
    using AxControl::AxControl;

    short Count() const { return m_count; }
    // Stores first and notifies second, as the other setters do: a container that reads the
    // property during the notification would otherwise get the old value.
    void setCount(short v) { m_count = v; PropertyChanged(QStringLiteral("Count")); }
    int Colour() const { return m_colour; }
    void setColour(int v) { m_colour = v; PropertyChanged(QStringLiteral("Colour")); }
    bool Flag() const { return m_flag; }
    void setFlag(bool v) { m_flag = v; PropertyChanged(QStringLiteral("Flag")); }
    float Ratio() const { return m_ratio; }
    void setRatio(float v) { m_ratio = v; PropertyChanged(QStringLiteral("Ratio")); }
    QString Caption() const { return m_caption; }
    void setCaption(const QString& v) { m_caption = v; PropertyChanged(QStringLiteral("Caption")); }
    QString Version() const { return QStringLiteral("1.0"); }

    Q_INVOKABLE int Add(int a, int b) { return a + b; }
    // Returns the variant as it came, so a test sees what the argument passing made of the value.
    Q_INVOKABLE QVariant Echo(const QVariant& v) { return v; }
    Q_INVOKABLE void Fire(short value, const QString& text) { emit Changed(value, text); }
    // Throws with an empty description and the source "Probe", to show that a member's own error
    // gets through to the caller.
    Q_INVOKABLE void Fail() { throw vb::VbError(vb::errInvalidCall, QString(), QStringLiteral("Probe")); }
    // Accepts a null object and answers "Nothing" for it.
    Q_INVOKABLE QString Describe(QObject* other) { return other ? other->objectName() : QStringLiteral("Nothing"); }

    // These values must agree with the defaults in ReadProperties and WriteProperties. If they
    // differed, an untouched control would store a value, or come back with another one.
    void InitProperties() override
    {
        setCount(7);
        setColour(0xFF0000);
        setFlag(true);
        setCaption(QStringLiteral("Probe"));
    }
    void ReadProperties(const ax::PropertyBag& bag) override
    {
        // A bag loaded from a file holds text, so a stored "3" has to pass through CInt before it
        // can be a Count.
        setCount(vb::CInt(bag.ReadProperty(QStringLiteral("Count"), 7)));
        setColour(vb::CLng(bag.ReadProperty(QStringLiteral("Colour"), 0xFF0000)));
        setFlag(vb::CBool(bag.ReadProperty(QStringLiteral("Flag"), true)));
        setCaption(vb::CStr(bag.ReadProperty(QStringLiteral("Caption"), QStringLiteral("Probe"))));
    }
    void WriteProperties(ax::PropertyBag& bag) const override
    {
        // The third argument is the default, and a value equal to it is left out of the bag: a
        // Count of 7 is not stored, a Count of 3 is.
        bag.WriteProperty(QStringLiteral("Count"), m_count, 7);
        bag.WriteProperty(QStringLiteral("Colour"), m_colour, 0xFF0000);
        bag.WriteProperty(QStringLiteral("Flag"), m_flag, true);
        bag.WriteProperty(QStringLiteral("Caption"), m_caption, QStringLiteral("Probe"));
    }

signals:
    void Changed(short value, const QString& text);

private:
    short m_count = 0;
    int m_colour = 0;
    bool m_flag = false;
    float m_ratio = 0;
    QString m_caption;
};

static ax::AxLibraryInfo probeLibrary()
{
    ax::AxClassInfo probe;
    probe.progId = QStringLiteral("Kestrune_Probe.Probe");
    probe.clsid = QStringLiteral("{6B1C2A40-3E55-4D7A-9C11-0F2E7D5A9001}");
    probe.iid = QStringLiteral("{6B1C2A40-3E55-4D7A-9C11-0F2E7D5A9002}");
    probe.eventsIid = QStringLiteral("{6B1C2A40-3E55-4D7A-9C11-0F2E7D5A9003}");
    probe.create = [](QWidget* parent) { return new Probe(parent); };
    // Properties, methods and events share this one table, so a number must not repeat across the
    // three kinds if a look-up by number is to find one name.
    probe.dispids = {{0x68030001, QStringLiteral("Count")}, {0x60030002, QStringLiteral("Add")},
                     {1, QStringLiteral("Changed")}};
    ax::AxLibraryInfo lib;
    lib.typeLibName = QStringLiteral("Kestrune_Probe");
    lib.libid = QStringLiteral("{6B1C2A40-3E55-4D7A-9C11-0F2E7D5A9000}");
    lib.version = QStringLiteral("1.0");
    lib.classes = {probe};
    lib.helpText = QStringLiteral("Probe Control");
    return lib;
}

AX_DECLARE_LIBRARY(probeLibrary)

#include "ProbeLibrary.moc"
