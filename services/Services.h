#pragma once
// The one owner of the program's services. It creates every service in one place, in a fixed order
// (what the others report to first: the notices, then the radio link, then each subsystem), routes
// reception to them, and destroys them in reverse order when it goes. The accessors the callers use
// (core::radio(), core::notices(), station::query(), mailgw::RelayQueue::instance(), gps::mcs(), ...)
// return the instances of the owner that lives now; they are defined here, beside the owner.
//
// The program makes its owner at start and keeps it until the event loop has ended; a test gets fresh
// services by making its own owner, and nothing is left of them when it goes. One owner lives at a
// time.
#include <QObject>

#include <functional>
#include <memory>

#include "mailgw/Relay.h"
#include "mailgw/SmtpAccount.h"

namespace core {
class ChatLogFile;
class Notices;
class RadioLink;
} // namespace core
namespace station {
class HeardListStore;
class Presence;
class Query;
class PrivateMessages;
} // namespace station
namespace mailgw {
class GatewayCheck;
class InboxStore;
class Pop3Service;
class Pop3Gateway;
} // namespace mailgw
namespace gps {
class PositionCapture;
class McsBridge;
} // namespace gps

namespace services {

class Services : public QObject {
    Q_OBJECT
public:
    Services();
    ~Services() override;
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // The owner that lives now; null before the first and after the last.
    static Services* current();

    // In the order they are made; they go in the reverse order.
    std::unique_ptr<core::Notices> notices;
    std::unique_ptr<core::ChatLogFile> chatLog;
    std::unique_ptr<core::RadioLink> radio;
    std::unique_ptr<station::HeardListStore> heardList;
    std::unique_ptr<station::Presence> presence;
    std::unique_ptr<station::Query> query;
    std::unique_ptr<station::PrivateMessages> privateMessages;
    mailgw::RelayTimeouts relayTimeouts;
    std::function<mailgw::SmtpAccount()> smtpAccountSource;
    std::unique_ptr<mailgw::RelayQueue> relay;
    std::unique_ptr<mailgw::GatewayCheck> gatewayCheck;
    std::unique_ptr<mailgw::InboxStore> inbox;
    std::unique_ptr<mailgw::Pop3Service> pop3Service;
    std::unique_ptr<mailgw::Pop3Gateway> pop3Gateway;
    std::unique_ptr<gps::PositionCapture> capture;
    std::unique_ptr<gps::McsBridge> mcs;
};

} // namespace services
