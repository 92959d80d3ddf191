#include "Logs.h"

#include <QLocale>
#include <QTime>

#include "ChatLogFile.h"
#include "Notices.h"
#include "SettingsStore.h"
#include "VbError.h"
#include "files/PrivateFile.h"
#include "program/App.h"
#include "program/LocalClock.h"
#include "shell/Shell.h"

namespace core {

namespace {

void appendLine(const QString& path, const QString& text)
{
    if (path.isEmpty())
        return;
    // The logs hold the station's traffic: a new log is readable by the user only.
    files::appendPrivate(path, (text + QStringLiteral("\r\n")).toUtf8());
}


void playSound(const SettingKey& key, const QString& defaultFile, const QString& label)
{
    try {
        const QString path = Setting(key);
        shell::PlayWave(path.isEmpty() ? app::path() + QLatin1Char('/') + defaultFile : path);
    } catch (const vb::VbError& e) {
        try {
            SaveLogIfEnabled(e.description(), label);
        } catch (const vb::VbError&) {
        }
    }
}

} // namespace

QString TimeText()
{
    // The system's long time format (seconds included) without a time-zone name.
    static const QString format = [] {
        QString f = QLocale::system().timeFormat(QLocale::LongFormat);
        f.remove(QLatin1Char('t'));
        return f.simplified();
    }();
    return QLocale::system().toString(app::localNow().time, format);
}

void SaveLog(const QString& time, const QString& error, const QString& func)
{
    appendLine(app::path() + QStringLiteral("/ErrorLog.txt"), time + QLatin1Char(' ') + error + QLatin1Char(' ') + func);
}

void SaveLogIfEnabled(const QString& error, const QString& func)
{
    // Called from error handlers: settings that cannot be read mean no log, never a second error.
    bool enabled = false;
    try {
        enabled = SettingIs1(keys::ErrorLog);
    } catch (const vb::VbError&) {
    }
    if (enabled)
        SaveLog(TimeText(), error, func);
}

void WriteChatLog(const QString& text)
{
    try {
        const QString path = SettingIs1(keys::logenable) ? Setting(keys::logpath) : QString();
        if (path.isEmpty()) {
            chatLogFile().close();
            return;
        }
        chatLogFile().append(path, (text + QStringLiteral("\r\n")).toUtf8());
    } catch (const vb::VbError&) {
        // A chat log that cannot be written is ignored.
    }
}

void PlaySound1() { playSound(keys::Sound1Path, QStringLiteral("sound1.wav"), QStringLiteral("Playsound1")); }
void PlaySound2() { playSound(keys::Sound2Path, QStringLiteral("sound2.wav"), QStringLiteral("Playsound2")); }
void PlaySound3() { playSound(keys::Sound3Path, QStringLiteral("sound3.wav"), QStringLiteral("Playsound3")); }

void FlashMainWindowIfInBackground()
{
    emit notices().attentionWanted();
}

} // namespace core
