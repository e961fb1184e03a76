#include "uploadstore.h"

#include "database.h"
#include "fileidentity.h"
#include "schema.h"
#include "tempfolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace UploadStore {

const QString kImportStopped = QStringLiteral("接收已取消，没有导入任何数据。");

namespace {
QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// True when both paths name one existing file.
bool sameFile(const QString &a, const QString &b)
{
    return FileIdentity::of(a).sameFile(FileIdentity::of(b));
}

bool failWith(Failure *out, const Failure &failure)
{
    if (out)
        *out = failure;
    return false;
}

// The failure the engine reports on handle h, with its Chinese message
// naming the file at path.
Failure engineFailure(sqlite3 *h, const QString &path)
{
    const int code = h ? sqlite3_extended_errcode(h) : SQLITE_ERROR;
    const QString text = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString();
    const QString message =
        Database::describe(QSqlError(QString(), text, QSqlError::StatementError, QString::number(code)), path);
    return Failure((code & 0xff) != 0 ? code & 0xff : int(Failure::Other), message);
}

// The failure with its message put into a longer one (pattern's %1).
Failure within(const QString &pattern, const Failure &failure)
{
    return Failure(failure.code, pattern.arg(failure.message));
}

// While it lives, the statements running on h stop (SQLITE_INTERRUPT) once
// stop() says so; it is asked every few thousand steps of the engine.
class StopWhen
{
public:
    StopWhen(sqlite3 *h, std::function<bool()> stop) : m_h(h), m_stop(std::move(stop))
    {
        if (m_h && m_stop)
            sqlite3_progress_handler(m_h, 4096, &StopWhen::ask, this);
    }
    ~StopWhen()
    {
        if (m_h && m_stop)
            sqlite3_progress_handler(m_h, 0, nullptr, nullptr);
    }
    StopWhen(const StopWhen &) = delete;
    StopWhen &operator=(const StopWhen &) = delete;
    // Whether a statement was stopped.
    bool stopped() const { return m_stopped; }

private:
    static int ask(void *self)
    {
        auto *me = static_cast<StopWhen *>(self);
        if (!me->m_stopped && me->m_stop())
            me->m_stopped = true;
        return me->m_stopped ? 1 : 0;
    }
    sqlite3 *m_h;
    std::function<bool()> m_stop;
    bool m_stopped = false;
};

// A prepared statement released on every path.
class Statement
{
public:
    Statement(sqlite3 *h, const QString &sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (h)
            sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// The message of an infinite number in a column of the file.
QString infiniteNumber(const QString &file, const QString &table, const QString &column)
{
    return QStringLiteral("上传文件“%1”的数据表“%2”中列“%3”含有无穷大的数值，不能导入。").arg(file, table, column);
}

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

QString identList(const QStringList &columns)
{
    QStringList out;
    out.reserve(columns.size());
    for (const QString &c : columns)
        out << Database::ident(c);
    return out.join(QLatin1Char(','));
}
}  // namespace

const QVector<ImportTable> &importTables()
{
    // The order the import copies them in; every column of ours but the
    // summary's 检索收录, which the import leaves out.
    static const QVector<ImportTable> tables = [] {
        QVector<ImportTable> out;
        for (const Schema::Table *t : {&Schema::summary(), &Schema::researchers(), &Schema::papers(),
                                       &Schema::results(), &Schema::followOns()}) {
            QStringList columns = t->columnNames();
            if (t == &Schema::summary())
                columns.removeAll(QStringLiteral("检索收录"));
            out.append({t->name, columns});
        }
        return out;
    }();
    return tables;
}

namespace {
// Runs sql on h (texts bound to its "?" in order), calling row for each row;
// false with *failure set (the engine's failure on the file at path) when
// it fails. The statement is finished on return.
bool eachRow(sqlite3 *h, const QString &path, const QString &sql, const QStringList &params,
             const std::function<void(sqlite3_stmt *)> &row, Failure *failure)
{
    Statement q(h, sql);
    if (!q)
        return failWith(failure, engineFailure(h, path));
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray text = params.at(i).toUtf8();
        sqlite3_bind_text(q.get(), i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW)
        if (row)
            row(q.get());
    if (rc != SQLITE_DONE)
        return failWith(failure, engineFailure(h, path));
    return true;
}

// The first column of the first row of sql on h (a null text when there is
// no row), or an invalid value with *failure set when it fails.
QVariant firstValue(sqlite3 *h, const QString &path, const QString &sql, Failure *failure)
{
    QVariant out;
    bool any = false;
    if (!eachRow(h, path, sql, {}, [&](sqlite3_stmt *q) {
            if (any)
                return;
            any = true;
            switch (sqlite3_column_type(q, 0)) {
            case SQLITE_INTEGER:
                out = qint64(sqlite3_column_int64(q, 0));
                break;
            case SQLITE_FLOAT:
                out = sqlite3_column_double(q, 0);
                break;
            case SQLITE_NULL:
                out = QVariant(QMetaType::fromType<QString>());
                break;
            default:
                out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)),
                                        sqlite3_column_bytes(q, 0));
                break;
            }
        }, failure))
        return QVariant();
    if (!any)
        return QVariant(QMetaType::fromType<QString>());  // valid but null: no row
    return out;
}

QString textOf(sqlite3_stmt *q, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, column)),
                             sqlite3_column_bytes(q, column));
}

