#pragma once
// Another program (the sqlite3 shell) in the middle of a change of a
// database file, until it rolls the change back; or one that keeps a
// database file open in WAL mode, as a database viewer left open does.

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
    // Switches the file to WAL mode, runs the statements (SQL ending in ';')
    // outside any transaction and keeps the file open: the rows they wrote
    // are committed, and only in the file's log. True once they ran.
    bool holdInWalMode(const QString &dbPath, const QByteArray &statements);
    // Rolls the change back and ends the shell (the last program to close a
    // file in WAL mode folds its log into it).
    void rollback();

private:
    // Starts the shell on the file, runs the SQL and waits until it ran.
    bool run(const QString &dbPath, const QByteArray &sql);

    QProcess m_p;
};
