#include "tempfolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens path as a folder without following a link; -1 otherwise.
int openFolder(int at, const char *name)
{
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes everything inside the opened folder, never following a link
// (a link is removed as a name). False when something stayed.
bool emptyFolder(int folder)
{
    bool clean = true;
    // Removing while listing may skip names: list again until a pass
    // removes nothing more.
    for (bool removed = true; removed;) {
        removed = false;
        const int listing = ::dup(folder);
        if (listing < 0)
            return false;
        DIR *dir = ::fdopendir(listing);
        if (!dir) {
            ::close(listing);
            return false;
        }
        ::rewinddir(dir);
        clean = true;
        while (const dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            struct stat st {};
            if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                const int inner = openFolder(folder, name);
                if (inner >= 0) {
                    emptyFolder(inner);
                    ::close(inner);
                }
                if (::unlinkat(folder, name, AT_REMOVEDIR) == 0)
                    removed = true;
                else
                    clean = false;
            } else if (::unlinkat(folder, name, 0) == 0) {
                removed = true;
            } else {
                clean = false;
            }
        }
        ::closedir(dir);
    }
    return clean;
}

}  // namespace

TempFolder::TempFolder(const QString &prefix)
{
    const QString temp = QDir::tempPath();
    QByteArray name = QFile::encodeName(QDir(temp).filePath(prefix + QStringLiteral("-XXXXXX")));
    // mkdtemp makes the folder with mode 0700 under a name it chose, and
    // fails rather than take one that exists.
    if (!::mkdtemp(name.data())) {
        const int code = errno;
        switch (code) {
        case ENOSPC: m_error = QStringLiteral("磁盘已满"); break;
        case EDQUOT: m_error = QStringLiteral("超出磁盘配额"); break;
        case EACCES: m_error = QStringLiteral("没有权限"); break;
        case EROFS: m_error = QStringLiteral("只读文件系统"); break;
        case ENOENT: m_error = QStringLiteral("文件夹不存在"); break;
        default: m_error = QString::fromLocal8Bit(std::strerror(code));
        }
        return;
    }
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        m_error = QStringLiteral("新建的文件夹已被替换");
        return;
    }
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_path = QFile::decodeName(name);
}

TempFolder::~TempFolder()
{
    if (m_autoRemove)
        remove();
}

QString TempFolder::filePath(const QString &name) const
{
    return QDir(m_path).filePath(name);
}

bool TempFolder::isStillOurs() const
{
    if (m_path.isEmpty())
        return false;
    const int folder = openFolder(AT_FDCWD, QFile::encodeName(m_path).constData());
    if (folder < 0)
        return false;
    struct stat st {};
    const bool ours = ::fstat(folder, &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode
        && st.st_uid == ::geteuid();
    ::close(folder);
    return ours;
}

bool TempFolder::remove()
{
    if (m_path.isEmpty())
        return true;
    const QByteArray name = QFile::encodeName(m_path);
    struct stat there {};
    if (::lstat(name.constData(), &there) != 0 && errno == ENOENT) {
        m_path.clear();  // gone already
        return true;
    }
    const int folder = openFolder(AT_FDCWD, name.constData());
    if (folder < 0)
        return false;  // a link or a file in its place: not ours to remove
    struct stat st {};
    if (::fstat(folder, &st) != 0 || st.st_dev != m_device || st.st_ino != m_inode || st.st_uid != ::geteuid()) {
        ::close(folder);
        return false;  // another folder under the name
    }
    const bool emptied = emptyFolder(folder);
    ::close(folder);
    // rmdir never follows a link, and removes only an empty folder.
    if (!emptied || ::rmdir(name.constData()) != 0)
        return false;
    m_path.clear();
    return true;
}
