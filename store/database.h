#pragma once
// One connection to one database file, owned by one window.
//
// Opening never creates a file: a missing file is an error naming its path.
// The connection runs in rollback-journal mode with full sync and a busy
// timeout, so that the file stays one file that a byte copy captures whole.
// Another program (a database viewer) may keep the file in WAL mode: saving
// then still keeps every row (in the file's log), but a byte copy is refused
// with the reason (beginCopying()).

#include "failure.h"
#include "fileidentity.h"

#include <QSqlDatabase>
#include <QSet>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

struct sqlite3;
class QSqlQuery;

class Database
{
public:
    enum class Mode {
        ReadWrite,          // our own kavro.mdb
        ReadOnlyUntrusted,  // a file from outside: read-only, defensive, no triggers or views run
    };

    explicit Database(const QString &path, Mode mode = Mode::ReadWrite);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool isOpen() const { return m_open; }
    const QString &path() const { return m_path; }
    Mode mode() const { return m_mode; }

    // The last failure (none after a success): its code is the engine's
    // primary result code, Failure::FileReplaced (see isOnOpenedFile()),
    // Failure::FileSystem for a file not found, or Failure::Other; and
    // lastError(), its Chinese message.
    const Failure &lastFailure() const { return m_failure; }
    const QString &lastError() const { return m_failure.message; }

    // Whether the path still names the file this connection was opened on.
    // Every write (execWrite(), begin()) asks first (and then whether the
    // program's own file work holds the file, see filework.h): a file removed or
    // replaced since is not written (a write to a removed file is lost while
    // reported as stored, and rows read from the old file are not those of
    // the new one). A window that may go on with the new file opens a new
    // Database.
    bool isOnOpenedFile() const;

    QSqlDatabase connection() const;
    sqlite3 *handle() const;

    // Runs a statement that returns no rows, binding params in order to "?".
    bool exec(const QString &sql, const QVariantList &params = {});
    // A write of one statement outside a transaction: as exec(), but a
    // connection that finds the file read-only connects afresh and tries once
    // more, so that a file made writable again is written without reopening
    // the window.
    bool execWrite(const QString &sql, const QVariantList &params = {});
    // Runs a query and calls onRow for each row; the statement is finished on return.
    bool select(const QString &sql, const QVariantList &params,
                const std::function<void(const QSqlQuery &)> &onRow);
    // The first column of the first row, or an invalid QVariant (check lastError()).
    QVariant scalar(const QString &sql, const QVariantList &params = {});

    bool begin();
    bool commit();
    bool rollback();
    // Begins a read transaction and reads the schema: an unfinished write
    // left by a crash is rolled back first, and no other program can write
    // to the file until rollback(). On failure nothing stays open.
    bool beginReading();

    // Switches the connection back to the rollback journal when the file is
    // in WAL mode (another program may have left it so): the engine folds
    // the log into the file and removes it. False, with a failure naming the
    // file, the reason and what to do (Failure::Other), while another
    // program, or another connection that opened the file in WAL mode, still
    // has it open. Opening tries it, and goes on when it fails.
    bool useRollbackJournal();
    // beginReading() for a byte copy of the file (rawFile()): only in
    // rollback-journal mode, when the file alone holds every committed row.
    // Switches back first (useRollbackJournal()), and checks the mode again
    // within the read, where it can no longer change. On failure nothing
    // stays open and no copy may be made.
    bool beginCopying();

    // The database file as this connection reads it, for a byte copy made
    // under beginCopying(): its length (-1 when it cannot be told), and
    // read(data, n, offset), which reads exactly n bytes and returns 0, an
    // error number, or -1 when the file ended early. The bytes come through
    // the connection's own file handle: another descriptor of the file,
    // closed after the copy, would drop every lock this program holds on
    // the file (the read lock and those of other connections alike). Valid
    // while the connection is open, on its thread.
    struct RawFile {
        qint64 length = -1;
        std::function<int(char *data, qint64 n, qint64 offset)> read;
    };
    RawFile rawFile() const;

    // The columns of a table as the file holds them, in order (empty if no such table).
    QStringList columns(const QString &table);
    // Those of its columns whose declared type gives numeric affinity (INT,
    // REAL, FLOA, DOUB, NUMERIC, DECIMAL...), as the engine decides it.
    QSet<QString> numericColumns(const QString &table);

    // Records a failure of a statement on this file as lastFailure() and
    // returns false; a message alone is a failure of code Failure::Other.
    bool fail(const QSqlError &error);
    bool fail(const QString &message);
    bool fail(const Failure &failure);
    void clearError() { m_failure.clear(); }

    // The Chinese description of an engine error on the file at path.
    static QString describe(const QSqlError &error, const QString &path);
    // SQL-quoted identifier: "name".
    static QString ident(const QString &name);
    // The text with every lone surrogate replaced by U+FFFD (what the user
    // sees for it); every text bound to a statement passes through it.
    static QString validUnicode(const QString &text);
    // The SQL expression of a row's version over these columns: a digest of
    // their values exactly as stored, storage class and bytes. Equal versions
    // mean the same stored values.
    static QString rowVersionOf(const QStringList &columns);
    static constexpr const char *kRowVersionFunction = "lintora_row_version";

private:
    bool prepareAndExec(QSqlQuery &q, const QString &sql, const QVariantList &params);
    // Sets the connection up after it is opened; false when the file is no database.
    bool configure();
    // Closes the connection and opens it again on the file now at the path.
    bool reconnect();
    // Fails with Failure::FileReplaced when the path no longer names the opened file.
    bool checkOpenedFile();
    // Fails at once with SQLITE_BUSY while the program's own file work on
    // another thread holds the file (filework.h).
    bool checkFileWork();
    // Fails, closed, on our file of a later version (schemafiles.h).
    bool refuseNewerFile();
    // Closes the connection and fails with refusal: the file may not be used.
    bool refuse(const Failure &refusal);
    // Fails with the failure of useRollbackJournal().
    bool failInWalMode();

    QString m_path;
    QString m_name;
    Mode m_mode;
    bool m_open = false;
    Failure m_failure;
    FileIdentity m_file; // the file the connection was opened on
};

// Rolls back on destruction unless committed.
class Transaction
{
public:
    explicit Transaction(Database &db) : m_db(db), m_active(db.begin()) {}
    ~Transaction()
    {
        if (m_active)
            m_db.rollback();
    }
    bool isActive() const { return m_active; }
    bool commit()
    {
        if (!m_active)
            return false;
        m_active = false;
        if (m_db.commit())
            return true;
        m_db.rollback();
        return false;
    }

private:
    Database &m_db;
    bool m_active;
};
