#pragma once
// Where the user sets what a message says is missing or wrong: the place of a value in the options
// dialog (Tools > Options, its tab, the field's caption) and the hints built from it, added after a
// message's own text or shown in the main window's status bar.
#include <QString>

#include <initializer_list>

#include "serial/PortAccess.h"

namespace core {

// A field of the options dialog: the caption of its tab and its own caption.
struct OptionsField {
    const char* tab;
    const char* field;
};

namespace fields {
inline constexpr OptionsField callsign{"Comms", "My Callsign / Gateway"};
inline constexpr OptionsField commport{"Comms", "Comm Port"};
inline constexpr OptionsField serialDevice{"Comms", "Serial device"};
inline constexpr OptionsField baud{"Comms", "Baud Rate"};
inline constexpr OptionsField emailreply{"Email", "Email Address"};
inline constexpr OptionsField pop3username{"Email", "POP3 Username"};
inline constexpr OptionsField pop3password{"Email", "POP3 Password"};
} // namespace fields

// "Tools > Options, "<tab>" tab, "<field>" and "<field>"": the fields share the first one's tab.
QString OptionsPlace(std::initializer_list<OptionsField> fields);

// The main window's status text at load when the station cannot reach its radio yet: what is
// missing of callsign, commport and baud, and where to set it. Empty when all three are set.
QString StationSetupHint();

// The main window's status text at load when setup.ini or Data.db of the program folder cannot be
// used (a folder, a link to nothing, no permission): which, why, and what follows. Empty when both
// can be used or are missing (they are made when first needed).
QString ProgramFolderProblem();

// The lines added after Connect's "Comm settings incorrect!": commport is empty or not a number.
QString CommPortNotNumberHint(const QString& commport);
// Its first part: "No Comm Port is set", "Comm Port "x" is not a number".
QString CommPortNotNumber(const QString& commport);
// What a port that could not be opened tells the user: the number, the device it opens and what is
// wrong with it (what), then what to do about it (fix); and what is wrong in short, for the status bar.
struct PortHint {
    QString what;
    QString fix;
    QString brief;
    QString text() const { return fix.isEmpty() ? what : what + QLatin1Char(' ') + fix; }
};
// The lines added after "The Comms port selected is not valid!" (8002) and after "Port already open"
// (8005, another program has the device), from the reason the port gave.
PortHint CommPortNotValidHint(int port, const serial::PortFault& fault);
// The main window's status text after a failed Connect, with the reason in short.
QString NotConnectedStatus(const QString& reason);
// The line added after a baud rate the port refused.
QString BaudRateHint();
// The line added after "Email reply path cannot be blank, please set in options!": the reply path is
// the own e-mail address, and where it is set.
QString ReplyPathHint();

} // namespace core
