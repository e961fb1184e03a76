#include "myfilecopy.h"

#include "store/fileidentity.h"

#include "progressreveal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>

#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>  // sync_file_range
#include <sys/stat.h>
#include <unistd.h>

namespace FileCopy {

namespace {
// How much of the copy is handed to the disk at a time.
constexpr qint64 kWritebackWindow = 8 * 1024 * 1024;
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

}  // namespace FileCopy

namespace {
bool failWith(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// The file a destination name leads to: through symbolic links, so that a
// link keeps pointing at the copy.
QString finalTarget(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.isSymLink()) {
        const QString resolved = fi.canonicalFilePath();
        return resolved.isEmpty() ? fi.symLinkTarget() : resolved;
    }
    return path;
}

bool isRegularOrMissing(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

// A fresh name beside the destination that nobody takes for a finished copy.
QString temporaryName(const QString &target)
{
    const QFileInfo fi(target);
    return fi.absoluteDir().filePath(QStringLiteral(".%1.partial-%2-%3")
                                         .arg(fi.fileName())
                                         .arg(::getpid())
                                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

// A rename is durable once the folder holding it is synced.
void syncFolderOf(const QString &path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
}  // namespace

bool MyFileCopy(const QString &sFileName0, const QString &sFilename, QProgressBar *ProgressBarX,
                QString *error)
{
    using namespace FileCopy;
    if (error)
        error->clear();

    // 1. The bar starts again from its minimum.
    if (ProgressBarX)
        ProgressBarX->setValue(ProgressBarX->minimum());

    if (sFilename.isEmpty())
        return failWith(error, QStringLiteral("没有指定目标文件。"));
    const QFileInfo srcInfo(sFileName0);
    if (sFileName0.isEmpty() || !srcInfo.exists())
        return failWith(error, QStringLiteral("找不到要复制的文件：%1").arg(native(sFileName0)));
    if (srcInfo.isDir())
        return failWith(error, QStringLiteral("“%1”是文件夹，不是文件，无法复制。").arg(native(sFileName0)));
    // Copying a file onto itself would empty it before reading it.
    if (sameFile(sFileName0, sFilename))
        return failWith(error, QStringLiteral("目标文件“%1”就是要复制的文件“%2”本身，复制会毁坏该文件。\n请另选一个文件名。")
                                   .arg(native(sFilename), native(sFileName0)));

    // 2, 3. The length and the number of blocks.
    qint64 length = srcInfo.size();
    const qint64 blocks = blockCount(length);
    if (ProgressBarX) {
        // An empty file is one (empty) step, so that the bar still ends full
        // instead of showing a range of zero.
        ProgressBarX->setMaximum(int(blocks > 0 ? blocks : 1));
        ProgressBarX->setValue(ProgressBarX->minimum());
    }

    // 4. Source for reading, then destination for writing.
    QFile src(sFileName0);
    if (!src.open(QIODevice::ReadOnly))
        return failWith(error, QStringLiteral("无法读取文件：%1\n（%2）").arg(native(sFileName0), src.errorString()));
    // A regular file (or a new one) is written under a temporary name beside
    // it, synced and then renamed: whatever stops the copy, the chosen name
    // never holds a half-written file, and an earlier file there stays whole
    // until the new one is complete. Anything else the name leads to (a
    // device) is written directly.
    const QString target = finalTarget(sFilename);
    const bool viaTemporary = isRegularOrMissing(target);
    const QString written = viaTemporary ? temporaryName(target) : sFilename;
    QFile dst(written);
    if (!dst.open(viaTemporary ? (QIODevice::WriteOnly | QIODevice::NewOnly)
                               : (QIODevice::WriteOnly | QIODevice::Truncate))) {
        const QString why = dst.errorString();
        src.close();
        const QString dir = QFileInfo(sFilename).absolutePath();
        if (!QFileInfo(dir).isDir())
            return failWith(error, QStringLiteral("无法创建文件：%1\n文件夹“%2”不存在。").arg(native(sFilename), native(dir)));
        return failWith(error, QStringLiteral("无法写入文件：%1\n请确认该位置可以写入。（%2）").arg(native(sFilename), why));
    }

    auto abandon = [&](const QString &message) {
        src.close();
        dst.close();
        // What was written is not a copy: leave nothing that looks like one
        // (a regular file only: never a device or whatever else a path names).
        struct stat st {};
        if (::lstat(QFile::encodeName(written).constData(), &st) == 0 && S_ISREG(st.st_mode))
            QFile::remove(written);
        return failWith(error, message);
    };

    ProgressReveal reveal(ProgressBarX);
    auto step = [&] {
        if (ProgressBarX)
            ProgressBarX->setValue(ProgressBarX->value() + 1);
        reveal.stepped();
    };
    // The copy goes to disk while it is being made: every few megabytes the
    // part just written is handed to the disk, and the part before it is
    // waited for. The final sync then finds little left to write, and the
    // copy holds no more than two windows of unwritten pages in memory.
    qint64 copied = 0, handedOver = 0, waitedFor = 0;
    auto writeBehind = [&](bool all) {
#ifdef SYNC_FILE_RANGE_WRITE
        if (copied - handedOver < kWritebackWindow && !all)
            return;
        if (!dst.flush())
            return;  // the write error is reported by the final flush
        const int fd = dst.handle();
        ::sync_file_range(fd, handedOver, copied - handedOver, SYNC_FILE_RANGE_WRITE);
        if (handedOver > waitedFor) {
            ::sync_file_range(fd, waitedFor, handedOver - waitedFor,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE
                                  | SYNC_FILE_RANGE_WAIT_AFTER);
            waitedFor = handedOver;
        }
        handedOver = copied;
#else
        Q_UNUSED(all);
#endif
    };
    auto copyBlock = [&](QByteArray &buffer) -> bool {
        const qint64 n = buffer.size();
        if (src.read(buffer.data(), n) != n)
            return false;
        if (dst.write(buffer.constData(), n) != n)
            return false;
        copied += n;
        writeBehind(false);
        return true;
    };

    // 5, 6. Full blocks.
    QByteArray buffer(kBlockSize, Qt::Uninitialized);
    while (length >= kBlockSize) {
        if (!copyBlock(buffer))
            return abandon(QStringLiteral("复制文件“%1”到“%2”时读写出错，复制没有完成。\n（%3）")
                               .arg(native(sFileName0), native(sFilename),
                                    dst.error() != QFile::NoError ? dst.errorString() : src.errorString()));
        step();
        length -= kBlockSize;
    }
    // 7. The tail.
    if (length > 0) {
        buffer.resize(int(length));
        if (!copyBlock(buffer))
            return abandon(QStringLiteral("复制文件“%1”到“%2”时读写出错，复制没有完成。\n（%3）")
                               .arg(native(sFileName0), native(sFilename),
                                    dst.error() != QFile::NoError ? dst.errorString() : src.errorString()));
        step();
    } else if (blocks == 0) {
        step();
    }

    // 8. Everything on disk before the copy counts as made.
    if (!dst.flush() || ::fsync(dst.handle()) != 0)
        return abandon(QStringLiteral("写入文件“%1”时出错，复制没有完成。\n（%2）").arg(native(sFilename), dst.errorString()));
    src.close();
    dst.close();
    if (dst.error() != QFile::NoError)
        return abandon(QStringLiteral("写入文件“%1”时出错，复制没有完成。\n（%2）").arg(native(sFilename), dst.errorString()));
    if (viaTemporary) {
        if (::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) != 0)
            return abandon(QStringLiteral("无法写入文件：%1\n请确认该位置可以写入。（%2）")
                               .arg(native(sFilename), QString::fromLocal8Bit(strerror(errno))));
        syncFolderOf(target);
    }
    return true;
}
