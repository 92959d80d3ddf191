/*
 * Gives Qt objects the workings of ActiveX on top of a registry kept in a text file. Libraries
 * register their classes there; CreateObject goes from ProgID to CLSID to library path, loads the
 * library, gets a control from its class factory and starts it from a saved PropertyBag or from
 * its defaults. Get, Put, Call and On reach members by name through Qt's meta-objects, with one
 * lookup cache between them. Registry and bags use the same escaped section files, changed under a
 * lock. Window handles are small integers from a table.
 */
#include "Ax.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QLockFile>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QScreen>

#include "AxWindow.h"
#include "Convert.h"
#include "VbError.h"
#include "ini/INI.h"

namespace ax {

namespace {

// COM-style results of the library entry points.
constexpr int S_OK = 0;
// This is a success code that means "no"; canUnloadNow gives it while objects live. The codes
// below have the top bit set, so the cast from unsigned makes them negative.
constexpr int S_FALSE = 1;
constexpr int E_POINTER = static_cast<int>(0x80004003u);
constexpr int CLASS_E_CLASSNOTAVAILABLE = static_cast<int>(0x80040111u);
constexpr int SELFREG_E_CLASS = static_cast<int>(0x80040201u);

// ---------------------------------------------------------------------------------------------
// The registry file and saved property bags are sectioned text files read and written by the INI
// module. Values escape backslash, CR, LF and "[" (which would end the section) so any text survives.

using Section = ini::Section;
using SectionFile = ini::Sections;

// The backslash is doubled so that unescapeValue can tell an escape from a backslash in the text:
// C:\new is stored as C:\\new and does not come back with a line feed in it.
QString escapeValue(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (const QChar c : v) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('['))
            out += QLatin1String("\\x5B");
        else
            out += c;
    }
    return out;
}

// Undoes escapeValue in one pass from left to right. The order matters: in \\n the first backslash
// uses up the second, which leaves a backslash and a plain n, where separate replacements could
// make a line feed of it.
QString unescapeValue(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (v[i] == QLatin1Char('\\') && i + 1 < v.size()) {
            const QChar n = v[++i];
            bool hex = false;
            if (n == QLatin1Char('x') && i + 2 < v.size()) {
                // In \x5B, i stands on the x; the two digits after it give "[", and i moves on by
                // 2 to the B, which the loop then steps past. When the two characters are not
                // hexadecimal, hex stays false and the x itself is put out below.
                const ushort code = QStringView(v).mid(i + 1, 2).toUShort(&hex, 16);
                if (hex) {
                    out += QChar(code);
                    i += 2;
                }
            }
            if (!hex)
                out += n == QLatin1Char('n') ? QChar(u'\n') : n == QLatin1Char('r') ? QChar(u'\r') : n;
        } else {
            out += v[i];
        }
    }
    return out;
}

// Callers work with plain text; the escapes exist in the file alone.
SectionFile readSectionFile(const QString& path)
{
    SectionFile file = ini::readSections(path);
    for (Section& s : file)
        for (auto& kv : s.values)
            kv.second = unescapeValue(kv.second);
    return file;
}

// The file is taken by value, so the escaping changes this copy and the caller's values stay
// plain.
bool writeSectionFile(const QString& path, SectionFile file)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    for (Section& s : file)
        for (auto& kv : s.values)
            kv.second = escapeValue(kv.second);
    return ini::writeSections(path, file, u"\n", nullptr);
}

// Runs a read-modify-write of a section file under a lock file, so that parallel writers (the
// build registers its libraries in parallel) never lose each other's changes.
template <typename Change>
bool updateSectionFile(const QString& path, Change change)
{
    // The lock file lies in the same folder, so the folder must exist before the lock is tried.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QLockFile lock(path + QLatin1String(".lock"));
    // A lock left by a crashed process counts as stale after 10 seconds, well within the 30
    // seconds a writer waits. When the wait runs out, the result is false and the file is
    // untouched.
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(30000))
        return false;
    // The read belongs under the lock as well: a copy read earlier could lack another writer's
    // change and would wipe it out when written back.
    SectionFile file = readSectionFile(path);
    change(file);
    return writeSectionFile(path, file);
}

