#include "uploadstore.h"

#include "database.h"
#include "schema.h"
#include "uploadengine.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>

#include <sqlite3.h>

namespace UploadStore {

using namespace Engine;

const QString kImportStopped = QStringLiteral("接收已取消，没有导入任何数据。");

namespace {
// The number of pages the header of the database file at path counts, or 0
// when the header does not say (the engine then goes by the file's length).
qint64 pagesInHeader(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray h = f.read(100);
    if (h.size() < 100)
        return 0;
    const auto u32 = [&](int at) {
        return (quint32(quint8(h[at])) << 24) | (quint32(quint8(h[at + 1])) << 16) | (quint32(quint8(h[at + 2])) << 8)
            | quint32(quint8(h[at + 3]));
    };
    // The count is valid when the version it was written for is the file's change counter.
    return u32(92) == u32(24) ? qint64(u32(28)) : 0;
}

// The message of a file that is not one of ours.
QString notOurs(const QString &path)
{
    return QStringLiteral("文件“%1”不是本系统生成的上传文件，不能导入。").arg(native(path));
}

// Why the file is no upload file of ours at all: a foreign application id,
// the user_version of a newer program, triggers or views.
Failure refusalOfKind(sqlite3 *h, const QString &path)
{
    Failure failure;
    // Our files carry our application id; a file without any id is accepted
    // when its tables are right (a copy made before the id was stamped).
    const QVariant appId = firstValue(h, path, QStringLiteral("PRAGMA application_id"), &failure);
    if (!appId.isValid())
        return failure;
    if (appId.toLongLong() != 0 && appId.toLongLong() != Schema::kApplicationId)
        return Failure(Failure::Other, notOurs(path));
    // A newer program may keep its tables otherwise: its files are not read
    // by guesswork.
    const QVariant version = firstValue(h, path, QStringLiteral("PRAGMA user_version"), &failure);
    if (!version.isValid())
        return failure;
    if (version.toLongLong() > Schema::current().version())
        return Failure(Failure::Other,
                       QStringLiteral("上传文件“%1”由较新版本的程序生成，本程序不能导入。\n请先把本程序升级到新版本，再导入该文件。")
                           .arg(native(path)));
    if (version.toLongLong() < 0)
        return Failure(Failure::Other, notOurs(path));

    // Our files hold tables only: nothing in an upload file may run code.
    const QVariant code = firstValue(
        h, path, QStringLiteral("select count(*) from sqlite_master where type in ('trigger','view')"), &failure);
    if (!code.isValid())
        return failure;
    if (code.toLongLong() != 0)
        return Failure(Failure::Other, QStringLiteral("文件“%1”中含有触发器或视图，不是本系统生成的上传文件，不能导入。").arg(native(path)));
    return Failure();
}

// Why a table of the file is not ours: our tables hold plain columns of the
// types we declare, so a generated column (an expression the engine runs
// when the row is read) or a column of another type is not from a file of
// ours; and every column the import copies must be there.
Failure refusalOfColumns(sqlite3 *h, const QString &path, const ImportTable &t)
{
    Failure failure;
    const Schema::Table *ours = Schema::table(t.table);
    QString refusal;
    QStringList have;
    if (!eachRow(h, path, QStringLiteral("select name, upper(type), hidden from pragma_table_xinfo(?)"), {t.table},
                 [&](sqlite3_stmt *q) {
                     const QString name = textOf(q, 0);
                     have << name;
                     if (!refusal.isEmpty())
                         return;
                     if (sqlite3_column_int64(q, 2) != 0) {
                         refusal = QStringLiteral("上传文件“%1”的数据表“%2”中含有计算列“%3”，不是本系统生成的上传文件，不能导入。")
                                       .arg(native(path), t.table, name);
                         return;
                     }
                     const Schema::Column *col = ours ? ours->column(name) : nullptr;
                     if (!col || !t.columns.contains(name))
                         return;
                     if (textOf(q, 1) != col->declaredType())
                         refusal = QStringLiteral("上传文件“%1”的数据表“%2”中列“%3”的类型不对，不是本系统生成的上传文件，不能导入。")
                                       .arg(native(path), t.table, name);
                 },
                 &failure))
        return failure;
    if (!refusal.isEmpty())
        return Failure(Failure::Other, refusal);
    for (const QString &c : t.columns)
        if (!have.contains(c))
            return Failure(Failure::Other, QStringLiteral("上传文件“%1”的数据表“%2”中缺少列“%3”，不能导入。").arg(native(path), t.table, c));
    return Failure();
}

// Why the file does not hold the five tables as ours: each a plain table
// with row ids and the columns of ours (refusalOfColumns()).
Failure refusalOfTables(sqlite3 *h, const QString &path)
{
    Failure failure;
    // Every table of the file by its name: its kind, and whether it is one
    // without row ids.
    QHash<QString, QPair<QString, bool>> tables;
    if (!eachRow(h, path, QStringLiteral("select name, type, wr from pragma_table_list where schema = 'main'"), {},
                 [&](sqlite3_stmt *q) {
                     const QString name = textOf(q, 0);
                     if (!tables.contains(name))
                         tables.insert(name, {textOf(q, 1), sqlite3_column_int64(q, 2) != 0});
                 },
                 &failure))
        return failure;
    // The tables and columns of the file's own version: what later versions
    // added is not asked of it.
    const int version = fileVersion(h, path, &failure);
    if (version < 1)
        return failure;
    for (const ImportTable &t : importTables(version)) {
        const auto found = tables.constFind(t.table);
        if (found == tables.constEnd())
            return Failure(Failure::Other, QStringLiteral("上传文件“%1”中缺少数据表“%2”，不能导入。").arg(native(path), t.table));
        if (found->first != QLatin1String("table") || found->second)
            return Failure(Failure::Other, notOurs(path));
        const Failure columns = refusalOfColumns(h, path, t);
        if (columns.isSet())
            return columns;
    }
    return Failure();
}

// Why the file is cut short or unsound: the whole file must read back
// soundly before anything is taken from it.
Failure refusalOfPages(sqlite3 *h, const QString &path)
{
    Failure failure;

    // A file cut short reads as if its missing bytes were zeros: its length
    // must hold every page its header counts. (In WAL mode the pages in the
    // log count too: the file itself must hold those its own header counts.)
    const QVariant journalMode = firstValue(h, path, QStringLiteral("PRAGMA journal_mode"), &failure);
    if (!journalMode.isValid())
        return failure;
    const QVariant pageSize = firstValue(h, path, QStringLiteral("PRAGMA page_size"), &failure);
    if (!pageSize.isValid())
        return failure;
    const QVariant pageCount = firstValue(h, path, QStringLiteral("PRAGMA page_count"), &failure);
    if (!pageCount.isValid())
        return failure;
    const qint64 pagesInFile = journalMode.toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0
                                   ? pagesInHeader(path)
                                   : pageCount.toLongLong();
    if (QFileInfo(path).size() < pageSize.toLongLong() * pagesInFile)
        return Failure(Failure::Other, QStringLiteral("文件“%1”不完整（可能只复制了一部分），已经损坏，不能导入。").arg(native(path)));

    // The whole file must read back soundly before anything is taken from it
    // (last, since it reads every page). The full check, not the quick one:
    // it also holds every index against its table, so that a file whose
    // index lists only some rows, or another column's values, under the name
    // and schema text of ours is refused instead of being read through it
    // (reading in project-number order, the listing included, goes through
    // that index).
    const QVariant integrity = firstValue(h, path, QStringLiteral("PRAGMA integrity_check"), &failure);
    if (!integrity.isValid())
        return failure;
    if (integrity.toString() != QLatin1String("ok"))
        return Failure(Failure::Other, QStringLiteral("文件“%1”已经损坏，不能导入。").arg(native(path)));

    return Failure();
}

// Why a table of the file holds values no file of ours holds: an infinite
// number in a number column, or a project number that is not a text. Its
// rows are counted into *count on the way.
Failure refusalOfValues(sqlite3 *h, const QString &path, const ImportTable &t, qint64 *count)
{
    Failure failure;
    const Schema::Table *ours = Schema::table(t.table);
    QStringList numbers;
    for (const QString &c : t.columns)
        if (ours && ours->isNumber(c))
            numbers << c;
    const auto infinite = [](const QString &column) {
        // 9e999 is the engine's infinity.
        return QStringLiteral("(typeof(%1) = 'real' AND abs(%1) = 9e999)").arg(Database::ident(column));
    };
    QStringList any;
    for (const QString &c : numbers)
        any << infinite(c);
    const QString table = Database::ident(t.table);
    // A project number is a text (or empty): one of another storage
    // class (a blob holding the bytes of a number) would be compared
    // with no number and arrive beside the same number as text.
    const QString otherNumber = t.columns.contains(Schema::kProjectNumber)
        ? QStringLiteral("ifnull(max(typeof(%1) not in ('text','null')), 0)").arg(Database::ident(Schema::kProjectNumber))
        : QStringLiteral("0");
    qint64 rows = -1;
    bool found = false;
    bool numberNotText = false;
    if (!eachRow(h, path,
                 QStringLiteral("SELECT count(*), %1, %3 FROM %2")
                     .arg(any.isEmpty() ? QStringLiteral("0")
                                        : QStringLiteral("ifnull(max(%1), 0)").arg(any.join(QStringLiteral(" OR "))),
                          table, otherNumber),
                 {},
                 [&](sqlite3_stmt *q) {
                     rows = sqlite3_column_int64(q, 0);
                     found = sqlite3_column_int64(q, 1) != 0;
                     numberNotText = sqlite3_column_int64(q, 2) != 0;
                 },
                 &failure))
        return failure;
    if (rows < 0)
        return Failure(Failure::Other, QStringLiteral("数据库操作失败：%1").arg(native(path)));
    if (numberNotText)
        return Failure(Failure::Other,
                       QStringLiteral("上传文件“%1”的数据表“%2”中列“%3”含有不是文字的项目编号，不是本系统生成的上传文件，不能导入。")
                           .arg(native(path), t.table, Schema::kProjectNumber));
    *count = rows;
    if (!found)
        return Failure();
    for (const QString &c : numbers) {
        const QVariant here = firstValue(
            h, path, QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE %2)").arg(table, infinite(c)), &failure);
        if (!here.isValid())
            return failure;
        if (here.toLongLong() != 0)
            return Failure(Failure::Other, infiniteNumber(native(path), t.table, c));
    }
    return Failure();
}

// Why the file open on h (read-only, defensive) at path may not be imported
// (see check()), or no failure. The tables' rows are added up into *rows
// (may be null) while they are read for the last check.
Failure refusalOf(sqlite3 *h, const QString &path, qint64 *rows)
{
    for (const auto &refusal : {refusalOfKind, refusalOfTables, refusalOfPages}) {
        const Failure failure = refusal(h, path);
        if (failure.isSet())
            return failure;
    }
    // Infinite numbers in the number columns: no program of ours stores one
    // (a reading that overflows is refused), and nothing shows or sums them
    // sensibly. (The integrity check refuses a number in a text column, and
    // the import itself stops at any infinite value it meets. A NaN in the
    // file reads as an empty value: the engine makes every NaN a null.) The
    // same pass over each table counts its rows.
    Failure unread;
    const int version = fileVersion(h, path, &unread);
    if (version < 1)
        return unread;
    qint64 total = 0;
    for (const ImportTable &t : importTables(version)) {
        qint64 count = 0;
        const Failure failure = refusalOfValues(h, path, t, &count);
        if (failure.isSet())
            return failure;
        total += count;
    }
    if (rows)
        *rows = total;
    return Failure();
}

// The refusal of the file itself before its content is looked at: the local
// database itself, or a file that did not open.
Failure refusalBeforeReading(Database &file, const QString &localDbPath)
{
    const QString path = file.path();
    if (sameFile(path, localDbPath))
        return Failure(Failure::Other,
                       QStringLiteral("所选的文件“%1”就是本系统自己的数据库文件，不能作为上传文件导入。\n请选择别人生成的上传文件。")
                           .arg(native(path)));
    if (!file.isOpen())
        return file.lastFailure();
    if (!file.handle())
        return Failure(Failure::Other, QStringLiteral("数据库驱动不可用，无法导入。"));
    return Failure();
}
}  // namespace

namespace Engine {

// check() on the connection h to the file at path.
bool checkOn(sqlite3 *h, const QString &path, const Steps &steps, Failure *failure, qint64 *rows)
{
    Failure refusal;
    bool stopped = false;
    {
        // The whole check reads every page of the file: it stops inside its
        // statements when the work is cancelled.
        StopWhen stop(h, [&] { return steps && !steps(0, 0); });
        refusal = refusalOf(h, path, rows);
        stopped = stop.stopped();
    }
    if (stopped)
        return Failure::set(failure, Failure::Cancelled, kImportStopped);
    if (!refusal.isSet())
        return true;
    if (failure)
        *failure = refusal;
    return false;
}

}  // namespace Engine

bool check(Database &file, const QString &localDbPath, Failure *failure)
{
    return check(file, localDbPath, {}, failure);
}

bool check(Database &file, const QString &localDbPath, const Steps &steps, Failure *failure)
{
    const Failure before = refusalBeforeReading(file, localDbPath);
    if (before.isSet())
        return failWith(failure, before);
    return checkOn(file.handle(), file.path(), steps, failure, nullptr);
}

}  // namespace UploadStore
