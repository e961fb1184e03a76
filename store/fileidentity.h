#pragma once
// Which file a path names right now. A window keeps the identity of the
// database file it opened, so that a file deleted or replaced behind its back
// is noticed before anything is written to the old one (a write to a deleted
// file would be lost while reported as stored).

#include <QString>

struct FileIdentity {
    bool exists = false;
    unsigned long long device = 0;
    unsigned long long inode = 0;

    static FileIdentity of(const QString &path);
    bool sameFile(const FileIdentity &other) const
    {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};
