#include "myfilecopy.h"

#include "store/fileidentity.h"
#include "store/userfiles.h"

#include "progressreveal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>  // sync_file_range
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileCopy {

namespace {
// How much of the copy is handed to the disk at a time.
constexpr qint64 kWritebackWindow = 8 * 1024 * 1024;

QByteArray native8(const QString &path) { return QFile::encodeName(path); }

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

// Whether the copy that made a leftover may still be writing it, judged by
// the process number in its name: not when no process has that number, nor
// when the number now belongs to another program, nor when it is this
// process (which copies one file at a time and holds a lock on its copy).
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

// A fresh name beside the destination that nobody takes for a finished
// copy: ".NAME.partial-<process>-<8 hex digits>".
QString temporaryName(const QString &target, quint32 tag)
{
    const QFileInfo fi(target);
    return fi.absoluteDir().filePath(QStringLiteral(".%1.partial-%2-%3")
                                         .arg(fi.fileName())
                                         .arg(::getpid())
                                         .arg(tag, 8, 16, QLatin1Char('0')));
}
}  // namespace

bool sameFile(const QString &a, const QString &b)
{
    return FileIdentity::of(a).sameFile(FileIdentity::of(b));
}

qint64 blockCount(qint64 length)
{
    if (length <= 0)
        return 0;
    return length / kBlockSize + (length % kBlockSize > 0 ? 1 : 0);
}

qint64 leftoverWriter(const QString &fileName)
{
    static const QRegularExpression re(QStringLiteral("^\\..+\\.partial-([1-9][0-9]{0,9})-[0-9a-f]{8}$"),
                                       QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(fileName);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

int removeLeftovers(const QString &folder)
{
    int removed = 0;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral(".*.partial-*")},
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
        bool remove = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == before.st_dev
            && opened.st_ino == before.st_ino;
        // A copy that is still being written is locked by its writer.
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

QString systemReason(int error)
{
    const QString system = QString::fromLocal8Bit(std::strerror(error));
    QString reason;
    switch (error) {
    case ENOSPC:
        reason = QStringLiteral("磁盘空间不足");
        break;
    case EDQUOT:
        reason = QStringLiteral("超出了磁盘配额");
        break;
    case EFBIG:
        reason = QStringLiteral("文件超出了系统允许的大小");
        break;
    case EIO:
        reason = QStringLiteral("磁盘读写出错");
        break;
    case EROFS:
        reason = QStringLiteral("该位置是只读的");
        break;
    case EACCES:
    case EPERM:
        reason = QStringLiteral("没有权限");
        break;
    default:
        return system;
    }
    return QStringLiteral("%1（%2）").arg(reason, system);
}

}  // namespace FileCopy

namespace {
using FileCopy::native8;

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// The file a destination name leads to: through symbolic links, so that a
// link keeps pointing at the copy.
QString finalTarget(const QString &path)
{
    return QFileInfo(path).isSymLink() ? UserFiles::resolvedPath(path) : path;
}

// A rename is durable once the folder holding it is synced.
void syncFolderOf(const QString &path)
{
    const QByteArray dir = native8(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Reads exactly n bytes at offset; 0 on success, else the error number (-1:
// the file ended early).
int readExactly(int fd, char *data, qint64 n, qint64 offset)
{
    while (n > 0) {
        const ssize_t r = ::pread(fd, data, size_t(n), off_t(offset));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return errno;
        if (r == 0)
            return -1;
        data += r;
        n -= r;
        offset += r;
    }
    return 0;
}

// Writes all n bytes; 0 on success, else the error number.
int writeAll(int fd, const char *data, qint64 n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, size_t(n));
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return errno;
        if (w == 0)
            return EIO;
        data += w;
        n -= w;
    }
    return 0;
}

// A file descriptor closed on every path.
struct Fd {
    int fd = -1;
    ~Fd() { close(); }
    int close()
    {
        if (fd < 0)
            return 0;
        const int r = ::close(fd);
        fd = -1;
        return r == 0 ? 0 : errno;
    }
};
}  // namespace

bool MyFileCopy(const QString &source, const QString &destination, const FileCopy::Progress &progress,
                Failure *failure)
{
    using namespace FileCopy;
    if (failure)
        failure->clear();
    const auto fail = [&](const QString &message) { return Failure::set(failure, Failure::FileSystem, message); };

    if (destination.isEmpty())
        return fail(QStringLiteral("没有指定目标文件。"));
    const QFileInfo srcInfo(source);
    if (source.isEmpty() || !srcInfo.exists())
        return fail(QStringLiteral("找不到要复制的文件：%1").arg(native(source)));
    if (srcInfo.isDir())
        return fail(QStringLiteral("“%1”是文件夹，不是文件，无法复制。").arg(native(source)));
    const QString unreadable = UserFiles::readRefusal(source);
    if (!unreadable.isEmpty())
        return fail(unreadable);
    const QString refusal = destinationRefusal(source, destination);
    if (!refusal.isEmpty())
        return fail(refusal);

    // The source, opened without waiting (a pipe put in its place would
    // block), and checked to be the regular file it was.
    Fd src;
    src.fd = ::open(native8(source).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (src.fd < 0)
        return fail(QStringLiteral("无法读取文件：%1\n（%2）").arg(native(source), systemReason(errno)));
    struct stat srcStat {};
    if (::fstat(src.fd, &srcStat) != 0 || !S_ISREG(srcStat.st_mode))
        return fail(UserFiles::readRefusal(source));
    ::fcntl(src.fd, F_SETFL, ::fcntl(src.fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(src.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    Source from;
    from.path = source;
    from.length = srcStat.st_size;
    from.read = [fd = src.fd](char *data, qint64 n, qint64 offset) { return readExactly(fd, data, n, offset); };
    return copyFrom(from, destination, progress, failure);
}

bool MyFileCopy(const QString &source, const QString &destination, QProgressBar *progress,
                Failure *failure)
{
    return FileCopy::onBar(progress, failure, [&](const FileCopy::Progress &told, Failure *out) {
        return MyFileCopy(source, destination, told, out);
    });
}

namespace FileCopy {

bool onBar(QProgressBar *progress, Failure *failure,
           const std::function<bool(const Progress &, Failure *)> &copy)
{
    if (failure)
        failure->clear();
    // The bar starts again from its minimum, whatever follows.
    const QPointer<QProgressBar> bar(progress);
    if (bar)
        bar->setValue(bar->minimum());
    ProgressReveal reveal(progress);
    return copy([&](qint64 done, qint64 total) {
        if (!bar)
            return true;
        if (done == 0) {
            bar->setMaximum(int(total));
            bar->setValue(bar->minimum());
            return true;
        }
        bar->setValue(bar->value() + 1);
        reveal.stepped();
        return true;
    }, failure);
}

QString destinationRefusal(const QString &source, const QString &destination)
{
    if (destination.isEmpty())
        return QStringLiteral("没有指定目标文件。");
    // Copying a file onto itself would empty it before reading it.
    if (sameFile(source, destination))
        return QStringLiteral("目标文件“%1”就是要复制的文件“%2”本身，复制会毁坏该文件。\n请另选一个文件名。")
            .arg(native(destination), native(source));
    // Never a pipe, a device or the program itself.
    return UserFiles::writeRefusal(destination, {});
}

bool copyFrom(const Source &source, const QString &destination, const Progress &progress, Failure *failure)
{
    if (failure)
        failure->clear();
    const auto fail = [&](const QString &message) { return Failure::set(failure, Failure::FileSystem, message); };
    const QString refusal = destinationRefusal(source.path, destination);
    if (!refusal.isEmpty())
        return fail(refusal);

    // The number of blocks; an empty file is one (empty) step, so that a bar
    // still ends full instead of showing a range of zero.
    qint64 length = source.length;
    const qint64 blocks = blockCount(length);
    const qint64 steps = blocks > 0 ? blocks : 1;
    qint64 done = 0;
    const auto tell = [&] { return !progress || progress(done, steps); };
    if (!tell())
        return Failure::set(failure, Failure::Cancelled,
                            QStringLiteral("复制已取消，没有写入文件“%1”。").arg(native(destination)));

    // The copy is written under a temporary name beside the file the chosen
    // name leads to, synced and then renamed: whatever stops the copy, the
    // chosen name never holds a half-written file, and an earlier file there
    // stays whole until the new one is complete. What copies killed before
    // left in that folder goes first.
    const QString target = finalTarget(destination);
    removeLeftovers(QFileInfo(target).absolutePath());
    const QString written = temporaryName(target, QRandomGenerator::global()->generate());
    Fd dst;
    dst.fd = ::open(native8(written).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (dst.fd < 0) {
        const int why = errno;
        const QString dir = QFileInfo(destination).absolutePath();
        if (!QFileInfo(dir).isDir())
            return fail(QStringLiteral("无法创建文件：%1\n文件夹“%2”不存在。").arg(native(destination), native(dir)));
        return fail(QStringLiteral("无法写入文件：%1\n请确认该位置可以写入。（%2）")
                        .arg(native(destination), systemReason(why)));
    }
    // Held while the copy is made: a copy in another process does not take
    // this file for a leftover.
    ::flock(dst.fd, LOCK_EX | LOCK_NB);

    const auto abandon = [&](int code, const QString &message) {
        dst.close();
        // What was written is not a copy: leave nothing that looks like one
        // (a regular file only: never whatever else a path names).
        struct stat st {};
        if (::lstat(native8(written).constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(native8(written).constData());
        return Failure::set(failure, code, message);
    };
    const auto writeFailed = [&](int why) {
        return abandon(Failure::FileSystem, QStringLiteral("写入文件“%1”时出错，复制没有完成：%2。")
                                                .arg(native(destination), systemReason(why)));
    };
    const auto readFailed = [&](int why) {
        return abandon(Failure::FileSystem,
                       why < 0 ? QStringLiteral("读取文件“%1”时出错，复制没有完成：文件在复制时变短了。")
                                     .arg(native(source.path))
                               : QStringLiteral("读取文件“%1”时出错，复制没有完成：%2。")
                                     .arg(native(source.path), systemReason(why)));
    };
    const auto cancelled = [&] {
        return abandon(Failure::Cancelled, QStringLiteral("复制已取消，没有写入文件“%1”。").arg(native(destination)));
    };
    // The copy goes to disk while it is being made: every few megabytes the
    // part just written is handed to the disk, and the part before it is
    // waited for. The final sync then finds little left to write, and the
    // copy holds no more than two windows of unwritten pages in memory.
    qint64 copied = 0, handedOver = 0, waitedFor = 0;
    const auto writeBehind = [&] {
#ifdef SYNC_FILE_RANGE_WRITE
        if (copied - handedOver < kWritebackWindow)
            return;
        ::sync_file_range(dst.fd, handedOver, copied - handedOver, SYNC_FILE_RANGE_WRITE);
        if (handedOver > waitedFor) {
            ::sync_file_range(dst.fd, waitedFor, handedOver - waitedFor,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            waitedFor = handedOver;
        }
        handedOver = copied;
#endif
    };

    // Full blocks, then the tail; a step after each.
    QByteArray buffer(kBlockSize, Qt::Uninitialized);
    while (length > 0) {
        const qint64 n = qMin<qint64>(length, kBlockSize);
        if (const int why = source.read(buffer.data(), n, copied))
            return readFailed(why);
        if (const int why = writeAll(dst.fd, buffer.constData(), n))
            return writeFailed(why);
        copied += n;
        length -= n;
        writeBehind();
        ++done;
        if (!tell())
            return cancelled();
    }
    if (blocks == 0) {
        done = 1;
        if (!tell())
            return cancelled();
    }

    // Everything on disk before the copy counts as made.
    if (::fsync(dst.fd) != 0)
        return writeFailed(errno);
    if (const int why = dst.close())
        return writeFailed(why);
    if (::rename(native8(written).constData(), native8(target).constData()) != 0) {
        const int why = errno;
        return abandon(Failure::FileSystem, QStringLiteral("无法写入文件：%1\n请确认该位置可以写入。（%2）")
                                                .arg(native(destination), systemReason(why)));
    }
    syncFolderOf(target);
    return true;
}

}  // namespace FileCopy
