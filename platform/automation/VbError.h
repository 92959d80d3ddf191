#pragma once
// Errors raised the way the original platform raised them: a number, a description and a source.
#include <QString>
#include <exception>
#include <string>

#include "AxExport.h"

namespace vb {

// The standard error numbers the program and its controls raise.
enum ErrNumber : int {
    errInvalidCall = 5,
    errOverflow = 6,
    errOutOfMemory = 7,
    errSubscript = 9,
    errDivisionByZero = 11,
    errTypeMismatch = 13,
    errBadFileName = 52,
    errFileNotFound = 53,
    errBadFileMode = 54,
    errDeviceIO = 57,
    errDiskFull = 61,
    errInputPastEnd = 62,
    errPermissionDenied = 70,
    errPathFileAccess = 75,
    errPathNotFound = 76,
    errObjectNotSet = 91,
    errInvalidPropertyValue = 380,
    errReadOnlyProperty = 383,
    errCantCreateObject = 429,
    errNoSuchMember = 438,
    errArgumentNotOptional = 449,
    errInvalidPicture = 481,
    errNoCurrentRecord = 3021,
    errPortAlreadyOpen = 8005,
    errInvalidPortNumber = 8002,
    errPortNotOpen = 8012,
};

// The standard description of an error number ("Type mismatch" for 13); empty for unknown numbers.
AX_API QString standardDescription(int number);

class AX_API VbError : public std::exception {
public:
    // Uses the standard description of the number when none is given.
    explicit VbError(int number, const QString& description = QString(), const QString& source = QString());

    int number() const { return m_number; }
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    int m_number;
    QString m_description;
    QString m_source;
    std::string m_what;
};

} // namespace vb
