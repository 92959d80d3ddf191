#include "Logs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTime>

#include "Notices.h"
#include "SettingsStore.h"
#include "VbError.h"
#include "files/PrivateFile.h"
#include "program/App.h"
#include "program/LocalClock.h"
#include "shell/Shell.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

void appendLine(const QString& path, const QString& text)
{
    if (path.isEmpty())
        return;
    // The logs hold the station's traffic: a new log is readable by the user only.
    files::appendPrivate(path, (text + QStringLiteral("\r\n")).toUtf8());
}

// The chat log, kept open between lines: each line is one write of its own, so it is in the file at
// once and nothing is lost when the program ends abruptly, without opening and closing the file for
// every line. It is opened again when logpath names another file, and when the file it holds was
// moved or removed meanwhile (looked at once every few seconds).
class ChatLogFile {
public:
    ~ChatLogFile() { close(); }

    void append(const QString& path, const QByteArray& bytes)
    {
        if (m_fd >= 0 && (path != m_path || (m_checked.elapsed() > 3000 && !stillTheFile())))
            close();
        if (m_fd < 0 && !open(path))
            return;
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                close(); // tried afresh with the next line
                return;
            }
            done += n;
        }
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_path.clear();
    }

private:
    bool open(const QString& path)
    {
        // The log holds the station's traffic: a new log is readable by the user only.
        m_fd = files::openPrivate(path, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        m_path = path;
        m_checked.start();
        return true;
    }

    bool stillTheFile()
    {
        m_checked.start();
        struct stat named {};
        struct stat held {};
        return ::stat(QFile::encodeName(m_path).constData(), &named) == 0 && ::fstat(m_fd, &held) == 0
            && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
    }

    int m_fd = -1;
    QString m_path;
    QElapsedTimer m_checked;
};

ChatLogFile& chatLog()
{
    static ChatLogFile log;
    return log;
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
            chatLog().close();
            return;
        }
        chatLog().append(path, (text + QStringLiteral("\r\n")).toUtf8());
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