// Gives the first section of that name, or null. The pointer leads into the file's own list, so it
// must not be used after sections are added or removed.
Section* findSection(SectionFile& file, const QString& name)
{
    for (Section& s : file)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const Section* findSection(const SectionFile& file, const QString& name)
{
    // The cast picks the overload above, which changes nothing, and the result becomes const
    // again.
    return findSection(const_cast<SectionFile&>(file), name);
}

void removeSections(SectionFile& file, const std::function<bool(const Section&)>& drop)
{
    // remove_if moves the kept sections forward in their old order and erase cuts off the rest, so
    // all matches go and not just the first.
    file.erase(std::remove_if(file.begin(), file.end(), drop), file.end());
}

// ---------------------------------------------------------------------------------------------
// The registry. Keys follow the Windows registry's classes root:
//   [TypeLib\{libid}]        name, version, helpstring, path
//   [CLSID\{clsid}]          name, progid, path, typelib, interface, events
//   [CLSID\{clsid}\DispIds]  member=dispatch identifier (hexadecimal)
//   [ProgID\Lib.Class]       clsid
//   [Interface\{iid}]        name, typelib

QString typeLibKey(const QString& libid) { return QLatin1String("TypeLib\\") + libid; }
QString clsidKey(const QString& clsid) { return QLatin1String("CLSID\\") + clsid; }
QString dispIdKey(const QString& clsid) { return clsidKey(clsid) + QLatin1String("\\DispIds"); }
QString progIdKey(const QString& progId) { return QLatin1String("ProgID\\") + progId; }
QString interfaceKey(const QString& iid) { return QLatin1String("Interface\\") + iid; }

QString className(const AxClassInfo& c)
{
    // In "Lib.Class" the last dot is at 3, so the name starts at 4 and is "Class". A ProgID
    // without a dot is taken whole.
    const qsizetype dot = c.progId.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? c.progId : c.progId.mid(dot + 1);
}

// Removes exactly the entries a library wrote: its type library, its classes, the ProgIDs that
// still point to its classes and its interfaces.
void removeLibraryEntries(SectionFile& file, const AxLibraryInfo& info)
{
    // The keys are gathered first and the sections removed in one sweep at the end, because p
    // below points into the list.
    QStringList keys{typeLibKey(info.libid)};
    for (const AxClassInfo& c : info.classes) {
        keys << clsidKey(c.clsid) << dispIdKey(c.clsid);
        if (!c.iid.isEmpty())
            keys << interfaceKey(c.iid);
        if (!c.eventsIid.isEmpty())
            keys << interfaceKey(c.eventsIid);
        // Another library may have taken over the ProgID since. Its clsid then differs and the
        // entry must stay, or that library's class could no longer be created by name.
        const Section* p = findSection(std::as_const(file), progIdKey(c.progId));
        if (p && p->value(QStringLiteral("clsid")).compare(c.clsid, Qt::CaseInsensitive) == 0)
            keys << progIdKey(c.progId);
    }
    removeSections(file, [&](const Section& s) { return keys.contains(s.name, Qt::CaseInsensitive); });
}

QString hexId(int id)
{
    // The cast writes a negative identifier as its two's complement: -4 becomes 0xFFFFFFFC, and 10
    // becomes 0x0000000A. toUpper also raises the x of the prefix, which the replace puts back.
    return QStringLiteral("0x%1").arg(static_cast<quint32>(id), 8, 16, QLatin1Char('0')).toUpper().replace(
        QLatin1String("0X"), QLatin1String("0x"));
}

// ---------------------------------------------------------------------------------------------
// Automation values: conversion of a value to the type of a member's parameter or property.

bool isQObjectPointer(QMetaType t)
{
    // The flag covers pointers to classes derived from QObject.
    return t.id() == QMetaType::QObjectStar || (t.flags() & QMetaType::PointerToQObject);
}

// Simple types take the vb conversions, whose errors pass through to the caller. Other types must
// match already, be object pointers or be convertible by Qt, or else end in a type mismatch. The
// result has to hold the target type, since Call hands its storage straight to the method.
QVariant toMemberType(const QVariant& v, QMetaType target)
{
    switch (target.id()) {
    case QMetaType::QVariant:
        return v;
    case QMetaType::Bool:
        return QVariant(vb::CBool(v));
    case QMetaType::Short:
        return QVariant::fromValue<short>(vb::CInt(v));
    case QMetaType::Int:
        return QVariant::fromValue<int>(vb::CLng(v));
    case QMetaType::Float:
        return QVariant::fromValue<float>(vb::CSng(v));
    case QMetaType::Double:
        return QVariant(vb::CDbl(v));
    case QMetaType::QString:
        return QVariant(vb::CStr(v));
    case QMetaType::QDateTime:
        return QVariant(vb::CDate(v));
    default:
        break;
    }
    if (v.metaType() == target)
        return v;
    if (isQObjectPointer(target)) {
        // An empty or null value stands for "no object" and becomes a null pointer of the target
        // type.
        if (!v.isValid() || v.isNull())
            return QVariant(target, nullptr);
        // The pointer is null here when the value holds something other than an object, such as a
        // number. That is a mismatch and must not pass as "no object".
        QObject* o = v.value<QObject*>();
        if (!o && v.isValid())
            throw vb::VbError(vb::errTypeMismatch);
        // The QVariant built below copies the bare pointer as the target type without checking the
        // class, so a wrong class has to be caught here.
        if (target.metaObject() && o && !o->metaObject()->inherits(target.metaObject()))
            throw vb::VbError(vb::errTypeMismatch);
        return QVariant(target, &o);
    }
    QVariant c = v;
    if (!c.convert(target))
        throw vb::VbError(vb::errTypeMismatch);
    return c;
}

// ---------------------------------------------------------------------------------------------
// Member lookup by name, cached per class: exact name first, then without regard to case; the most
// derived class wins.

struct MemberKey {
    const QMetaObject* mo;
    QString name;
    int kind; // 0 property, 1 method with argc, 2 signal
    int argc;
    bool operator==(const MemberKey& o) const
    {
        return mo == o.mo && kind == o.kind && argc == o.argc && name == o.name;
    }
};
// Hashes the same four fields that operator== compares. A field hashed here but not compared there
// would let equal keys miss each other.
size_t qHash(const MemberKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.mo, k.name, k.kind, k.argc);
}

