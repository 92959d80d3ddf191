#pragma once
// Elapsed time between two moments given as time-of-day and date texts.
#include <QString>

namespace core {

// The time from start to end as "h:m:s" (no leading zeros, e.g. "0:0:3", "1:5:42"), or "ERROR" when
// the end lies before the start or a text cannot be read as a time or date.
// Dates are day/month/year as the system writes them ("21/12/2000"); times "hh:mm:ss".
QString TimeDifference(const QString& startTime, const QString& startDate, const QString& endTime,
                       const QString& endDate);


} // namespace core
