// The main window's menu entries and boxes that reach the windows and routines of the subsystems:
// the one place that names the window classes of every subsystem, above them all.
#include "MenuRoutes.h"

#include <QCheckBox>

#include "core/ui/Form1.h"
#include "core/ui/Settings.h"
#include "core/ui/frmAbout1.h"
#include "core/ui/frmUpdate.h"
#include "core/ui/frmdonate.h"
#include "gps/ui/frmGPStx2.h"
#include "gps/ui/frmMcs.h"
#include "gps/ui/frmgps.h"
#include "mailgw/ui/Address.h"
#include "mailgw/ui/email.h"
#include "mailgw/ui/frmEmailserver.h"
#include "mailgw/ui/frmGateWayLog.h"
#include "mailgw/ui/frmInbox.h"
#include "mailgw/ui/frmPing.h"
#include "station/ui/frmBeacon.h"
#include "station/ui/frmBeacon2.h"
#include "station/ui/frmBulletin.h"
#include "station/ui/frmHeardList.h"
#include "station/ui/frmPMMessages.h"
#include "station/ui/Beacons.h"
#include "station/ui/StationMenus.h"
#include "station/ui/frmSendPM.h"

namespace app {

void RouteMenus(core::Form1& f)
{
    using core::Form1;
    using core::Settings;
    using core::frmAbout1;
    using core::frmUpdate;
    using core::frmdonate;
    using enum Form1::Shown;
    constexpr Form1::Needs port = Form1::Needs::OpenPort;

    // The beacon boxes start and stop their beacon on every change, by the user or by code.
    QObject::connect(f.Check1, &QCheckBox::toggled, &f, [] { station::Check1_Click(); });
    QObject::connect(f.Check2, &QCheckBox::toggled, &f, [] { station::Check2_Click(); });
    QObject::connect(f.mnuOnline, &QAction::triggered, &f, [] { station::mnuOnline_Menu(); });
    QObject::connect(f.mnuAway, &QAction::triggered, &f, [] { station::mnuAway_Menu(); });
    QObject::connect(f.mnuQueryStations, &QAction::triggered, &f, [] { station::mnuQuery_Click(); });

    // Naming the class (not its name) makes a misspelt window a build error.
    f.route<mailgw::Address>(f.mnuAddressBook, Modal);
    f.route<mailgw::frmEmailserver>(f.mnuPOP3Gateway, Modeless);
    f.route<mailgw::frmGateWayLog>(f.mnuGatewayLog, Modeless);
    f.route<gps::frmgps>(f.mnuGPSTracker, Modeless);
    f.route<gps::frmGPStx2>(f.mnuGPSBeacon, Modeless);
    f.route<station::frmHeardList>(f.mnuHeardList, Modeless);
    f.route<gps::frmMcs>(f.mnuMCSBridge, Modeless); // the entry stays disabled
    f.route<mailgw::email>(f.mnuCompose, Modal, port);
    f.route<mailgw::frmInbox>(f.mnuEmailInbox, Modeless);
    f.route<mailgw::frmPing>(f.mnuRemoteGateway, Modal, port);
    f.route<station::frmSendPM>(f.mnuSendPM, Modeless, port);
    f.route<station::frmPMMessages>(f.mnuPMInbox, Modeless);
    f.route<station::frmBeacon>(f.mnuBeacon1, Modeless);
    f.route<station::frmBeacon2>(f.mnuBeacon2, Modeless);
    f.route<station::frmBulletin>(f.mnuBulletin, Modeless);
    f.route<Settings>(f.mnuOptions, Modal);
    f.route<frmAbout1>(f.mnuAbout, Modal);
    f.route<frmUpdate>(f.mnuUpdates, Modal);
    f.route<frmdonate>(f.mnuDonate, Modeless);
}

} // namespace app