// A class is known by the address of its meta-object. Libraries loaded by CreateObject stay
// loaded, so the addresses of their classes remain good keys.
QHash<MemberKey, int>& memberCache()
{
    static QHash<MemberKey, int> cache;
    return cache;
}

// The name is cached as the caller spelled it, so "Text" and "text" make two entries with the same
// index. A miss is cached too, as -1, and saves the search next time.
int findProperty(const QMetaObject* mo, const QString& name)
{
    const MemberKey key{mo, name, 0, 0};
    auto it = memberCache().constFind(key);
    if (it != memberCache().constEnd())
        return *it;
    // The loop runs when the exact name is not found. It goes from the highest index down because
    // Qt numbers the properties of base classes first, which lets the most derived class win.
    int found = mo->indexOfProperty(name.toLatin1().constData());
    for (int i = mo->propertyCount() - 1; found < 0 && i >= 0; --i)
        if (QLatin1String(mo->property(i).name()).compare(name, Qt::CaseInsensitive) == 0)
            found = i;
    memberCache().insert(key, found);
    return found;
}

// A public method or slot (kind 1, argc arguments) or a signal (kind 2, any arguments).
int findMethod(const QMetaObject* mo, const QString& name, int kind, int argc)
{
    const MemberKey key{mo, name, kind, argc};
    auto it = memberCache().constFind(key);
    if (it != memberCache().constEnd())
        return *it;
    const QByteArray latin = name.toLatin1();
    int found = -1;
    // The first pass wants the exact name and the second ignores case, so an exact match in a base
    // class beats a derived method that differs in case. Within a pass the highest index, and so
    // the most derived class, comes first.
    for (int pass = 0; pass < 2 && found < 0; ++pass) {
        for (int i = mo->methodCount() - 1; i >= 0; --i) {
            const QMetaMethod m = mo->method(i);
            const bool isSignal = m.methodType() == QMetaMethod::Signal;
            if ((kind == 2) != isSignal)
                continue;
            // The number of arguments must fit exactly. Qt lists a method with default arguments
            // once more for each shorter form, so a call that leaves those out finds its entry
            // too.
            if (kind == 1 && (m.access() != QMetaMethod::Public || m.parameterCount() != argc))
                continue;
            const bool match = pass == 0 ? m.name() == latin
                                         : QLatin1String(m.name()).compare(name, Qt::CaseInsensitive) == 0;
            if (match) {
                found = i;
                break;
            }
        }
    }
    memberCache().insert(key, found);
    return found;
}

