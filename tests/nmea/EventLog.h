#pragma once
// Records parser events as text, one entry per event, numbers written in full.
#include <QStringList>

#include "NmeaParse.h"

struct EventLog : nmea::Events {
    QStringList events;
    static QString num(float v) { return QString::number(double(v), 'g', 9); }
    void Position(qint32& lat, qint32& lon) override { events << QStringLiteral("Position %1 %2").arg(lat).arg(lon); }
    void Waypoint(qint32& lat, qint32& lon, QString& name) override
    {
        events << QStringLiteral("Waypoint %1 %2 %3").arg(lat).arg(lon).arg(name);
    }
    void Depth(float& feet) override { events << QStringLiteral("Depth ") + num(feet); }
    void VMG(float& knots) override { events << QStringLiteral("VMG ") + num(knots); }
    void Heading(float& course, QString& quality) override
    {
        events << QStringLiteral("Heading %1 %2").arg(num(course), quality);
    }
    void WindApparent(float& a, float& s) override { events << QStringLiteral("WindApparent %1 %2").arg(num(a), num(s)); }
    void WindTrue(float& a, float& s) override { events << QStringLiteral("WindTrue %1 %2").arg(num(a), num(s)); }
    void Velocity(float& knots) override { events << QStringLiteral("Velocity ") + num(knots); }
};

// An angle in degrees as units, the way the parser rounds it.
inline qint32 units(double degrees)
{
    return qint32(std::nearbyint(degrees * nmea::UnitsPerDegree));
}
