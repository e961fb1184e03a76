/*
 * Sets up a temporary program directory with a database of its own. The constructor derives the
 * paths for the directory and makes the database there, copying the build's template when one
 * exists and otherwise creating it from the current schema. sqlite and setWriteVersion act on a
 * database file directly, outside the code under test, to set up and check cases.
 */
#include "fixture.h"

#include "store/schema.h"
#include "store/schemafiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>

ProgramDir::ProgramDir(const QString &subdir) : m_tmp(std::make_unique<QTemporaryDir>())
{
    // With no temporary folder, dir() stays empty and isValid() false.
    if (!m_tmp->isValid())
        return;
    m_dir = m_tmp->path();
    if (!subdir.isEmpty()) {
        m_dir = QDir(m_dir).filePath(subdir);
        if (!QDir().mkpath(m_dir))
            return;
    }
    m_paths = AppPaths::forProgramDir(m_dir);
    // isValid() reflects whether the database could be made.
    m_valid = makeDatabase(m_paths.dbPath);
}

QString ProgramDir::file(const QString &name) const
{
    return QDir(m_dir).filePath(name);
}

bool ProgramDir::makeDatabase(const QString &path)
{
    // The build's own empty database is the template: copying it is what an
    // installation does.
    const QString built = QStringLiteral(LINTORA_PROGRAM_DIR "/kavro.mdb");
    // The old file is removed first, because QFile::copy does not overwrite an existing target.
    QFile::remove(path);
    if (QFile::exists(built))
        return QFile::copy(built, path) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QString error;
    if (Schema::makeEmptyDatabase(path, Schema::current(), &error))
        return true;
    qWarning("%s", qPrintable(error));
    return false;
}

QString ProgramDir::sqlite(const QString &dbPath, const QString &sql, bool *ok)
{
    QProcess p;
    // -bail stops at the first failing statement, so the exit code reports any error. The SQL goes
    // in on standard input, and closing that channel ends the shell's input.
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"), dbPath});
    p.write(sql.toUtf8());
    p.write("\n");
    p.closeWriteChannel();
    const bool finished = p.waitForFinished(30000);
    const bool good = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = good;
    if (!good)
        qWarning("sqlite3 failed: %s", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool ProgramDir::setWriteVersion(const QString &path, char version)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(18) || file.write(&version, 1) != 1 || !file.seek(24))
        return false;
    QByteArray counter = file.read(4);
    if (counter.size() != 4)
        return false;
    // Bytes 24 to 27 hold a big-endian 32-bit counter. For example, 00 00 00 07 becomes 00 00 00
    // 08, and ff ff ff ff wraps to 0.
    quint32 n = (quint32(quint8(counter[0])) << 24) | (quint32(quint8(counter[1])) << 16)
        | (quint32(quint8(counter[2])) << 8) | quint32(quint8(counter[3]));
    ++n;
    for (int i = 0; i < 4; ++i)
        counter[i] = char((n >> (24 - 8 * i)) & 0xff);
    return file.seek(24) && file.write(counter) == 4;
}
