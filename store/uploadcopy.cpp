#include "uploadstore.h"

#include "tempfolder.h"
#include "uploadengine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace UploadStore {

using namespace Engine;

namespace {
QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool isNotThere(int err) { return err == ENOENT || err == ENOTDIR; }

// Opens a regular file for reading without waiting on anything: what the
// path names is looked at first, so that a pipe or a device is never opened,
// and the open itself does not block should a pipe have taken the file's
// place in between. Returns the descriptor (with *st filled), or -1 with
// *err set (EINVAL: not a regular file).
int openRegular(const QString &path, struct stat *st, int *err)
{
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), st) != 0) {
        *err = errno;
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        *err = EINVAL;
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        *err = S_ISREG(st->st_mode) ? errno : EINVAL;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The engine's locks on a database file in rollback mode: each reader holds a
// read lock on a range of bytes past the first gigabyte, a writer needs a
// write lock on that range before it changes the file, and a writer that has
// begun a change (and is writing its journal) holds a lock on the byte before.
constexpr off_t kReservedByte = 0x40000001;
constexpr off_t kSharedFirst = 0x40000002;
constexpr off_t kSharedSize = 510;
constexpr int kLockWaitMs = 3000;  // as long as a connection waits on a busy file

// Takes a reader's lock on the file behind fd, as the engine does, so that no
// program using the engine changes the file while it is copied; waits a while
// for a writer to finish. False when the file stays locked by a writer. On a
// file system without locks the copy goes on unlocked (and is compared with
// the file afterwards).
bool lockForReading(int fd)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        struct flock l {};
        l.l_type = F_RDLCK;
        l.l_whence = SEEK_SET;
        l.l_start = kSharedFirst;
        l.l_len = kSharedSize;
        if (::fcntl(fd, F_SETLK, &l) == 0)
            return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return true;
        if (waited.elapsed() >= kLockWaitMs)
            return false;
        QThread::msleep(20);
    }
}

// True when another program holds the lock of a writer that has begun a
// change of the file behind fd: a journal beside it is that writer's, not one
// left by a write that never finished.
bool writerAtWork(int fd)
{
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kReservedByte;
    l.l_len = 1;
    return ::fcntl(fd, F_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

// True when the file behind fd is still the one stat described: same length,
// same time of its last change.
bool unchangedSince(int fd, const struct stat &before)
{
    struct stat now {};
    return ::fstat(fd, &now) == 0 && now.st_size == before.st_size && now.st_mtim.tv_sec == before.st_mtim.tv_sec
        && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec && now.st_ino == before.st_ino;
}

// Copies what fd holds into the new file at to, telling moved the bytes
// copied after each chunk. Returns 0 or the error number, *readFailed
// telling whether reading or writing failed; -1 when moved said stop.
int copyInto(int fd, const QString &to, qint64 *copied, bool *readFailed, const std::function<bool(qint64)> &moved,
             QCryptographicHash *hash)
{
    *copied = 0;
    *readFailed = false;
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return errno;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<char> buffer(1024 * 1024);
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            *readFailed = true;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n && !err;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0) {
                if (errno != EINTR)
                    err = errno;
                continue;
            }
            done += w;
        }
        if (err)
            break;
        if (hash)
            hash->addData(QByteArrayView(buffer.data(), n));
        *copied += n;
        if (moved && !moved(*copied)) {
            err = -1;
            break;
        }
    }
    if (::close(out) != 0 && !err)
        err = errno;
    return err;
}

