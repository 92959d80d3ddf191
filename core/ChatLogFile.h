#pragma once
// The chat log, kept open between lines: each line is one write of its own, so it is in the file at
// once and nothing is lost when the program ends abruptly, without opening and closing the file for
// every line. It is opened again when logpath names another file, and when the file it holds was
// moved or removed meanwhile (looked at once every few seconds). The program's services own it.
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

namespace core {

class ChatLogFile {
public:
    ChatLogFile() = default;
    ~ChatLogFile() { close(); }
    ChatLogFile(const ChatLogFile&) = delete;
    ChatLogFile& operator=(const ChatLogFile&) = delete;

    // Appends bytes to the file at path (opened, or opened again, as needed); a failed write closes
    // it, to be tried afresh with the next line.
    void append(const QString& path, const QByteArray& bytes);
    void close();

private:
    bool open(const QString& path);
    bool stillTheFile();

    int m_fd = -1;
    QString m_path;
    QElapsedTimer m_checked;
};

// The program's chat log file (services::Services).
ChatLogFile& chatLogFile();

} // namespace core
