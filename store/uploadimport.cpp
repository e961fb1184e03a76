#include "uploadstore.h"

#include "database.h"
#include "schema.h"
#include "uploadengine.h"

#include <QFileInfo>
#include <QUrl>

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

// The name the private copy is attached under, and the engine function the
// import's statements call on each row they read.
constexpr char kAttachedName[] = "upload";
constexpr char kRowFunction[] = "lintora_import_row";

// What the row function of one table's statement keeps: the rows read,
// the numbers to leave out, and why the statement was stopped.
struct RowsRead {
    const QSet<QByteArray> *skip;
    const std::function<bool(qint64, qint64)> *progress;
    qint64 total;
    qint64 *done;
    int infiniteColumn = -1;  // the column of an infinite number met
    bool stopped = false;     // told to stop
};

// kRowFunction(number, value...): counts the row read; 0 for a row whose
// project number (its UTF-8 bytes exactly; a number that is no text never
// matches) is to be left out, else 1, failing the statement on an infinite
// number (a row left out is not looked at) and when told to stop.
void rowRead(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto *r = static_cast<RowsRead *>(sqlite3_user_data(ctx));
    ++*r->done;
    bool skipped = false;
    if (!r->skip->isEmpty() && sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        skipped = r->skip->contains(QByteArray::fromRawData(text ? text : "", sqlite3_value_bytes(argv[0])));
    }
    if (!skipped)
        for (int i = 1; i < argc; ++i)
            if (sqlite3_value_type(argv[i]) == SQLITE_FLOAT && !std::isfinite(sqlite3_value_double(argv[i]))) {
                r->infiniteColumn = i - 1;
                sqlite3_result_error(ctx, "infinite number", -1);
                return;
            }
    // Stopped between rows, nothing imported: the transaction is rolled back.
    if (*r->done % 512 == 0 && !(*r->progress)(*r->done, r->total)) {
        r->stopped = true;
        sqlite3_result_error(ctx, "stopped", -1);
        return;
    }
    sqlite3_result_int(ctx, skipped ? 0 : 1);
}

