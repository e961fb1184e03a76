#include "uploadstore.h"

#include "database.h"
#include "schema.h"
#include "uploadengine.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace UploadStore {

using namespace Engine;

QVector<ImportTable> importTables(int version)
{
    // The tables and columns files of that version hold, in the order the
    // import copies them; every column the import copies (the summary's
    // 检索收录 stays the office's own).
    const Schema::Definition then = Schema::current().at(qBound(1, version, Schema::current().version()));
    QVector<ImportTable> out;
    for (const Schema::Table *t : then.importOrder()) {
        QStringList columns;
        for (const Schema::Column &c : t->columns)
            if (c.imported)
                columns << c.name;
        out.append({t->name, columns});
    }
    return out;
}

QVector<ImportTable> importTables()
{
    return importTables(Schema::current().version());
}

namespace {
// Binds column `column` of the current row of `from` to parameter `param` of
// `to`, with its storage class and bytes as they are. Texts and blobs point
// into the row of `from`, which must stay current until `to` has been stepped.
// False for a number that is not finite, which is not bound.
bool bindInPlace(sqlite3_stmt *to, int param, sqlite3_stmt *from, int column)
{
    switch (sqlite3_column_type(from, column)) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(to, param, sqlite3_column_int64(from, column));
        break;
    case SQLITE_FLOAT: {
        const double value = sqlite3_column_double(from, column);
        if (!std::isfinite(value))
            return false;
        sqlite3_bind_double(to, param, value);
        break;
    }
    case SQLITE_TEXT: {
        const unsigned char *text = sqlite3_column_text(from, column);
        sqlite3_bind_text(to, param, reinterpret_cast<const char *>(text), sqlite3_column_bytes(from, column),
                          SQLITE_STATIC);
        break;
    }
    case SQLITE_BLOB: {
        const void *blob = sqlite3_column_blob(from, column);
        const int bytes = sqlite3_column_bytes(from, column);
        if (blob)
            sqlite3_bind_blob(to, param, blob, bytes, SQLITE_STATIC);
        else
            sqlite3_bind_zeroblob(to, param, 0);
        break;
    }
    default:
        sqlite3_bind_null(to, param);
        break;
    }
    return true;
}
}  // namespace

namespace Engine {

// Appends the rows of the five tables of file to local inside the caller's
// transaction, in the file's project-number order, leaving out the rows whose
// project number is in skip. *done counts the rows read (also those left
// out) against total; rows[i] the rows written of table i.
bool appendRows(Database &local, sqlite3 *in, const QString &filePath, const QSet<QByteArray> &skip,
                const std::function<bool(qint64, qint64)> &progress, qint64 total, qint64 *done, QVector<qint64> *rows,
                Failure *failure)
{
    sqlite3 *out = local.handle();
    // What the file's version holds; a column or table it lacks stays empty.
    const int version = fileVersion(in, filePath, failure);
    if (version < 1)
        return false;
    const QVector<ImportTable> ours = importTables();
    if (rows)
        rows->fill(0, ours.size());
    for (const ImportTable &t : importTables(version)) {
        const qsizetype tableIndex =
            std::find_if(ours.begin(), ours.end(), [&](const ImportTable &o) { return o.table == t.table; }) - ours.begin();
        const QString cols = identList(t.columns);
        const int numberColumn = int(t.columns.indexOf(Schema::kProjectNumber));
        QStringList marks;
        for (int i = 0; i < t.columns.size(); ++i)
            marks << QStringLiteral("?");
        Statement read(in, QStringLiteral("select %1 from %2 order by %3, rowid")
                               .arg(cols, Database::ident(t.table), Database::ident(Schema::kProjectNumber)));
        if (!read)
            return failWith(failure, engineFailure(in, filePath));
        Statement write(out, QStringLiteral("insert into %1 (%2) values (%3)")
                                 .arg(Database::ident(t.table), cols, marks.join(QLatin1Char(','))));
        if (!write)
            return failWith(failure, engineFailure(out, local.path()));
        const int n = int(t.columns.size());
        int rc;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
            ++*done;
            if (!skip.isEmpty() && numberColumn >= 0) {
                QByteArray number;
                if (numberBytes(read.get(), numberColumn, &number) && skip.contains(number)) {
                    if (*done % 512 == 0 && !progress(*done, total))
                        return Failure::set(failure, Failure::Cancelled, kImportStopped);
                    continue;
                }
            }
            // Each value goes over as the file holds it: type and bytes unchanged.
            // Texts and blobs are bound in place, not copied: the row read
            // stays current until the row written from it is stored.
            for (int i = 0; i < n; ++i)
                if (!bindInPlace(write.get(), i + 1, read.get(), i))
                    return Failure::set(failure, Failure::Other,
                                        infiniteNumber(native(filePath), t.table, t.columns.at(i))
                                            + QStringLiteral("\n没有导入任何数据。"));
            if (sqlite3_step(write.get()) != SQLITE_DONE)
                return failWith(failure, within(QStringLiteral("导入数据表“%1”时出错，没有导入任何数据。\n%2").arg(t.table),
                                                engineFailure(out, local.path())));
            sqlite3_reset(write.get());
            if (rows && tableIndex < rows->size())
                ++(*rows)[tableIndex];
            // Stopped between rows, nothing imported: the transaction is
            // rolled back.
            if (*done % 512 == 0 && !progress(*done, total))
                return Failure::set(failure, Failure::Cancelled, kImportStopped);
        }
        if (rc != SQLITE_DONE)
            return failWith(failure,
                            within(QStringLiteral("读取上传文件的数据表“%1”时出错，没有导入任何数据。\n%2").arg(t.table),
                                   engineFailure(in, filePath)));
    }
    return true;
}

