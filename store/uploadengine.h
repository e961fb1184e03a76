#pragma once
// The engine's own calls that the upload file's check, its private copy, its
// import and the import of a file of a run share (store/upload*.cpp). The
// upload file is read through a connection of the engine's own, not through
// Database: a file from outside is opened read-only and defensive, and each
// value goes over with its storage class and bytes as they are.

#include "failure.h"
#include "uploadstore.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class Database;
struct sqlite3;
struct sqlite3_stmt;

namespace UploadStore {
namespace Engine {

QString native(const QString &path);
// True when both paths name one existing file.
bool sameFile(const QString &a, const QString &b);
// Fills *out (may be null) and returns false.
bool failWith(Failure *out, const Failure &failure);
// The failure the engine reports on handle h, with its Chinese message
// naming the file at path.
Failure engineFailure(sqlite3 *h, const QString &path);
// The failure with its message put into a longer one (pattern's %1).
Failure within(const QString &pattern, const Failure &failure);
// The message of an infinite number in a column of the file.
QString infiniteNumber(const QString &file, const QString &table, const QString &column);
// The columns as identifiers, comma-separated.
QString identList(const QStringList &columns);

// While it lives, the statements running on h stop (SQLITE_INTERRUPT) once
// stop() says so; it is asked every few thousand steps of the engine.
class StopWhen
{
public:
    StopWhen(sqlite3 *h, std::function<bool()> stop);
    ~StopWhen();
    StopWhen(const StopWhen &) = delete;
    StopWhen &operator=(const StopWhen &) = delete;
    // Whether a statement was stopped.
    bool stopped() const { return m_stopped; }

private:
    static int ask(void *self);
    sqlite3 *m_h;
    std::function<bool()> m_stop;
    bool m_stopped = false;
};

// A prepared statement released on every path.
class Statement
{
public:
    Statement(sqlite3 *h, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// Runs sql on h (texts bound to its "?" in order), calling row for each row;
// false with *failure set (the engine's failure on the file at path) when
// it fails. The statement is finished on return.
bool eachRow(sqlite3 *h, const QString &path, const QString &sql, const QStringList &params,
             const std::function<void(sqlite3_stmt *)> &row, Failure *failure);
// The first column of the first row of sql on h (a null text when there is
// no row), or an invalid value with *failure set when it fails.
QVariant firstValue(sqlite3 *h, const QString &path, const QString &sql, Failure *failure);
// Column `column` of the current row of q as a text.
QString textOf(sqlite3_stmt *q, int column);
// The project number in column `column` of row as the engine holds it: its
// UTF-8 bytes exactly (two numbers of different bytes never match, whatever
// they hold); false for a number that is no text (null never matches).
bool numberBytes(sqlite3_stmt *row, int column, QByteArray *out);

// The version of the upload file open on h at path (a file without one is
// of the first), at most one beyond ours; 0 with *failure when it cannot be
// read.
int fileVersion(sqlite3 *h, const QString &path, Failure *failure);

// check() on the connection h to the file at path (uploadcheck.cpp); the
// tables' rows are added up into *rows (may be null).
bool checkOn(sqlite3 *h, const QString &path, const Steps &steps, Failure *failure, qint64 *rows);

// While it lives, the checked private copy at path is attached read-only to
// the local connection as `upload`, so that its rows go over inside the
// engine. The local connection then reads the copy's schema with the
// settings of a file from outside (defensive, no trusted schema), put back
// when the copy is detached. It must be made before the import's
// transaction begins and outlive it: the engine attaches and detaches only
// outside a transaction.
class AttachedCopy
{
public:
    // copy: the connection that checked the copy.
    AttachedCopy(Database &local, sqlite3 *copy, const QString &path, Failure *failure);
    ~AttachedCopy();
    AttachedCopy(const AttachedCopy &) = delete;
    AttachedCopy &operator=(const AttachedCopy &) = delete;
    bool isAttached() const { return m_attached; }

private:
    sqlite3 *m_h;
    bool m_attached = false;
    int m_defensive = 0, m_trustedSchema = 1;
};

// Appends the rows of the five tables of file (open on `in`, attached to
// local by an AttachedCopy) to local inside the caller's transaction, in the
// file's project-number order, leaving out the rows whose project number is
// in skip. *done counts the rows read (also those left out) against total;
// rows[i] the rows written of table i (uploadimport.cpp). A file not
// attached (its texts in another encoding) goes over row by row.
bool appendRows(Database &local, sqlite3 *in, const QString &filePath, const AttachedCopy &attached,
                const QSet<QByteArray> &skip, const std::function<bool(qint64, qint64)> &progress, qint64 total,
                qint64 *done, QVector<qint64> *rows, Failure *failure);
// The rows of the five tables of the file open on h at path, or -1 (with
// *failure set).
qint64 rowsIn(sqlite3 *h, const QString &path, Failure *failure);

}  // namespace Engine
}  // namespace UploadStore
