#pragma once
// What a window keeps for the user between runs: the input typed but not yet
// confirmed (a draft) and the last unit used. Small JSON files in the user's
// data folder, one per window and name, under a folder of their own for each
// database file (a portable copy and the installed program keep apart):
//   <userDataDir>/state/<key of the database path>/<window>.<name>.json
// A file is written under a temporary name, synced and renamed over the old
// one, so that a program killed meanwhile leaves the old file or the new one,
// never half of one. A file that cannot be read as ours counts as none.
// What belongs to the program rather than to one database (the folder a file
// dialog last showed) lies beside those folders:
//   <userDataDir>/state/<window>.<name>.json

#include "apppaths.h"

#include <QJsonObject>
#include <QString>

namespace UserState {

// The folder of the database at paths.dbPath ("" when it has no path).
QString folder(const AppPaths &paths);

// The file of one window's named state.
QString file(const AppPaths &paths, const QString &window, const QString &name);

// Writes it atomically; false with a Chinese message naming the file in *error.
bool write(const AppPaths &paths, const QString &window, const QString &name, const QJsonObject &value,
           QString *error = nullptr);
// The stored object, or an empty one when there is none or it is not ours.
QJsonObject read(const AppPaths &paths, const QString &window, const QString &name);
bool exists(const AppPaths &paths, const QString &window, const QString &name);
void remove(const AppPaths &paths, const QString &window, const QString &name);

// The same for the program's own state, shared by every database. Written
// without waiting for the disk: a state lost in a crash counts as none.
QString programFile(const QString &window, const QString &name);
bool writeProgram(const QString &window, const QString &name, const QJsonObject &value, QString *error = nullptr);
QJsonObject readProgram(const QString &window, const QString &name);

}  // namespace UserState
