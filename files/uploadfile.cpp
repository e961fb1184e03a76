#include "uploadfile.h"

#include "myfilecopy.h"
#include "store/database.h"
#include "store/userfiles.h"

#include <QDir>
#include <QFileInfo>

namespace UploadFile {

namespace {
QString native(const QString &path) { return QDir::toNativeSeparators(path); }

bool failWith(Failure *failure, const Failure &why)
{
    if (failure)
        *failure = why;
    return false;
}
}  // namespace

QString dialogFilter()
{
    // The pairs of description and pattern the dialogs offer.
    const QString pairs = QStringLiteral("Access文件(*.mdb)|*.mdb|所有文件(*.*)|*.*");
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString &desc = parts.at(i);
        const QString &pattern = parts.at(i + 1);
        filters << (desc.endsWith(QLatin1Char('(') + pattern + QLatin1Char(')'))
                        ? desc
                        : QStringLiteral("%1 (%2)").arg(desc, pattern));
    }
    return filters.join(QStringLiteral(";;"));
}

bool copyDatabase(const QString &dbPath, const QString &destination, const FileCopy::Progress &progress,
                  Failure *failure)
{
    if (FileCopy::sameFile(dbPath, destination))
        return Failure::set(failure, Failure::FileSystem,
                            QStringLiteral("所选的文件“%1”就是本系统的数据库文件，复制到它自身会毁坏数据库。\n请另选一个文件名。")
                                .arg(native(destination)));
    // A pipe or a device in the database's place is never opened.
    const QFileInfo dbInfo(dbPath);
    if (dbInfo.exists() && !dbInfo.isDir() && !dbInfo.isFile())
        return Failure::set(failure, Failure::FileSystem, UserFiles::readRefusal(dbPath));
    Database db(dbPath);
    if (!db.isOpen())
        return failWith(failure, db.lastFailure());
    // No write can be half done in the copy: a crash's unfinished write is
    // rolled back first, and no other program writes while the bytes are
    // copied. Nor can a saved row be missing from it: the file is copied only
    // in rollback-journal mode, never while rows may be in a WAL log beside it.
    if (!db.beginCopying())
        return failWith(failure, db.lastFailure());
    // The bytes are read through the connection's own file (see
    // Database::rawFile): the read lock, and those of other windows'
    // connections, outlast the copy.
    const Database::RawFile raw = db.rawFile();
    if (raw.length < 0) {
        db.rollback();
        return Failure::set(failure, Failure::FileSystem, QStringLiteral("无法读取文件：%1").arg(native(dbPath)));
    }
    FileCopy::Source source;
    source.path = dbPath;
    source.length = raw.length;
    source.read = raw.read;
    const bool ok = FileCopy::copyFrom(source, destination, progress, failure);
    db.rollback();
    return ok;
}

bool copyDatabase(const QString &dbPath, const QString &destination, QProgressBar *bar, Failure *failure)
{
    return FileCopy::onBar(bar, failure, [&](const FileCopy::Progress &told, Failure *out) {
        return copyDatabase(dbPath, destination, told, out);
    });
}

}  // namespace UploadFile
