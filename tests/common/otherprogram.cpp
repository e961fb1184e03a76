#include "common/otherprogram.h"

bool OtherProgram::begin(const QString &dbPath, bool exclusive, const QByteArray &change)
{
    m_p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), dbPath});
    if (!m_p.waitForStarted(10000))
        return false;
    m_p.write(exclusive ? "BEGIN EXCLUSIVE;\n" : "BEGIN IMMEDIATE;\n");
    m_p.write(change + "\nSELECT 'holding';\n");
    QByteArray out;
    while (!out.contains("holding") && m_p.state() == QProcess::Running && m_p.waitForReadyRead(10000))
        out += m_p.readAllStandardOutput();
    return out.contains("holding");
}

void OtherProgram::rollback()
{
    if (m_p.state() != QProcess::Running)
        return;
    m_p.write("ROLLBACK;\n.quit\n");
    m_p.closeWriteChannel();
    m_p.waitForFinished(10000);
}
