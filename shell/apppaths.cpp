/*
 * Decides where the program's database lives and creates it from a template when it is missing.
 * locate keeps the database beside the program when that folder is writable and is not the
 * installed folder. Otherwise it points at a per-user data folder and records the file beside the
 * program as the template. provideDatabase acts only when a template is set and nothing exists at
 * dbPath. It then makes the folders, copies the template into a uniquely named temporary file in
 * the same folder, syncs it, and gives it the final name without replacing an existing file. The
 * helpers call POSIX directly so each failure carries an errno, which systemError turns into a
 * message.
 */
#include "apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef LINTORA_INSTALLED_DIR
// The installed folder, unless the build defines another.
#define LINTORA_INSTALLED_DIR "/usr/lib/lintora"
#endif

namespace {

// The same file name is used beside the program and in the user folder.
const QString kDbName = QStringLiteral("kavro.mdb");

bool writable(const QString &path)
{
    // access checks write permission for the real user.
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

bool exists(const QString &path)
{
    // lstat does not follow links, so a symbolic link counts as existing, even one that points
    // nowhere.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool sameFolder(const QString &a, const QString &b)
{
    // canonicalFilePath is empty for a path that does not exist, so a missing folder never
    // matches, not even another missing one.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// The system's reason, in Chinese for the usual ones.
QString systemError(int code)
{
    switch (code) {
    case EACCES: return QStringLiteral("没有权限");
    case EPERM: return QStringLiteral("不允许的操作");
    case EROFS: return QStringLiteral("只读文件系统");
    case ENOSPC: return QStringLiteral("磁盘空间不足");
    case EDQUOT: return QStringLiteral("超出磁盘配额");
    case ENOTDIR: return QStringLiteral("不是文件夹");
    case ENOENT: return QStringLiteral("文件或文件夹不存在");
    case EIO: return QStringLiteral("读写错误");
    // Codes not listed above fall back to strerror, decoded in the local encoding.
    default: return QString::fromLocal8Bit(std::strerror(code));
    }
}

// Every missing folder of path, made with mode 0700 (the user's own data).
bool makeFolders(const QString &path, QString *failed, int *code)
{
    // The path is cleaned and split at "/", keeping a leading "/". The empty first part of an
    // absolute path is skipped, so "/a/b" makes "/a" and then "/a/b".
    const QString clean = QDir::cleanPath(path);
    const QStringList parts = clean.split(QLatin1Char('/'));
    QString so = clean.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        so += part;
        const QByteArray name = QFile::encodeName(so);
        // EEXIST is accepted, so existing folders keep their mode. The check that follows requires
        // the existing name to be a folder; stat follows links, so a link to a folder passes.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
            *failed = so;
            *code = errno;
            return false;
        }
        struct stat st {};
        if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            *failed = so;
            *code = ENOTDIR;
            return false;
        }
        so += QLatin1Char('/');
    }
    return true;
}

// The empty database this program was built with (made from the schema at
// build time, as the one beside the program).
QByteArray programsEmptyDatabase()
{
    // The built-in copy is read from a Qt resource. If it cannot be opened the result is empty,
    // and copyInto's comparison then refuses every template that is not empty.
    QFile own(QStringLiteral(":/lintora/kavro.mdb"));
    return own.open(QIODevice::ReadOnly) ? own.readAll() : QByteArray();
}

// Copies the regular file at from into the new file fd, then syncs it. With
// mustEqual, the file must hold exactly those bytes: anything else is not
// copied.
bool copyInto(int fd, const QString &from, const QByteArray *mustEqual, QString *error)
{
    // The message for a template that is not byte for byte the built-in empty database.
    const auto notEmpty = [&] {
        *error = QStringLiteral("程序目录中的 %1 不是本程序的空数据库，其中可能有该文件夹所有者的数据。"
                                "您对程序目录没有写权限，不能使用那里的数据，也不能把它复制为您自己的数据库。"
                                "请让该文件夹的所有者给您写权限，或使用您自己的程序副本。")
                     .arg(QDir::toNativeSeparators(from));
    };
    // O_NONBLOCK: a FIFO in the template's place must not hang the start.
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        *error = QStringLiteral("无法读取空数据库模板 %1（%2）。").arg(QDir::toNativeSeparators(from), systemError(errno));
        return false;
    }
    struct stat st {};
    // fstat on the opened descriptor, so the check and the reads concern the same file.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        *error = QStringLiteral("空数据库模板 %1 不是普通文件。").arg(QDir::toNativeSeparators(from));
        return false;
    }
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    char buffer[65536];
    qint64 total = 0;
    bool ok = true;
    int code = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            code = errno;
            break;
        }
        if (n == 0)
            break;
        // The first read must start with SQLite's 16-byte header, whose literal includes the
        // closing null. A first read shorter than 16 bytes is refused.
        if (total == 0 && (n < 16 || std::memcmp(buffer, "SQLite format 3", 16) != 0)) {
            ::close(in);
            *error = QStringLiteral("空数据库模板 %1 不是数据库文件。").arg(QDir::toNativeSeparators(from));
            return false;
        }
        // Each chunk is compared with the built-in bytes at the same offset. A template longer
        // than the built-in copy fails at the chunk that runs past its end.
        if (mustEqual
            && (total + n > mustEqual->size() || std::memcmp(buffer, mustEqual->constData() + total, size_t(n)) != 0)) {
            ::close(in);
            notEmpty();
            return false;
        }
        // Repeats until the whole chunk is written, retrying after EINTR. A write that returns 0
        // is treated as ENOSPC.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                code = w < 0 ? errno : ENOSPC;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
        total += n;
    }
    ::close(in);
    if (ok && total == 0) {
        *error = QStringLiteral("空数据库模板 %1 是空文件。").arg(QDir::toNativeSeparators(from));
        return false;
    }
    // A shorter template fails too, so only an exact copy passes.
    if (ok && mustEqual && total != mustEqual->size()) {
        notEmpty();
        return false;
    }
    // fsync puts the contents on the disk before the file gets its final name.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok)
        *error = QStringLiteral("复制空数据库模板失败（%1）。").arg(systemError(code));
    return ok;
}

