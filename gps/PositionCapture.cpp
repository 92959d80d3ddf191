#include "PositionCapture.h"


namespace gps {

void NmeaDecode(QString& strGPSData)
{
    strGPSData.clear();
}

GpsFix GpsLineStep(const QString& line)
{
    Q_UNUSED(line);
    return {};
}

void SaveGPS(const QString& strLat, const QString& strLong, const QString& strCall)
{
    Q_UNUSED(strLat);
    Q_UNUSED(strLong);
    Q_UNUSED(strCall);
}

void checkcallsign(const QString& strdatacall)
{
    Q_UNUSED(strdatacall);
}

} // namespace gps
