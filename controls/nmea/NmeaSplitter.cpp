#include "NmeaSplitter.h"

namespace nmea {

namespace {

void deliver(QString& sentence, const Splitter::Handler& handler)
{
    try {
        handler(sentence);
    } catch (...) {
        // a failing sentence ends there; the next one goes on
    }
}

} // namespace

void Splitter::feed(QStringView text, const Handler& handler)
{
    // What stayed from earlier reads holds no CR LF, so only the new text (with the last
    // character before it, which may be the CR) needs searching.
    const qsizetype searchFrom = qMax<qsizetype>(0, m_buffer.size() - 1);
    m_buffer.append(text);
    qsizetype last = QStringView(m_buffer).mid(searchFrom).lastIndexOf(u"\r\n");
    if (last < 0) {
        if (m_buffer.size() > MaxBuffer)
            m_buffer.clear();
        return;
    }
    last += searchFrom;
    // Take the complete sentences out before handing any of them on, so a handler that lets
    // the event loop run (and so another read) finds the buffer in order.
    const QString work = m_buffer.left(last + 2);
    m_buffer.remove(0, last + 2);
    if (m_buffer.size() > MaxBuffer)
        m_buffer.clear();

    qsizetype pos = 0;
    while (pos < work.size()) {
        const qsizetype end = work.indexOf(u"\r\n", pos);
        if (end < 0)
            break;
        if (work.at(pos) == u'$') {
            QString sentence = work.mid(pos, end - pos + 1);
            deliver(sentence, handler);
        }
        pos = end + 2;
    }
}

void Splitter::replayLine(const QString& line, const Handler& handler)
{
    if (!line.startsWith(u'$'))
        return;
    QString sentence = line;
    deliver(sentence, handler);
}

bool LogReader::open(const QString& path)
{
    close();
    m_file.setFileName(path);
    return m_file.open(QIODevice::ReadOnly);
}

void LogReader::close()
{
    m_file.close();
    m_buffer.clear();
    m_pos = 0;
    m_afterCR = false;
    m_atEnd = false;
}

bool LogReader::readLine(QString& line)
{
    if (!m_file.isOpen())
        return false;
    bool skipping = false;
    qsizetype searched = m_pos;
    for (;;) {
        if (m_afterCR && m_pos < m_buffer.size()) {
            m_afterCR = false;
            if (m_buffer.at(m_pos) == '\n') // the LF of a CR LF
                ++m_pos;
            searched = qMax(searched, m_pos);
        }
        qsizetype end = -1;
        for (qsizetype i = searched; i < m_buffer.size(); ++i) {
            const char c = m_buffer.at(i);
            if (c == '\r' || c == '\n') {
                end = i;
                break;
            }
        }
        if (end >= 0) {
            if (skipping || end - m_pos > Splitter::MaxBuffer)
                line.clear();
            else
                line = QString::fromLatin1(m_buffer.constData() + m_pos, end - m_pos);
            m_afterCR = m_buffer.at(end) == '\r';
            m_pos = end + 1;
            return true;
        }
        if (m_buffer.size() - m_pos > Splitter::MaxBuffer) {
            skipping = true; // far too long for a sentence: drop what has come so far
            m_buffer.clear();
            m_pos = 0;
        }
        if (m_atEnd) {
            if (m_pos < m_buffer.size() || skipping) { // a last line without an ending
                if (skipping || m_buffer.size() - m_pos > Splitter::MaxBuffer)
                    line.clear();
                else
                    line = QString::fromLatin1(m_buffer.constData() + m_pos, m_buffer.size() - m_pos);
                m_buffer.clear();
                m_pos = 0;
                return true;
            }
            return false;
        }
        // Read on: keep the unread part, add the next block.
        m_buffer.remove(0, m_pos);
        m_pos = 0;
        searched = m_buffer.size();
        const QByteArray block = m_file.read(64 * 1024);
        if (block.isEmpty())
            m_atEnd = true;
        m_buffer.append(block);
    }
}

} // namespace nmea
