#include "userstate.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UserState {

namespace {
bool safeName(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_') && c != QLatin1Char('-'))
            return false;
    return true;
}
}  // namespace

QString folder(const AppPaths &paths)
{
    if (paths.dbPath.isEmpty())
        return QString();
    // The same file under any spelling of its path.
    QString path = QFileInfo(paths.dbPath).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QFileInfo(paths.dbPath).absoluteFilePath());
    const QByteArray key = QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha1).toHex().left(16);
    return QDir::cleanPath(AppPaths::userDataDir() + QStringLiteral("/state/") + QString::fromLatin1(key));
}

QString file(const AppPaths &paths, const QString &window, const QString &name)
{
    const QString dir = folder(paths);
    if (dir.isEmpty() || !safeName(window) || !safeName(name))
        return QString();
    return dir + QLatin1Char('/') + window + QLatin1Char('.') + name + QStringLiteral(".json");
}

namespace {
// Larger than any state but a draft: such a file is not ours.
constexpr qint64 kMostStateBytes = 8 * 1024 * 1024;

QString failedWrite(const QString &path, int code)
{
    return QStringLiteral("无法写入文件 %1（%2）。").arg(QDir::toNativeSeparators(path), AppPaths::systemError(code));
}

// The folder of a state file, made when missing (mode 0700: the user's own
// input is for the user's eyes only); "" with the reason in *error when there
// is no place for the file or the folder cannot be made.
QString folderFor(const QString &path, QString *error)
{
    if (path.isEmpty()) {
        *error = QStringLiteral("没有保存输入内容的位置。");
        return QString();
    }
    const QString dir = QFileInfo(path).absolutePath();
    QString failed;
    int code = 0;
    if (!AppPaths::makeUserFolders(dir, &failed, &code)) {
        *error = QStringLiteral("无法建立文件夹 %1（%2）。").arg(QDir::toNativeSeparators(failed), AppPaths::systemError(code));
        return QString();
    }
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

// The one way a state file is replaced: the bytes go to a new file of a
// unique hidden name beside it (mode 0600), every write is checked, the file
// is synced (unless !sync) and closed, and only then renamed over the name,
// so that a full disk or a crash leaves the old file whole. The folder is
// synced after the rename. Nothing of a failed attempt is left.
bool replaceFile(const QString &path, const QByteArray &bytes, bool sync, QString *error)
{
    const QString dir = folderFor(path, error);
    if (dir.isEmpty())
        return false;
    QByteArray temp = QFile::encodeName(dir + QStringLiteral("/.") + QFileInfo(path).fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = failedWrite(path, errno);
        return false;
    }
    int code = 0;
    for (qint64 done = 0; done < bytes.size() && !code;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            code = n < 0 ? errno : ENOSPC;
        else
            done += n;
    }
    if (!code && sync && ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && !code && errno != EINTR)
        code = errno;
    if (!code && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0)
        code = errno;
    if (code) {
        ::unlink(temp.constData());
        *error = failedWrite(path, code);
        return false;
    }
    if (sync) {
        const int d = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d >= 0) {
            ::fsync(d);
            ::close(d);
        }
    }
    return true;
}

bool writePath(const QString &path, const QJsonObject &value, QString *error)
{
    QString why;
    return replaceFile(path, QJsonDocument(value).toJson(QJsonDocument::Compact), true, error ? error : &why);
}

// The bytes of a regular file at path (never a link, a pipe or a device, which
// could block), at most limit bytes (< 0: any size). false when there is none
// or it cannot be read; *found tells whether something is at the path.
bool readBytes(const QString &path, qint64 limit, QByteArray *bytes, bool *found = nullptr)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (found)
        *found = !path.isEmpty() && ::lstat(name.constData(), &st) == 0;
    if (path.isEmpty())
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (limit < 0 || st.st_size <= limit);
    if (ok) {
        bytes->clear();
        bytes->reserve(qsizetype(st.st_size));
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            bytes->append(buf, qsizetype(n));
            if (limit >= 0 && bytes->size() > limit) {
                ok = false;
                break;
            }
        }
    }
    ::close(fd);
    return ok;
}

QJsonObject objectOf(const QByteArray &bytes)
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    return doc.isObject() ? doc.object() : QJsonObject();
}

QJsonObject readPath(const QString &path)
{
    QByteArray bytes;
    return readBytes(path, kMostStateBytes, &bytes) ? objectOf(bytes) : QJsonObject();
}
}  // namespace

bool write(const AppPaths &paths, const QString &window, const QString &name, const QJsonObject &value,
           QString *error)
{
    return writePath(file(paths, window, name), value, error);
}