[[noreturn]] void noSuchMember(QObject* obj, const QString& name)
{
    throw vb::VbError(vb::errNoSuchMember, QString(),
                      QStringLiteral("%1.%2").arg(QLatin1String(obj->metaObject()->className()), name));
}

void requireObject(QObject* obj)
{
    if (!obj)
        throw vb::VbError(vb::errObjectNotSet);
}

// Receives one signal of one object and hands its arguments to a handler.
class EventSink : public QObject {
public:
    // The sink is a child of the sender and is deleted with it, so nobody else has to own it.
    EventSink(QObject* sender, QMetaMethod signal, std::function<void(const QVariantList&)> handler)
        : QObject(sender), m_signal(signal), m_handler(std::move(handler))
    {
    }
    // The class has no Q_OBJECT and so no methods of its own in the meta-object. Its one slot
    // takes the first number after those of QObject.
    int slotIndex() const { return QObject::staticMetaObject.methodCount(); }

    int qt_metacall(QMetaObject::Call call, int id, void** argv) override
    {
        // QObject deals with its own methods and takes their count off the id, so a call to
        // slotIndex() arrives here as 0.
        id = QObject::qt_metacall(call, id, argv);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        if (id == 0) {
            QVariantList args;
            // argv[0] is the place for a return value, so parameter i is at argv[i + 1]. Each
            // argument is copied into a QVariant, and the handler may keep the list after the
            // signal has returned.
            for (int i = 0; i < m_signal.parameterCount(); ++i)
                args.append(QVariant(m_signal.parameterMetaType(i), argv[i + 1]));
            m_handler(args);
        }
        return id - 1;
    }

private:
    QMetaMethod m_signal;
    std::function<void(const QVariantList&)> m_handler;
};

// ---------------------------------------------------------------------------------------------
// Libraries loaded for creation; they stay loaded for the life of the program, since the classes
// they define may be in use anywhere.

QHash<QString, QLibrary*>& loadedLibraries()
{
    static QHash<QString, QLibrary*> libs;
    return libs;
}

int& liveObjects()
{
    static int count = 0;
    return count;
}

QString& registryOverride()
{
    static QString path;
    return path;
}

QString programFolder()
{
    // On Linux this link leads to the running program and can be read before an application object
    // exists. When it cannot be read, the current folder is used.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath();
}

[[noreturn]] void cannotCreate(const QString& progId, const QString& why)
{
    throw vb::VbError(vb::errCantCreateObject,
                      QStringLiteral("ActiveX component can't create object '%1': %2").arg(progId, why), progId);
}

} // namespace

// =============================================================================================
// PropertyBag

namespace {
// Two texts are compared as texts, so "1" and "1.0" differ. In other pairs both sides go through
// CDbl, which makes the text "1" equal to the number 1. Where CDbl fails, QVariant's own
// comparison decides.
bool sameAutomationValue(const QVariant& a, const QVariant& b)
{
    const auto isText = [](const QVariant& v) { return v.metaType().id() == QMetaType::QString; };
    if (isText(a) && isText(b))
        return a.toString() == b.toString();
    try {
        return vb::CDbl(a) == vb::CDbl(b);
    } catch (const vb::VbError&) {
        return a == b;
    }
}
} // namespace

QVariant PropertyBag::ReadProperty(const QString& name, const QVariant& defaultValue) const
{
    auto it = m_values.constFind(name);
    return it == m_values.constEnd() ? defaultValue : *it;
}

// A value equal to its default is not stored, and an earlier one is removed. ReadProperty must
// therefore be given the same default to get the value back. An invalid default turns this off,
// and the value is stored as it is.
void PropertyBag::WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue)
{
    if (defaultValue.isValid() && sameAutomationValue(value, defaultValue))
        m_values.remove(name);
    else
        m_values.insert(name, value);
}

bool PropertyBag::contains(const QString& name) const
{
    return m_values.contains(name);
}

QStringList PropertyBag::names() const
{
    return m_values.keys();
}

void PropertyBag::clear()
{
    m_values.clear();
}

