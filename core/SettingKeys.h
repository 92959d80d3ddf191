#pragma once
// Every key of setup.ini, declared once: its name as written to the file, its section, the kind of
// value it holds, the default a converting reader falls back to, and, for the keys that the options
// dialog edits, the key's place in the dialog's load and in its Save. The store, the options dialog
// and the readers name keys through these declarations, so a misspelt key does not compile.
//
//   Setting(keys::callsign)            // the raw value
//   SettingIs1(keys::ErrorLog)         // a flag
//   WriteSetting(keys::PMCallsign, to) // a password key is stored protected
#include <QString>
#include <array>

namespace core {

enum class SettingKind {
    Text,     // kept as typed (paths, host names, numbers as text, "True"/"False")
    Flag,     // "1" on, "0" off
    Colour,   // a colour number as decimal text, red in the low byte
    Password, // stored protected for the current user, read back plain
    Model,    // the radio model: one item of the options dialog's model list, or empty
};

// Where the options dialog handles a key: its position (from 0) in the order the load reads the keys
// and in the order Save writes them; -1 for a key the dialog does not edit.
struct OptionsPlaces {
    int load = -1;
    int save = -1;
};

struct SettingKey {
    const char* name;
    const char* section;
    SettingKind kind;
    const char* fallback = ""; // the default; "" for a key that has none
    OptionsPlaces options = {};

