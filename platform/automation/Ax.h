#pragma once
// The component runtime: controls delivered in shared libraries, registered in a registry file
// beside the program, created by ProgID and reached late, by name, through Qt's meta-object system.
//
// A control is an AxControl (a QWidget) whose Q_PROPERTYs are its properties, whose Q_INVOKABLE
// methods are its methods and whose signals are its events. Its design-time state goes through a
// PropertyBag. A control library describes its classes in an AxLibraryInfo and exports the four
// entry points with AX_DECLARE_LIBRARY.
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "AxExport.h"

namespace ax {

// A named property bag: the persisted design-time state of one control instance.
// A value equal to its default is not stored; reading supplies the default when the name is missing.
// Equality with the default follows the automation rules (True equals -1, numbers by value).
// A bag read back from a file holds its values as text; ReadProperties converts them (CBool, CInt...).
class AX_API PropertyBag {
public:
    QVariant ReadProperty(const QString& name, const QVariant& defaultValue = QVariant()) const;
    void WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue = QVariant());
    bool contains(const QString& name) const;
    QStringList names() const;
    void clear();

    // Persistence of a bag under its name (one file section per control instance).
    void save(const QString& file, const QString& bagName) const;
    static PropertyBag load(const QString& file, const QString& bagName);

private:
    QMap<QString, QVariant> m_values;
};

// Base of every control. A property put stores the value and then calls PropertyChanged(name).
class AX_API AxControl : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    ~AxControl() override;

    // The container calls one of these when it creates the control: InitProperties for a new
    // instance, ReadProperties for one with saved state; WriteProperties when it saves the state.
    virtual void InitProperties() {}
    virtual void ReadProperties(const PropertyBag& bag) { Q_UNUSED(bag); }
    virtual void WriteProperties(PropertyBag& bag) const { Q_UNUSED(bag); }

signals:
    // Tells the container which property changed.
    void propertyChanged(const QString& name);

protected:
    void PropertyChanged(const QString& name) { emit propertyChanged(name); }
};

// One creatable class of a control library.
struct AxClassInfo {
    QString progId;        // "Brisquel_Timers.MTimer"
    QString clsid;         // "{....}"
    QString iid;           // default dispatch interface
    QString eventsIid;     // event interface
    std::function<AxControl*(QWidget* parent)> create;
    QList<QPair<int, QString>> dispids; // dispatch identifiers of the members, both directions
};

struct AxLibraryInfo {
    QString typeLibName;   // "Brisquel_Timers"
    QString libid;         // type library identifier
    QString version;       // "1.0"
    QList<AxClassInfo> classes;
    QString helpText;      // "Brisquel Timers" (optional)
};

// Runtime entry points used by AX_DECLARE_LIBRARY. Results follow the COM convention: 0 is S_OK,
// 1 is S_FALSE, failures are negative.
AX_API int registerLibrary(const AxLibraryInfo& info, const QString& libraryPath);
AX_API int unregisterLibrary(const AxLibraryInfo& info);
AX_API int getClassObject(const AxLibraryInfo& info, const QString& clsid, void** factory);
AX_API int canUnloadNow();

// The class factory a library hands out for one of its classes.
class AX_API AxClassFactory {
public:
    explicit AxClassFactory(const AxClassInfo& info) : m_info(info) {}
    AxControl* CreateInstance(QWidget* parent) const { return m_info.create(parent); }
    const AxClassInfo& info() const { return m_info; }

private:
    AxClassInfo m_info;
};

// The registry file beside the program (the folder of the running executable)/registry.ini unless
// set; an empty path restores that default. Writers lock the file, so parallel registrations are safe.
AX_API QString registryPath();
AX_API void setRegistryPath(const QString& path);

// Creation by ProgID. Throws vb::VbError 429 naming the ProgID when it is not registered or its
// library cannot be loaded. bagFile/bagName: saved state to read (ReadProperties) when the bag
// exists; otherwise the new instance gets InitProperties.
AX_API AxControl* CreateObject(const QString& progId, QWidget* parent = nullptr,
                               const QString& bagFile = QString(), const QString& bagName = QString());

// Late binding by name (exact name first, then without regard to case, as automation does). Values
// are converted to the member's type by the automation rules (13 Type mismatch, 6 Overflow).
// Unknown names throw vb::VbError 438; a put to a read-only property 383. Get falls back to a
// method without arguments of that name. Errors raised by the member reach the caller unchanged.
AX_API QVariant Get(QObject* obj, const QString& property);
AX_API void Put(QObject* obj, const QString& property, const QVariant& value);
AX_API QVariant Call(QObject* obj, const QString& method, const QVariantList& args = {});
// Connects an event (a signal by name) to a handler receiving the event's arguments.
AX_API QMetaObject::Connection On(QObject* obj, const QString& event,
                                  std::function<void(const QVariantList&)> handler);

// True when the object has a property, method or event of that name.
AX_API bool HasMember(QObject* obj, const QString& name);

// The screen's twips per pixel (1440 / logical dots per inch, 15 on a 96-dpi screen).
AX_API int TwipsPerPixelX();
AX_API int TwipsPerPixelY();

// Dispatch identifiers, both ways, for a registered ProgID.
AX_API int GetIDOfName(const QString& progId, const QString& name);   // -1 when unknown
AX_API QString GetNameOfID(const QString& progId, int dispid);        // empty when unknown

} // namespace ax

// Defines the four exports of a control library from a function returning its AxLibraryInfo.
#define AX_DECLARE_LIBRARY(infoFunction)                                                            \
    extern "C" Q_DECL_EXPORT int DllRegisterServer()                                                \
    {                                                                                               \
        return ax::registerLibrary(infoFunction(), ax_detail_libraryPath());                        \
    }                                                                                               \
    extern "C" Q_DECL_EXPORT int DllUnregisterServer() { return ax::unregisterLibrary(infoFunction()); } \
    extern "C" Q_DECL_EXPORT int DllGetClassObject(const char* clsid, void** factory)               \
    {                                                                                               \
        return ax::getClassObject(infoFunction(), QString::fromLatin1(clsid), factory);             \
    }                                                                                               \
    extern "C" Q_DECL_EXPORT int DllCanUnloadNow() { return ax::canUnloadNow(); }
// ax_detail_libraryPath(): the path of the library that contains the caller (dladdr); provided by
// the runtime header AxLibraryPath.h (included here, so including Ax.h is enough).
#include "AxLibraryPath.h"