// Gives the file at from the name to, unless a file already has that name.
// 0, EEXIST when one has, or another error.
int linkNoReplace(const QByteArray &from, const QByteArray &to)
{
    // RENAME_NOREPLACE renames in one step and fails with EEXIST if the target name is taken.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only errors meaning the flag is unsupported fall back to the link path; EEXIST and all
    // others are returned as they are.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without renameat2's flags: a second hard link never
    // replaces a name either.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

}  // namespace

AppPaths AppPaths::forProgramDir(const QString &dir)
{
    // An empty dir means the folder of the running program.
    return locate(dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir,
                  QStringLiteral(LINTORA_INSTALLED_DIR));
}

AppPaths AppPaths::locate(const QString &programDir, const QString &installedDir)
{
    AppPaths p;
    p.proPath = programDir;
    const QString beside = programDir + QDir::separator() + kDbName;
    // The database stays beside the program only when that folder is not the installed one and
    // programDirHoldsData accepts it. Then templatePath stays empty and provideDatabase does
    // nothing.
    if (!sameFolder(programDir, installedDir) && programDirHoldsData(programDir)) {
        p.dbPath = beside;
    } else {
        p.dbPath = QDir(userDataDir()).filePath(kDbName);
        p.templatePath = beside;
        // A template in the installed folder is copied as it is. Any other template must equal the
        // program's built-in empty database.
        p.templateFromPackage = sameFolder(programDir, installedDir);
    }
    return p;
}

bool AppPaths::programDirHoldsData(const QString &dir)
{
    const QString db = QDir(dir).filePath(kDbName);
    // The folder must be writable, and the database must either be missing or be writable.
    return writable(dir) && (!exists(db) || writable(db));
}

QString AppPaths::userDataDir()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or relative XDG_DATA_HOME is ignored and the default under the home folder is used,
    // as the XDG base directory rules require.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Lintora"));
}

bool AppPaths::makeUserFolders(const QString &path, QString *failed, int *code)
{
    return ::makeFolders(path, failed, code);
}

QString AppPaths::systemError(int code)
{
    return ::systemError(code);
}

bool AppPaths::provideDatabase(QString *error) const
{
    QString why;
    if (!error)
        error = &why;
    error->clear();
    // There is nothing to do when no template is set, or when anything, even a dangling link,
    // already exists at dbPath.
    if (templatePath.isEmpty() || exists(dbPath))
        return true;
    const QString shown = QDir::toNativeSeparators(dbPath);
    const QString folder = QFileInfo(dbPath).absolutePath();
    QString failed;
    int code = 0;
    if (!makeFolders(folder, &failed, &code)) {
        *error = QStringLiteral("无法建立数据库文件 %1：无法建立文件夹 %2（%3）。")
                     .arg(shown, QDir::toNativeSeparators(failed), systemError(code));
        return false;
    }
    // The temporary file sits in the target folder so the final rename stays on one file system.
    // The process id and 8 random hex digits keep concurrent starts apart, and the leading dot
    // hides the file.
    const QString temporary = QDir(folder).filePath(
        QStringLiteral(".%1.partial-%2-%3")
            .arg(kDbName)
            .arg(::getpid())
            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    const QByteArray tmp = QFile::encodeName(temporary);
    // O_EXCL and O_NOFOLLOW make the open fail rather than reuse or follow an existing name. The
    // mode is 0600.
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = QStringLiteral("无法建立数据库文件 %1（%2）。").arg(shown, systemError(errno));
        return false;
    }
    QString copyError;
    // The built-in copy is loaded only when it will be compared.
    const QByteArray empty = templateFromPackage ? QByteArray() : programsEmptyDatabase();
    const bool copied = copyInto(fd, templatePath, templateFromPackage ? nullptr : &empty, &copyError);
    const bool closed = ::close(fd) == 0;
    // errno is read right after close. closeCode is used only when the close failed.
    const int closeCode = errno;
    if (!copied || !closed) {
        ::unlink(tmp.constData());
        *error = copied ? QStringLiteral("无法建立数据库文件 %1（%2）。").arg(shown, systemError(closeCode))
                        : QStringLiteral("无法建立数据库文件 %1：%2").arg(shown, copyError);
        return false;
    }
    // EEXIST means another process created the database in the meantime. Its file is kept, the
    // temporary file is removed, and the call still succeeds.
    const int linked = linkNoReplace(tmp, QFile::encodeName(dbPath));
    if (linked != 0)
        ::unlink(tmp.constData());
    if (linked != 0 && linked != EEXIST) {
        *error = QStringLiteral("无法建立数据库文件 %1（%2）。").arg(shown, systemError(linked));
        return false;
    }
    // The new name is on the disk once its folder is.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}
