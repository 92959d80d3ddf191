/*
 * Turns RTF bytes into formatted document text in one pass from left to right. Reader::run splits
 * the input into braces, control words and plain bytes. Controls change the current GroupState,
 * while characters gather in m_run until the look changes, a paragraph ends or a group closes;
 * flush then inserts the run with its format. An opening brace saves the state and the closing one
 * restores it, so formatting and skipping end with their group.
 */
#include "Rtf.h"

#include <QSet>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QVector>

#include "serial/Cp1252.h"

namespace forms {

namespace {

// Holds what a group restores when it closes. The alignment is not part of it: it is kept in the
// reader and lasts beyond a closing brace.
struct GroupState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24; // \fs is in half points; 12 pt when the file names none
    bool skip = false;   // inside a destination that is not shown
    int unicodeSkip = 1; // \uc: fallback characters after each \u
};

class Reader {
public:
    Reader(const QByteArray& rtf, QTextDocument* document)
        : m_in(rtf)
        , m_cursor(document)
    {
    }

    void run()
    {
        QVector<GroupState> stack;
        qsizetype i = 0;
        int pendingSkip = 0; // fallback characters still to drop after \u
        while (i < m_in.size()) {
            const char c = m_in.at(i);
            if (c == '{') {
                stack.push_back(m_state);
                ++i;
            } else if (c == '}') {
                flush();
                // A closing brace without an opening one leaves the state as it is.
                if (!stack.isEmpty())
                    m_state = stack.takeLast();
                ++i;
            } else if (c == '\\') {
                i = control(i + 1, pendingSkip);
            } else if (c == '\r' || c == '\n') {
                // Bare line ends only wrap the file and are not text; paragraphs come from control
                // words.
                ++i;
            } else {
                if (pendingSkip > 0)
                    --pendingSkip;
                else
                    text(fromCp1252(QByteArray(1, c)));
                ++i;
            }
        }
        flush();
    }

private:
    // Reads the control word or symbol at i (after the backslash); returns the position after it.
    qsizetype control(qsizetype i, int& pendingSkip)
    {
        if (i >= m_in.size())
            return i;
        const char c = m_in.at(i);
        if (!isLetter(c)) {
            switch (c) {
            case '\\': case '{': case '}':
                symbol(QString(QChar::fromLatin1(c)), pendingSkip);
                return i + 1;
            case '~': symbol(QString(QChar(0xA0)), pendingSkip); return i + 1;
            case '_': symbol(QString(QChar(0x2011)), pendingSkip); return i + 1;
            // Marks the rest of the group as not shown; the closing brace brings back the outer
            // state.
            case '*': m_state.skip = true; return i + 1;
            case '\r': case '\n': paragraph(); return i + 1;
            case '\'': {
                bool ok = false;
                const int byte = m_in.mid(i + 1, 2).toInt(&ok, 16);
                if (ok)
                    symbol(fromCp1252(QByteArray(1, static_cast<char>(byte))), pendingSkip);
                // Passes the quote and two hex digits whether or not they were valid: "\'e9" gives
                // the byte 0xE9, an e with acute accent. A position beyond the input simply ends
                // the loop in run.
                return i + 3;
            }
            default: return i + 1;
            }
        }
        qsizetype j = i;
        while (j < m_in.size() && isLetter(m_in.at(j)))
            ++j;
        const QByteArray word = m_in.mid(i, j - i);
        qsizetype k = j;
        if (k < m_in.size() && m_in.at(k) == '-')
            ++k;
        // The limit counts the sign too. A value that does not fit an int makes toInt fail, and
        // the word is then handled as having no number.
        while (k < m_in.size() && k - j < 10 && m_in.at(k) >= '0' && m_in.at(k) <= '9')
            ++k;
        bool hasNumber = false;
        const int number = m_in.mid(j, k - j).toInt(&hasNumber);
        // One space belongs to the control word as its end mark, so "\b text" gives "text"; a
        // second space would be text.
        if (k < m_in.size() && m_in.at(k) == ' ')
            ++k;
        pendingSkip = 0;
        controlWord(word, hasNumber, number, pendingSkip);
        return k;
    }

