#include "myfilecopy.h"

#include "store/fileidentity.h"
#include "store/filereplacement.h"
#include "store/userfiles.h"

#include "progressreveal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>

#include <cerrno>
#include <cstring>
#include <fcntl.h>  // sync_file_range
#include <sys/stat.h>
#include <unistd.h>

namespace FileCopy {

namespace {
// How much of the copy is handed to the disk at a time.
constexpr qint64 kWritebackWindow = 8 * 1024 * 1024;

QByteArray native8(const QString &path) { return QFile::encodeName(path); }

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
    if (destination.isEmpty())
        return Failure::set(failure, Failure::FileSystem, QStringLiteral("没有指定目标文件。"));
    Fd src;
    Source from;
    if (!openSource(source, &src.fd, &from, failure))
        return false;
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

bool openSource(const QString &path, int *fd, Source *source, Failure *failure)
{
    const auto fail = [&](const QString &message) { return Failure::set(failure, Failure::FileSystem, message); };
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return fail(QStringLiteral("找不到要复制的文件：%1").arg(native(path)));
    if (info.isDir())
        return fail(QStringLiteral("“%1”是文件夹，不是文件，无法复制。").arg(native(path)));
    const QString unreadable = UserFiles::readRefusal(path);
    if (!unreadable.isEmpty())
        return fail(unreadable);
    // Opened without waiting (a pipe put in its place would block), and
    // checked to be the regular file it was.
    *fd = ::open(native8(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (*fd < 0)
        return fail(QStringLiteral("无法读取文件：%1\n（%2）").arg(native(path), systemReason(errno)));
    struct stat st {};
    if (::fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail(UserFiles::readRefusal(path));
    ::fcntl(*fd, F_SETFL, ::fcntl(*fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(*fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    source->path = path;
    source->length = st.st_size;
    source->mode = int(st.st_mode & 0777);
    source->read = [f = *fd](char *data, qint64 n, qint64 offset) { return readExactly(f, data, n, offset); };
    return true;
}

bool copyFrom(const Source &source, const QString &destination, const Progress &progress, Failure *failure)
{
    if (failure)
        failure->clear();
    const QString refusal = destinationRefusal(source.path, destination);
    if (!refusal.isEmpty())
        return Failure::set(failure, Failure::FileSystem, refusal);
    // Written beside the chosen name and renamed over it when whole (see
    // FileReplacement): whatever stops the copy, the chosen name never holds
    // a half-written file, and an earlier file there stays whole until the
    // new one is complete. A copy of a file gets that file's mode.
    int mode = source.mode;
    if (mode < 0) {
        struct stat st {};
        mode = ::stat(native8(source.path).constData(), &st) == 0 ? int(st.st_mode & 0777) : 0600;
    }
    FileReplacement replacement(destination);
    if (!replacement.begin(mode_t(mode), failure))
        return false;
    if (!copyInto(source, replacement, progress, failure))
        return false;
    return replacement.commit(failure);
}

bool copyInto(const Source &source, FileReplacement &into, const Progress &progress, Failure *failure)
{
    if (failure)
        failure->clear();
    const QString destination = into.chosenPath();
    const int fd = into.fd();
    // The number of blocks; an empty file is one (empty) step, so that a bar
    // still ends full instead of showing a range of zero.
    qint64 length = source.length;
    const qint64 blocks = blockCount(length);
    const qint64 steps = blocks > 0 ? blocks : 1;
    qint64 done = 0;
    const auto tell = [&] { return !progress || progress(done, steps); };
    const auto abandon = [&](int code, const QString &message) {
        into.abandon();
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
    if (!tell())
        return cancelled();
    if (fd < 0)
        return writeFailed(EBADF);
    // The copy goes to disk while it is being made: every few megabytes the
    // part just written is handed to the disk, and the part before it is
    // waited for. The final sync then finds little left to write, and the
    // copy holds no more than two windows of unwritten pages in memory.
    qint64 copied = 0, handedOver = 0, waitedFor = 0;
    const auto writeBehind = [&] {
#ifdef SYNC_FILE_RANGE_WRITE
        if (copied - handedOver < kWritebackWindow)
            return;
        ::sync_file_range(fd, handedOver, copied - handedOver, SYNC_FILE_RANGE_WRITE);
        if (handedOver > waitedFor) {
            ::sync_file_range(fd, waitedFor, handedOver - waitedFor,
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
        if (const int why = writeAll(fd, buffer.constData(), n))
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
    if (::fsync(fd) != 0)
        return writeFailed(errno);
    return true;
}

}  // namespace FileCopy
