/*
 * Finds web addresses in plain text, either throughout a text for styling or in the one word at a
 * given position. ScanURLs reports each match to a callback and URLSpans gathers the matches in a
 * list, while WordUnderPointer widens a position to a word and compares it with the address the
 * caller already has. Both ways use IsURLChar to decide where an address stops. Nothing but
 * constant lists is kept between calls, so the caller holds the current address and passes it in.
 */
#include "UrlScan.h"

namespace linkwell {

// Everything not listed belongs to an address, including tabs, commas and full stops, so a full
// stop typed right after an address becomes part of it. 10 and 13 are line feed and carriage
// return.
bool IsURLChar(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '\'':
    case '"':
    case 10:
    case 13:
        return false;
    default:
        return true;
    }
}

const QStringList& FormatPrefixes()
{
    static const QStringList p{QStringLiteral("about:"), QStringLiteral("file:"),   QStringLiteral("ftp:"),
                               QStringLiteral("gopher:"), QStringLiteral("http:"),   QStringLiteral("https:"),
                               QStringLiteral("mailto:"), QStringLiteral("news:"),   QStringLiteral("telnet:"),
                               QStringLiteral("www.")};
    return p;
}

// The same ten prefixes as FormatPrefixes in another order, which matters here: WordUnderPointer
// takes the first one in the list that occurs in the word.
const QStringList& WordPrefixes()
{
    static const QStringList p{QStringLiteral("http:"),   QStringLiteral("https:"), QStringLiteral("mailto:"),
                               QStringLiteral("ftp:"),    QStringLiteral("file:"),  QStringLiteral("news:"),
                               QStringLiteral("gopher:"), QStringLiteral("about:"), QStringLiteral("telnet:"),
                               QStringLiteral("www.")};
    return p;
}

void ScanURLs(const QString& text, const PrefixFinder& find, const std::function<void(const Span&)>& style)
{
    // Without a finder the text itself is searched, ignoring case. A finder passed in must return
    // a position at or after from, or a negative number when there is no more, for the loop below
    // to end.
    const PrefixFinder search = find ? find : [&text](const QString& prefix, int from) {
        return static_cast<int>(text.indexOf(prefix, from, Qt::CaseInsensitive));
    };
    if (text.isEmpty())
        return;
    for (const QString& prefix : FormatPrefixes()) {
        int from = 0;
        int start;
        // The upper bound guards the indexing below against a finder that reports a place beyond
        // this text.
        while ((start = search(prefix, from)) >= 0 && start < text.size()) {
            // The address runs from the prefix through its last consecutive URL character
            // (CR LF and every other non-URL character end it).
            int end = start;
            while (end < text.size() && IsURLChar(text[end]))
                ++end;
            style({start, end - start});
            // The search resumes one character on, not after the address, so spans can overlap:
            // "http:http:x" gives {0, 11} and {5, 6}.
            from = start + 1;
        }
    }
}

QList<Span> URLSpans(const QString& text, const PrefixFinder& find)
{
    QList<Span> spans;
    ScanURLs(text, find, [&spans](const Span& s) { spans.append(s); });
    return spans;
}

WordOver WordUnderPointer(const QString& text, int n, const QString& currentURL)
{
    WordOver r;
    if (n <= 0)
        return r;
    // n is used as a 1-based position: the anchor is the character left of the one under the pointer.
    const auto urlCharAt = [&](int pos1) { return pos1 >= 1 && pos1 <= text.size() && IsURLChar(text[pos1 - 1].toLower()); };
    int left = n;
    while (left >= 1 && urlCharAt(left))
        --left;
    const int wordStart = left + 1;
    int i = n;
    while (i <= text.size() && urlCharAt(i))
        ++i;
    const int wordEnd = i - 1;
    // When n is on a separator or past the end, wordEnd falls below wordStart and the whole text
    // stands in for the word.
    r.word = wordEnd >= wordStart ? text.mid(wordStart - 1, wordEnd - wordStart + 1) : text;

    // Tested before the empty case, so an empty word with no current address is SameURL, not
    // EmptyWord.
    if (r.word == currentURL) {
        r.outcome = WordOver::SameURL;
        return r;
    }
    if (r.word.isEmpty()) {
        r.outcome = WordOver::EmptyWord;
        return r;
    }
    const QString lower = r.word.toLower();
    int c = -1;
    for (const QString& prefix : WordPrefixes()) {
        c = static_cast<int>(lower.indexOf(prefix));
        if (c >= 0)
            break;
    }
    if (c < 0) {
        r.outcome = WordOver::NoAddress;
        return r;
    }
    if (lower == text.toLower()) {
        static const QStringList breakers{QStringLiteral(">"), QStringLiteral("<"), QStringLiteral(")"),
                                          QStringLiteral("("), QStringLiteral(" "), QStringLiteral("\""),
                                          QStringLiteral("["), QStringLiteral("]"), QStringLiteral("'"),
                                          QStringLiteral("\r\n")};
        for (const QString& b : breakers) {
            if (r.word.contains(b)) {
                r.outcome = WordOver::NoAddress;
                return r;
            }
        }
    }
    r.outcome = WordOver::NewURL;
    // Whatever stands before the prefix is dropped: "x:http:a" has c = 2 and gives "http:a".
    r.url = r.word.mid(c);
    if (r.url.left(4).toLower() == QLatin1String("www."))
        r.url.prepend(QLatin1String("http://"));
    return r;
}

} // namespace linkwell
