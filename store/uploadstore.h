#pragma once
// The database work of the upload file: checking a file chosen for import,
// appending its five tables to the local database, and emptying the local
// database.

#include "failure.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class Database;
class QTemporaryDir;

namespace UploadStore {

// One table of the import: its name and the columns copied, in order.
struct ImportTable {
    QString table;
    QStringList columns;
};
// The five tables in the order they are imported, each with the columns the
// import copies (every column of the summary but 检索收录).
const QVector<ImportTable> &importTables();

// Told the steps done and the steps in all (0: not known), on the thread
// doing the work; returning false stops the work, which then ends with
// Failure::Cancelled having changed nothing.
using Steps = std::function<bool(qint64 done, qint64 total)>;
// The message of an upload file whose check or import was stopped.
extern const QString kImportStopped;  // "接收已取消，没有导入任何数据。"

// Checks that the file at path is an upload file the import can read: not
// the local database itself, a sound database of ours (application id, or
// none for files made before it was stamped; a user_version no newer than
// ours), without triggers or views, with the five tables and every column the
// import copies, as plain columns of the types we declare (no generated
// columns), every index agreeing with its table, and no infinite number in a
// number column. file is the file opened with
// Database::Mode::ReadOnlyUntrusted. False when the file is refused, with
// *failure saying why: the engine's code when reading the file failed, else
// Failure::Other. steps is told (0, 0) every few thousand steps of the
// engine: the check (whose full integrity check reads every page) stops
// inside its statements when told false, with Failure::Cancelled.
bool check(Database &file, const QString &localDbPath, Failure *failure);
bool check(Database &file, const QString &localDbPath, const Steps &steps, Failure *failure);

// Appends every row of the five tables of file to local, in the file's
// project-number order, all inside one transaction: on failure nothing is
// added and *failure says why (the engine's code when a statement failed: a
// full disk is SQLITE_FULL). steps is told the rows done and the rows in
// all, at the start, every 512 rows and before the commit; told false there,
// the import stops and rolls back (Failure::Cancelled). The commit itself is
// not stopped.
bool import(Database &local, Database &file, const Steps &steps, Failure *failure);

// An upload file chosen for import, read from a private copy.
//
// The engine writes beside a file it opens, even read-only: a -shm beside a
// file in WAL mode, and it would roll back a journal left beside it. So the
// chosen file (with its write-ahead log, when one lies beside it) is copied
// into a temporary folder of our own, and only the copy is opened: the
// sender's file and folder are only ever read, and what is checked is
// exactly what is listed and imported, whatever happens to the original
// meanwhile. A journal left by an unfinished write beside the file, and
// anything that is not a regular file (a pipe, a device) in place of the file
// or of its log or journal, are refused without being opened for more than a
// look. The copy goes with the object.
class Received
{
public:
    // Copies, opens and checks the file at path (see check()). steps (may
    // be empty) is told the bytes copied and the bytes in all while the file
    // is taken, then what check() tells it; told false, the file is refused
    // with Failure::Cancelled and its copy goes. Runs on any thread: the
    // connection of the check is closed again before the constructor returns.
    Received(const QString &path, const QString &localDbPath, const Steps &steps = {});
    ~Received();
    Received(const Received &) = delete;
    Received &operator=(const Received &) = delete;

    // Why the file is refused, its message naming the chosen file; no
    // failure when the file can be imported. Failure::FileSystem when the
    // file could not be taken (missing, no regular file, unreadable, being
    // written, no room for the copy), else as check() says.
    const Failure &refusal() const { return m_refusal; }
    // The file as chosen, and the private copy that stands for it.
    const QString &path() const { return m_path; }
    const QString &copyPath() const { return m_copyPath; }
    // import() from the checked copy, which it opens anew on the calling
    // thread (the copy is private: it is what was checked); messages name
    // the chosen file.
    bool importInto(Database &local, const Steps &steps, Failure *failure);

private:
    // A failure about the copy, its message naming the chosen file instead.
    Failure named(const Failure &failure) const;
    bool refuse(const QString &message, int code = Failure::FileSystem);
    bool takeCopy();

    QString m_path;
    Failure m_refusal;
    std::unique_ptr<QTemporaryDir> m_dir;  // outlives every connection to the copy
    QString m_copyPath;
    Steps m_steps;  // while the constructor runs
};

// Told the steps done and the steps in all, on the thread doing the work;
// returning false stops the work, which then ends with Failure::Cancelled
// having changed nothing.
using Steps = std::function<bool(qint64 done, qint64 total)>;

// Empties the five tables of db in one transaction; on failure nothing is
// deleted and *failure says why. steps (may be empty) is told a step per
// table and one for the commit; a stop before the commit (also inside a long
// statement) deletes nothing.
bool clearAll(Database &db, const Steps &steps, Failure *failure);
bool clearAll(Database &db, Failure *failure);

}  // namespace UploadStore
