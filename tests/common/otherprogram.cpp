/*
 * Runs an sqlite3 shell as a child process on a database file. run starts it, writes the SQL
 * followed by a marker query, and waits for the marker on standard output. rollback writes
 * ROLLBACK and .quit, then waits for the shell to end; the destructor calls it too.
 */
#include "common/otherprogram.h"

bool OtherProgram::begin(const QString &dbPath, bool exclusive, const QByteArray &change)
{
    return run(dbPath, (exclusive ? "BEGIN EXCLUSIVE;\n" : "BEGIN IMMEDIATE;\n") + change);
}

bool OtherProgram::holdInWalMode(const QString &dbPath, const QByteArray &statements)
{
    return run(dbPath, "PRAGMA journal_mode = WAL;\n" + statements);
}

bool OtherProgram::run(const QString &dbPath, const QByteArray &sql)
{
    m_p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), dbPath});
    if (!m_p.waitForStarted(10000))
        return false;
    // The marker prints only after the statements before it have been processed, so seeing it
    // means the change is in place.
    m_p.write(sql + "\nSELECT 'holding';\n");
    QByteArray out;
    // Stops reading once the marker has arrived, the shell has exited, or ten seconds pass with no
    // new output.
    while (!out.contains("holding") && m_p.state() == QProcess::Running && m_p.waitForReadyRead(10000))
        out += m_p.readAllStandardOutput();
    return out.contains("holding");
}

void OtherProgram::rollback()
{
    // Nothing to end when the shell never started or has already exited.
    if (m_p.state() != QProcess::Running)
        return;
    m_p.write("ROLLBACK;\n.quit\n");
    m_p.closeWriteChannel();
    m_p.waitForFinished(10000);
}
