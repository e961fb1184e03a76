#include "schemafiles.h"

#include "database.h"
#include "schema.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace Schema {

// An unsound definition or an existing path is refused before anything is written. Every create
// statement runs between one BEGIN and one COMMIT.
bool makeEmptyDatabase(const QString &path, const Definition &definition, QString *error)
{
    const QString fault = definition.fault();
    if (!fault.isEmpty()) {
        *error = QStringLiteral("the schema definition is unsound: %1").arg(fault);
        return false;
    }
    if (QFile::exists(path)) {
        *error = QStringLiteral("%1 exists already").arg(path);
        return false;
    }
    sqlite3 *h = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &h,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString failed;
    if (rc != SQLITE_OK)
        failed = QStringLiteral("cannot make %1: %2").arg(path, QString::fromUtf8(sqlite3_errstr(rc)));
    QStringList statements{QStringLiteral("BEGIN")};
    statements << definition.createStatements() << QStringLiteral("COMMIT");
    // Once failed is set, whether by the open or by a statement, the remaining statements are
    // skipped; the message names the statement that failed.
    for (const QString &sql : statements) {
        if (!failed.isEmpty())
            break;
        if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            failed = QStringLiteral("%1: %2").arg(sql, QString::fromUtf8(sqlite3_errmsg(h)));
    }
    // Close runs even after a failed open, because SQLite may still hand back a handle then, and
    // closing a null handle does nothing.
    if (sqlite3_close(h) != SQLITE_OK && failed.isEmpty())
        failed = QStringLiteral("cannot close %1").arg(path);
    if (failed.isEmpty())
        return true;
    // Any failure, including a failed close, removes the new file and the -journal file that
    // SQLite's rollback journal may leave beside it.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    *error = failed;
    return false;
}

namespace {
QString native(const Database &db)
{
    return QDir::toNativeSeparators(db.path());
}

Failure newerFile(const Database &db, qint64 version)
{
    return Failure(Failure::Other,
                   QStringLiteral("数据库文件“%1”由较新版本的程序建立（文件版本 %2，本程序只认识到版本 %3），本程序不能使用它，"
                                  "以免改坏其中的数据。\n请使用新版本的程序打开这个文件。")
                       .arg(native(db))
                       .arg(version)
                       .arg(current().version()));
}


// The version of our file on db (0: not ours), or -1 with *failure.
qint64 versionOf(Database &db, Failure *failure)
{
    // Files without our id (neither made by this program nor by any of its
    // versions) are used as before: their tables decide.
    const QVariant id = db.scalar(QStringLiteral("PRAGMA application_id"));
    const QVariant seen = db.scalar(QStringLiteral("PRAGMA user_version"));
    if (!id.isValid() || !seen.isValid()) {
        *failure = db.lastFailure();
        return -1;
    }
    // With the program's id, user_version 1 gives 1 and a negative value gives 0. With any other
    // id the result is 0, whatever user_version holds.
    return id.toLongLong() == kApplicationId ? qMax<qint64>(seen.toLongLong(), 0) : 0;
}
}  // namespace

// The result is also true when the version could not be read (-1), in which case *failure already
// holds the database's failure. A file without the program's id is never newer.
bool isNewerFile(Database &db, Failure *failure)
{
    const qint64 version = versionOf(db, failure);
    if (version > current().version())
        *failure = newerFile(db, version);
    return version < 0 || version > current().version();
}

bool bringUpToDate(Database &db, Failure *failure)
{
    const Definition &definition = current();
    const qint64 seen = versionOf(db, failure);
    if (seen < 0)
        return false;
    if (seen > definition.version()) {
        *failure = newerFile(db, seen);
        return false;
    }
    // For these two cases no transaction is opened and nothing is written.
    if (seen == 0 || seen == definition.version())
        return true;  // not ours, or up to date
    // Decided again inside the transaction that writes: another window or
    // program may have upgraded the file since.
    Transaction upgrade(db);
    // If the transaction did not start, version stays invalid, and the code falls through to the
    // failure built from the database's last error.
    const QVariant version = upgrade.isActive() ? db.scalar(QStringLiteral("PRAGMA user_version")) : QVariant();
    bool ok = version.isValid();
    if (ok && version.toLongLong() > definition.version()) {
        *failure = newerFile(db, version.toLongLong());
        return false;
    }
    if (ok)
        for (const QString &sql : definition.upgradeStatements(int(version.toLongLong())))
            if (!(ok = db.exec(sql)))
                break;
    // The commit comes only after every upgrade statement has succeeded, so the additions and
    // their stamps are committed together.
    if (ok && upgrade.commit())
        return true;
    *failure = Failure(db.lastFailure().code != Failure::None ? db.lastFailure().code : int(Failure::Other),
                       QStringLiteral("数据库文件“%1”由较早版本的程序建立，需要升级后才能使用，但升级没有完成，文件没有改动：\n%2")
                           .arg(native(db), db.lastError()));
    return false;
}

}  // namespace Schema
