#pragma once
// The local date and time for code that reads the clock for every received line (the time stamp of
// a chat line, the heard list's row).
//
// Reading the local time through the C library looks at the time-zone file (a stat of
// /etc/localtime) at every call when TZ is not set; at dozens of lines a second that was a system
// call per reading. Here the local time of the current second is worked out once, and the readings
// within that second add their milliseconds to it: the same date and time QDateTime's local time
// gives, since time zones differ from UTC by whole seconds and change their offset only at a second's
// start. A change of the system's time zone is seen within a second.
#include <QDate>
#include <QTime>
#include <QtGlobal>

#include <functional>

namespace app {

struct LocalDateTime {
    QDate date;
    QTime time;
};

class LocalClock {
public:
    // utcMs gives the milliseconds since the epoch (the system clock when empty).
    explicit LocalClock(std::function<qint64()> utcMs = {});

    LocalDateTime now();

private:
    std::function<qint64()> m_utcMs;
    qint64 m_second = 0; // the second (since the epoch) the cached date and time are of
    bool m_valid = false;
    LocalDateTime m_atSecond;
};

// The program's clock (one per thread).
LocalDateTime localNow();

} // namespace app
