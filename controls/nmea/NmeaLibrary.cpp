// The library's identity: type library Nmea with the one control NmeaCtl.
#include "Ax.h"
#include "NmeaCtl.h"

namespace {

ax::AxLibraryInfo nmeaLibraryInfo()
{
    ax::AxClassInfo ctl;
    ctl.progId = QStringLiteral("Nmea.NmeaCtl");
    // COM clients find the control and its interfaces by these ids, so a changed value makes it a
    // different control to them.
    ctl.clsid = QStringLiteral("{54E6D53B-9528-4C51-8F3B-B6C449614E5B}");
    ctl.iid = QStringLiteral("{9C212837-9F15-4913-9AA0-4718D3E326F8}");       // _NmeaCtl
    ctl.eventsIid = QStringLiteral("{4CBAB559-E77D-4B08-B313-5D8FC0FAD571}"); // __NmeaCtl
    // Makes a new control owned by the parent widget; with a null parent the caller has to delete
    // it.
    ctl.create = [](QWidget* parent) -> ax::AxControl* { return new NmeaCtl(parent); };
    // The names repeat NmeaCtl's properties, invokable methods and signals as plain text, so a
    // rename there must be made here too. COM clients may have the numbers built in: an id in use
    // must keep its member, and a new member needs a new id. Events are numbered apart, 1 to 10,
    // in the order the signals are declared.
    ctl.dispids = {
        {0x68030004, QStringLiteral("PlayLogFile")},
        {0x68030003, QStringLiteral("CommPort")},
        {0x68030002, QStringLiteral("DumpNMEA")},
        {0x6003000D, QStringLiteral("Poll")},
        {0x6003000F, QStringLiteral("NMEA_Parse")},
        {0x60030014, QStringLiteral("kLongToDegText")},
        {0x60030015, QStringLiteral("kLongToDateTimeText")},
        {0x60030016, QStringLiteral("kLongToDateText")},
        {0x60030017, QStringLiteral("kTextToDegLong")},
        {0x60030018, QStringLiteral("kTextToDateLong")},
        {0x68030001, QStringLiteral("Settings")},
        {0x68030000, QStringLiteral("PollInterval")},
        // events (__NmeaCtl)
        {1, QStringLiteral("NMEAMsg")},
        {2, QStringLiteral("Position")},
        {3, QStringLiteral("Waypoint")},
        {4, QStringLiteral("Depth")},
        {5, QStringLiteral("VMG")},
        {6, QStringLiteral("Heading")},
        {7, QStringLiteral("WindApparent")},
        {8, QStringLiteral("WindTrue")},
        {9, QStringLiteral("Velocity")},
        {10, QStringLiteral("CommError")},
    };

    ax::AxLibraryInfo info;
    info.typeLibName = QStringLiteral("Nmea");
    info.libid = QStringLiteral("{F24A8021-1223-45E6-9222-756E890BDA40}");
    info.version = QStringLiteral("1.0");
    info.helpText = QStringLiteral("Pellory NMEA Communication Control");
    info.classes = {ctl};
    return info;
}

} // namespace

AX_DECLARE_LIBRARY(nmeaLibraryInfo)
