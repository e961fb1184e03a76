#pragma once
// Another program (the sqlite3 shell) in the middle of a change of a
// database file, until it rolls the change back.

#include <QByteArray>
#include <QProcess>
#include <QString>

class OtherProgram
{
public:
    OtherProgram() = default;
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;
    ~OtherProgram() { rollback(); }

    // Begins an immediate (or exclusive) transaction, makes the change (SQL
    // ending in ';') and holds it. True once the change is held.
    bool begin(const QString &dbPath, bool exclusive, const QByteArray &change);
    // Rolls the change back and ends the shell.
    void rollback();

private:
    QProcess m_p;
};