int fileVersion(sqlite3 *h, const QString &path, Failure *failure)
{
    const QVariant version = firstValue(h, path, QStringLiteral("PRAGMA user_version"), failure);
    if (!version.isValid())
        return 0;
    // A file made before the version was stamped is one of the first.
    return int(qBound(qint64(1), version.toLongLong(), qint64(Schema::current().version()) + 1));
}

// The rows of the five tables of the file open on h at path, or -1 (with
// *failure set).
qint64 rowsIn(sqlite3 *h, const QString &path, Failure *failure)
{
    const int version = fileVersion(h, path, failure);
    if (version < 1)
        return -1;
    qint64 total = 0;
    for (const ImportTable &t : importTables(version)) {
        const QVariant n =
            firstValue(h, path, QStringLiteral("select count(*) from %1").arg(Database::ident(t.table)), failure);
        if (!n.isValid())
            return -1;
        total += n.toLongLong();
    }
    return total;
}

}  // namespace Engine

namespace {
// import() from the file open on h at path, whose rows are total (-1: not
// counted yet).
bool importFrom(Database &local, sqlite3 *h, const QString &path, qint64 total, const Steps &steps, Failure *failure)
{
    // Told how far the import has come; false once it is to stop.
    const auto progress = [&](qint64 done, qint64 total) { return !steps || steps(done, total); };
    if (!local.isOpen())
        return failWith(failure, local.lastFailure());
    if (!h || !local.handle())
        return Failure::set(failure, Failure::Other, QStringLiteral("数据库驱动不可用，无法导入。"));

    if (total < 0)
        total = rowsIn(h, path, failure);
    if (total < 0)
        return false;
    if (!progress(0, total))
        return Failure::set(failure, Failure::Cancelled, kImportStopped);

    Transaction tx(local);
    if (!tx.isActive())
        return failWith(failure, local.lastFailure());

    qint64 done = 0;
    if (!appendRows(local, h, path, {}, progress, total, &done, nullptr, failure))
        return false;
    // The last moment to stop; the commit itself is not stopped.
    if (!progress(done, total))
        return Failure::set(failure, Failure::Cancelled, kImportStopped);
    if (!tx.commit())
        return failWith(failure, within(QStringLiteral("保存导入的数据时出错，没有导入任何数据。\n%1"), local.lastFailure()));
    return true;
}
}  // namespace

bool import(Database &local, Database &file, const Steps &steps, Failure *failure)
{
    if (!local.isOpen())
        return failWith(failure, local.lastFailure());
    if (!file.isOpen())
        return failWith(failure, file.lastFailure());
    return importFrom(local, file.handle(), file.path(), -1, steps, failure);
}

bool Received::importInto(Database &local, const Steps &steps, Failure *failure)
{
    if (m_refusal.isSet() || m_copyPath.isEmpty())
        return failWith(failure, m_refusal.isSet() ? m_refusal
                                                   : Failure(Failure::Other, QStringLiteral("上传文件没有打开，不能导入。")));
    // The checked private copy, through the connection that checked it.
    Failure why;
    if (importFrom(local, m_copy, m_copyPath, m_rows, steps, &why))
        return true;
    return failWith(failure, named(why));
}

}  // namespace UploadStore
