#pragma once
// Cuts NMEA text into sentences at CR LF.
#include <QFile>
#include <QString>
#include <QStringView>
#include <functional>

namespace nmea {

class Splitter {
public:
    // A receive buffer that holds no CR LF after this many characters is dropped.
    static constexpr qsizetype MaxBuffer = 64 * 1024;

    // Called for each sentence that begins with "$". The text may be changed; errors thrown by
    // the handler end that sentence only.
    using Handler = std::function<void(QString& sentence)>;

    // Port input: appends text to the receive buffer and hands out every complete sentence, each
    // with its CR but without its LF. Text that does not begin with "$" is dropped up to its CR LF.
    // What follows the last CR LF stays for the next read.
    void feed(QStringView text, const Handler& handler);

    // Replay: a log line (its line ending removed) is one sentence when it begins with "$".
    static void replayLine(const QString& line, const Handler& handler);

    void clear() { m_buffer.clear(); }
    const QString& buffer() const { return m_buffer; }

private:
    QString m_buffer;
};

// Reads the lines of a recorded log one at a time. A line ends at CR, LF or CR LF; bytes are read
// as Latin-1. A line longer than Splitter::MaxBuffer is skipped whole (read as empty text).
class LogReader {
public:
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    // The next line without its ending; false at the end of the file, on a read error or when closed.
    bool readLine(QString& line);

private:
    QFile m_file;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_afterCR = false;
    bool m_atEnd = false;
};

} // namespace nmea
