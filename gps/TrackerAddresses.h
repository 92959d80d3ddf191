#pragma once
// The web addresses the tracker opens: a position on the map service and a callsign in the callsign
// database. The hosts are kept here, in one place.
#include <QString>

namespace gps {

// Host of the map service ("/maps?q=" is its path).
inline constexpr const char* MapHost = "maps.google.com";
// Host of the callsign database ("/database?callsign=" is its path).
inline constexpr const char* CallsignDatabaseHost = "www.qrz.com";

// "http://<map host>/maps?q=<lat>,<lon>(<callsign>)&t=h&z=18". The callsign comes from the air and is
// percent-encoded, so it cannot end the label or add query parameters; lat and lon, decimal degrees,
// are encoded the same way (plain numbers pass unchanged).
QString MapAddress(const QString& lat, const QString& lon, const QString& callsign);
// "http://<callsign database host>/database?callsign=<callsign>", the callsign percent-encoded.
QString CallsignDatabaseAddress(const QString& callsign);

} // namespace gps