    QString key() const { return QString::fromLatin1(name); }
    QString sectionName() const { return QString::fromLatin1(section); }
    QString defaultValue() const { return QString::fromLatin1(fallback); }
    constexpr bool inOptions() const { return options.load >= 0; }
};

namespace keys {

inline constexpr char Default[] = "Default";
inline constexpr char Email[] = "Email";
inline constexpr char Ports[] = "Ports"; // com<n>=device: the device that port number n opens

using K = SettingKind;

// ---- section Default: the keys of the options dialog ----------------------------------------------
// Colours: white 16777215, black 0; TX rgb(0,0,160), RX rgb(0,110,0), PM rgb(160,0,0).
inline constexpr SettingKey callsign{"callsign", Default, K::Text, "", {16, 16}};
inline constexpr SettingKey baud{"baud", Default, K::Text, "", {17, 17}};
inline constexpr SettingKey commport{"commport", Default, K::Text, "", {18, 18}};
inline constexpr SettingKey model{"model", Default, K::Model, "", {19, 19}};
inline constexpr SettingKey AutoConnect{"AutoConnect", Default, K::Flag, "0", {12, 36}};
inline constexpr SettingKey QueryRespond{"QueryRespond", Default, K::Flag, "1", {3, 3}};
inline constexpr SettingKey rxtime{"rxtime", Default, K::Flag, "1", {22, 22}};
inline constexpr SettingKey txtime{"txtime", Default, K::Flag, "1", {21, 21}};
inline constexpr SettingKey MCSTracker{"MCSTracker", Default, K::Flag, "0", {37, 37}};
inline constexpr SettingKey regennode{"regennode", Default, K::Flag, "0", {5, 5}};
inline constexpr SettingKey gps{"gps", Default, K::Flag, "0", {15, 12}};
inline constexpr SettingKey TXcolour{"TXcolour", Default, K::Colour, "10485760", {30, 30}};
inline constexpr SettingKey RXcolour{"RXcolour", Default, K::Colour, "28160", {28, 31}};
inline constexpr SettingKey PMcolour{"PMcolour", Default, K::Colour, "160", {29, 32}};
inline constexpr SettingKey BackColour{"BackColour", Default, K::Colour, "16777215", {31, 33}};
inline constexpr SettingKey RecallColour{"RecallColour", Default, K::Colour, "16777215", {32, 34}};
inline constexpr SettingKey RecallFColour{"RecallFColour", Default, K::Colour, "0", {33, 35}};
inline constexpr SettingKey ErrorLog{"ErrorLog", Default, K::Flag, "0", {11, 11}};
inline constexpr SettingKey logenable{"logenable", Default, K::Flag, "0", {23, 13}};
inline constexpr SettingKey logpath{"logpath", Default, K::Text, "", {34, 14}};
inline constexpr SettingKey relay{"relay", Default, K::Flag, "0", {27, 27}};
inline constexpr SettingKey gatewaylog{"gatewaylog", Default, K::Flag, "0", {0, 0}};
inline constexpr SettingKey smtp{"smtp", Default, K::Text, "", {24, 24}};
inline constexpr SettingKey username{"username", Default, K::Text, "", {25, 25}};
inline constexpr SettingKey password{"password", Default, K::Password, "", {26, 26}};
inline constexpr SettingKey emailreply{"emailreply", Default, K::Text, "", {20, 20}};
inline constexpr SettingKey pop3username{"pop3username", Default, K::Text, "", {2, 2}};
inline constexpr SettingKey pop3password{"pop3password", Default, K::Password, "", {1, 1}};
inline constexpr SettingKey logopath{"logopath", Default, K::Text, "", {13, 15}};
inline constexpr SettingKey PlayNewMessage{"PlayNewMessage", Default, K::Flag, "0", {10, 9}};
inline constexpr SettingKey Sound1Path{"Sound1Path", Default, K::Text, "", {8, 6}};
inline constexpr SettingKey PlayNewPM{"PlayNewPM", Default, K::Flag, "0", {9, 10}};
inline constexpr SettingKey Sound2Path{"Sound2Path", Default, K::Text, "", {7, 7}};
inline constexpr SettingKey PlayBeacon{"PlayBeacon", Default, K::Flag, "0", {4, 4}};
inline constexpr SettingKey Sound3Path{"Sound3Path", Default, K::Text, "", {6, 8}};
inline constexpr SettingKey chkAutoReply{"chkAutoReply", Default, K::Flag, "0", {14, 23}};
inline constexpr SettingKey AutoReplyText{"AutoReplyText", Default, K::Text, "", {35, 28}};
inline constexpr SettingKey SavePM{"SavePM", Default, K::Flag, "1", {36, 29}};

// ---- section Default: keys of other windows -------------------------------------------------------
inline constexpr SettingKey font{"font", Default, K::Text, "Monospace"}; // the chat view's font
inline constexpr SettingKey bold{"bold", Default, K::Text, "False"};     // "True" / "False"
inline constexpr SettingKey italic{"italic", Default, K::Text, "False"};
inline constexpr SettingKey size{"size", Default, K::Text, "10"};
inline constexpr SettingKey Status{"Status", Default, K::Text}; // "Online" / "Away"
inline constexpr SettingKey bInterval{"bInterval", Default, K::Text};
inline constexpr SettingKey bInterval2{"bInterval2", Default, K::Text};
inline constexpr SettingKey output{"output", Default, K::Flag};
inline constexpr SettingKey output2{"output2", Default, K::Flag};
inline constexpr SettingKey bHeader{"bHeader", Default, K::Text};
inline constexpr SettingKey bHeader2{"bHeader2", Default, K::Text};
inline constexpr SettingKey PMCallsign{"PMCallsign", Default, K::Text};
inline constexpr SettingKey EmailGatewayCallsign{"EmailGatewayCallsign", Default, K::Text};
inline constexpr SettingKey MCSIP{"MCSIP", Default, K::Text};
inline constexpr SettingKey MCSPORT{"MCSPORT", Default, K::Text};
inline constexpr SettingKey MCSUSERNAME{"MCSUSERNAME", Default, K::Text};
inline constexpr SettingKey MCSPASSWORD{"MCSPASSWORD", Default, K::Password};
inline constexpr SettingKey MCStoTX{"MCStoTX", Default, K::Flag, "0"};
inline constexpr SettingKey MCSCHANNEL{"MCSCHANNEL", Default, K::Text}; // the bridge's channel
inline constexpr SettingKey gpsport{"gpsport", Default, K::Text};
inline constexpr SettingKey gpsmessage{"gpsmessage", Default, K::Text};
inline constexpr SettingKey fixedlat{"fixedlat", Default, K::Text};
inline constexpr SettingKey fixedlong{"fixedlong", Default, K::Text};
inline constexpr SettingKey UpdateHost{"UpdateHost", Default, K::Text}; // empty: the built-in update server

// ---- section Email --------------------------------------------------------------------------------
inline constexpr SettingKey pop3server{"pop3server", Email, K::Text};
inline constexpr SettingKey pop3enable{"pop3enable", Email, K::Flag, "0"};

// Every declared key (the options dialog's first, in the order above).
inline constexpr std::array all{
    &callsign, &baud, &commport, &model, &AutoConnect, &QueryRespond, &rxtime, &txtime, &MCSTracker,
    &regennode, &gps, &TXcolour, &RXcolour, &PMcolour, &BackColour, &RecallColour, &RecallFColour,
    &ErrorLog, &logenable, &logpath, &relay, &gatewaylog, &smtp, &username, &password, &emailreply,
    &pop3username, &pop3password, &logopath, &PlayNewMessage, &Sound1Path, &PlayNewPM, &Sound2Path,
    &PlayBeacon, &Sound3Path, &chkAutoReply, &AutoReplyText, &SavePM,
    &font, &bold, &italic, &size, &Status, &bInterval, &bInterval2, &output, &output2, &bHeader, &bHeader2,
    &PMCallsign, &EmailGatewayCallsign, &MCSIP, &MCSPORT, &MCSUSERNAME, &MCSPASSWORD, &MCStoTX, &MCSCHANNEL,
    &gpsport, &gpsmessage, &fixedlat, &fixedlong, &UpdateHost,
    &pop3server, &pop3enable,
};

// The number of keys the options dialog loads and saves.
inline constexpr int optionsCount = [] {
    int n = 0;
    for (const SettingKey* k : all)
        n += k->inOptions() ? 1 : 0;
    return n;
}();

namespace detail {
// True when the options keys' places run 0..optionsCount-1 once each, in the load and in Save, and
// no other key has a place.
constexpr bool placesAreAnOrder(int OptionsPlaces::*place)
{
    std::array<int, all.size()> seen{};
    for (const SettingKey* k : all) {
        const int p = k->options.*place;
        if (k->inOptions() != (p >= 0) || p >= optionsCount || (p >= 0 && seen[p]++))
            return false;
    }
    return true;
}
} // namespace detail
static_assert(detail::placesAreAnOrder(&OptionsPlaces::load), "the options dialog's load order has a gap or a repeat");
static_assert(detail::placesAreAnOrder(&OptionsPlaces::save), "the options dialog's save order has a gap or a repeat");

namespace detail {
constexpr std::array<const SettingKey*, optionsCount> orderBy(int OptionsPlaces::*place)
{
    std::array<const SettingKey*, optionsCount> order{};
    for (const SettingKey* k : all)
        if (k->options.*place >= 0)
            order[k->options.*place] = k;
    return order;
}
} // namespace detail

// The options dialog's keys in the order its load reads them and in the order its Save writes them.
inline constexpr auto optionsLoad = detail::orderBy(&OptionsPlaces::load);
inline constexpr auto optionsSave = detail::orderBy(&OptionsPlaces::save);

} // namespace keys

// The declared key of that name (compared without regard to case, as the file's keys are), or nullptr.
const SettingKey* findSettingKey(QStringView name);

} // namespace core