// Why the file open on h (read-only, defensive) at path may not be imported
// (see check()), or no failure. The tables' rows are added up into *rows
// (may be null) while they are read for the last check.
Failure refusalOf(sqlite3 *h, const QString &path, qint64 *rows)
{
    Failure failure;
    const QString notOurs = QStringLiteral("文件“%1”不是本系统生成的上传文件，不能导入。").arg(native(path));
    // Our files carry our application id; a file without any id is accepted
    // when its tables are right (a copy made before the id was stamped).
    const QVariant appId = firstValue(h, path, QStringLiteral("PRAGMA application_id"), &failure);
    if (!appId.isValid())
        return failure;
    if (appId.toLongLong() != 0 && appId.toLongLong() != Schema::kApplicationId)
        return Failure(Failure::Other, notOurs);
    // A newer program may keep its tables otherwise: its files are not read
    // by guesswork.
    const QVariant version = firstValue(h, path, QStringLiteral("PRAGMA user_version"), &failure);
    if (!version.isValid())
        return failure;
    if (version.toLongLong() > Schema::kSchemaVersion)
        return Failure(Failure::Other,
                       QStringLiteral("上传文件“%1”由较新版本的程序生成，本程序不能导入。\n请先把本程序升级到新版本，再导入该文件。")
                           .arg(native(path)));
    if (version.toLongLong() < 0)
        return Failure(Failure::Other, notOurs);

    // Our files hold tables only: nothing in an upload file may run code.
    const QVariant code = firstValue(
        h, path, QStringLiteral("select count(*) from sqlite_master where type in ('trigger','view')"), &failure);
    if (!code.isValid())
        return failure;
    if (code.toLongLong() != 0)
        return Failure(Failure::Other, QStringLiteral("文件“%1”中含有触发器或视图，不是本系统生成的上传文件，不能导入。").arg(native(path)));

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
    for (const ImportTable &t : importTables()) {
        const auto found = tables.constFind(t.table);
        if (found == tables.constEnd())
            return Failure(Failure::Other, QStringLiteral("上传文件“%1”中缺少数据表“%2”，不能导入。").arg(native(path), t.table));
        if (found->first != QLatin1String("table") || found->second)
            return Failure(Failure::Other, notOurs);
        // Our tables hold plain columns of the types we declare: a generated
        // column (an expression the engine runs when the row is read) or a
        // column of another type is not from a file of ours.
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
                         const QString want = col->kind == Schema::Kind::Number ? QStringLiteral("REAL")
                                                                               : QStringLiteral("TEXT");
                         if (textOf(q, 1) != want)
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
    }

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

    // Infinite numbers in the number columns: no program of ours stores one
    // (a reading that overflows is refused), and nothing shows or sums them
    // sensibly. (The integrity check refuses a number in a text column, and
    // the import itself stops at any infinite value it meets. A NaN in the
    // file reads as an empty value: the engine makes every NaN a null.) The
    // same pass over each table counts its rows.
    qint64 total = 0;
    for (const ImportTable &t : importTables()) {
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
        qint64 count = -1;
        bool found = false;
        bool numberNotText = false;
        if (!eachRow(h, path,
                     QStringLiteral("SELECT count(*), %1, %3 FROM %2")
                         .arg(any.isEmpty() ? QStringLiteral("0")
                                            : QStringLiteral("ifnull(max(%1), 0)").arg(any.join(QStringLiteral(" OR "))),
                              table, otherNumber),
                     {},
                     [&](sqlite3_stmt *q) {
                         count = sqlite3_column_int64(q, 0);
                         found = sqlite3_column_int64(q, 1) != 0;
                         numberNotText = sqlite3_column_int64(q, 2) != 0;
                     },
                     &failure))
            return failure;
        if (count < 0)
            return Failure(Failure::Other, QStringLiteral("数据库操作失败：%1").arg(native(path)));
        if (numberNotText)
            return Failure(Failure::Other,
                           QStringLiteral("上传文件“%1”的数据表“%2”中列“%3”含有不是文字的项目编号，不是本系统生成的上传文件，不能导入。")
                               .arg(native(path), t.table, Schema::kProjectNumber));
        total += count;
        if (!found)
            continue;
        for (const QString &c : numbers) {
            const QVariant here = firstValue(
                h, path, QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE %2)").arg(table, infinite(c)), &failure);
            if (!here.isValid())
                return failure;
            if (here.toLongLong() != 0)
                return Failure(Failure::Other, infiniteNumber(native(path), t.table, c));
        }
    }
    if (rows)
        *rows = total;
    return Failure();
}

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

