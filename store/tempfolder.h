#pragma once
// The program's one way of holding a temporary folder (an upload file's
// private copy, the record of a run of several files, the office profile of
// a program nobody sees). Each is made fresh under the temporary folder
// (QDir::tempPath(), i.e. $TMPDIR) with mkdtemp: a new name nobody could
// know before, mode 0700, never a folder found there by a name. It is
// removed only while it is still the folder that was made: the name is
// opened without following a link and must lead to the same folder (device
// and inode) owned by this user; what is inside is removed through that
// opened folder, so that no link in it is followed either. A name that
// leads elsewhere by then is left alone, and so is where it leads.

#include <QString>

#include <sys/types.h>

class TempFolder
{
public:
    // Makes <temporary folder>/<prefix>-XXXXXX; isValid() says whether it
    // was made, errorString() why not.
    explicit TempFolder(const QString &prefix);
    // Removes the folder when autoRemove() (the default).
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    // The system's reason the folder could not be made.
    const QString &errorString() const { return m_error; }
    const QString &path() const { return m_path; }
    QString filePath(const QString &name) const;

    bool autoRemove() const { return m_autoRemove; }
    void setAutoRemove(bool remove) { m_autoRemove = remove; }

    // Whether path() still names the folder that was made (not a link, the
    // same folder, ours).
    bool isStillOurs() const;
    // Removes the folder and everything in it, as told above. True when it
    // is gone (also when it was gone already); false when the name leads to
    // something else, which is then left as it is, or what is inside could
    // not all be removed.
    bool remove();

private:
    QString m_path;
    QString m_error;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_autoRemove = true;
};
