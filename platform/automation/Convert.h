#pragma once
// Value conversions with the automation rules the program and its controls rely on:
// whole numbers round halves to even, True is -1, text that is no number is a type mismatch,
// a value out of range is an overflow, and dates are days since 1899-12-30.
#include <QDateTime>
#include <QString>
#include <QVariant>

#include "AxExport.h"

namespace vb {

constexpr qint16 vbTrue = -1;
constexpr qint16 vbFalse = 0;

// Text to a number: blanks around are allowed, "." is the decimal point, "&H"/"&O" prefixes,
// "True"/"False" give -1/0. Anything else throws VbError 13.
AX_API double textToDouble(const QString& text);

AX_API qint16 CInt(const QVariant& v);   // 16-bit, halves to even, 6 Overflow outside the range
AX_API qint32 CLng(const QVariant& v);   // 32-bit, halves to even
AX_API float CSng(const QVariant& v);    // single; 6 Overflow beyond its range
AX_API double CDbl(const QVariant& v);
AX_API bool CBool(const QVariant& v);    // numbers: non-zero is true; text "True"/"False" or a number
AX_API QString CStr(const QVariant& v);  // booleans as "True"/"False"
AX_API qint16 BoolToInt(bool b);         // True = -1

// Round half to even, as the automation conversions do.
AX_API double roundHalfEven(double x);

// Dates as days since 1899-12-30 (the fraction is the time of day).
AX_API double DateToSerial(const QDateTime& dt);
AX_API QDateTime SerialToDate(double serial);
AX_API QDateTime CDate(const QVariant& v);  // a date, a serial number or text a date parser accepts

// Val(): the leading number of a text, 0 when there is none; never raises.
AX_API double Val(const QString& text);

} // namespace vb
