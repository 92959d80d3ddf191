#pragma once
// Faults of the program's database for tests: Data.db of the program folder locked by another
// connection, or read-only.
#include <QString>

namespace testsupport {

// While it lives, another connection holds Data.db (created when missing) locked for writing, as a
// second program with the file open in a write transaction would.
class DatabaseLock {
public:
    DatabaseLock();
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;
    bool isLocked() const { return m_locked; }

private:
    QString m_name;
    bool m_locked = false;
};

// Makes Data.db (created when missing) read-only: mode 0444, and, because root writes a file whatever
// its mode, the file's write version raised as well, which makes SQLite open it read-only for anyone.
void makeDatabaseReadOnly();

} // namespace testsupport
