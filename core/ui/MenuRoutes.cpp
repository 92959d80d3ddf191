// The main menu's routes to the windows it shows: the one place of the main window that names the
// window classes of every subsystem.
#include "Form1.h"
#include "Settings.h"
#include "frmAbout1.h"
#include "frmUpdate.h"
#include "frmdonate.h"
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
#include "station/ui/frmSendPM.h"

namespace core {

// Every call names the window class as the template argument and passes the menu entry, then how
// the window is shown, then in some cases a condition. Modal and Modeless come into scope through
// the using enum below. A new window needs its header above and one more call here.
void Form1::routeMenus()
{
    using enum Shown;
    // Three entries pass this condition: composing an email, the remote gateway window and sending
    // a PM. The other entries leave the argument out and take the default of route, among them
    // both inboxes, the logs and the settings.
    constexpr Needs port = Needs::OpenPort;

    route<mailgw::Address>(mnuAddressBook, Modal);
    route<mailgw::frmEmailserver>(mnuPOP3Gateway, Modeless);
    route<mailgw::frmGateWayLog>(mnuGatewayLog, Modeless);
    route<gps::frmgps>(mnuGPSTracker, Modeless);
    route<gps::frmGPStx2>(mnuGPSBeacon, Modeless);
    route<station::frmHeardList>(mnuHeardList, Modeless);
    route<gps::frmMcs>(mnuMCSBridge, Modeless); // the entry stays disabled
    route<mailgw::email>(mnuCompose, Modal, port);
    route<mailgw::frmInbox>(mnuEmailInbox, Modeless);
    route<mailgw::frmPing>(mnuRemoteGateway, Modal, port);
    route<station::frmSendPM>(mnuSendPM, Modeless, port);
    route<station::frmPMMessages>(mnuPMInbox, Modeless);
    route<station::frmBeacon>(mnuBeacon1, Modeless);
    route<station::frmBeacon2>(mnuBeacon2, Modeless);
    route<station::frmBulletin>(mnuBulletin, Modeless);
    route<Settings>(mnuOptions, Modal);
    route<frmAbout1>(mnuAbout, Modal);
    route<frmUpdate>(mnuUpdates, Modal);
    route<frmdonate>(mnuDonate, Modeless);
}

} // namespace core