    void controlWord(const QByteArray& word, bool hasNumber, int number, int& pendingSkip)
    {
        static const QSet<QByteArray> hidden = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header",
                                                "footer", "headerl", "headerr", "footerl", "footerr",
                                                "listtable", "listoverridetable", "object", "fldinst",
                                                "themedata", "generator", "xmlnstbl", "latentstyles"};
        // The bare word switches a format on and the number 0 switches it off, as in \b and \b0.
        const bool on = !hasNumber || number != 0;
        if (hidden.contains(word)) {
            m_state.skip = true;
        } else if (word == "par") {
            paragraph();
        } else if (word == "line") {
            symbol(QString(QChar::LineSeparator), pendingSkip);
        } else if (word == "tab") {
            symbol(QStringLiteral("\t"), pendingSkip);
        } else if (word == "u" && hasNumber) {
            // RTF writes codes above 32767 as negative 16-bit numbers: -3913 stands for 65536 -
            // 3913 = 61623.
            const int code = number < 0 ? number + 65536 : number;
            symbol(QString(QChar(static_cast<char16_t>(code))), pendingSkip);
            pendingSkip = m_state.unicodeSkip;
        } else if (word == "uc" && hasNumber) {
            m_state.unicodeSkip = qMax(0, number);
        } else if (word == "b") {
            setFormat([&] { m_state.bold = on; });
        } else if (word == "i") {
            setFormat([&] { m_state.italic = on; });
        } else if (word == "ul") {
            setFormat([&] { m_state.underline = on; });
        } else if (word == "ulnone") {
            setFormat([&] { m_state.underline = false; });
        } else if (word == "fs" && hasNumber && number > 0) {
            // Capped at 400 half points, which is 200 pt; zero and negative sizes are ignored by
            // the test above.
            setFormat([&] { m_state.halfPoints = qMin(number, 400); });
        } else if (word == "plain") {
            setFormat([&] {
                m_state.bold = m_state.italic = m_state.underline = false;
                m_state.halfPoints = 24;
            });
        } else if (word == "pard") {
            // Resets only the alignment; bold, italic, underline and size go on into the next
            // paragraph.
            m_alignment = Qt::AlignLeft;
        } else if (word == "qc") {
            m_alignment = Qt::AlignHCenter;
        } else if (word == "qr") {
            m_alignment = Qt::AlignRight;
        } else if (word == "ql" || word == "qj") {
            m_alignment = Qt::AlignLeft;
        }
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    template <class F> void setFormat(F change)
    {
        // The text gathered so far is inserted before the look changes.
        flush();
        change();
    }

    void symbol(const QString& s, int& pendingSkip)
    {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        text(s);
    }

    void text(const QString& s)
    {
        if (m_state.skip || s.isEmpty())
            return;
        // The first piece fixes the look of the run, and later pieces join it only while that look
        // stays the same.
        if (m_run.isEmpty())
            m_runState = m_state;
        else if (!sameLook(m_runState, m_state)) {
            flush();
            m_runState = m_state;
        }
        m_run += s;
    }

    // Leaves out skip and unicodeSkip, which do not alter how text looks and so need not split a
    // run.
    static bool sameLook(const GroupState& a, const GroupState& b)
    {
        return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.halfPoints == b.halfPoints;
    }

    void flush()
    {
        if (m_run.isEmpty())
            return;
        QTextBlockFormat block = m_cursor.blockFormat();
        // Alignment belongs to the whole paragraph, so the value in force at its last flush or at
        // its end is the one that stays.
        block.setAlignment(m_alignment);
        m_cursor.setBlockFormat(block);
        QTextCharFormat format;
        format.setFontWeight(m_runState.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(m_runState.italic);
        format.setFontUnderline(m_runState.underline);
        format.setFontPointSize(m_runState.halfPoints / 2.0);
        m_cursor.insertText(m_run, format);
        m_run.clear();
    }

    // Sets the alignment even when no run is waiting, so an empty paragraph gets it too. The break
    // is inserted last, as formatting after it would reach the next paragraph.
    void paragraph()
    {
        if (m_state.skip)
            return;
        flush();
        QTextBlockFormat block = m_cursor.blockFormat();
        block.setAlignment(m_alignment);
        m_cursor.setBlockFormat(block);
        m_cursor.insertBlock();
    }

    // A reference, so the bytes have to outlive the reader; RtfToDocument runs it within one call.
    const QByteArray& m_in;
    QTextCursor m_cursor;
    GroupState m_state;
    GroupState m_runState;
    QString m_run;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

} // namespace

bool RtfToDocument(const QByteArray& rtf, QTextDocument* document)
{
    document->clear();
    // Checks only the opening signature, so any version number after it is accepted.
    if (!rtf.startsWith("{\\rtf"))
        return false;
    Reader reader(rtf, document);
    reader.run();
    return true;
}

} // namespace forms
