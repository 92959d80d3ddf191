#pragma once
// Status > Online and Status > Away: the mailbox and the automatic reply switch together, the other
// stations hear a status line and the menu's check mark moves. The status lives in the settings.
#include <QObject>

namespace station {

class Presence : public QObject {
    Q_OBJECT
signals:
    // A status was chosen (true: Away, false: Online): the menu's check mark moves to it.
    void statusChanged(bool away);
};

// The program's presence service, owned by the program's services (services::Services).
Presence& presence();

// The entries themselves; a failure (settings file, port) goes to the caller, as the main window's
// load expects.
void mnuOnline_Click();
void mnuAway_Click();

} // namespace station
