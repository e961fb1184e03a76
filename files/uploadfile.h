#pragma once
// The upload file and the operations on the whole database: checking a file
// chosen for import, appending its five tables to the local database, and
// emptying the local database.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class Database;
class QProgressBar;
class QWidget;

namespace UploadFile {

// The filter of the file dialogs of the upload file and the backup, in the
// dialog's form ("Access文件(*.mdb);;所有文件(*.*)").
QString dialogFilter();

// One table of the import: its name and the columns copied, in order.
struct ImportTable {
    QString table;
    QStringList columns;
};
// The five tables in the order they are imported, each with the columns the
// import copies (every column of the summary but 检索收录).
const QVector<ImportTable> &importTables();

// Checks that the file at path is an upload file the import can read: not
// the local database itself, a sound database of ours (application id, or
// none for files made before it was stamped), without triggers or views, with
// the five tables and every column the import copies, as plain columns of the
// types we declare (no generated columns). file is the file
// opened with Database::Mode::ReadOnlyUntrusted. Returns the Chinese reason
// of a refusal, or an empty text.
QString check(Database &file, const QString &localDbPath);

// Appends every row of the five tables of file to local, in the file's
// project-number order, all inside one transaction: on failure nothing is
// added and *error says why. progress (may be empty) is told the rows done
// and the rows in all.
using Progress = std::function<void(qint64 done, qint64 total)>;
bool import(Database &local, Database &file, const Progress &progress, QString *error);

// Empties the five tables of db in one transaction; on failure nothing is
// deleted and *error says why.
bool clearAll(Database &db, QString *error);

// Copies the database file at dbPath to destination with MyFileCopy, while
// holding a read lock on the database so that no write can be half done in
// the copy. Refuses a destination that is the database itself.
bool copyDatabase(const QString &dbPath, const QString &destination, QProgressBar *bar,
                  QString *error);

}  // namespace UploadFile
