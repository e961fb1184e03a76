#include "database.h"

#include "filework.h"
#include "schemafiles.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>

namespace {
QAtomicInt g_connectionCounter;

constexpr int kBusyTimeoutMs = 3000;

// row_version(v1, v2, ...): a digest of the values exactly as stored, each
// with its storage class (an empty blob is not null, invalid UTF-8 keeps its
// bytes, -0.0 is not 0.0). A write guard compares it in SQL with the digest
// read together with the values it protects.
void rowVersion(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int i = 0; i < argc; ++i) {
        sqlite3_value *v = argv[i];
        const char type = char(sqlite3_value_type(v));
        hash.addData(QByteArrayView(&type, 1));
        switch (type) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 n = sqlite3_value_int64(v);
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(&n), sizeof n));
            break;
        }
        case SQLITE_FLOAT: {
            const double d = sqlite3_value_double(v);
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(&d), sizeof d));
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            // Bytes as stored (the file's text encoding is UTF-8).
            const void *data = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(v))
                                                   : sqlite3_value_blob(v);
            const qint64 n = sqlite3_value_bytes(v);
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(&n), sizeof n));
            if (data && n > 0)
                hash.addData(QByteArrayView(static_cast<const char *>(data), n));
            break;
        }
        default:
            break;
        }
    }
    const QByteArray digest = hash.result();
    sqlite3_result_blob(ctx, digest.constData(), int(digest.size()), SQLITE_TRANSIENT);
}

// Qt binds texts as UTF-16; SQLite pairs a lone surrogate with whatever
// unit follows it and swallows that character. A lone half is stored as
// U+FFFD, the mark the user sees for it, and its neighbours stay.
QVariant bindable(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return value;
    const QString text = value.toString();
    return Database::validUnicode(text);
}

QString uriFor(const QString &path, bool readOnly)
{
    // A file: URI with mode=rw (or ro) makes SQLite refuse to create a missing file.
    QString abs = QFileInfo(path).absoluteFilePath();
    QString uri = QUrl::fromLocalFile(abs).toString(QUrl::FullyEncoded);
    uri += readOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw");
    return uri;
}
}  // namespace

