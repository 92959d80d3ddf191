#pragma once
// The gateway check: a station asks whether a gateway relays mail, the gateway answers.
#include <QObject>
#include <QString>

namespace services {
class Services;
}

namespace mailgw {

// What the gateway check shows: the answer in the check window's status box, and the failure of an
// answer to a ping addressed here.
class GatewayCheck : public QObject {
    Q_OBJECT
public:
    // The program's one, owned by its services (services::Services).
    static GatewayCheck& instance();

signals:
    // An answer to this station's ping: "Email Gateway On", "Email Gateway Off" or empty. The check
    // window's status box shows it (loading the window hidden when it is not loaded).
    void status(const QString& text);
    // A ping addressed here could not be answered: a message box with the error's description.
    void failed(const QString& description);

private:
    friend class services::Services; // the one owner makes it
    GatewayCheck() = default;
};

// ENQ "1" gateway ESC asking station CR: is the gateway switched on as a relay?
QString GatewayPingRequest(const QString& gateway, const QString& asking);
// ENQ "2" status ESC gateway ESC asking station CR; status "y", "n" or empty.
QString GatewayPingReply(const QString& status, const QString& gateway, const QString& asking);

// Code 1: a gateway ping; payload from the first field, line end included.
void GatewayPing(const QString& payload);
// Code 2: a gateway's answer to a ping; payload from the first field, line end included.
void GatewayRespond(const QString& payload);

} // namespace mailgw