// While it lives, kRowFunction is the engine's on h, telling *read.
class RowFunction
{
public:
    RowFunction(sqlite3 *h, RowsRead *read)
        : m_h(h),
          m_made(sqlite3_create_function_v2(h, kRowFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, read, rowRead,
                                            nullptr, nullptr, nullptr)
                 == SQLITE_OK)
    {
    }
    ~RowFunction()
    {
        sqlite3_create_function_v2(m_h, kRowFunction, -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    RowFunction(const RowFunction &) = delete;
    RowFunction &operator=(const RowFunction &) = delete;
    bool isMade() const { return m_made; }

private:
    sqlite3 *m_h;
    bool m_made;
};

// Asked every so many steps of a statement: while it sorts the rows read or
// writes them after sorting, the window is still told and may stop it.
int stillWanted(void *self)
{
    auto *r = static_cast<RowsRead *>(self);
    if (!r->stopped && !(*r->progress)(*r->done, r->total))
        r->stopped = true;
    return r->stopped ? 1 : 0;
}

// The text encoding of the database open on h, "main" or attached as name.
QByteArray encodingOf(sqlite3 *h, const char *name)
{
    QByteArray encoding;
    sqlite3_stmt *q = nullptr;
    if (sqlite3_prepare_v2(h, QByteArray("PRAGMA ").append(name).append(".encoding").constData(), -1, &q, nullptr)
            == SQLITE_OK
        && sqlite3_step(q) == SQLITE_ROW)
        encoding = reinterpret_cast<const char *>(sqlite3_column_text(q, 0));
    sqlite3_finalize(q);
    return encoding;
}

// The old way, for a file the engine cannot attach (its texts in UTF-16): row
// by row through bound statements.
bool appendRowByRow(Database &local, sqlite3 *in, const QString &filePath, const QVector<ImportTable> &tables,
                    const QSet<QByteArray> &skip, const std::function<bool(qint64, qint64)> &progress, qint64 total,
                    qint64 *done, QVector<qint64> *rows, Failure *failure)
{
    sqlite3 *out = local.handle();
    const QVector<ImportTable> ours = importTables();
    for (const ImportTable &t : tables) {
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
}  // namespace

namespace Engine {

AttachedCopy::AttachedCopy(Database &local, sqlite3 *copy, const QString &path, Failure *failure)
    : m_h(local.handle())
{
    // A file in another text encoding than the local database's is not
    // attached by the engine; it goes over row by row.
    if (!m_h || !copy || encodingOf(copy, "main") != encodingOf(m_h, "main"))
        return;
    sqlite3_db_config(m_h, SQLITE_DBCONFIG_DEFENSIVE, -1, &m_defensive);
    sqlite3_db_config(m_h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &m_trustedSchema);
    // The copy's schema is read by the local connection: as for any file
    // from outside, nothing in it may run code against us. (Its triggers
    // would fire only on changes to the copy, which is attached read-only,
    // and the check has refused a file with triggers or views; the local
    // database's own triggers stay as they are.)
    int defensive = 0, trusted = 1;
    sqlite3_db_config(m_h, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive);
    sqlite3_db_config(m_h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted);
    if (defensive != 1 || trusted != 0) {
        failWith(failure, Failure(Failure::Other, QStringLiteral("数据库驱动不可用，无法导入。")));
        return;
    }
    const QByteArray uri = (QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
                            + QStringLiteral("?mode=ro"))
                               .toUtf8();
    Statement attach(m_h, QStringLiteral("ATTACH DATABASE ? AS %1").arg(QLatin1String(kAttachedName)));
    if (!attach) {
        failWith(failure, engineFailure(m_h, local.path()));
        return;
    }
    sqlite3_bind_text(attach.get(), 1, uri.constData(), int(uri.size()), SQLITE_STATIC);
    if (sqlite3_step(attach.get()) != SQLITE_DONE) {
        failWith(failure, engineFailure(m_h, path));
        return;
    }
    m_attached = true;
}

AttachedCopy::~AttachedCopy()
{
    if (!m_h)
        return;
    if (m_attached) {
        sqlite3_stmt *detach = nullptr;
        const QByteArray sql = QByteArray("DETACH DATABASE ") + kAttachedName;
        if (sqlite3_prepare_v2(m_h, sql.constData(), -1, &detach, nullptr) == SQLITE_OK)
            sqlite3_step(detach);
        sqlite3_finalize(detach);
    }
    sqlite3_db_config(m_h, SQLITE_DBCONFIG_DEFENSIVE, m_defensive, nullptr);
    sqlite3_db_config(m_h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, m_trustedSchema, nullptr);
}

// Appends the rows of the five tables of file to local inside the caller's
// transaction, in the file's project-number order, leaving out the rows whose
// project number is in skip. *done counts the rows read (also those left
// out) against total; rows[i] the rows written of table i. Each table is
// one INSERT … SELECT from the attached copy: the values go over inside the
// engine with their storage class and bytes as the file holds them.
bool appendRows(Database &local, sqlite3 *in, const QString &filePath, const AttachedCopy &attached,
                const QSet<QByteArray> &skip, const std::function<bool(qint64, qint64)> &progress, qint64 total,
                qint64 *done, QVector<qint64> *rows, Failure *failure)
{
    sqlite3 *out = local.handle();
    // What the file's version holds; a column or table it lacks stays empty.
    const int version = fileVersion(in, filePath, failure);
    if (version < 1)
        return false;
    const QVector<ImportTable> ours = importTables();
    if (rows)
        rows->fill(0, ours.size());
    if (!attached.isAttached())
        return appendRowByRow(local, in, filePath, importTables(version), skip, progress, total, done, rows, failure);
    for (const ImportTable &t : importTables(version)) {
        const qsizetype tableIndex =
            std::find_if(ours.begin(), ours.end(), [&](const ImportTable &o) { return o.table == t.table; }) - ours.begin();
        const QString cols = identList(t.columns);
        const QString number = Database::ident(Schema::kProjectNumber);
        RowsRead read{&skip, &progress, total, done};
        const RowFunction function(out, &read);
        if (!function.isMade())
            return failWith(failure, engineFailure(out, local.path()));
        // The rows in the file's project-number order, as the user sees them
        // listed; the row function sees every row read (every column of it:
        // a table of ours stays under the engine's 127 arguments a function).
        const QString sql =
            QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM %3.%1 WHERE %4(%5, %2) ORDER BY %6, rowid")
                .arg(Database::ident(t.table), cols, QLatin1String(kAttachedName), QLatin1String(kRowFunction),
                     t.columns.contains(Schema::kProjectNumber) ? number : QStringLiteral("NULL"), number);
        int rc = SQLITE_ERROR;
        {
            // Whose fault it is when the statement cannot be made: the
            // file's when its table cannot be read, else the local database's.
            if (!Statement(out, QStringLiteral("SELECT %1 FROM %2.%3").arg(cols, QLatin1String(kAttachedName),
                                                                          Database::ident(t.table))))
                return failWith(failure, engineFailure(out, filePath));
            Statement insert(out, sql);
            if (!insert)
                return failWith(failure, engineFailure(out, local.path()));
            sqlite3_progress_handler(out, 100000, &stillWanted, &read);
            rc = sqlite3_step(insert.get());
            sqlite3_progress_handler(out, 0, nullptr, nullptr);
            if (rc == SQLITE_DONE && rows && tableIndex < rows->size())
                (*rows)[tableIndex] += sqlite3_changes64(out);
        }
        const Failure engine = engineFailure(out, local.path());
        if (read.stopped)
            return Failure::set(failure, Failure::Cancelled, kImportStopped);
        if (read.infiniteColumn >= 0)
            return Failure::set(failure, Failure::Other,
                                infiniteNumber(native(filePath), t.table, t.columns.at(read.infiniteColumn))
                                    + QStringLiteral("\n没有导入任何数据。"));
        if (rc != SQLITE_DONE)
            return failWith(failure, within(QStringLiteral("导入数据表“%1”时出错，没有导入任何数据。\n%2").arg(t.table),
                                            engine));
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

    // Attached before the transaction begins and detached after it ends.
    Failure notAttached;
    const AttachedCopy attached(local, h, path, &notAttached);
    if (notAttached.isSet())
        return failWith(failure, notAttached);
    Transaction tx(local);
    if (!tx.isActive())
        return failWith(failure, local.lastFailure());

    qint64 done = 0;
    if (!appendRows(local, h, path, attached, {}, progress, total, &done, nullptr, failure))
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