Database::Database(const QString &path, Mode mode)
    : m_path(path)
    , m_name(QStringLiteral("lintora-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
    , m_mode(mode)
{
    const bool ro = mode == Mode::ReadOnlyUntrusted;
    QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || fi.isDir()) {
        m_failure = Failure(Failure::FileSystem,
                            QStringLiteral("找不到数据库文件：%1\n请确认该文件存在。").arg(QDir::toNativeSeparators(path)));
        return;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(uriFor(path, ro));
        QString opts = QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
        if (ro)
            opts += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(opts);
        if (!db.open()) {
            fail(db.lastError());
            return;
        }
    }
    m_file = FileIdentity::of(path);
    configure();
}

bool Database::configure()
{
    const bool ro = m_mode == Mode::ReadOnlyUntrusted;
    m_open = true;
    sqlite3 *h = handle();
    if (ro && h) {
        // A file from outside must not run code against us when its schema is read.
        sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    }
    if (h)
        sqlite3_create_function_v2(h, kRowVersionFunction, -1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                   rowVersion, nullptr, nullptr, nullptr);
    // Reading the schema tells a database from any other file.
    if (!scalar(QStringLiteral("select count(*) from sqlite_master")).isValid()) {
        m_open = false;
        return false;
    }
    if (ro) {
        exec(QStringLiteral("PRAGMA query_only = 1"));
    } else {
        // A file of a later version is refused before anything is written to
        // it, even the journal mode.
        if (!refuseNewerFile())
            return false;
        // A rollback journal keeps the database one file; full sync keeps it
        // whole. While another program keeps the file in WAL mode the switch
        // fails, and the connection goes on in WAL mode: every saved row is
        // kept (in the log until the last program lets go of the file), and
        // what relies on the one file, a byte copy, asks again and refuses
        // with the reason (beginCopying()).
        useRollbackJournal();
        exec(QStringLiteral("PRAGMA synchronous = FULL"));
        // A file of an earlier version is brought to ours before any window
        // reads it.
        Failure refusal;
        if (!Schema::bringUpToDate(*this, &refusal))
            return refuse(refusal);
    }
    m_failure.clear();
    return true;
}

bool Database::refuseNewerFile()
{
    Failure refusal;
    return !Schema::isNewerFile(*this, &refusal) || refuse(refusal);
}

bool Database::refuse(const Failure &refusal)
{
    // Closed, so that no statement reaches the file through this connection.
    connection().close();
    m_open = false;
    return fail(refusal);
}

Database::~Database()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Database::connection() const
{
    return QSqlDatabase::database(m_name, false);
}

sqlite3 *Database::handle() const
{
    QSqlDatabase db = connection();
    if (!db.isValid() || !db.driver())
        return nullptr;
    QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 **>(v.data());
    return nullptr;
}

bool Database::prepareAndExec(QSqlQuery &q, const QString &sql, const QVariantList &params)
{
    if (!m_open && !m_failure.isSet())
        fail(QStringLiteral("数据库文件未能打开：%1").arg(QDir::toNativeSeparators(m_path)));
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return fail(q.lastError());
    for (const QVariant &p : params)
        q.addBindValue(bindable(p));
    if (!q.exec())
        return fail(q.lastError());
    return true;
}

bool Database::exec(const QString &sql, const QVariantList &params)
{
    QSqlQuery q(connection());
    if (!prepareAndExec(q, sql, params))
        return false;
    q.finish();
    m_failure.clear();
    return true;
}

bool Database::execWrite(const QString &sql, const QVariantList &params)
{
    if (!checkOpenedFile() || !checkFileWork())
        return false;
    // A connection lost on an earlier try (the file was away) is made again.
    if (!m_open && m_mode == Mode::ReadWrite && QSqlDatabase::contains(m_name) && !reconnect())
        return false;
    if (exec(sql, params))
        return true;
    // The engine keeps a connection read-only once it has seen the file
    // marked so, or moved away, even after the cause is gone. Outside a
    // transaction nothing is lost by connecting afresh, and the failed write
    // changed nothing, so it is tried once more.
    sqlite3 *h = handle();
    if (m_mode != Mode::ReadWrite || m_failure.code != SQLITE_READONLY || !h || !sqlite3_get_autocommit(h))
        return false;
    // A file moved away cannot be connected to again: that is what the user
    // is told, not that it is read-only.
    if (!reconnect())
        return false;
    return exec(sql, params);
}

bool Database::isOnOpenedFile() const
{
    return FileIdentity::of(m_path).sameFile(m_file);
}

bool Database::checkOpenedFile()
{
    if (m_mode != Mode::ReadWrite || isOnOpenedFile())
        return true;
    return fail(Failure(Failure::FileReplaced,
                        QStringLiteral("数据库文件“%1”在打开之后已被删除或替换，修改未能保存。")
                            .arg(QDir::toNativeSeparators(m_path))));
}

bool Database::checkFileWork()
{
    // Waiting would only run into the busy timeout: the work holds the file
    // far longer.
    if (m_mode != Mode::ReadWrite || !FileWork::heldElsewhere(m_file))
        return true;
    return fail(Failure(SQLITE_BUSY, FileWork::busyMessage(m_path)));
}

bool Database::reconnect()
{
    QSqlDatabase db = connection();
    db.close();
    if (!db.open()) {
        m_open = false;
        return fail(db.lastError());
    }
    return configure();
}

bool Database::select(const QString &sql, const QVariantList &params,
                      const std::function<void(const QSqlQuery &)> &onRow)
{
    QSqlQuery q(connection());
    if (!prepareAndExec(q, sql, params))
        return false;
    while (q.next())
        onRow(q);
    if (q.lastError().isValid())
        return fail(q.lastError());
    q.finish();
    m_failure.clear();
    return true;
}

QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    QVariant result;
    bool got = false;
    const bool ok = select(sql, params, [&](const QSqlQuery &q) {
        if (!got) {
            result = q.value(0);
            got = true;
        }
    });
    if (!ok)
        return QVariant();
    if (!got)
        return QVariant(QMetaType::fromType<QString>());  // valid but null: no row
    return result.isValid() ? result : QVariant(QMetaType::fromType<QString>());
}

bool Database::begin()
{
    if (!checkOpenedFile() || !checkFileWork())
        return false;
    return exec(QStringLiteral("BEGIN IMMEDIATE"));
}

bool Database::beginReading()
{
    if (!exec(QStringLiteral("BEGIN")))
        return false;
    if (!scalar(QStringLiteral("select count(*) from sqlite_master")).isValid()) {
        rollback();
        return false;
    }
    return true;
}

namespace {
bool isRollbackJournal(const QVariant &journalMode)
{
    return journalMode.toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0;
}
}  // namespace

bool Database::useRollbackJournal()
{
    const QVariant mode = scalar(QStringLiteral("PRAGMA journal_mode"));
    if (!mode.isValid())
        return false;
    if (isRollbackJournal(mode))
        return true;
    // The engine folds the log into the file and removes it, or refuses
    // (SQLITE_BUSY, at once) while another connection has the log open.
    const QVariant now = scalar(QStringLiteral("PRAGMA journal_mode = DELETE"));
    if (now.isValid() && isRollbackJournal(now))
        return true;
    return failInWalMode();
}

bool Database::beginCopying()
{
    if (!useRollbackJournal() || !beginReading())
        return false;
    // Another program may have switched the file to WAL mode since; within
    // the read the mode can no longer change (the switch writes the file's
    // header, which the read lock holds off).
    const QVariant mode = scalar(QStringLiteral("PRAGMA journal_mode"));
    if (mode.isValid() && isRollbackJournal(mode))
        return true;
    rollback();
    return mode.isValid() ? failInWalMode() : false;
}

