/*
 * Supplies the message texts for numbered run-time errors and builds the exception that carries
 * them. A thrower may give just a number, as the conversions do, and the constructor then looks up
 * the standard text. Numbers outside the table end up with a general message, so an error has a
 * readable description in either case.
 */
#include "VbError.h"

#include <QHash>

namespace vb {

// Returns an empty string for a number that is not in the table; the constructor relies on this to
// detect unknown numbers.
QString standardDescription(int number)
{
    // Built once, on the first call, and only read afterwards.
    static const QHash<int, QString> texts = {
        {3, QStringLiteral("Return without GoSub")},
        {5, QStringLiteral("Invalid procedure call or argument")},
        {6, QStringLiteral("Overflow")},
        {7, QStringLiteral("Out of memory")},
        {9, QStringLiteral("Subscript out of range")},
        {11, QStringLiteral("Division by zero")},
        {13, QStringLiteral("Type mismatch")},
        {52, QStringLiteral("Bad file name or number")},
        {53, QStringLiteral("File not found")},
        {54, QStringLiteral("Bad file mode")},
        {55, QStringLiteral("File already open")},
        {57, QStringLiteral("Device I/O error")},
        {58, QStringLiteral("File already exists")},
        {61, QStringLiteral("Disk full")},
        {62, QStringLiteral("Input past end of file")},
        {68, QStringLiteral("Device unavailable")},
        {70, QStringLiteral("Permission denied")},
        {75, QStringLiteral("Path/File access error")},
        {76, QStringLiteral("Path not found")},
        {91, QStringLiteral("Object variable or With block variable not set")},
        {94, QStringLiteral("Invalid use of Null")},
        {380, QStringLiteral("Invalid property value")},
        {383, QStringLiteral("Set not supported (read-only property)")},
        {394, QStringLiteral("Get not supported (write-only property)")},
        {429, QStringLiteral("ActiveX component can't create object")},
        {438, QStringLiteral("Object doesn't support this property or method")},
        {449, QStringLiteral("Argument not optional")},
        {481, QStringLiteral("Invalid picture")},
        {3021, QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                              "Requested operation requires a current record.")},
        {8002, QStringLiteral("Invalid port number")},
        {8005, QStringLiteral("Port already open")},
        {8010, QStringLiteral("The hardware is not available (locked by another device)")},
        {8012, QStringLiteral("The device is not open")},
        {8015, QStringLiteral("Could not set comm state")},
    };
    return texts.value(number);
}

// A description passed by the caller takes precedence over the table, and an empty one counts as
// not given. The source is stored as passed and does not appear in the combined text.
VbError::VbError(int number, const QString& description, const QString& source)
    : m_number(number)
    , m_description(description.isEmpty() ? standardDescription(number) : description)
    , m_source(source)
{
    // Reached when the caller gave no description and the table has no entry for the number, so
    // this must come before the combined text is built.
    if (m_description.isEmpty())
        m_description = QStringLiteral("Application-defined or object-defined error");
    // Joins description and number, so error 6 without its own description reads "Overflow (6)".
    m_what = QStringLiteral("%1 (%2)").arg(m_description).arg(m_number).toStdString();
}

} // namespace vb
