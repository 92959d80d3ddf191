#pragma once
// The hyperlink control's scans, as plain functions of a text: which characters belong to an
// address, where the addresses of a text are, and what the word under the pointer means.
// Positions here are 0-based.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace linkwell {

// False for a blank, ( ) < > [ ] ' " and the codes 10 and 13; true for every other character.
bool IsURLChar(QChar c);

// The prefixes URLFormat styles, in the order it looks for them.
const QStringList& FormatPrefixes();
// The prefixes RichWordOver looks for in a word, in its order.
const QStringList& WordPrefixes();

struct Span {
    int start;
    int length;
    bool operator==(const Span& o) const { return start == o.start && length == o.length; }
};

// Finds prefix at or after from (a 0-based position of the text); -1 when there is none.
using PrefixFinder = std::function<int(const QString& prefix, int from)>;

// Every address of the text, prefix by prefix in the order of FormatPrefixes: each hit styled from
// the prefix through its last consecutive URL character. find defaults to a search of the text that
// ignores case.
// style receives each span as soon as it is found, before the next search.
void ScanURLs(const QString& text, const PrefixFinder& find, const std::function<void(const Span&)>& style);
QList<Span> URLSpans(const QString& text, const PrefixFinder& find = PrefixFinder());

// What RichWordOver makes of the pointer resting on character index n (0-based, from the rich-text
// box) of text, given the URL found last.
struct WordOver {
    enum Outcome {
        Nothing,   // n <= 0: no change, no event
        SameURL,   // the word is the current URL: hand pointer, one event
        EmptyWord, // URL emptied, one event, pointer unchanged
        NoAddress, // URL emptied, one event, normal pointer
        NewURL,    // URL emptied and event, hand pointer, URL set, second event
    };
    Outcome outcome = Nothing;
    QString word;
    QString url; // the new URL for NewURL
};
WordOver WordUnderPointer(const QString& text, int n, const QString& currentURL);

} // namespace linkwell
