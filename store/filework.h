#pragma once
// The program's own long work on its database file (a backup, an upload
// file made from it, an import, a clearing) holds the file's lock for as long
// as it runs. Meanwhile a write of any other connection of this program to
// that file (Database::begin(), Database::execWrite()) fails at once, with
// code SQLITE_BUSY and busyMessage(), instead of waiting for the busy timeout
// and failing then: a save in another window tells the user at once, and
// what was typed stays where it was typed. Another program holding the lock
// is waited for as before.

#include "fileidentity.h"

#include <QString>

namespace FileWork {

// Marks the database file at path (as it is when the object is made) as
// held by the work of the calling thread while the object lives. The
// connections of that thread write on; those of every other thread are
// refused. Made and destroyed on the same thread.
class Hold
{
public:
    explicit Hold(const QString &path);
    ~Hold();
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

private:
    quint64 m_id = 0;  // 0: nothing held (no such file)
};

// Whether work of this program on a thread other than the calling one holds
// the file.
bool heldElsewhere(const FileIdentity &file);

// The message of a write refused meanwhile, naming the file at path.
QString busyMessage(const QString &path);

}  // namespace FileWork
