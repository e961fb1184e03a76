#pragma once
// The one way the program puts a file under a name the user chose (an
// upload file, a backup, a Word report): the new file is written under a
// temporary name beside the chosen name, synced, and renamed over it once it
// is complete. The chosen name changes once, at the end, on every file
// system (no hard link is needed); a write that fails, is cancelled or is
// killed leaves the earlier file there as it was.
//
// The rename replaces the name itself, never what it leads to: a symbolic
// link of the user's own at the chosen name is replaced by the file, its
// target stays as it was. A link another user could have planted is refused
// before anything is written (UserFiles::linkRefusal). Other hard links of a
// replaced file keep the earlier file: only the chosen name gets the new one
// (writing into a file that has other names would change files the user did
// not choose, and would not be atomic).
//
// The new file gets the mode and owner of the file it replaces, where the
// user may set them, and otherwise the mode the caller names (a copy of the
// database: the database's own). Until it is renamed into place it is
// readable by its owner only.
//
// The temporary name is ".NAME.unfinished-<process>-<8 hex digits>": a file
// of that name is never anything but a part-written new file, so that the
// leftovers of killed writes can go (removeLeftovers). Files named
// ".NAME.partial-…", which earlier versions of the program also used to keep
// a user's earlier report aside, are never removed.

#include "failure.h"

#include <QString>

#include <sys/types.h>

class FileReplacement
{
public:
    // chosen: the name the user chose (its folder must exist).
    explicit FileReplacement(const QString &chosen);
    // Removes the temporary file unless it was put in place.
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Creates the temporary file beside the chosen name, empty, readable
    // and writable by its owner only, and locked while this object lives
    // (a copy in another process does not take it for a leftover). What
    // killed writes left in that folder goes first. newFileMode: the mode
    // of the finished file when no regular file is replaced. Refused with
    // the message of UserFiles::linkRefusal for a link another user could
    // have planted; false with a Chinese message naming the chosen file.
    bool begin(mode_t newFileMode, Failure *failure);

    // The temporary file, open for writing (-1 before begin()).
    int fd() const { return m_fd; }
    QString temporaryPath() const { return m_temporary; }
    QString chosenPath() const { return m_chosen; }

    // Puts the file under the temporary name (the one written through fd(),
    // or the file another writer such as the office stored under that name)
    // in place: synced, given its mode and owner, renamed over the chosen
    // name, the folder synced. The chosen name is looked at once more: a
    // link refused by UserFiles::linkRefusal that appeared meanwhile is
    // refused now, nothing changed. False with a Chinese message; the
    // temporary file then goes.
    bool commit(Failure *failure);

    // Removes the temporary file (a regular file only) now.
    void abandon();

    // The process number in a temporary file's name, or 0 for any other name.
    static qint64 leftoverWriter(const QString &fileName);

    // Removes from folder the temporary files of writes that no longer run:
    // a regular file named as above (never a link, a folder or anything
    // else), not locked by its writer, whose process has ended or whose
    // number now belongs to another program. Returns how many went.
    static int removeLeftovers(const QString &folder);

private:
    QString m_chosen;
    QString m_temporary;
    int m_fd = -1;
    mode_t m_newFileMode = 0600;
    bool m_placed = false;
};
