#pragma once
// The database work of the upload file: checking a file chosen for import
// (uploadcheck.cpp), taking its private copy (uploadcopy.cpp), appending its
// five tables to the local database (uploadimport.cpp), as one file of a run
// (uploadrunfile.cpp), and emptying the local database (uploadclear.cpp).

#include "failure.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class Database;
class TempFolder;
struct sqlite3;

namespace UploadStore {

// One table of the import: its name and the columns copied, in order.
struct ImportTable {
    QString table;
    QStringList columns;
};
// The tables in the order they are imported, each with the columns the
// import copies (every column of the summary but 检索收录): those of files of
// that version (an upload file of an earlier version lacks what later
// versions added, which the import leaves empty), or of ours.
QVector<ImportTable> importTables(int version);
QVector<ImportTable> importTables();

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
// columns), every index agreeing with its table, no infinite number in a
// number column and no project number that is not a text (or empty). file is the file opened with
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
    // with Failure::Cancelled and its copy goes. Runs on any thread. The
    // connection that checked the copy stays open for the look at its
    // numbers and its import (see connection()).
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
    // A digest (BLAKE2b-256) of the bytes copied (the file, then its
    // write-ahead log): two files with the same content have the same hash.
    // Empty when the file could not be taken.
    const QByteArray &contentHash() const { return m_contentHash; }
    // import() from the checked copy (private: it is what was checked);
    // messages name the chosen file.
    bool importInto(Database &local, const Steps &steps, Failure *failure);

    // The engine's connection that checked the copy, read-only and
    // defensive as Database::Mode::ReadOnlyUntrusted; null for a refused
    // file. Serialized by the engine: any thread may use it, one after the
    // other. It closes with the object.
    sqlite3 *connection() const { return m_copy; }
    // The rows of the copy's five tables, counted by the check; -1 for a
    // refused file.
    qint64 rows() const { return m_rows; }

    // A failure about the copy, its message naming the chosen file instead.
    Failure named(const Failure &failure) const;

private:
    bool refuse(const QString &message, int code = Failure::FileSystem);
    bool refuse(const Failure &why);
    bool takeCopy();
    void closeCopy();

    QString m_path;
    Failure m_refusal;
    std::unique_ptr<TempFolder> m_dir;   // outlives every connection to the copy
    QString m_copyPath;
    sqlite3 *m_copy = nullptr;  // closed before m_dir goes
    qint64 m_rows = -1;
    QByteArray m_contentHash;
    Steps m_steps;  // while the constructor runs
};

// ---- A file of a run of several upload files ---------------------------
//
// Each file of a run is taken (Received), checked and imported on its own,
// all or nothing, in the order chosen; a refused file never stops the
// others. The run itself, with its question between the files, is
// ReceivingRun (receivingrun.h); one file alone is imported as a file of a
// run too.

// What to do with the rows of a project whose number the local database
// already holds.
enum class Conflict {
    Append,   // 追加: keep both (what the import of one file always does)
    Replace,  // 替换: the project's local rows in the five tables give way to the file's
    Skip,     // 跳过: the file's rows of the project are left out
};
QString conflictText(Conflict mode);  // "追加", "替换", "跳过"

// What a run remembers between its files (filled by importRunFile()).
struct RunMemory {
    QHash<QByteArray, QString> imported;  // content hash -> the file imported with it
    // Project numbers as the engine holds them (their UTF-8 bytes).
    QHash<QByteArray, QString> numbers;   // project number -> the file of the run that first brought it
    // What the local database holds is not remembered: another window or
    // program may add or delete projects during the run (while a question
    // is open), so each file is decided on what it holds when it is asked
    // about and again inside the transaction that imports it.
};

// What became of one file of a run.
struct FileOutcome {
    enum Result { Imported, NotImported, Skipped };
    QString path;
    Result result = NotImported;
    QString reason;              // in Chinese; empty for a plain import
    QVector<qint64> rows;        // rows imported per table, in importTables() order
    qint64 projects = 0;         // distinct project numbers among the summaries imported
    QStringList repeatedInRun;   // numbers of the file that an earlier file of the run brought
    QStringList alreadyLocal;    // numbers of the file the local database held before the run
    QStringList replaced;        // numbers whose local rows were replaced
    QStringList skipped;         // numbers whose rows of the file were left out
    QStringList appendedInstead; // numbers to replace that were appended (see importRunFile())
    QStringList notAsked;        // numbers held at the import that the question did not name: appended
    QStringList noLongerLocal;   // numbers the question named that were no longer held at the import: imported
    qint64 replacedRows = 0;     // local rows deleted by the replacement
    bool cancelled = false;      // the run was cancelled at this file

    // "已导入", "未导入", "已跳过".
    static QString resultText(Result result);
};

// The distinct non-null project numbers of the file's summaries that the
// local database's summaries hold now (read anew at each call), in order
// (the empty text counts); numbers are the same only when their bytes are.
bool localConflicts(Database &local, Received &received, RunMemory &memory, QStringList *numbers, Failure *failure);

// Imports the checked file into local as one file of a run, in one
// transaction: on any failure nothing of the file arrives. *outcome is filled
// on every path (a refused file: 未导入 with the refusal's message; a file
// whose content an earlier file of the run had: 已跳过; a cancel: 未导入,
// cancelled). Which project numbers the local database holds is read inside
// the transaction that imports the file. For those numbers mode says what
// happens (when asked is given, the numbers the question named: only to
// those still held; one held that the question did not name is appended and
// listed in notAsked, one it named that is no longer held is imported as a
// new number and listed in noLongerLocal):
// - Append: the rows go in beside the local ones;
// - Skip: the file's rows of those numbers (in all five tables) are left
//   out; a file of which nothing is left is 已跳过;
// - Replace: the local rows of those numbers in all five tables are deleted
//   and the file's imported, the local values of 系统初评 and 综合评价 (the
//   office's own judgements) and of 检索收录 (which the import never brings)
//   kept on the new summary rows. When the local summaries of a number
//   disagree on those values, which of them to keep is not known: that
//   number is appended instead (nothing is lost) and listed.
// steps as import(). Returns whether the file was imported.
bool importRunFile(Database &local, Received &received, Conflict mode, RunMemory &memory, const Steps &steps,
                   FileOutcome *outcome, const QStringList *asked = nullptr);

// The outcome of a file never taken because the run was cancelled before it.
FileOutcome notReached(const QString &path);

// Empties the five tables of db in one transaction; on failure nothing is
// deleted and *failure says why. steps (may be empty) is told a step per
// table and one for the commit; a stop before the commit (also inside a long
// statement) deletes nothing.
bool clearAll(Database &db, const Steps &steps, Failure *failure);
bool clearAll(Database &db, Failure *failure);

}  // namespace UploadStore