namespace {
// The project number in column `column` of row as the engine holds it: its
// UTF-8 bytes exactly (two numbers of different bytes never match, whatever
// they hold); false for a number that is no text (null never matches).
bool numberBytes(sqlite3_stmt *row, int column, QByteArray *out)
{
    if (sqlite3_column_type(row, column) != SQLITE_TEXT)
        return false;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    *out = QByteArray(text ? text : "", sqlite3_column_bytes(row, column));
    return true;
}

// Appends the rows of the five tables of file to local inside the caller's
// transaction, in the file's project-number order, leaving out the rows whose
// project number is in skip. *done counts the rows read (also those left
// out) against total; rows[i] the rows written of table i.
bool appendRows(Database &local, sqlite3 *in, const QString &filePath, const QSet<QByteArray> &skip,
                const std::function<bool(qint64, qint64)> &progress, qint64 total, qint64 *done, QVector<qint64> *rows,
                Failure *failure)
{
    sqlite3 *out = local.handle();
    if (rows)
        rows->fill(0, importTables().size());
    int tableIndex = 0;
    for (const ImportTable &t : importTables()) {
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
            if (rows)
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
        ++tableIndex;
    }
    return true;
}

// The rows of the five tables of the file open on h at path, or -1 (with
// *failure set).
qint64 rowsIn(sqlite3 *h, const QString &path, Failure *failure)
{
    qint64 total = 0;
    for (const ImportTable &t : importTables()) {
        const QVariant n =
            firstValue(h, path, QStringLiteral("select count(*) from %1").arg(Database::ident(t.table)), failure);
        if (!n.isValid())
            return -1;
        total += n.toLongLong();
    }
    return total;
}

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

bool clearAll(Database &db, const Steps &steps, Failure *failure)
{
    const QString stopped = QStringLiteral("清空已取消，没有删除任何数据。");
    const QVector<const Schema::Table *> &tables = Schema::allTables();
    const qint64 total = tables.size() + 1;  // each table, then the commit
    qint64 done = 0;
    const auto goOn = [&] { return !steps || steps(done, total); };

    if (!db.isOpen())
        return failWith(failure, db.lastFailure());
    if (!goOn())
        return Failure::set(failure, Failure::Cancelled, stopped);
    Transaction tx(db);
    if (!tx.isActive())
        return failWith(failure, db.lastFailure());
    const QString notCleared = QStringLiteral("清空数据时出错，没有删除任何数据。\n%1");
    {
        // A long statement stops too when the work is cancelled.
        StopWhen stop(db.handle(), [&] { return !goOn(); });
        for (const Schema::Table *t : tables) {
            if (!db.exec(QStringLiteral("delete from %1 ").arg(t->name)))
                return stop.stopped() ? Failure::set(failure, Failure::Cancelled, stopped)
                                      : failWith(failure, within(notCleared, db.lastFailure()));
            ++done;
            if (!goOn())
                return Failure::set(failure, Failure::Cancelled, stopped);
        }
    }
    // From here on the clearing is no longer stopped.
    if (!tx.commit())
        return failWith(failure, within(notCleared, db.lastFailure()));
    ++done;
    if (steps)
        steps(done, total);
    return true;
}

bool clearAll(Database &db, Failure *failure)
{
    return clearAll(db, {}, failure);
}

namespace {
QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool isNotThere(int err) { return err == ENOENT || err == ENOTDIR; }

// Opens a regular file for reading without waiting on anything: what the
// path names is looked at first, so that a pipe or a device is never opened,
// and the open itself does not block should a pipe have taken the file's
// place in between. Returns the descriptor (with *st filled), or -1 with
// *err set (EINVAL: not a regular file).
int openRegular(const QString &path, struct stat *st, int *err)
{
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), st) != 0) {
        *err = errno;
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        *err = EINVAL;
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        *err = S_ISREG(st->st_mode) ? errno : EINVAL;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The engine's locks on a database file in rollback mode: each reader holds a
// read lock on a range of bytes past the first gigabyte, a writer needs a
// write lock on that range before it changes the file, and a writer that has
// begun a change (and is writing its journal) holds a lock on the byte before.
constexpr off_t kReservedByte = 0x40000001;
constexpr off_t kSharedFirst = 0x40000002;
constexpr off_t kSharedSize = 510;
constexpr int kLockWaitMs = 3000;  // as long as a connection waits on a busy file

// Takes a reader's lock on the file behind fd, as the engine does, so that no
// program using the engine changes the file while it is copied; waits a while
// for a writer to finish. False when the file stays locked by a writer. On a
// file system without locks the copy goes on unlocked (and is compared with
// the file afterwards).
bool lockForReading(int fd)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        struct flock l {};
        l.l_type = F_RDLCK;
        l.l_whence = SEEK_SET;
        l.l_start = kSharedFirst;
        l.l_len = kSharedSize;
        if (::fcntl(fd, F_SETLK, &l) == 0)
            return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return true;
        if (waited.elapsed() >= kLockWaitMs)
            return false;
        QThread::msleep(20);
    }
}

// True when another program holds the lock of a writer that has begun a
// change of the file behind fd: a journal beside it is that writer's, not one
// left by a write that never finished.
bool writerAtWork(int fd)
{
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kReservedByte;
    l.l_len = 1;
    return ::fcntl(fd, F_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

// True when the file behind fd is still the one stat described: same length,
// same time of its last change.
bool unchangedSince(int fd, const struct stat &before)
{
    struct stat now {};
    return ::fstat(fd, &now) == 0 && now.st_size == before.st_size && now.st_mtim.tv_sec == before.st_mtim.tv_sec
        && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec && now.st_ino == before.st_ino;
}

// Copies what fd holds into the new file at to, telling moved the bytes
// copied after each chunk. Returns 0 or the error number, *readFailed
// telling whether reading or writing failed; -1 when moved said stop.
int copyInto(int fd, const QString &to, qint64 *copied, bool *readFailed, const std::function<bool(qint64)> &moved,
             QCryptographicHash *hash)
{
    *copied = 0;
    *readFailed = false;
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return errno;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<char> buffer(1024 * 1024);
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            *readFailed = true;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n && !err;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0) {
                if (errno != EINTR)
                    err = errno;
                continue;
            }
            done += w;
        }
        if (err)
            break;
        if (hash)
            hash->addData(QByteArrayView(buffer.data(), n));
        *copied += n;
        if (moved && !moved(*copied)) {
            err = -1;
            break;
        }
    }
    if (::close(out) != 0 && !err)
        err = errno;
    return err;
}