bool Database::failInWalMode()
{
    return fail(Failure(Failure::Other,
                        QStringLiteral("数据库文件“%1”正被另一个程序（例如数据库查看工具）以WAL方式打开着，"
                                       "新保存的数据可能只在文件“%2”中，只复制数据库文件会缺少这些数据。\n"
                                       "请关闭那个程序（以及本系统中在它打开期间打开的其他窗口），然后再试。")
                            .arg(QDir::toNativeSeparators(m_path),
                                 QDir::toNativeSeparators(m_path + QStringLiteral("-wal")))));
}

Database::RawFile Database::rawFile() const
{
    RawFile raw;
    sqlite3 *h = handle();
    sqlite3_file *file = nullptr;
    sqlite3_int64 length = 0;
    if (!h || sqlite3_file_control(h, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods || file->pMethods->xFileSize(file, &length) != SQLITE_OK)
        return raw;
    raw.length = length;
    raw.read = [h, file](char *data, qint64 n, qint64 offset) {
        const int rc = file->pMethods->xRead(file, data, int(n), offset);
        if (rc == SQLITE_OK)
            return 0;
        if (rc == SQLITE_IOERR_SHORT_READ)
            return -1;
        const int err = sqlite3_system_errno(h);
        return err ? err : EIO;
    };
    return raw;
}

bool Database::commit()
{
    return exec(QStringLiteral("COMMIT"));
}

bool Database::rollback()
{
    // Keep the failure that made us roll back.
    const Failure keep = m_failure;
    sqlite3 *h = handle();
    if (h && sqlite3_get_autocommit(h))
        return true;  // nothing open
    const bool ok = exec(QStringLiteral("ROLLBACK"));
    if (keep.isSet())
        m_failure = keep;
    return ok;
}

QStringList Database::columns(const QString &table)
{
    QStringList cols;
    select(QStringLiteral("select name from pragma_table_info(?)"), {table},
           [&](const QSqlQuery &q) { cols << q.value(0).toString(); });
    return cols;
}

QSet<QString> Database::numericColumns(const QString &table)
{
    // The engine's rules of affinity: INT gives integer, CHAR/CLOB/TEXT text,
    // BLOB or no type none, REAL/FLOA/DOUB real, anything else numeric.
    QSet<QString> numeric;
    select(QStringLiteral("select name, upper(type) from pragma_table_info(?)"), {table}, [&](const QSqlQuery &q) {
        const QString type = q.value(1).toString();
        const bool text = type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB"))
                          || type.contains(QLatin1String("TEXT"));
        const bool none = type.isEmpty() || type.contains(QLatin1String("BLOB"));
        if (type.contains(QLatin1String("INT")) || (!text && !none))
            numeric << q.value(0).toString();
    });
    return numeric;
}

bool Database::fail(const QSqlError &error)
{
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return fail(Failure(code != 0 ? code : int(Failure::Other), describe(error, m_path)));
}

bool Database::fail(const QString &message)
{
    return fail(Failure(Failure::Other, message));
}

bool Database::fail(const Failure &failure)
{
    m_failure = failure;
    return false;
}

QString Database::validUnicode(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            break;
    }
    if (i >= n)
        return text;  // the common case: nothing to mend, no copy
    QString out = text;
    for (; i < n; ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

QString Database::rowVersionOf(const QStringList &columns)
{
    QStringList idents;
    idents.reserve(columns.size());
    for (const QString &c : columns)
        idents << ident(c);
    return QStringLiteral("%1(%2)").arg(QLatin1String(kRowVersionFunction), idents.join(QLatin1Char(',')));
}

QString Database::ident(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString Database::describe(const QSqlError &error, const QString &path)
{
    const QString file = QDir::toNativeSeparators(path);
    const int code = error.nativeErrorCode().toInt() & 0xff;
    const QString detail = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    QString msg;
    switch (code) {
    case SQLITE_CANTOPEN:
        msg = QStringLiteral("无法打开数据库文件：%1\n请确认该文件存在并且可以访问。").arg(file);
        break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        msg = QStringLiteral("文件“%1”不是有效的数据库文件，或者已经损坏。").arg(file);
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        msg = QStringLiteral("数据库文件“%1”正被其他程序使用，暂时无法操作，请稍后再试。").arg(file);
        break;
    case SQLITE_READONLY:
        msg = QStringLiteral("数据库文件“%1”是只读的，无法保存修改。").arg(file);
        break;
    case SQLITE_FULL:
        msg = QStringLiteral("磁盘空间已满，无法写入数据库文件“%1”。").arg(file);
        break;
    case SQLITE_IOERR:
        msg = QStringLiteral("读写数据库文件“%1”时发生错误。").arg(file);
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        msg = QStringLiteral("没有访问数据库文件“%1”的权限。").arg(file);
        break;
    case SQLITE_TOOBIG:
        msg = QStringLiteral("要保存的内容太大，数据库无法接受。");
        break;
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
        msg = QStringLiteral("数据库拒绝保存该值。");
        break;
    case SQLITE_ERROR:
        msg = QStringLiteral("数据库文件“%1”中的数据表不符合要求，操作未能完成。").arg(file);
        break;
    default:
        msg = QStringLiteral("数据库操作失败：%1").arg(file);
        break;
    }
    if (!detail.isEmpty())
        msg += QStringLiteral("\n（%1）").arg(detail);
    return msg;
}
