#pragma once
// The files a user names in a file dialog. Before the program reads a file
// the user picked, or writes to a file the user chose, it asks here, and
// nothing is opened when a refusal comes back.
//
// A file to read must be a regular file: a named pipe would block the
// program for good at its opening, a device or a socket is no document.
// A file to write must be a regular file or a new name, and must not be one
// of the files the program itself lives on: its database (under any
// spelling of the path, through symbolic links, or as another name of the
// same file), the database's journals, the templates beside the program, or
// the program itself, nor a symbolic link that another user could have put
// there (linkRefusal). Every path that writes a file the user chose asks
// writeRefusal() first, and writes through FileReplacement
// (filereplacement.h), which replaces the name itself, never what a link
// there leads to.

#include <QString>

namespace UserFiles {

// The files of a running program that no copy may replace.
struct ProgramFiles {
    QString dbPath;      // the database
    QString programDir;  // the folder of the program and its templates
};

// Why the file at path may not be written, as a Chinese message naming it,
// or an empty text when it may. With an empty ProgramFiles only the kind of
// file and the program itself are checked.
QString writeRefusal(const QString &path, const ProgramFiles &program);

// Why the symbolic link at path (its last part, never followed) may not be
// replaced, as a Chinese message naming it and where it points, or an empty
// text when path is no link or one the user may replace: a link that belongs
// to another user, or one in a folder that another user may write (owned by
// another user, or writable by its group or by everyone), may have been put
// there to make a save write elsewhere, and is refused.
QString linkRefusal(const QString &path);

// Why the file at path may not be opened for reading, as a Chinese message
// naming it (missing, a folder, a pipe, a device, a socket), or an empty
// text when it is a regular file.
QString readRefusal(const QString &path);

// The file a path leads to: its folder with symbolic links resolved, and a
// symbolic link at its end followed, also one that points to a name that
// does not exist yet. Used to recognise the program's own files under any
// spelling; nothing is written to what it returns.
QString resolvedPath(const QString &path);

}  // namespace UserFiles