QJsonObject read(const AppPaths &paths, const QString &window, const QString &name)
{
    return readPath(file(paths, window, name));
}

bool exists(const AppPaths &paths, const QString &window, const QString &name)
{
    const QString path = file(paths, window, name);
    return !path.isEmpty() && QFileInfo::exists(path);
}

void remove(const AppPaths &paths, const QString &window, const QString &name)
{
    const QString path = file(paths, window, name);
    if (!path.isEmpty())
        QFile::remove(path);
}

QString programFile(const QString &window, const QString &name)
{
    if (!safeName(window) || !safeName(name))
        return QString();
    return QDir::cleanPath(AppPaths::userDataDir() + QStringLiteral("/state/") + window + QLatin1Char('.') + name
                           + QStringLiteral(".json"));
}

bool writeProgram(const QString &window, const QString &name, const QJsonObject &value, QString *error)
{
    // Written on the window thread right after a dialog: no wait for the
    // disk (a sync can take long on a busy disk). Renamed over the old file,
    // so that a reader sees the old or the new; a crash may lose the new one,
    // which then counts as none.
    QString why;
    return replaceFile(programFile(window, name), QJsonDocument(value).toJson(QJsonDocument::Compact), false,
                       error ? error : &why);
}

QJsonObject readProgram(const QString &window, const QString &name)
{
    return readPath(programFile(window, name));
}

// ---------------------------------------------------------------------------

Draft::Draft(const AppPaths &paths, const QString &window) : m_paths(paths), m_window(window) {}

Draft::~Draft()
{
    letGo();
}

void Draft::letGo()
{
    if (m_lock >= 0)
        ::close(m_lock);  // the lock goes with the descriptor
    m_lock = -1;
    m_path.clear();
}

bool Draft::lockSlot(bool takeDraft, QString *error)
{
    if (m_lock >= 0)
        return true;
    const QString dir = folder(m_paths);
    const QString first = file(m_paths, m_window, QStringLiteral("draft"));
    if (first.isEmpty()) {
        *error = QStringLiteral("没有保存输入内容的位置。");
        return false;
    }
    if (takeDraft) {
        // Only looking for a draft: nothing is made where there is none.
        struct stat st {};
        if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    } else if (folderFor(first, error).isEmpty()) {
        return false;
    }
    const auto exists = [](const QString &p) {
        struct stat st {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0;
    };
    int empty = -1;  // the first free slot without a draft, locked
    QString emptyPath;
    int code = 0;
    for (int n = 0; n < 100000; ++n) {
        const QString name = n == 0 ? QStringLiteral("draft") : QStringLiteral("draft-%1").arg(n);
        const QString draftPath = file(m_paths, m_window, name);
        const QString lockPath = dir + QLatin1Char('/') + m_window + QLatin1Char('.') + name + QStringLiteral(".lock");
        const bool used = exists(lockPath) || exists(draftPath);
        if (!used && empty >= 0)
            break;  // no slot beyond: nothing more to look at
        const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == ELOOP || errno == EISDIR)
                continue;  // not a lock file of ours: that slot is not used
            code = errno;
            break;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);  // a live window's, in this program or another
            continue;
        }
        const bool hasDraft = exists(draftPath);
        if (hasDraft && takeDraft) {
            if (empty >= 0)
                ::close(empty);
            m_lock = fd;
            m_path = draftPath;
            return true;
        }
        if (!hasDraft && empty < 0) {
            empty = fd;
            emptyPath = draftPath;
            if (!takeDraft)
                break;
            continue;
        }
        ::close(fd);  // a draft left for another window, or a second empty slot
    }
    if (empty >= 0) {
        m_lock = empty;
        m_path = emptyPath;
        return true;
    }
    *error = failedWrite(first, code ? code : EAGAIN);
    return false;
}

QJsonObject Draft::takeSlot(bool *found)
{
    *found = false;
    QString ignored;
    if (!lockSlot(true, &ignored))
        return {};
    QByteArray bytes;
    if (!readBytes(m_path, -1, &bytes, found))
        return {};
    return objectOf(bytes);
}

bool Draft::write(const QJsonObject &value, QString *error)
{
    return lockSlot(false, error) && replaceFile(m_path, QJsonDocument(value).toJson(QJsonDocument::Compact), true, error);
}

bool Draft::remove(QString *error)
{
    if (m_path.isEmpty())
        return true;
    if (::unlink(QFile::encodeName(m_path).constData()) == 0 || errno == ENOENT)
        return true;
    if (error)
        *error = QStringLiteral("无法删除文件 %1（%2）。").arg(QDir::toNativeSeparators(m_path), AppPaths::systemError(errno));
    return false;
}

}  // namespace UserState
