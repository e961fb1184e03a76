#include "filereplacement.h"

#include "userfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native8(const QString &path) { return QFile::encodeName(path); }
QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

QString reasonOf(int error)
{
    const QString system = QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
    case ENOSPC:
        return QStringLiteral("磁盘空间不足（%1）").arg(system);
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额（%1）").arg(system);
    case EIO:
        return QStringLiteral("磁盘读写出错（%1）").arg(system);
    case EROFS:
        return QStringLiteral("该位置是只读的（%1）").arg(system);
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限（%1）").arg(system);
    default:
        return system;
    }
}

// Whether the process pid runs the same program file as this one.
bool sameProgram(pid_t pid)
{
    struct stat mine {}, theirs {};
    if (::stat("/proc/self/exe", &mine) != 0)
        return true;  // cannot tell: assume it is
    const QByteArray exe = QByteArrayLiteral("/proc/") + QByteArray::number(pid) + QByteArrayLiteral("/exe");
    if (::stat(exe.constData(), &theirs) != 0)
        return errno != ENOENT;  // another user's process (EACCES): cannot tell
    return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

// Whether the write that made a leftover may still run, judged by the
// process number in its name: not when no process has that number, nor when
// the number now belongs to another program, nor when it is this process
// (which holds a lock on each file it writes).
bool writerMayRun(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (pid == ::getpid())
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    return sameProgram(pid_t(pid));
}

// A rename is durable once the folder holding it is synced.
void syncFolder(const QString &folder)
{
    const int fd = ::open(native8(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString absolute(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? path : QDir::current().absoluteFilePath(path);
}

}  // namespace

FileReplacement::FileReplacement(const QString &chosen) : m_chosen(absolute(chosen)) {}

FileReplacement::~FileReplacement()
{
    if (!m_placed)
        abandon();
    if (m_fd >= 0)
        ::close(m_fd);
}

void FileReplacement::abandon()
{
    if (m_temporary.isEmpty())
        return;
    // What was written is no finished file: nothing that looks like one is
    // left (a regular file only, never whatever else the name now holds).
    const QByteArray name = native8(m_temporary);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(name.constData());
    m_temporary.clear();
}

bool FileReplacement::begin(mode_t newFileMode, Failure *failure)
{
    m_newFileMode = newFileMode & 0777;
    const QString refusal = UserFiles::linkRefusal(m_chosen);
    if (!refusal.isEmpty())
        return Failure::set(failure, Failure::FileSystem, refusal);
    const QFileInfo chosen(m_chosen);
    const QString folder = chosen.absolutePath();
    if (!QFileInfo(folder).isDir())
        return Failure::set(failure, Failure::FileSystem,
                            QStringLiteral("无法创建文件：%1\n文件夹“%2”不存在。").arg(shown(m_chosen), shown(folder)));
    removeLeftovers(folder);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QDir(folder).filePath(
            QStringLiteral(".%1.unfinished-%2-%3")
                .arg(chosen.fileName())
                .arg(::getpid())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        m_fd = ::open(native8(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_temporary = name;
            // Held while the file is written: a copy in another process does
            // not take it for a leftover.
            ::flock(m_fd, LOCK_EX | LOCK_NB);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    return Failure::set(failure, Failure::FileSystem, QStringLiteral("无法写入文件：%1\n请确认该位置可以写入。（%2）")
                                                          .arg(shown(m_chosen), reasonOf(errno)));
}

bool FileReplacement::commit(Failure *failure)
{
    const auto fail = [&](const QString &message) {
        abandon();
        return Failure::set(failure, Failure::FileSystem, message);
    };
    const auto writeFailed = [&](int why) {
        return fail(QStringLiteral("无法写入文件：%1\n请确认该位置可以写入。（%2）").arg(shown(m_chosen), reasonOf(why)));
    };
    if (m_temporary.isEmpty())
        return writeFailed(ENOENT);
    if (m_fd >= 0) {
        const int closed = ::close(m_fd);
        const int why = errno;
        m_fd = -1;
        if (closed != 0)
            return writeFailed(why);
    }
    // The file under the temporary name now: the one written through fd(),
    // or one another writer stored there in its place. Decided on its own
    // descriptor, never on a name looked at before.
    const QByteArray temporary = native8(m_temporary);
    int fd = ::open(temporary.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return writeFailed(errno);
    struct stat written {};
    if (::fstat(fd, &written) != 0 || !S_ISREG(written.st_mode)) {
        ::close(fd);
        return writeFailed(EINVAL);
    }

    // The replaced file's mode and owner, where the user may set them; a
    // new name gets the mode asked for. A link of the user's own at the
    // chosen name is replaced itself: the new file then gets that mode too.
    const QString refusal = UserFiles::linkRefusal(m_chosen);
    if (!refusal.isEmpty()) {
        ::close(fd);
        return fail(refusal);
    }
    struct stat earlier {};
    const bool replacing = ::lstat(native8(m_chosen).constData(), &earlier) == 0 && S_ISREG(earlier.st_mode);
    if (replacing) {
        if (earlier.st_uid != written.st_uid || earlier.st_gid != written.st_gid) {
            if (::fchown(fd, earlier.st_uid, earlier.st_gid) != 0)
                ::fchown(fd, uid_t(-1), earlier.st_gid);  // the group alone, where the user belongs to it
        }
        ::fchmod(fd, earlier.st_mode & 0777);
    } else {
        ::fchmod(fd, m_newFileMode);
    }
    // Everything on disk before the file counts as made.
    if (::fsync(fd) != 0) {
        const int why = errno;
        ::close(fd);
        return writeFailed(why);
    }
    ::close(fd);
    if (::rename(temporary.constData(), native8(m_chosen).constData()) != 0)
        return writeFailed(errno);
    m_placed = true;
    m_temporary.clear();
    syncFolder(QFileInfo(m_chosen).absolutePath());
    return true;
}

qint64 FileReplacement::leftoverWriter(const QString &fileName)
{
    static const QRegularExpression re(QStringLiteral("^\\..+\\.unfinished-([1-9][0-9]{0,9})-[0-9a-f]{8}$"),
                                       QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(fileName);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

int FileReplacement::removeLeftovers(const QString &folder)
{
    int removed = 0;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral(".*.unfinished-*")},
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const qint64 pid = leftoverWriter(name);
        if (pid == 0)
            continue;
        const QByteArray path = native8(dir.filePath(name));
        // Only a regular file of that name, never what a link points to.
        struct stat before {};
        if (::lstat(path.constData(), &before) != 0 || !S_ISREG(before.st_mode))
            continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        // A file with another name as well is more than a part-written one.
        bool remove = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1
            && opened.st_dev == before.st_dev && opened.st_ino == before.st_ino;
        // A file that is still being written is locked by its writer.
        if (remove && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            remove = false;
        if (remove && writerMayRun(pid))
            remove = false;
        // Still the same file under that name when it goes.
        struct stat now {};
        if (remove && ::lstat(path.constData(), &now) == 0 && now.st_dev == opened.st_dev
            && now.st_ino == opened.st_ino && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}