// A connection of the engine's own to the private copy at path, as a file
// from outside is opened (Database::Mode::ReadOnlyUntrusted): read-only,
// defensive, no triggers or views run, no extensions, its schema read. It is
// serialized by the engine, so that the threads of one run may use it in
// turn. Null with *failure set when the copy does not open as a database.
sqlite3 *openCopy(const QString &path, Failure *failure)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || fi.isDir()) {
        failWith(failure, Failure(Failure::FileSystem,
                                  QStringLiteral("找不到数据库文件：%1\n请确认该文件存在。").arg(native(path))));
        return nullptr;
    }
    // mode=ro in a file: URI never creates a missing file.
    const QByteArray uri =
        (QUrl::fromLocalFile(fi.absoluteFilePath()).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro")).toUtf8();
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(uri.constData(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        failWith(failure, engineFailure(h, path));
        sqlite3_close_v2(h);
        return nullptr;
    }
    sqlite3_busy_timeout(h, kLockWaitMs);
    // A file from outside must not run code against us when its schema is read.
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // Reading the schema tells a database from any other file.
    if (!firstValue(h, path, QStringLiteral("select count(*) from sqlite_master"), failure).isValid()
        || !eachRow(h, path, QStringLiteral("PRAGMA query_only = 1"), {}, {}, failure)) {
        sqlite3_close_v2(h);
        return nullptr;
    }
    return h;
}

// The messages of a file that cannot be taken.
QString notRegular(const QString &name)
{
    return QStringLiteral("“%1”不是普通文件（而是管道、设备之类），不能作为上传文件导入。").arg(name);
}

QString unreadable(const QString &name, int err)
{
    return QStringLiteral("无法读取文件“%1”，不能导入。\n（%2）").arg(name, systemError(err));
}

QString changedWhileRead(const QString &shown)
{
    return QStringLiteral("上传文件“%1”在读取时被其他程序改动了，不能导入。\n请等对方的程序关闭该文件后再试。").arg(shown);
}

// A descriptor closed on every path (-1: none).
struct Closer {
    int fd;
    ~Closer()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens the chosen file at path for its copy (see openRegular()); -1 with
// *refusal saying why it cannot be taken.
int openChosen(const QString &path, struct stat *st, Failure *refusal)
{
    const QString shown = native(path);
    int err = 0;
    const int fd = path.isEmpty() ? (err = ENOENT, -1) : openRegular(path, st, &err);
    if (fd >= 0)
        return fd;
    if (isNotThere(err))
        *refusal = Failure(Failure::FileSystem, QStringLiteral("找不到数据库文件：%1\n请确认该文件存在。").arg(shown));
    else if (err == EINVAL)
        *refusal = Failure(Failure::FileSystem,
                           QFileInfo(path).isDir() ? QStringLiteral("“%1”是文件夹，不是上传文件，不能导入。").arg(shown)
                                                   : notRegular(shown));
    else
        *refusal = Failure(Failure::FileSystem, unreadable(shown, err));
    return -1;
}

// Why the file open on fd (st) is not taken as it stands: anything but a
// database file is refused before it is copied (a large file picked by
// mistake, say), and so is a file that a writer keeps locked. No program
// using the engine may change the file while it is taken: the reader's lock
// taken here goes when fd is closed, after the copy.
Failure refusalBeforeCopy(int fd, const struct stat &st, const QString &shown)
{
    static const char kMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    char head[sizeof kMagic] = {};
    if (st.st_size > 0
        && (::pread(fd, head, sizeof head, 0) != qint64(sizeof head) || std::memcmp(head, kMagic, sizeof head) != 0))
        return Failure(Failure::Other, QStringLiteral("文件“%1”不是有效的数据库文件，或者已经损坏。").arg(shown));
    if (!lockForReading(fd))
        return Failure(Failure::FileSystem,
                       QStringLiteral("上传文件“%1”正被其他程序写入，暂时无法读取，请稍后再试。").arg(shown));
    return Failure();
}

// Why a journal beside the file (real, open on fd) forbids taking it: a
// journal left by a write that never finished. The file holds part of a
// change, which the engine would undo from the journal, writing to the
// sender's file. Neither the half-changed file nor the journal (which can
// make the engine delete another file it names) is taken. The journal of a
// write going on right now is not such a one: that writer changes nothing
// in the file while our reader's lock is held.
Failure refusalOfJournal(const QString &real, int fd, const QString &shown)
{
    const QString journal = real + QStringLiteral("-journal");
    struct stat js {};
    int jerr = 0;
    const int jfd = openRegular(journal, &js, &jerr);
    if (jfd >= 0) {
        char first = 0;
        const bool hot = js.st_size > 0 && ::pread(jfd, &first, 1, 0) == 1 && first != 0 && !writerAtWork(fd);
        ::close(jfd);
        if (hot)
            return Failure(Failure::FileSystem,
                           QStringLiteral("上传文件“%1”旁边留有一个未完成写入的日志文件“%2”：该文件上次被修改时没有正常结束，内容不完整，不能导入。\n"
                                          "请让对方用本系统重新生成上传文件。")
                               .arg(shown, native(journal)));
    } else if (jerr == EINVAL) {
        return Failure(Failure::FileSystem, notRegular(native(journal)));
    } else if (!isNotThere(jerr)) {
        return Failure(Failure::FileSystem, unreadable(native(journal), jerr));
    }
    return Failure();
}

// Opens the write-ahead log at wal, in which rows written in WAL mode may
// be only; -1 when there is none, or with *refusal set when it cannot be
// read.
int openLog(const QString &wal, struct stat *ws, Failure *refusal)
{
    int werr = 0;
    const int wfd = openRegular(wal, ws, &werr);
    if (wfd < 0 && werr == EINVAL)
        *refusal = Failure(Failure::FileSystem, notRegular(native(wal)));
    else if (wfd < 0 && !isNotThere(werr))
        *refusal = Failure(Failure::FileSystem, unreadable(native(wal), werr));
    return wfd;
}

// Why the temporary folder temp has no room for a copy of needed bytes: its
// file system's room as an ordinary user has it (what
// QStorageInfo::bytesAvailable() tells, without its reading of the mount
// table for each file).
Failure refusalOfRoom(qint64 needed, const QString &temp, const QString &shown)
{
    struct statvfs room {};
    if (::statvfs(QFile::encodeName(temp).constData(), &room) == 0
        && qint64(room.f_bavail) * qint64(room.f_frsize) < needed)
        return Failure(Failure::FileSystem,
                       QStringLiteral("临时文件夹“%1”的剩余空间不足（需要约 %2 MB），无法读取上传文件“%3”。\n请腾出磁盘空间后再试。")
                           .arg(native(temp))
                           .arg((needed + (1 << 20) - 1) >> 20)
                           .arg(shown));
    return Failure();
}

// One file of the copy: the chosen file or its log.
struct CopiedFile {
    int fd;                    // -1: none
    const struct stat &before; // as it was opened
    QString shown;             // its name in messages
    QString to;                // where its copy goes
};

// Copies the chosen file and its log into their private copies, steps told
// the bytes copied and the bytes in all (of both); *digest the digest of the
// bytes copied. Why the copy was not made, or no failure (temp: the
// temporary folder, shown: the chosen file, in messages).
Failure copyWithLog(const CopiedFile &file, const CopiedFile &log, const QString &temp, const QString &shown,
                    const Steps &steps, QByteArray *digest)
{
    const qint64 total = qint64(file.before.st_size) + (log.fd >= 0 ? qint64(log.before.st_size) : 0);
    qint64 offset = 0;  // where the file being copied starts in that count
    const auto moved = [&](qint64 copied) { return !steps || steps(offset + copied, total); };
    if (!moved(0))
        return Failure(Failure::Cancelled, kImportStopped);
    // What the copy holds, for telling the same file chosen twice.
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    const auto copyOne = [&](const CopiedFile &one) {
        qint64 copied = 0;
        bool readFailed = false;
        const int e = copyInto(one.fd, one.to, &copied, &readFailed, moved, &hash);
        if (e == -1)
            return Failure(Failure::Cancelled, kImportStopped);
        if (e != 0 && readFailed)
            return Failure(Failure::FileSystem,
                           QStringLiteral("读取文件“%1”时出错，不能导入。\n（%2）").arg(one.shown, systemError(e)));
        if (e == ENOSPC || e == EDQUOT)
            return Failure(Failure::FileSystem,
                           QStringLiteral("临时文件夹“%1”的剩余空间不足，无法读取上传文件“%2”。\n请腾出磁盘空间后再试。")
                               .arg(native(temp), shown));
        if (e != 0)
            return Failure(Failure::FileSystem, QStringLiteral("无法在临时文件夹“%1”中复制上传文件“%2”，不能导入。\n（%3）")
                                                    .arg(native(temp), shown, systemError(e)));
        if (copied != qint64(one.before.st_size) || !unchangedSince(one.fd, one.before))
            return Failure(Failure::FileSystem, changedWhileRead(shown));
        return Failure();
    };
    Failure why = copyOne(file);
    if (why.isSet())
        return why;
    offset = file.before.st_size;
    if (log.fd >= 0 && (why = copyOne(log)).isSet())
        return why;
    // The file must not have changed while its log was copied.
    if (!unchangedSince(file.fd, file.before))
        return Failure(Failure::FileSystem, changedWhileRead(shown));
    *digest = hash.result();
    return Failure();
}
}  // namespace

Received::Received(const QString &path, const QString &localDbPath, const Steps &steps)
    : m_path(path), m_steps(steps)
{
    if (sameFile(path, localDbPath)) {
        refuse(QStringLiteral("所选的文件“%1”就是本系统自己的数据库文件，不能作为上传文件导入。\n请选择别人生成的上传文件。")
                   .arg(native(path)),
               Failure::Other);
        return;
    }
    if (!takeCopy())
        return;
    // One connection to the copy for its check, the look at its numbers and
    // its import; the rows are counted while it is checked.
    Failure why;
    if (sameFile(m_copyPath, localDbPath))
        why = Failure(Failure::Other,
                      QStringLiteral("所选的文件“%1”就是本系统自己的数据库文件，不能作为上传文件导入。\n请选择别人生成的上传文件。")
                          .arg(native(m_copyPath)));
    else if ((m_copy = openCopy(m_copyPath, &why)))
        checkOn(m_copy, m_copyPath, m_steps, &why, &m_rows);
    if (why.isSet()) {
        m_refusal = named(why);
        closeCopy();
    }
    m_steps = {};
}

Received::~Received()
{
    // Before the copy's folder goes.
    closeCopy();
    // The copy and what the engine may have left beside it, while the
    // folder is still the one made for it; then the folder, with anything
    // else in it (TempFolder's removal).
    if (m_dir && m_dir->isStillOurs()) {
        const QByteArray copy = QFile::encodeName(m_dir->filePath(QStringLiteral("upload.mdb")));
        for (const char *beside : {"", "-wal", "-shm", "-journal"})
            ::unlink((copy + beside).constData());
    }
    m_dir.reset();
}

void Received::closeCopy()
{
    if (m_copy)
        sqlite3_close_v2(m_copy);
    m_copy = nullptr;
}

bool Received::refuse(const QString &message, int code)
{
    m_refusal = Failure(code, message);
    return false;
}

Failure Received::named(const Failure &failure) const
{
    Failure out = failure;
    if (!m_copyPath.isEmpty())
        out.message.replace(native(m_copyPath), native(m_path));
    return out;
}

bool Received::refuse(const Failure &why)
{
    m_refusal = why;
    return false;
}

bool Received::takeCopy()
{
    const QString shown = native(m_path);
    Failure why;
    // The file itself.
    struct stat st {};
    const int fd = openChosen(m_path, &st, &why);
    if (fd < 0)
        return refuse(why);
    const Closer closeFile{fd};
    if ((why = refusalBeforeCopy(fd, st, shown)).isSet())
        return refuse(why);

    // What the engine would find beside the file: the names it gives them
    // follow the file's links.
    const QString real = QFileInfo(m_path).canonicalFilePath().isEmpty() ? m_path
                                                                          : QFileInfo(m_path).canonicalFilePath();
    if ((why = refusalOfJournal(real, fd, shown)).isSet())
        return refuse(why);
    const QString wal = real + QStringLiteral("-wal");
    struct stat ws {};
    const int wfd = openLog(wal, &ws, &why);
    if (why.isSet())
        return refuse(why);
    const Closer closeWal{wfd};

    // Room for the copy.
    const qint64 needed = qint64(st.st_size) + (wfd >= 0 ? qint64(ws.st_size) : 0);
    const QString temp = QDir::tempPath();
    if ((why = refusalOfRoom(needed, temp, shown)).isSet())
        return refuse(why);
    m_dir = std::make_unique<TempFolder>(QStringLiteral("lintora-upload"));
    if (!m_dir->isValid())
        return refuse(QStringLiteral("无法在临时文件夹“%1”中建立文件，不能导入。\n（%2）").arg(native(temp), m_dir->errorString()));
    const QString copy = m_dir->filePath(QStringLiteral("upload.mdb"));

    QByteArray digest;
    why = copyWithLog({fd, st, shown, copy}, {wfd, ws, native(wal), copy + QStringLiteral("-wal")}, temp, shown,
                      m_steps, &digest);
    if (why.isSet())
        return refuse(why);
    m_copyPath = copy;
    m_contentHash = digest;
    return true;
}

}  // namespace UploadStore