// A connection of the engine's own to the private copy at path, as a file
// from outside is opened (Database::Mode::ReadOnlyUntrusted): read-only,
// defensive, no triggers or views run, no extensions, its schema read. It is
// serialized by the engine, so that the threads of one run may use it in
// turn. Null with *failure set when the copy does not open as a database.
sqlite3 *openCopy(const QString &path, Failure *failure)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || fi.isDir()) {
        failWith(failure, Failure(Failure::FileSystem,
                                  QStringLiteral("找不到数据库文件：%1\n请确认该文件存在。").arg(native(path))));
        return nullptr;
    }
    // mode=ro in a file: URI never creates a missing file.
    const QByteArray uri =
        (QUrl::fromLocalFile(fi.absoluteFilePath()).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro")).toUtf8();
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(uri.constData(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        failWith(failure, engineFailure(h, path));
        sqlite3_close_v2(h);
        return nullptr;
    }
    sqlite3_busy_timeout(h, kLockWaitMs);
    // A file from outside must not run code against us when its schema is read.
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // Reading the schema tells a database from any other file.
    if (!firstValue(h, path, QStringLiteral("select count(*) from sqlite_master"), failure).isValid()
        || !eachRow(h, path, QStringLiteral("PRAGMA query_only = 1"), {}, {}, failure)) {
        sqlite3_close_v2(h);
        return nullptr;
    }
    return h;
}
}  // namespace

Received::Received(const QString &path, const QString &localDbPath, const Steps &steps)
    : m_path(path), m_steps(steps)
{
    if (sameFile(path, localDbPath)) {
        refuse(QStringLiteral("所选的文件“%1”就是本系统自己的数据库文件，不能作为上传文件导入。\n请选择别人生成的上传文件。")
                   .arg(native(path)),
               Failure::Other);
        return;
    }
    if (!takeCopy())
        return;
    // One connection to the copy for its check, the look at its numbers and
    // its import; the rows are counted while it is checked.
    Failure why;
    if (sameFile(m_copyPath, localDbPath))
        why = Failure(Failure::Other,
                      QStringLiteral("所选的文件“%1”就是本系统自己的数据库文件，不能作为上传文件导入。\n请选择别人生成的上传文件。")
                          .arg(native(m_copyPath)));
    else if ((m_copy = openCopy(m_copyPath, &why)))
        checkOn(m_copy, m_copyPath, m_steps, &why, &m_rows);
    if (why.isSet()) {
        m_refusal = named(why);
        closeCopy();
    }
    m_steps = {};
}

Received::~Received()
{
    // Before the copy's folder goes.
    closeCopy();
    // The copy and what the engine may have left beside it, while the
    // folder is still the one made for it; then the folder, with anything
    // else in it (TempFolder's removal).
    if (m_dir && m_dir->isStillOurs()) {
        const QByteArray copy = QFile::encodeName(m_dir->filePath(QStringLiteral("upload.mdb")));
        for (const char *beside : {"", "-wal", "-shm", "-journal"})
            ::unlink((copy + beside).constData());
    }
    m_dir.reset();
}

void Received::closeCopy()
{
    if (m_copy)
        sqlite3_close_v2(m_copy);
    m_copy = nullptr;
}

bool Received::refuse(const QString &message, int code)
{
    m_refusal = Failure(code, message);
    return false;
}

Failure Received::named(const Failure &failure) const
{
    Failure out = failure;
    if (!m_copyPath.isEmpty())
        out.message.replace(native(m_copyPath), native(m_path));
    return out;
}

