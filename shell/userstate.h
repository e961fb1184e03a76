#pragma once
// What a window keeps for the user between runs: the input typed but not yet
// confirmed (a draft) and the last unit used. Small JSON files in the user's
// data folder, one per window and name, under a folder of their own for each
// database file (a portable copy and the installed program keep apart):
//   <userDataDir>/state/<key of the database path>/<window>.<name>.json
// A file is replaced only by a whole new one: written under a temporary name
// beside it, every write checked, synced, and renamed over the old one, so
// that a full disk or a program killed meanwhile leaves the old file or the
// new one, never half of one. A file that cannot be read as ours counts as
// none.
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

// The draft of one window of one running program: the input typed and not
// yet confirmed. Two programs on one database never share a draft: each
// window holds a slot, a lock file with its draft beside it
// (<window>.draft.lock / .json, then <window>.draft-1.lock / .json, ...),
// locked (flock) for as long as the window lives; the system lets go of the
// lock when the program ends, killed or not. A window takes the first slot
// no live program holds, one that holds the draft of a program that has
// ended before an empty one, so that such a draft is offered to the next
// window of its kind and a live program's draft is never seen by another.
// The file may be of any size: nothing the program wrote is dropped for it.
class Draft
{
public:
    Draft(const AppPaths &paths, const QString &window);
    ~Draft();
    Draft(const Draft &) = delete;
    Draft &operator=(const Draft &) = delete;

    // Takes a slot, preferring one with a draft left by a program that
    // ended, and returns that draft (empty: none). *found tells whether a
    // file was there at all (one that is not ours reads empty). Nothing is
    // made while the state folder does not exist.
    QJsonObject takeSlot(bool *found);
    // Replaces the slot's draft by value (taking an empty slot first when
    // none is held); false with the reason in *error (a Chinese sentence
    // naming the file).
    bool write(const QJsonObject &value, QString *error);
    // Removes the slot's draft; false with the reason when it is still there.
    bool remove(QString *error = nullptr);
    // The file of the slot held ("" : none yet).
    const QString &path() const { return m_path; }

private:
    bool lockSlot(bool takeDraft, QString *error);
    void letGo();

    AppPaths m_paths;
    QString m_window;
    int m_lock = -1;
    QString m_path;
};

}  // namespace UserState
