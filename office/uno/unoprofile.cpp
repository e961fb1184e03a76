// The office's profile folder and its lock files beside documents.

#include "unoprofile_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Office {

namespace Uno {

namespace {
// The room a new office needs where its profile goes: it writes a new
// profile at its first start (about 250 KB after the start alone, more once
// it has opened documents: kNewProfileRoom), and its settings and lock at
// every start (kProfileRoom).
constexpr qint64 kNewProfileRoom = qint64(4) << 20;
constexpr qint64 kProfileRoom = qint64(1) << 20;
}  // namespace

// The folder is made absolute first, so the URL does not depend on the current directory.
// FullyEncoded percent-encodes spaces and non-ASCII characters.
QString profileUrl(const QString &dir)
{
    return QUrl::fromLocalFile(QDir(dir).absolutePath()).toString(QUrl::FullyEncoded);
}

// For "/d/r.doc" the lock file is "/d/.~lock.r.doc#". O_NOFOLLOW makes a link fail to open, and
// O_NONBLOCK keeps a FIFO from hanging the open. Only a regular file of the effective user,
// smaller than 4096 bytes, is read, and it is read in a single read.
void removeOwnStaleLock(const QString &document, const QString &profileDir)
{
    const QFileInfo info(document);
    const QByteArray lock = QFile::encodeName(info.absoluteDir().filePath(QStringLiteral(".~lock.%1#").arg(info.fileName())));
    const int fd = ::open(lock.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    QByteArray content;
    const bool candidate = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size < 4096;
    if (candidate) {
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            content = QByteArray(buf, int(n));
    }
    ::close(fd);
    if (!candidate)
        return;
    QString text = QString::fromUtf8(content).trimmed();
    if (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    const QString profile = text.mid(text.lastIndexOf(QLatin1Char(',')) + 1);
    const QString ours = QDir(profileDir).absolutePath();
    const QUrl url(profile);
    // Both sides are cleaned, so a trailing slash or "." parts still match.
    if (!url.isLocalFile() || QDir::cleanPath(url.toLocalFile()) != QDir::cleanPath(ours))
        return;
    // Still the same file under that name when it goes.
    struct stat now {};
    // Device and inode must still be those of the file that was opened. A file put under that name
    // in the meantime is left alone.
    if (::lstat(lock.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
        ::unlink(lock.constData());
}

// An existing file is changed only if it is a readable regular file that holds the closing tag.
// Anything else at that path is left alone. If no file is there, a minimal registry with only the
// closing tag is started.
void proposeExcelInProfile(const QString &profileDir)
{
    const QString path = QDir(profileDir).filePath(QStringLiteral("user/registrymodifications.xcu"));
    const QByteArray node = "Factory['com.sun.star.sheet.SpreadsheetDocument']";
    const QByteArray item = "<item oor:path=\"/org.openoffice.Setup/Office/Factories/org.openoffice.Setup:" + node
        + "\"><prop oor:name=\"ooSetupFactoryDefaultFilter\" oor:op=\"fuse\"><value>" + kExcelFilter
        + "</value></prop></item>";
    const QByteArray end = "</oor:items>";
    QByteArray text;
    QFile in(path);
    if (QFileInfo(path).isFile() && in.open(QIODevice::ReadOnly)) {
        text = in.readAll();
        in.close();
        if (text.contains(item) || !text.contains(end))
            return;  // set already, or not a file to change
    } else if (QFileInfo::exists(path)) {
        return;
    } else {
        text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
               "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
            + end + "\n";
    }
    // A line is dropped if it names both the factory node and the property, so any earlier value
    // of this setting goes before the new item is added.
    QList<QByteArray> lines = text.split('\n');
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const QByteArray &line) {
                                   return line.contains(node) && line.contains("ooSetupFactoryDefaultFilter");
                               }),
                lines.end());
    text = lines.join('\n');
    // The item goes in front of the last closing tag.
    text.insert(text.lastIndexOf(end), item + '\n');
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the file only on commit. If open or write fails, the old file stays.
    // Failures here are not reported.
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(text);
        out.commit();
    }
}

// It walks up to the nearest folder that exists, because a new profile folder may not exist yet.
// If statvfs fails, the disk counts as not full.
bool profileDiskFull(const QString &profileDir, Failure *failure)
{
    QString existing = QDir(profileDir).absolutePath();
    while (!QFileInfo(existing).isDir() && existing != QDir::rootPath())
        existing = QFileInfo(existing).absolutePath();
    struct statvfs room {};
    if (::statvfs(QFile::encodeName(existing).constData(), &room) != 0)
        return false;
    // Blocks free to an unprivileged user times the fragment size. For example, 200 × 4096 =
    // 819200 bytes, which is below kProfileRoom and reported as 800 KB.
    const qint64 available = qint64(room.f_bavail) * qint64(room.f_frsize);
    // With no "user" folder inside, the profile is still to be created, so kNewProfileRoom
    // applies.
    const bool fresh = !QFileInfo(QDir(profileDir).filePath(QStringLiteral("user"))).isDir();
    // A file system that reports no inode count (f_files 0) never counts as out of inodes.
    const bool noInodes = room.f_files > 0 && room.f_favail == 0;
    if (available >= (fresh ? kNewProfileRoom : kProfileRoom) && !noInodes)
        return false;
    const QString left = noInodes ? QStringLiteral("已不能再建立文件")
                                  : QStringLiteral("只剩 %1 KB 可用空间").arg(available >> 10);
    Failure::set(failure, Failure::FileSystem,
                 QStringLiteral("磁盘已满：LibreOffice 的配置文件夹“%1”所在的磁盘%2，"
                                "LibreOffice 无法启动。请腾出磁盘空间后再试。")
                     .arg(QDir::toNativeSeparators(profileDir), left));
    return true;
}

}  // namespace Uno

}  // namespace Office