bool Received::takeCopy()
{
    const QString shown = native(m_path);
    const auto notRegular = [](const QString &name) {
        return QStringLiteral("“%1”不是普通文件（而是管道、设备之类），不能作为上传文件导入。").arg(name);
    };
    const auto unreadable = [](const QString &name, int err) {
        return QStringLiteral("无法读取文件“%1”，不能导入。\n（%2）").arg(name, systemError(err));
    };

    // The file itself.
    struct stat st {};
    int err = 0;
    const int fd = m_path.isEmpty() ? (err = ENOENT, -1) : openRegular(m_path, &st, &err);
    if (fd < 0) {
        if (isNotThere(err))
            return refuse(QStringLiteral("找不到数据库文件：%1\n请确认该文件存在。").arg(shown));
        if (err == EINVAL)
            return refuse(QFileInfo(m_path).isDir() ? QStringLiteral("“%1”是文件夹，不是上传文件，不能导入。").arg(shown)
                                                    : notRegular(shown));
        return refuse(unreadable(shown, err));
    }
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closeFile{fd};

    // Anything but a database file is refused before it is copied (a large
    // file picked by mistake, say).
    static const char kMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    char head[sizeof kMagic] = {};
    if (st.st_size > 0
        && (::pread(fd, head, sizeof head, 0) != qint64(sizeof head) || std::memcmp(head, kMagic, sizeof head) != 0))
        return refuse(QStringLiteral("文件“%1”不是有效的数据库文件，或者已经损坏。").arg(shown), Failure::Other);

    // No program using the engine may change the file while it is taken
    // (the lock goes when the file is closed, after the copy).
    if (!lockForReading(fd))
        return refuse(QStringLiteral("上传文件“%1”正被其他程序写入，暂时无法读取，请稍后再试。").arg(shown));

    // What the engine would find beside the file: the names it gives them
    // follow the file's links.
    const QString real = QFileInfo(m_path).canonicalFilePath().isEmpty() ? m_path
                                                                          : QFileInfo(m_path).canonicalFilePath();

    // A journal left by a write that never finished: the file holds part of
    // a change, which the engine would undo from the journal, writing to
    // the sender's file. Neither the half-changed file nor the journal (which
    // can make the engine delete another file it names) is taken. The
    // journal of a write going on right now is not such a one: that writer
    // changes nothing in the file while the lock above is held.
    const QString journal = real + QStringLiteral("-journal");
    struct stat js {};
    int jerr = 0;
    const int jfd = openRegular(journal, &js, &jerr);
    if (jfd >= 0) {
        char first = 0;
        const bool hot = js.st_size > 0 && ::pread(jfd, &first, 1, 0) == 1 && first != 0 && !writerAtWork(fd);
        ::close(jfd);
        if (hot)
            return refuse(QStringLiteral("上传文件“%1”旁边留有一个未完成写入的日志文件“%2”：该文件上次被修改时没有正常结束，内容不完整，不能导入。\n"
                                         "请让对方用本系统重新生成上传文件。")
                              .arg(shown, native(journal)));
    } else if (jerr == EINVAL) {
        return refuse(notRegular(native(journal)));
    } else if (!isNotThere(jerr)) {
        return refuse(unreadable(native(journal), jerr));
    }

    // The write-ahead log: rows written in WAL mode may be only there.
    const QString wal = real + QStringLiteral("-wal");
    struct stat ws {};
    int werr = 0;
    const int wfd = openRegular(wal, &ws, &werr);
    if (wfd < 0 && werr == EINVAL)
        return refuse(notRegular(native(wal)));
    if (wfd < 0 && !isNotThere(werr))
        return refuse(unreadable(native(wal), werr));
    Closer closeWal{wfd};

    // Room for the copy.
    const qint64 needed = qint64(st.st_size) + (wfd >= 0 ? qint64(ws.st_size) : 0);
    const QString temp = QDir::tempPath();
    // The room of the folder's file system as an ordinary user has it (what
    // QStorageInfo::bytesAvailable() tells, without its reading of the
    // mount table for each file).
    struct statvfs room {};
    if (::statvfs(QFile::encodeName(temp).constData(), &room) == 0
        && qint64(room.f_bavail) * qint64(room.f_frsize) < needed)
        return refuse(QStringLiteral("临时文件夹“%1”的剩余空间不足（需要约 %2 MB），无法读取上传文件“%3”。\n请腾出磁盘空间后再试。")
                          .arg(native(temp))
                          .arg((needed + (1 << 20) - 1) >> 20)
                          .arg(shown));

    m_dir = std::make_unique<TempFolder>(QStringLiteral("lintora-upload"));
    if (!m_dir->isValid())
        return refuse(QStringLiteral("无法在临时文件夹“%1”中建立文件，不能导入。\n（%2）").arg(native(temp), m_dir->errorString()));
    const QString copy = m_dir->filePath(QStringLiteral("upload.mdb"));

    // The bytes copied so far, of the file and its log.
    const qint64 total = needed;
    qint64 offset = 0;  // where the file being copied starts in that count
    const auto moved = [&](qint64 copied) { return !m_steps || m_steps(offset + copied, total); };
    if (!moved(0))
        return refuse(kImportStopped, Failure::Cancelled);
    // What the copy holds, for telling the same file chosen twice.
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    const auto copyOne = [&](int from, const struct stat &before, const QString &name, const QString &to) {
        qint64 copied = 0;
        bool readFailed = false;
        const int e = copyInto(from, to, &copied, &readFailed, moved, &hash);
        if (e == -1)
            return refuse(kImportStopped, Failure::Cancelled);
        if (e != 0 && readFailed)
            return refuse(QStringLiteral("读取文件“%1”时出错，不能导入。\n（%2）").arg(name, systemError(e)));
        if (e == ENOSPC || e == EDQUOT)
            return refuse(QStringLiteral("临时文件夹“%1”的剩余空间不足，无法读取上传文件“%2”。\n请腾出磁盘空间后再试。")
                              .arg(native(temp), shown));
        if (e != 0)
            return refuse(QStringLiteral("无法在临时文件夹“%1”中复制上传文件“%2”，不能导入。\n（%3）")
                              .arg(native(temp), shown, systemError(e)));
        if (copied != qint64(before.st_size) || !unchangedSince(from, before))
            return refuse(QStringLiteral("上传文件“%1”在读取时被其他程序改动了，不能导入。\n请等对方的程序关闭该文件后再试。")
                              .arg(shown));
        return true;
    };
    if (!copyOne(fd, st, shown, copy))
        return false;
    offset = st.st_size;
    if (wfd >= 0 && !copyOne(wfd, ws, native(wal), copy + QStringLiteral("-wal")))
        return false;
    // The file must not have changed while its log was copied.
    if (!unchangedSince(fd, st))
        return refuse(QStringLiteral("上传文件“%1”在读取时被其他程序改动了，不能导入。\n请等对方的程序关闭该文件后再试。").arg(shown));
    m_copyPath = copy;
    m_contentHash = hash.result();
    return true;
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

namespace UploadStore {

QString conflictText(Conflict mode)
{
    switch (mode) {
    case Conflict::Replace:
        return QStringLiteral("替换");
    case Conflict::Skip:
        return QStringLiteral("跳过");
    case Conflict::Append:
        break;
    }
    return QStringLiteral("追加");
}

QString FileOutcome::resultText(Result result)
{
    switch (result) {
    case Imported:
        return QStringLiteral("已导入");
    case Skipped:
        return QStringLiteral("已跳过");
    case NotImported:
        break;
    }
    return QStringLiteral("未导入");
}

FileOutcome notReached(const QString &path)
{
    FileOutcome o;
    o.path = path;
    o.rows.fill(0, importTables().size());
    o.result = FileOutcome::NotImported;
    o.reason = QStringLiteral("接收已取消，没有处理这个文件。");
    o.cancelled = true;
    return o;
}

namespace {
// The distinct project numbers of db's summaries (texts, the empty one
// too), as their bytes, in order. Compared as the import writes them, byte
// for byte: a collation the file declares for the column (NOCASE folds "ABC"
// and "abc") does not count.
bool numbersOf(sqlite3 *h, const QString &path, const QString &schema, QList<QByteArray> *numbers, Failure *failure)
{
    numbers->clear();
    Statement q(h, QStringLiteral("select distinct %1 collate binary from %2.%3 where typeof(%1) = 'text' order by 1")
                       .arg(Database::ident(Schema::kProjectNumber), schema, Database::ident(Schema::summary().name)));
    if (!q)
        return failWith(failure, engineFailure(h, path));
    int rc;
    QByteArray n;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW)
        if (numberBytes(q.get(), 0, &n))
            numbers->append(n);
    if (rc != SQLITE_DONE)
        return failWith(failure, engineFailure(h, path));
    return true;
}

// Of numbers, those that summaries of local hold now, in order. Read anew
// at each call (another window or program may have added or deleted
// projects since the last), in one pass over the local summaries (which have
// no index on their numbers), each looked up among the numbers asked about,
// which go into a table of the connection's own. Inside the import's
// transaction it is what the import decides on.
bool heldLocally(Database &local, const QList<QByteArray> &numbers, QList<QByteArray> *held, Failure *failure)
{
    held->clear();
    if (numbers.isEmpty())
        return true;
    sqlite3 *h = local.handle();
    if (!local.exec(QStringLiteral("create temp table if not exists lintora_asked (n text primary key)"))
        || !local.exec(QStringLiteral("delete from temp.lintora_asked")))
        return failWith(failure, local.lastFailure());
    {
        Statement add(h, QStringLiteral("insert or ignore into temp.lintora_asked values (?)"));
        if (!add)
            return failWith(failure, engineFailure(h, local.path()));
        for (const QByteArray &n : numbers) {
            sqlite3_bind_text(add.get(), 1, n.constData(), int(n.size()), SQLITE_STATIC);
            if (sqlite3_step(add.get()) != SQLITE_DONE)
                return failWith(failure, engineFailure(h, local.path()));
            sqlite3_reset(add.get());
        }
    }
    QSet<QByteArray> found;
    {
        Statement q(h, QStringLiteral("select distinct %1 from main.%2 where typeof(%1) = 'text' and %1 collate binary in "
                                      "(select n from temp.lintora_asked)")
                           .arg(Database::ident(Schema::kProjectNumber), Database::ident(Schema::summary().name)));
        if (!q)
            return failWith(failure, engineFailure(h, local.path()));
        int rc;
        QByteArray n;
        while ((rc = sqlite3_step(q.get())) == SQLITE_ROW)
            if (numberBytes(q.get(), 0, &n))
                found.insert(n);
        if (rc != SQLITE_DONE)
            return failWith(failure, engineFailure(h, local.path()));
    }
    for (const QByteArray &n : numbers)
        if (found.contains(n))
            held->append(n);
    return true;
}

// The numbers as texts to show.
QStringList shown(const QList<QByteArray> &numbers)
{
    QStringList out;
    out.reserve(numbers.size());
    for (const QByteArray &n : numbers)
        out << QString::fromUtf8(n);
    return out;
}

// What the replacement keeps of the local summaries: the office's own
// judgements, and 检索收录, which the import never brings.
const QStringList &keptColumns()
{
    static const QStringList columns{QStringLiteral("系统初评"), QStringLiteral("综合评价"), QStringLiteral("检索收录")};
    return columns;
}

// Deletes the local rows of the numbers in the five tables, keeping the
// judgements of their summaries in a table of the connection's own (one row
// a number); numbers whose summaries disagree on them go to *appended
// instead and are left alone. Inside the caller's transaction.
bool deleteReplaced(Database &local, const QList<QByteArray> &numbers, QList<QByteArray> *replaced,
                    QList<QByteArray> *appended, qint64 *deleted, Failure *failure)
{
    const QString summary = Database::ident(Schema::summary().name);
    const QString number = Database::ident(Schema::kProjectNumber);
    const QString kept = identList(keptColumns());
    if (!local.exec(QStringLiteral("create temp table if not exists lintora_kept (n text primary key, %1)").arg(kept))
        || !local.exec(QStringLiteral("delete from temp.lintora_kept")))
        return failWith(failure, local.lastFailure());
    // The kept values of a row in one text, storage class and all.
    QStringList quoted;
    for (const QString &c : keptColumns())
        quoted << QStringLiteral("quote(%1)").arg(Database::ident(c));
    const QString versionOf = quoted.join(QStringLiteral(" || ',' || "));
    // A number is bound as its bytes, compared as the text they make.
    for (const QByteArray &n : numbers) {
        const QVariant versions =
            local.scalar(QStringLiteral("select count(distinct %1) from main.%2 where %3 = cast(? as text)")
                             .arg(versionOf, summary, number),
                         {n});
        if (!versions.isValid())
            return failWith(failure, local.lastFailure());
        if (versions.toLongLong() > 1) {
            appended->append(n);
            continue;
        }
        if (!local.exec(QStringLiteral("insert into temp.lintora_kept (n, %1) select %2, %1 from main.%3 where %2 = cast(? as text) limit 1")
                            .arg(kept, number, summary),
                        {n}))
            return failWith(failure, local.lastFailure());
        for (const ImportTable &t : importTables()) {
            if (!local.exec(QStringLiteral("delete from main.%1 where %2 = cast(? as text)").arg(Database::ident(t.table), number), {n}))
                return failWith(failure, local.lastFailure());
            *deleted += sqlite3_changes64(local.handle());
        }
        replaced->append(n);
    }
    return true;
}

// Gives the summaries added after row id `after` the judgements kept for
// their numbers.
bool restoreKept(Database &local, qint64 after, Failure *failure)
{
    const QString summary = Database::ident(Schema::summary().name);
    const QString number = Database::ident(Schema::kProjectNumber);
    QStringList sets;
    for (const QString &c : keptColumns())
        sets << QStringLiteral("%1 = (select k.%1 from temp.lintora_kept k where k.n = main.%2.%3)")
                    .arg(Database::ident(c), summary, number);
    if (!local.exec(QStringLiteral("update main.%1 set %2 where rowid > ? and %3 in (select n from temp.lintora_kept)")
                        .arg(summary, sets.join(QStringLiteral(", ")), number),
                    {after}))
        return failWith(failure, local.lastFailure());
    return true;
}
}  // namespace

bool localConflicts(Database &local, Received &received, RunMemory &, QStringList *numbers, Failure *failure)
{
    numbers->clear();
    if (received.refusal().isSet())
        return failWith(failure, received.refusal());
    if (!local.isOpen())
        return failWith(failure, local.lastFailure());
    if (!received.connection())
        return failWith(failure, Failure(Failure::Other, QStringLiteral("上传文件没有打开，不能导入。")));
    QList<QByteArray> inFile, held;
    if (!numbersOf(received.connection(), received.copyPath(), QStringLiteral("main"), &inFile, failure)
        || !heldLocally(local, inFile, &held, failure))
        return false;
    *numbers = shown(held);
    return true;
}

bool importRunFile(Database &local, Received &received, Conflict mode, RunMemory &memory, const Steps &steps,
                   FileOutcome *outcome, const QStringList *asked)
{
    FileOutcome o;
    o.path = received.path();
    o.rows.fill(0, importTables().size());
    const auto finish = [&](FileOutcome::Result result, const QString &reason) {
        o.result = result;
        o.reason = reason;
        if (outcome)
            *outcome = o;
        return result == FileOutcome::Imported;
    };
    const auto failed = [&](const Failure &why) {
        o.cancelled = why.is(Failure::Cancelled);
        // Nothing of the file arrived: the lists describe nothing done.
        o.rows.fill(0);
        o.replaced.clear();
        o.skipped.clear();
        o.appendedInstead.clear();
        o.notAsked.clear();
        o.noLongerLocal.clear();
        o.replacedRows = 0;
        o.projects = 0;
        return finish(FileOutcome::NotImported, received.named(why).message);
    };
    if (received.refusal().isSet())
        return failed(received.refusal());
    const auto twin = memory.imported.constFind(received.contentHash());
    if (twin != memory.imported.constEnd())
        return finish(FileOutcome::Skipped,
                      QStringLiteral("与本次已导入的文件“%1”内容相同，没有再导入。").arg(native(*twin)));

    const auto progress = [&](qint64 done, qint64 total) { return !steps || steps(done, total); };
    Failure why;
    if (!local.isOpen())
        return failed(local.lastFailure());
    // The checked copy, through the connection that checked it, which
    // counted its rows.
    sqlite3 *copy = received.connection();
    if (!copy)
        return failed(Failure(Failure::Other, QStringLiteral("上传文件没有打开，不能导入。")));
    if (!local.handle())
        return failed(Failure(Failure::Other, QStringLiteral("数据库驱动不可用，无法导入。")));
    QList<QByteArray> numbers;
    if (!numbersOf(copy, received.copyPath(), QStringLiteral("main"), &numbers, &why))
        return failed(why);
    const qint64 total = received.rows() >= 0 ? received.rows() : rowsIn(copy, received.copyPath(), &why);
    if (total < 0)
        return failed(why);
    if (!progress(0, total))
        return failed(Failure(Failure::Cancelled, kImportStopped));

    Transaction tx(local);
    if (!tx.isActive())
        return failed(local.lastFailure());
    // What the local database holds now, inside the transaction that
    // writes: what is decided, done and recorded below agrees with it.
    QList<QByteArray> held;
    if (!heldLocally(local, numbers, &held, &why))
        return failed(why);
    const QSet<QByteArray> heldSet(held.cbegin(), held.cend());
    for (const QByteArray &n : std::as_const(numbers)) {
        if (memory.numbers.contains(n))
            o.repeatedInRun << QString::fromUtf8(n);
        else if (heldSet.contains(n))
            o.alreadyLocal << QString::fromUtf8(n);
    }
    // The numbers mode is for: those held now that the question named (all
    // held now when there was no question). One held now that the question
    // did not name is appended, which neither deletes nor leaves out
    // anything the user was not asked about; one the question named that is
    // no longer held is imported as any new number.
    QList<QByteArray> decided;
    if (asked) {
        const QSet<QString> named(asked->cbegin(), asked->cend());
        QSet<QString> stillHeld;
        for (const QByteArray &n : std::as_const(held)) {
            const QString text = QString::fromUtf8(n);
            if (named.contains(text)) {
                decided.append(n);
                stillHeld.insert(text);
            } else {
                o.notAsked << text;
            }
        }
        for (const QString &n : *asked)
            if (!stillHeld.contains(n))
                o.noLongerLocal << n;
    } else {
        decided = held;
    }

    QSet<QByteArray> skip;
    qint64 after = 0;
    if (mode == Conflict::Skip) {
        skip = QSet<QByteArray>(decided.cbegin(), decided.cend());
        o.skipped = shown(decided);
    } else if (mode == Conflict::Replace && !decided.isEmpty()) {
        QList<QByteArray> replaced, appended;
        if (!deleteReplaced(local, decided, &replaced, &appended, &o.replacedRows, &why))
            return failed(why);
        o.replaced = shown(replaced);
        o.appendedInstead = shown(appended);
        const QVariant last = local.scalar(
            QStringLiteral("select coalesce(max(rowid), 0) from main.%1").arg(Database::ident(Schema::summary().name)));
        if (!last.isValid())
            return failed(local.lastFailure());
        after = last.toLongLong();
    }

    qint64 done = 0;
    if (!appendRows(local, copy, received.copyPath(), skip, progress, total, &done, &o.rows, &why))
        return failed(why);
    if (!o.replaced.isEmpty() && !restoreKept(local, after, &why))
        return failed(why);
    // The last moment to stop; the commit itself is not stopped.
    if (!progress(done, total))
        return failed(Failure(Failure::Cancelled, kImportStopped));
    if (!tx.commit())
        return failed(within(QStringLiteral("保存导入的数据时出错，没有导入任何数据。\n%1"), local.lastFailure()));

    qint64 written = 0;
    for (qint64 n : std::as_const(o.rows))
        written += n;
    for (const QByteArray &n : std::as_const(numbers))
        if (!skip.contains(n)) {
            ++o.projects;
            if (!memory.numbers.contains(n))
                memory.numbers.insert(n, o.path);
        }
    if (written == 0 && !skip.isEmpty())
        return finish(FileOutcome::Skipped,
                      QStringLiteral("文件中的 %1 个项目编号本地都已有，按“跳过”没有导入任何记录。").arg(skip.size()));
    memory.imported.insert(received.contentHash(), o.path);
    QStringList notes;
    if (!o.skipped.isEmpty())
        notes << QStringLiteral("跳过了本地已有的 %1 个项目编号的记录").arg(o.skipped.size());
    if (!o.replaced.isEmpty())
        notes << QStringLiteral("替换了 %1 个项目编号的本地记录（删除 %2 行，保留了本地的系统初评和综合评价）")
                     .arg(o.replaced.size())
                     .arg(o.replacedRows);
    if (!o.appendedInstead.isEmpty())
        notes << QStringLiteral("%1 个项目编号在本地有多条评价不同的项目记录，没有替换，已追加")
                     .arg(o.appendedInstead.size());
    if (!o.noLongerLocal.isEmpty())
        notes << QStringLiteral("询问时本地已有的 %1 个项目编号导入时本地已经没有了，已导入").arg(o.noLongerLocal.size());
    if (!o.notAsked.isEmpty())
        notes << QStringLiteral("%1 个项目编号在询问后才出现在本地数据库中，已追加").arg(o.notAsked.size());
    return finish(FileOutcome::Imported, notes.join(QStringLiteral("；")));
}

QVector<FileOutcome> importRun(const QString &localDbPath, const QStringList &paths, Conflict mode,
                               const ChooseConflict &choose, const std::function<bool(int, int)> &between,
                               const Steps &steps)
{
    RunMemory memory;
    QVector<FileOutcome> out;
    out.reserve(paths.size());
    const int files = int(paths.size());
    for (int i = 0; i < files; ++i) {
        if (between && !between(i, files)) {
            for (int j = i; j < files; ++j)
                out.append(notReached(paths.at(j)));
            break;
        }
        Received received(paths.at(i), localDbPath, steps);
        Database local(localDbPath);
        Conflict chosen = mode;
        QStringList asked;  // the numbers choose was asked about
        if (choose && !received.refusal().isSet() && !memory.imported.contains(received.contentHash())) {
            QStringList held;
            if (localConflicts(local, received, memory, &held, nullptr) && !held.isEmpty()) {
                chosen = choose(received.path(), held);
                asked = held;
            }
        }
        FileOutcome outcome;
        importRunFile(local, received, chosen, memory, steps, &outcome, choose ? &asked : nullptr);
        out.append(outcome);
        if (outcome.cancelled) {
            for (int j = i + 1; j < files; ++j)
                out.append(notReached(paths.at(j)));
            break;
        }
    }
    return out;
}

}  // namespace UploadStore