// Values are written as text, so a loaded bag holds strings whatever the types were, and the
// reader has to convert them.
void PropertyBag::save(const QString& file, const QString& bagName) const
{
    const bool ok = updateSectionFile(file, [&](SectionFile& f) {
        // The bag's section is replaced as a whole, so a property no longer in the bag leaves the
        // file too. Other sections keep their place and content.
        Section s{bagName, {}};
        for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
            s.values.append({it.key(), vb::CStr(*it)});
        if (Section* old = findSection(f, bagName))
            *old = s;
        else
            f.append(s);
    });
    if (!ok)
        throw vb::VbError(vb::errPathFileAccess, QString(), file);
}

PropertyBag PropertyBag::load(const QString& file, const QString& bagName)
{
    // When the file has no such section the bag stays empty, and ReadProperty then gives its
    // callers' defaults.
    PropertyBag bag;
    const SectionFile f = readSectionFile(file);
    if (const Section* s = findSection(f, bagName))
        for (const auto& kv : s->values)
            bag.m_values.insert(kv.first, kv.second);
    return bag;
}

// =============================================================================================
// Registration and class objects

AxControl::~AxControl() = default;
AxWindowProc::~AxWindowProc() = default;

QString registryPath()
{
    // An empty override means registry.ini beside the program, so setRegistryPath with an empty
    // string brings that default back.
    const QString& p = registryOverride();
    return p.isEmpty() ? programFolder() + QLatin1String("/registry.ini") : p;
}

void setRegistryPath(const QString& path)
{
    registryOverride() = path;
}

int registerLibrary(const AxLibraryInfo& info, const QString& libraryPath)
{
    if (libraryPath.isEmpty() || info.libid.isEmpty())
        return SELFREG_E_CLASS;
    const bool ok = updateSectionFile(registryPath(), [&](SectionFile& file) {
        // The library's own old entries go first, so registering twice replaces them. Left in
        // place, they would come before the new ones and findSection would go on finding them.
        removeLibraryEntries(file, info);
        file.append(Section{typeLibKey(info.libid),
                            {{QStringLiteral("name"), info.typeLibName},
                             {QStringLiteral("version"), info.version},
                             {QStringLiteral("helpstring"), info.helpText},
                             {QStringLiteral("path"), libraryPath}}});
        for (const AxClassInfo& c : info.classes) {
            file.append(Section{clsidKey(c.clsid),
                                {{QStringLiteral("name"), className(c)},
                                 {QStringLiteral("progid"), c.progId},
                                 {QStringLiteral("path"), libraryPath},
                                 {QStringLiteral("typelib"), info.libid},
                                 {QStringLiteral("interface"), c.iid},
                                 {QStringLiteral("events"), c.eventsIid}}});
            Section ids{dispIdKey(c.clsid), {}};
            // The pairs hold identifier and name; they are stored the other way round, as
            // name=identifier, which GetIDOfName and GetNameOfID rely on.
            for (const auto& d : c.dispids)
                ids.values.append({d.second, hexId(d.first)});
            file.append(ids);
            // A ProgID registered by another library is taken over, as the Windows registry does.
            removeSections(file, [&](const Section& s) {
                return s.name.compare(progIdKey(c.progId), Qt::CaseInsensitive) == 0;
            });
            file.append(Section{progIdKey(c.progId), {{QStringLiteral("clsid"), c.clsid}}});
            // Without the test, classes that have no interface would all write the same key with
            // an empty identifier. For Lib.Class the interface is named _Class and the events
            // interface __Class.
            if (!c.iid.isEmpty())
                file.append(Section{interfaceKey(c.iid),
                                    {{QStringLiteral("name"), QLatin1Char('_') + className(c)},
                                     {QStringLiteral("typelib"), info.libid}}});
            if (!c.eventsIid.isEmpty())
                file.append(Section{interfaceKey(c.eventsIid),
                                    {{QStringLiteral("name"), QLatin1String("__") + className(c)},
                                     {QStringLiteral("typelib"), info.libid}}});
        }
    });
    return ok ? S_OK : SELFREG_E_CLASS;
}

