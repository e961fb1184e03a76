#pragma once
// The file dialogs' filter of the upload file and the backup, and the copy
// of the whole database they make. (The upload file's checking, import and
// the clearing are the store's: store/uploadstore.h.)

#include "store/failure.h"

#include <QString>

class QProgressBar;

namespace UploadFile {

// The filter of the file dialogs of the upload file and the backup, in the
// dialog's form ("Access文件(*.mdb);;所有文件(*.*)").
QString dialogFilter();

// Copies the database file at dbPath to destination with MyFileCopy, while
// holding a read lock on the database so that no write can be half done in
// the copy. Refuses a destination that is the database itself. On failure
// *failure says why: the database's failure when it cannot be opened or
// read, else one of the copy (Failure::FileSystem).
bool copyDatabase(const QString &dbPath, const QString &destination, QProgressBar *bar,
                  Failure *failure);

}  // namespace UploadFile
