/*
 * Builds the program's services in one constructor, takes them down in reverse order and hands out
 * references to them through accessors. The pointer g_current joins these parts: the constructor
 * sets it before making the first service, the destructor clears it after the last one is gone,
 * and the accessors read it through owner(). Calling an accessor with no owner alive, or making a
 * second owner beside a living one, ends the program through qFatal. A reference obtained here is
 * valid until its owner goes, so it must not be kept for use with a later owner.
 */
#include "Services.h"

#include <QtGlobal>

#include "core/ChatLogFile.h"
#include "core/Notices.h"
#include "core/RadioLink.h"
#include "gps/McsBridge.h"
#include "gps/PositionCapture.h"
#include "mailgw/GatewayCheck.h"
#include "mailgw/Inbox.h"
#include "mailgw/Pop3Gateway.h"
#include "mailgw/Pop3Service.h"
#include "services/Reception.h"
#include "station/HeardList.h"
#include "station/Presence.h"
#include "station/PrivateMessages.h"
#include "station/Query.h"

namespace services {

namespace {

Services* g_current = nullptr;

// The owner that lives now; a service asked for with none is a fault of the caller.
Services& owner(const char* service)
{
    if (!g_current)
        qFatal("%s asked for with no services::Services alive", service);
    return *g_current;
}

} // namespace

Services::Services()
{
    if (g_current)
        qFatal("a second services::Services while one lives");
    // Set before any service is made, so a service's constructor can call the accessors of
    // services made earlier. Its own pointer and the later ones are still null at that point, so
    // it must not call those.
    g_current = this;
    notices = std::make_unique<core::Notices>();
    chatLog = std::make_unique<core::ChatLogFile>();
    radio = std::make_unique<core::RadioLink>();
    heardList = std::make_unique<station::HeardListStore>();
    presence = std::make_unique<station::Presence>();
    query = std::make_unique<station::Query>();
    privateMessages = std::make_unique<station::PrivateMessages>();
    relay.reset(new mailgw::RelayQueue);
    gatewayCheck.reset(new mailgw::GatewayCheck);
    inbox.reset(new mailgw::InboxStore);
    pop3Service.reset(new mailgw::Pop3Service);
    pop3Gateway.reset(new mailgw::Pop3Gateway);
    capture = std::make_unique<gps::PositionCapture>();
    mcs = std::make_unique<gps::McsBridge>();
    RouteReception();
}

// The resets are written out because members would otherwise be destroyed after this body, with
// g_current already null, and an accessor call from a service's destructor would then be fatal. A
// unique_ptr is already null while its object is being deleted, so a destructor must not use its
// own service's accessor.
Services::~Services()
{
    // In reverse order: while one goes, every service made before it is still there.
    mcs.reset();
    capture.reset();
    pop3Gateway.reset();
    pop3Service.reset();
    inbox.reset();
    gatewayCheck.reset();
    relay.reset();
    // Releases whatever the function object captured at its place in the reverse order, while the
    // services made before it still exist.
    smtpAccountSource = {};
    privateMessages.reset();
    query.reset();
    presence.reset();
    heardList.reset();
    radio.reset();
    chatLog.reset();
    notices.reset();
    g_current = nullptr;
}

// Gives null when no owner lives, where the accessors would end the program, so it can be used to
// test for one.
Services* Services::current()
{
    return g_current;
}

} // namespace services

// The accessors of the services, each returning the instance of the owner that lives now.

namespace core {
Notices& notices()
{
    return *services::owner("core::notices()").notices;
}
ChatLogFile& chatLogFile()
{
    return *services::owner("core::chatLogFile()").chatLog;
}
RadioLink& radio()
{
    return *services::owner("core::radio()").radio;
}
} // namespace core

namespace station {
HeardListStore& heardListStore()
{
    return *services::owner("station::heardListStore()").heardList;
}
Presence& presence()
{
    return *services::owner("station::presence()").presence;
}
Query& query()
{
    return *services::owner("station::query()").query;
}
PrivateMessages& privateMessages()
{
    return *services::owner("station::privateMessages()").privateMessages;
}
} // namespace station

namespace mailgw {
// This and smtpAccountSource() return members held by value, so callers can assign through the
// reference and the change lasts as long as the owner.
RelayTimeouts& relayTimeouts()
{
    return services::owner("mailgw::relayTimeouts()").relayTimeouts;
}
std::function<SmtpAccount()>& smtpAccountSource()
{
    return services::owner("mailgw::smtpAccountSource()").smtpAccountSource;
}
RelayQueue& RelayQueue::instance()
{
    return *services::owner("mailgw::RelayQueue").relay;
}
GatewayCheck& GatewayCheck::instance()
{
    return *services::owner("mailgw::GatewayCheck").gatewayCheck;
}
InboxStore& InboxStore::instance()
{
    return *services::owner("mailgw::InboxStore").inbox;
}
Pop3Service& Pop3Service::instance()
{
    return *services::owner("mailgw::Pop3Service").pop3Service;
}
Pop3Gateway& Pop3Gateway::instance()
{
    return *services::owner("mailgw::Pop3Gateway").pop3Gateway;
}
} // namespace mailgw

namespace gps {
PositionCapture& tracker()
{
    return *services::owner("gps::tracker()").capture;
}
McsBridge& mcs()
{
    return *services::owner("gps::mcs()").mcs;
}
} // namespace gps
