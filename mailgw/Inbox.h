#pragma once
// The e-mail inbox: mail delivered over the air and the gateway's notices.
#include <QObject>
#include <QString>

namespace services {
class Services;
}

namespace mailgw {

// The inbox store: the mail delivered over the air goes into the table Email through the store's
// own data control; what the inbox window shows is told by signals.
class InboxStore : public QObject {
    Q_OBJECT
public:
    // The program's one, owned by its services (services::Services).
    static InboxStore& instance();

    // The inbox list could not be reloaded after a delivery: the message box and the error log.
    void listFailed(const QString& description);

signals:
    // The inbox window's notice (its Label1); the window is loaded hidden when it is not loaded.
    void notice(const QString& text);
    // A delivery was heard: the inbox window reloads its list (Populate), loading itself hidden when
    // it is not loaded. A failure there is handed back to listFailed.
    void populate();
    // A message box with no icon, OK only and the default title. A delivered message that could not
    // be stored is told here, and also in the error log (when on) and the status bar.
    void message(const QString& text);

private:
    friend class services::Services; // the one owner makes it
    InboxStore() = default;
};

// Code 11: one e-mail delivered to this station; payload from the first field, line end included.
void EmailSave(const QString& payload);
// Codes 12 and 13: the inbox window's notice ("There are no messages!" / "You have new messages!").
void InboxNotice(const QString& text);

} // namespace mailgw
