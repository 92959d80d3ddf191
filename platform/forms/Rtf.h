#pragma once
// Reading rich text files (RTF) into a text document: the text with bold, italic, underline, font
// size, paragraph breaks, line breaks, tabs, centred and right-aligned paragraphs, Windows-1252
// escapes and Unicode characters. Font and colour tables, pictures and other destinations are
// skipped.
#include <QByteArray>

class QTextDocument;

namespace forms {

// Replaces the document's content with the file's text; false (document left empty) when the bytes
// are not rich text.
bool RtfToDocument(const QByteArray& rtf, QTextDocument* document);

} // namespace forms
