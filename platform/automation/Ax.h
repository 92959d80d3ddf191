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
};

// Runtime entry points used by AX_DECLARE_LIBRARY. Results follow the COM convention: 0 is S_OK.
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

// The registry file beside the program: applicationDirPath()/registry.ini unless set.
AX_API QString registryPath();
AX_API void setRegistryPath(const QString& path);

// Creation by ProgID. Throws vb::VbError 429 naming the ProgID when it is not registered or its
// library cannot be loaded. bagFile/bagName: saved state to read (ReadProperties) when the bag
// exists; otherwise the new instance gets InitProperties.
AX_API AxControl* CreateObject(const QString& progId, QWidget* parent = nullptr,
                               const QString& bagFile = QString(), const QString& bagName = QString());

// Late binding by name. Unknown names throw vb::VbError 438.
AX_API QVariant Get(QObject* obj, const QString& property);
AX_API void Put(QObject* obj, const QString& property, const QVariant& value);
AX_API QVariant Call(QObject* obj, const QString& method, const QVariantList& args = {});
// Connects an event (a signal by name) to a handler receiving the event's arguments.
AX_API QMetaObject::Connection On(QObject* obj, const QString& event,
                                  std::function<void(const QVariantList&)> handler);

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
// the runtime header AxLibraryPath.h, which a library includes before using the macro.