int unregisterLibrary(const AxLibraryInfo& info)
{
    // This also succeeds when nothing was registered, and leaves ProgIDs that now belong to
    // another library's class.
    const bool ok = updateSectionFile(registryPath(), [&](SectionFile& file) { removeLibraryEntries(file, info); });
    return ok ? S_OK : SELFREG_E_CLASS;
}

int getClassObject(const AxLibraryInfo& info, const QString& clsid, void** factory)
{
    // The result is set to null before the search, so an unknown class leaves no stray pointer. On
    // success the caller owns the new factory. It travels as void* and CreateObject casts it back
    // to AxClassFactory*, so exactly that type must be stored.
    if (!factory)
        return E_POINTER;
    *factory = nullptr;
    for (const AxClassInfo& c : info.classes) {
        if (c.clsid.compare(clsid, Qt::CaseInsensitive) == 0) {
            *factory = new AxClassFactory(c);
            return S_OK;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

int canUnloadNow()
{
    // The count covers the controls that CreateObject made and that are not yet destroyed.
    return liveObjects() == 0 ? S_OK : S_FALSE;
}

// A step that fails on the way to the control throws through cannotCreate, with the ProgID and the
// reason, so callers need not test the result for null.
AxControl* CreateObject(const QString& progId, QWidget* parent, const QString& bagFile, const QString& bagName)
{
    // p and c below point into this copy of the registry, so it must live as long as they are
    // used.
    const SectionFile reg = readSectionFile(registryPath());
    const Section* p = findSection(reg, progIdKey(progId));
    const QString clsid = p ? p->value(QStringLiteral("clsid")) : QString();
    const Section* c = clsid.isEmpty() ? nullptr : findSection(reg, clsidKey(clsid));
    if (!c)
        cannotCreate(progId, QStringLiteral("it is not registered in %1").arg(registryPath()));
    const QString path = c->value(QStringLiteral("path"));

    // For a new path the [] puts in a null entry, which lib refers to. A failed load takes the
    // entry out again so that a later call starts afresh; lib must not be touched after that.
    QLibrary*& lib = loadedLibraries()[path];
    if (!lib) {
        auto* l = new QLibrary(path);
        if (!l->load()) {
            const QString why = l->errorString();
            delete l;
            loadedLibraries().remove(path);
            cannotCreate(progId, QStringLiteral("its library cannot be loaded (%1)").arg(why));
        }
        lib = l;
    }
    using GetClassObjectFn = int (*)(const char*, void**);
    // The cast checks nothing: the library's export must have just this signature, with the CLSID
    // as zero-terminated Latin-1 text.
    auto getClass = reinterpret_cast<GetClassObjectFn>(lib->resolve("DllGetClassObject"));
    if (!getClass)
        cannotCreate(progId, QStringLiteral("%1 exports no DllGetClassObject").arg(path));
    void* raw = nullptr;
    const QByteArray clsidLatin = clsid.toLatin1();
    if (getClass(clsidLatin.constData(), &raw) != S_OK || !raw)
        cannotCreate(progId, QStringLiteral("%1 does not offer the class %2").arg(path, clsid));
    // The factory belongs to this call and is deleted on return as well as on a throw.
    std::unique_ptr<AxClassFactory> factory(static_cast<AxClassFactory*>(raw));
    AxControl* control = factory->CreateInstance(parent);
    if (!control)
        cannotCreate(progId, QStringLiteral("the class refused to create an instance"));
    control->setObjectName(className(factory->info()));
    // The count goes up before the control's state is read, and the destroyed signal lowers it,
    // which also covers the delete in the catch block below.
    ++liveObjects();
    QObject::connect(control, &QObject::destroyed, [] { --liveObjects(); });

    try {
        // The file read here is a temporary, and the pointer found in it is dead after this
        // statement. So just the answer is kept, and the bag is loaded separately.
        const bool hasState = !bagFile.isEmpty() && !bagName.isEmpty()
            && findSection(readSectionFile(bagFile), bagName) != nullptr;
        if (hasState)
            control->ReadProperties(PropertyBag::load(bagFile, bagName));
        else
            control->InitProperties();
    } catch (...) {
        // A control whose start failed must not stay behind; it is deleted and the original error
        // goes on to the caller.
        delete control;
        throw;
    }
    return control;
}

// =============================================================================================
// Late binding

QVariant Get(QObject* obj, const QString& property)
{
    requireObject(obj);
    const QMetaObject* mo = obj->metaObject();
    const int idx = findProperty(mo, property);
    if (idx < 0) {
        // A method without arguments can be read like a property. Get and Call hand over to each
        // other after checking that the other will find the member, so they cannot go round in
        // circles.
        if (findMethod(mo, property, 1, 0) >= 0)
            return Call(obj, property);
        noSuchMember(obj, property);
    }
    const QMetaProperty p = mo->property(idx);
    if (!p.isReadable())
        throw vb::VbError(394, QString(), property);
    return p.read(obj);
}

void Put(QObject* obj, const QString& property, const QVariant& value)
{
    requireObject(obj);
    const QMetaObject* mo = obj->metaObject();
    const int idx = findProperty(mo, property);
    if (idx < 0)
        noSuchMember(obj, property);
    const QMetaProperty p = mo->property(idx);
    if (!p.isWritable())
        throw vb::VbError(vb::errReadOnlyProperty, QString(), property);
    // The conversion throws its own error for a value of the wrong type; a false from write means
    // that the property turned the converted value down.
    if (!p.write(obj, toMemberType(value, p.metaType())))
        throw vb::VbError(vb::errInvalidPropertyValue, QString(), property);
}

QVariant Call(QObject* obj, const QString& method, const QVariantList& args)
{
    requireObject(obj);
    // The limit comes from argv below, which has 11 places: one for the result and ten for
    // arguments.
    if (args.size() > 10)
        throw vb::VbError(vb::errInvalidCall);
    const QMetaObject* mo = obj->metaObject();
    const int idx = findMethod(mo, method, 1, static_cast<int>(args.size()));
    if (idx < 0) {
        if (args.isEmpty() && findProperty(mo, method) >= 0)
            return Get(obj, method);
        noSuchMember(obj, method);
    }
    const QMetaMethod m = mo->method(idx);

    QVariantList converted;
    // The arguments are converted before the call, so a mismatch in the last one throws before the
    // method has done anything.
    converted.reserve(args.size());
    for (int i = 0; i < args.size(); ++i)
        converted.append(toMemberType(args[i], m.parameterMetaType(i)));

    void* argv[11] = {};
    QVariant result;
    const QMetaType returnType = m.returnMetaType();
    // Qt writes the result to the address in argv[0]. For a QVariant return that is result itself;
    // for other types result first gets a default value of the type, and its storage is filled.
    // For void, argv[0] stays null and result stays invalid.
    if (returnType.id() == QMetaType::QVariant)
        argv[0] = &result;
    else if (returnType.isValid() && returnType.id() != QMetaType::Void) {
        result = QVariant(returnType);
        argv[0] = result.data();
    }
    // A QVariant parameter needs the address of the variant itself, while data() would give the
    // address of what it holds. These pointers lead into converted, which must stay unchanged
    // until the call is over.
    for (int i = 0; i < converted.size(); ++i)
        argv[i + 1] = m.parameterMetaType(i).id() == QMetaType::QVariant ? static_cast<void*>(&converted[i])
                                                                            : converted[i].data();
    QMetaObject::metacall(obj, QMetaObject::InvokeMetaMethod, idx, argv);
    return result;
}

QMetaObject::Connection On(QObject* obj, const QString& event, std::function<void(const QVariantList&)> handler)
{
    requireObject(obj);
    const int idx = findMethod(obj->metaObject(), event, 2, 0);
    if (idx < 0)
        noSuchMember(obj, event);
    // The sink stays with obj until obj is destroyed, even if the returned connection is cut
    // earlier.
    auto* sink = new EventSink(obj, obj->metaObject()->method(idx), std::move(handler));
    // The direct connection runs the handler inside the emit, while the argument pointers are
    // still valid.
    return QMetaObject::connect(obj, idx, sink, sink->slotIndex(), Qt::DirectConnection);
}

bool HasMember(QObject* obj, const QString& name)
{
    // A null object simply has no members here, where Get, Put, Call and On throw.
    if (!obj)
        return false;
    const QMetaObject* mo = obj->metaObject();
    if (findProperty(mo, name) >= 0 || findMethod(mo, name, 2, 0) >= 0)
        return true;
    const QByteArray latin = name.toLatin1();
    // A method counts with whatever number of arguments, so findMethod, which wants an exact
    // number, cannot answer this.
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = mo->method(i);
        if (m.access() == QMetaMethod::Public && QLatin1String(m.name()).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace {
int twipsPerPixel(bool horizontal)
{
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        ? QGuiApplication::primaryScreen()
        : nullptr;
    // A twip is 1/1440 inch, so 96 dots per inch give 15 twips a pixel and 144 give 10. At 192 the
    // quotient 7.5 is rounded to the even 8. Without a GUI application or a screen, 96 is assumed.
    const double dpi = screen ? (horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY()) : 96.0;
    return dpi > 0 ? static_cast<int>(vb::roundHalfEven(1440.0 / dpi)) : 15;
}
} // namespace

int TwipsPerPixelX()
{
    return twipsPerPixel(true);
}

int TwipsPerPixelY()
{
    return twipsPerPixel(false);
}

// =============================================================================================
// Dispatch identifiers

namespace {
const Section* dispIds(const SectionFile& reg, const QString& progId)
{
    const Section* p = findSection(reg, progIdKey(progId));
    // Goes from the ProgID to the CLSID and on to its identifier section. The pointer leads into
    // reg, which the caller must keep alive.
    return p ? findSection(reg, dispIdKey(p->value(QStringLiteral("clsid")))) : nullptr;
}
} // namespace

int GetIDOfName(const QString& progId, const QString& name)
{
    const SectionFile reg = readSectionFile(registryPath());
    if (const Section* s = dispIds(reg, progId)) {
        for (const auto& kv : s->values) {
            if (kv.first.compare(name, Qt::CaseInsensitive) == 0) {
                bool ok = false;
                // Base 0 accepts the 0x prefix that hexId writes. The value is read as 64 bits
                // because 0xFFFFFFFC is 4294967292, too large for an int; the cast then turns it
                // back into -4.
                const qint64 id = kv.second.toLongLong(&ok, 0);
                return ok ? static_cast<int>(id) : -1;
            }
        }
    }
    return -1;
}

QString GetNameOfID(const QString& progId, int dispid)
{
    const SectionFile reg = readSectionFile(registryPath());
    if (const Section* s = dispIds(reg, progId)) {
        for (const auto& kv : s->values) {
            bool ok = false;
            // A value that cannot be read converts to 0, so ok is tested as well, or it would
            // match a search for identifier 0.
            if (static_cast<int>(kv.second.toLongLong(&ok, 0)) == dispid && ok)
                return kv.first;
        }
    }
    return QString();
}

// =============================================================================================
// Window handles

namespace {
struct HandleTable {
    QHash<qint32, QPointer<QWidget>> widgets;
    QHash<const QWidget*, qint32> handles;
    // Handles run 16, 20, 24 and so on, which leaves 0 free to mean "no window".
    qint32 next = 0x10;
};
HandleTable& handleTable()
{
    static HandleTable t;
    return t;
}
} // namespace

qint32 hwndOf(QWidget* widget)
{
    if (!widget)
        return 0;
    HandleTable& t = handleTable();
    // A widget that was asked about before gets the same handle again for as long as it lives.
    auto it = t.handles.constFind(widget);
    if (it != t.handles.constEnd())
        return *it;
    const qint32 h = t.next;
    t.next += 4;
    t.handles.insert(widget, h);
    t.widgets.insert(h, widget);
    // Both entries go when the widget does. Otherwise a new widget at the same address would be
    // given the old one's handle. The captured pointer serves as a key here and is not followed.
    QObject::connect(widget, &QObject::destroyed, [widget, h] {
        handleTable().handles.remove(widget);
        handleTable().widgets.remove(h);
    });
    return h;
}

QWidget* widgetOf(qint32 hwnd)
{
    // An unknown handle gives an empty QPointer and so null.
    return handleTable().widgets.value(hwnd);
}

qintptr SendMessageA(qint32 hwnd, quint32 msg, quintptr wParam, qintptr lParam)
{
    // AxWindowProc is a separate base beside QWidget, so the cast has to look at the real object.
    // For an unknown handle, or a widget without a window procedure, it gives null and the message
    // is answered with 0.
    auto* target = dynamic_cast<AxWindowProc*>(widgetOf(hwnd));
    return target ? target->WindowProc(msg, wParam, lParam) : 0;
}

} // namespace ax
