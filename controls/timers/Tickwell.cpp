/*
 * Describes the timer controls to the host as one library: for each class its name, identifiers, a
 * factory and a table of numbered members. The tables and factories are put together in
 * libraryInfo, which the macro at the end hands on. A host may hold these names and numbers in
 * saved projects or compiled programs, so changing one can break existing users.
 */
#include "Tickwell.h"

#include "EventTimer.h"
#include "SWatch.h"
#include "Wait.h"

namespace Brisquel_Timers {

namespace {

// Makes one factory per control type. Control must derive from ax::AxControl and be constructible
// from a QWidget pointer; the new object goes to the caller, with parent as its Qt parent.
template <class Control>
std::function<ax::AxControl*(QWidget*)> creator()
{
    return [](QWidget* parent) -> ax::AxControl* { return new Control(parent); };
}

// Members of _STimer in the order of the interface.
const QList<QPair<int, QString>> stimerMembers = {
    {0x68030006, QStringLiteral("Interval")},
    {0x68030005, QStringLiteral("Value")},
    {0x68030004, QStringLiteral("Enabled")},
    {0x68030003, QStringLiteral("TimerLoop")},
    {0x68030002, QStringLiteral("Timing")},
    {1, QStringLiteral("Timer")}, // event interface
};

// Members of _MTimer and _HTimer: Timing and TimerLoop trade places and identifiers.
const QList<QPair<int, QString>> mtimerMembers = {
    {0x68030006, QStringLiteral("Interval")},
    {0x68030005, QStringLiteral("Value")},
    {0x68030004, QStringLiteral("Enabled")},
    {0x68030003, QStringLiteral("Timing")},
    {0x68030002, QStringLiteral("TimerLoop")},
    {1, QStringLiteral("Timer")}, // event interface
};

const QList<QPair<int, QString>> waitMembers = {
    {0x68030003, QStringLiteral("WaitTime")},
    {0x68030002, QStringLiteral("Waiting")},
    {0x60030004, QStringLiteral("DoWait")},
    {0x60030005, QStringLiteral("GoWait")},
    {0x6003000A, QStringLiteral("WaitStop")},
};

// The properties carry numbers beginning 0x6803 and the two methods numbers beginning 0x6003, so a
// new member has to follow its kind.
const QList<QPair<int, QString>> swatchMembers = {
    {0x68030005, QStringLiteral("StartTime")},
    {0x68030004, QStringLiteral("StopTime")},
    {0x68030003, QStringLiteral("TimeDiff")},
    {0x68030002, QStringLiteral("Timing")},
    {0x60030008, QStringLiteral("StartMe")},
    {0x60030009, QStringLiteral("StopMe")},
};

} // namespace

ax::AxLibraryInfo libraryInfo()
{
    // Copies the member tables, which are filled when this file's static objects are initialised,
    // so it must not be called before then.
    ax::AxLibraryInfo info;
    info.typeLibName = QStringLiteral("Brisquel_Timers");
    info.libid = QStringLiteral("{5616F5DB-F6AD-4D42-A20E-2099F5D48DD6}");
    info.version = QStringLiteral("1.0");
    info.helpText = QStringLiteral("Brisquel Timers");
    // MTimer and HTimer share one member table but have their own identifiers and factories. A
    // member added to that table therefore has to exist on both; HTimer inherits its properties
    // from MTimer.
    info.classes = {
        {QStringLiteral("Brisquel_Timers.STimer"), QStringLiteral("{C9F1A0DE-AE3F-42DB-A2FF-E52F8A75304E}"),
         QStringLiteral("{CEF1B6F2-030C-4C21-8B71-37020C3354D2}"), QStringLiteral("{6F7B5EA2-5329-4BF9-ABEB-3B1A8F9D7C7C}"),
         creator<STimer>(), stimerMembers},
        {QStringLiteral("Brisquel_Timers.MTimer"), QStringLiteral("{E2BEFA51-31A4-4067-8C28-E3D05638CA1E}"),
         QStringLiteral("{69D2E4B2-9D42-4D1E-A535-9117B2ED4681}"), QStringLiteral("{6C7862B0-92AC-4D7B-8697-25A6BFE0BC5C}"),
         creator<MTimer>(), mtimerMembers},
        {QStringLiteral("Brisquel_Timers.HTimer"), QStringLiteral("{B6B60A94-F0EF-46C3-8F32-89856578E233}"),
         QStringLiteral("{3408D0B1-9A58-4F7D-B056-DD5BEFA45611}"), QStringLiteral("{7C48205D-EE81-4101-8090-6942C6164DDB}"),
         creator<HTimer>(), mtimerMembers},
        {QStringLiteral("Brisquel_Timers.Wait"), QStringLiteral("{8D032672-4959-4453-959C-9791D460341A}"),
         QStringLiteral("{9EE2B5D0-E035-4272-B20A-F963C1D12D8E}"), QStringLiteral("{C7D0EA26-EFA5-4149-8107-F452AFAA4EE2}"),
         creator<Wait>(), waitMembers},
        {QStringLiteral("Brisquel_Timers.SWatch"), QStringLiteral("{922349A6-2FDB-4DD0-BE08-1FFDAD3FB13B}"),
         QStringLiteral("{5BAD59D1-D9EA-41BB-B262-057E37965298}"), QStringLiteral("{57E0292A-9438-4A70-ADD7-B6A83768A0ED}"),
         creator<SWatch>(), swatchMembers},
    };
    return info;
}

} // namespace Brisquel_Timers

// Stands outside the namespace, hence the qualified function name.
AX_DECLARE_LIBRARY(Brisquel_Timers::libraryInfo)
