#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

#include "data/Data.h"
#include "forms/App.h"
#include "forms/Forms.h"

namespace testsupport {

TempProgramFolder::TempProgramFolder()
{
    app::setPath(m_dir.path());
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
}

TempProgramFolder::~TempProgramFolder()
{
    unloadAllForms();
    app::setPath(QString());
    if (m_oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
}

void TempProgramFolder::write(const QString& name, const QByteArray& bytes) const
{
    QFile f(file(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray TempProgramFolder::read(const QString& name) const
{
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TempProgramFolder::copyResource(const QString& name) const
{
    QFile::copy(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name, file(name));
}

MsgBoxRecorder::MsgBoxRecorder(int answer)
    : defaultAnswer(answer)
{
    forms::setMsgBoxHandler([this](const forms::MsgBoxCall& call) {
        calls.append(call);
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    });
}

MsgBoxRecorder::~MsgBoxRecorder()
{
    forms::setMsgBoxHandler({});
}

QStringList MsgBoxRecorder::prompts() const
{
    QStringList p;
    for (const auto& c : calls)
        p << c.prompt;
    return p;
}

void unloadAllForms()
{
    forms::UnloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Unloading the main window shut the program down; the next test starts it anew.
    forms::resetShutdown();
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
    QObject::connect(&m_tick, &QTimer::timeout, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    });
    m_clock.start();
    m_tick.start();
}

} // namespace testsupport
