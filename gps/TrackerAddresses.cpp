#include "TrackerAddresses.h"

#include <QUrl>

namespace gps {

namespace {
// Every character but the unreserved ones (letters, digits, "-", ".", "_", "~") as %XX of its UTF-8.
QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
} // namespace

QString MapAddress(const QString& lat, const QString& lon, const QString& callsign)
{
    return QStringLiteral("http://") + QLatin1String(MapHost) + QStringLiteral("/maps?q=") + encoded(lat)
        + QLatin1Char(',') + encoded(lon) + QLatin1Char('(') + encoded(callsign) + QStringLiteral(")&t=h&z=18");
}

QString CallsignDatabaseAddress(const QString& callsign)
{
    return QStringLiteral("http://") + QLatin1String(CallsignDatabaseHost) + QStringLiteral("/database?callsign=")
        + encoded(callsign);
}

} // namespace gps
