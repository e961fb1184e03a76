#pragma once
// The file dialogs' filter of the upload file and the backup, and the copy
// of the whole database they make. (The upload file's checking, import and
// the clearing are the store's: store/uploadstore.h.)

#include "myfilecopy.h"
#include "store/failure.h"

#include <QString>

class QProgressBar;

namespace UploadFile {

// The filter of the file dialogs of the upload file and the backup, in the
// dialog's form ("Access文件(*.mdb);;所有文件(*.*)").
QString dialogFilter();

// Copies the database file at dbPath to destination as MyFileCopy does,
// while holding a read lock on the database so that no write can be half
// done in the copy. Refuses a destination that is the database itself, and
// a database that another program keeps in WAL mode (saved rows may be only
// in its log; see Database::beginCopying). On
// failure *failure says why: the database's failure when it cannot be opened
// or read, else one of the copy (Failure::FileSystem), or Failure::Cancelled
// when progress stopped it (nothing then under the chosen name). Runs on any
// thread (its connection is its own); progress as for MyFileCopy.
bool copyDatabase(const QString &dbPath, const QString &destination, const FileCopy::Progress &progress,
                  Failure *failure);
// The same on the thread of the bar (may be null), driven as MyFileCopy drives it.
bool copyDatabase(const QString &dbPath, const QString &destination, QProgressBar *bar,
                  Failure *failure);

}  // namespace UploadFile
