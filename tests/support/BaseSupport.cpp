/*
 * Gives a test its own program and configuration folders, composes a station's setup.ini text,
 * reads a query back as joined strings and measures how long the event loop stalls. A
 * ProgramFolder changes process-wide state, the program path and an environment variable, so it
 * has to exist before code that looks up either; its destructor clears the path and restores the
 * variable. A LoopWatch measures from its construction on and needs a running event loop in its
 * thread.
 */
#include "BaseSupport.h"

#include <ctime>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

#include "data/Data.h"
#include "program/App.h"

namespace testsupport {

ProgramFolder::ProgramFolder()
{
    app::setPath(m_dir.path());
    // The old value has to be read before the next line overwrites it, because the destructor
    // restores from it.
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
}

ProgramFolder::~ProgramFolder()
{
    app::setPath(QString());
    // An empty saved value stands for both unset and set to nothing; either way the variable ends
    // up unset.
    if (m_oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
}

void ProgramFolder::write(const QString& name, const QByteArray& bytes) const
{
    QFile f(file(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray ProgramFolder::read(const QString& name) const
{
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ProgramFolder::copyResource(const QString& name) const
{
    // QFile::copy does not overwrite, so a file already in the folder under this name stays as it
    // is.
    QFile::copy(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name, file(name));
}

QByteArray StationSetupIni(const ProgramFolder& folder, const QByteArray& settings, const QStringList& without,
                           const QString& device)
{
    const QList<QPair<QString, QString>> keys{
        {QStringLiteral("callsign"), QStringLiteral("Q0ABC")},
        {QStringLiteral("baud"), QStringLiteral("9600")},
        {QStringLiteral("commport"), QStringLiteral("3")},
        {QStringLiteral("rxtime"), QStringLiteral("0")},
        {QStringLiteral("txtime"), QStringLiteral("0")},
        {QStringLiteral("ErrorLog"), QStringLiteral("1")},
        {QStringLiteral("logenable"), QStringLiteral("1")},
        {QStringLiteral("logpath"), folder.file(QStringLiteral("chat.log"))},
        {QStringLiteral("AutoReplyText"), QStringLiteral("I am away")},
    };
    QStringList given;
    // Only the name before the equals sign counts, compared without regard to case: a given
    // "Baud=1200" keeps the default baud=9600 out.
    for (const QByteArray& line : settings.split('\n'))
        given << QString::fromUtf8(line.left(line.indexOf('='))).trimmed();
    // The defaults follow directly, so settings that are not empty must end with a line break.
    QByteArray out = "[Default]\r\n" + settings;
    for (const auto& [key, value] : keys) {
        if (!given.contains(key, Qt::CaseInsensitive) && !without.contains(key, Qt::CaseInsensitive))
            out += (key + QLatin1Char('=') + value).toUtf8() + "\r\n";
    }
    return out + "[Ports]\r\ncom3=" + device.toUtf8() + "\r\n";
}

QStringList tableRows(const QString& sql, const QStringList& fields)
{
    data::Adodc a;
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(sql);
    a.Refresh();
    QStringList rows;
    for (data::Recordset& rs = a.Recordset(); !rs.eof(); rs.MoveNext()) {
        QStringList values;
        for (const QString& field : fields)
            values << rs.text(field);
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

LoopWatch::LoopWatch(int intervalMs)
{
    m_tick.setInterval(intervalMs);
    // This clock counts the calling thread only, so the watch must be built in the thread whose
    // loop it measures.
    const auto threadCpuNs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    QObject::connect(&m_tick, &QTimer::timeout, [this, threadCpuNs] {
        const qint64 now = m_clock.nsecsElapsed();
        // The gap includes the normal interval: ticks at 10 ms and 250 ms count as 240 ms.
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        const qint64 cpu = threadCpuNs();
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_lastCpu = cpu;
    });
    m_lastCpu = threadCpuNs();
    m_clock.start();
    m_tick.start();
}

} // namespace testsupport
