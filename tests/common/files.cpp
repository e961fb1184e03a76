/*
 * Reads, writes and fingerprints files, and provides fixtures that each set up one awkward
 * file-system case for as long as they live. folderState maps each path in a tree to a SHA-1
 * digest or a kind word, so two snapshots can be compared with ==. VfatFolder makes and mounts a
 * FAT image and, in its destructor, unmounts and deletes it. PipeWatchdog runs a thread that opens
 * the other end of a named pipe after a delay and keeps doing so until it is destroyed.
 * PlantedLink builds a private file and a symbolic link to it in fresh temporary folders.
 */
#include "common/files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when every byte was written; Truncate drops any longer old content.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    QCryptographicHash h(QCryptographicHash::Sha1);
    // addData with a device reads the open file in chunks rather than loading it whole.
    h.addData(&f);
    return h.result().toHex();
}

QMap<QString, QByteArray> folderState(const QString &dir)
{
    QMap<QString, QByteArray> state;
    // Hidden and System entries are included, so dot files, broken links, pipes and devices are
    // listed too.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi = it.fileInfo();
        QByteArray what;
        // Links are tested first, because isDir and isFile follow the link. A link is recorded by
        // its target, and the iterator does not descend through it.
        if (fi.isSymLink())
            what = "link to " + QFile::encodeName(fi.symLinkTarget());
        else if (fi.isDir())
            what = "folder";
        else if (!fi.isFile())
            what = "special";
        else
            what = fileHash(path);
        // Keys are relative to dir, for example "sub/a.txt", so two folders with the same contents
        // give equal maps.
        state.insert(QDir(dir).relativeFilePath(path), what);
    }
    return state;
}

bool chattr(const QString &flag, const QString &path)
{
    // QProcess::execute returns -2 when chattr cannot start and -1 when it crashes, and both give
    // false.
    return QProcess::execute(QStringLiteral("chattr"), {flag, path}) == 0;
}

namespace {
// Runs a program to its end; true when it ended with 0.
bool runs(const QString &program, const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    // Errors are merged with the output, so *output holds whatever the program printed, such as a
    // mount message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        if (output)
            *output = program + QStringLiteral(": cannot start");
        return false;
    }
    // A program still running after 60 s counts as failed, but the output it gave so far is still
    // returned.
    const bool ended = p.waitForFinished(60000);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
}  // namespace

VfatFolder::VfatFolder()
{
    // The process id and the object's address keep the name distinct between parallel runs and
    // between live objects.
    m_base = QDir::temp().filePath(QStringLiteral("lintora-vfat-%1-%2").arg(::getpid()).arg(qint64(this), 0, 16));
    // On this failure m_mountPoint stays empty.
    if (!QDir().mkpath(m_base + QStringLiteral("/mnt"))) {
        m_why = QStringLiteral("cannot make ") + m_base;
        return;
    }
    m_mountPoint = m_base + QStringLiteral("/mnt");
    const QString image = m_base + QStringLiteral("/fat.img");
    QString out;
    {
        QFile f(image);
        // 16 << 20 is 16777216 bytes (16 MiB). The inner block closes the file before mkfs.vfat
        // opens it.
        if (!f.open(QIODevice::WriteOnly) || !f.resize(16 << 20)) {
            m_why = QStringLiteral("cannot make the image");
            return;
        }
    }
    if (!runs(QStringLiteral("mkfs.vfat"), {image}, &out)) {
        m_why = QStringLiteral("mkfs.vfat (dosfstools): ") + out;
        return;
    }
    // A kernel loop mount is tried first. Its message stays in out, so why() can show it if
    // fusefat fails too.
    if (runs(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("vfat"), QStringLiteral("-o"),
                                       QStringLiteral("loop"), image, m_mountPoint}, &out)) {
        m_mounted = true;
        return;
    }
    QString fuse;
    if (runs(QStringLiteral("fusefat"), {QStringLiteral("-o"), QStringLiteral("rw+"), image, m_mountPoint}, &fuse)) {
        // Mounted once the folder is another file system.
        struct stat base {}, mnt {};
        // fusefat may return before the mount is in place. Up to 100 checks, 50 ms apart (about
        // five seconds), wait for the mount point's device to differ from its parent's.
        for (int i = 0; i < 100; ++i) {
            if (::stat(QFile::encodeName(m_base).constData(), &base) == 0
                && ::stat(QFile::encodeName(m_mountPoint).constData(), &mnt) == 0 && base.st_dev != mnt.st_dev) {
                m_mounted = m_fuse = true;
                return;
            }
            ::usleep(50000);
        }
    }
    // Both ways failed, so why() names both messages.
    m_why = QStringLiteral("mount: %1; fusefat: %2").arg(out, fuse);
}

VfatFolder::~VfatFolder()
{
    // The image is unmounted before the base folder is removed; otherwise removeRecursively would
    // delete files inside the mounted image. The tool used matches the way it was mounted.
    if (m_mounted) {
        if (m_fuse)
            runs(QStringLiteral("fusermount"), {QStringLiteral("-u"), m_mountPoint});
        else
            runs(QStringLiteral("umount"), {m_mountPoint});
    }
    if (!m_base.isEmpty())
        QDir(m_base).removeRecursively();
}

bool makeFifo(const QString &path)
{
    // 0600 lets only the owner read or write the pipe. The call fails if the path already exists.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

PipeWatchdog::PipeWatchdog(const QString &fifo, int afterMs) : m_path(QFile::encodeName(fifo))
{
    // m_thread is declared last, so every member run() uses is built before the thread starts.
    m_thread = std::thread([this, afterMs] { run(afterMs); });
}

PipeWatchdog::~PipeWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    // join waits until run() notices m_stop, which it checks between rounds of opening the pipe.
    m_thread.join();
}

// True when the watchdog is told to stop within ms.
bool PipeWatchdog::waitFor(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate also catches a stop set before the wait began, and it ignores spurious
    // wakeups.
    return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
}

void PipeWatchdog::run(int afterMs)
{
    // If the watchdog is stopped within the delay, the pipe is never touched and fired() stays
    // false.
    if (waitFor(afterMs))
        return;
    m_fired = true;
    do {
        // Read and write: the open never waits for a writer, and a writer
        // blocked in opening goes on.
        const int fd = ::open(m_path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            char buf[65536];
            pollfd p{fd, POLLIN, 0};
            // Reading goes on until nothing arrives for a second, the writer closes (read gives 0)
            // or read fails. What was read is thrown away.
            while (::poll(&p, 1, 1000) > 0 && ::read(fd, buf, sizeof buf) > 0) {
            }
            ::close(fd);
        }
        // A reader blocked in opening goes on only when a writer opens the
        // pipe; open it for writing alone too.
        const int w = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (w >= 0)
            ::close(w);
    } while (!waitFor(200));
}

PlantedLink::PlantedLink(const QString &kind, const QString &name)
    : m_shared(kind.contains(QLatin1String("shared")))
{
    // The user's file lives in m_home and the link in m_base. Each early return leaves m_valid
    // false, and both folders are still removed with the object.
    if (!m_home.isValid() || !m_base.isValid())
        return;
    m_target = QDir(m_home.path()).filePath(QStringLiteral("thesis.txt"));
    if (!writeFile(m_target, targetBytes()) || ::chmod(QFile::encodeName(m_target).constData(), 0600) != 0)
        return;
    m_folder = QDir(m_base.path()).filePath(m_shared ? QStringLiteral("shared") : QStringLiteral("mine"));
    // 01777 is the sticky bit plus read, write and search for everyone; 0700 lets only the user
    // in. chmod runs after mkdir, so the umask cannot narrow the mode.
    if (!QDir().mkdir(m_folder) || ::chmod(QFile::encodeName(m_folder).constData(), m_shared ? 01777 : 0700) != 0)
        return;
    m_link = QDir(m_folder).filePath(name);
    if (::symlink(QFile::encodeName(m_target).constData(), QFile::encodeName(m_link).constData()) != 0)
        return;
    // lchown gives the link itself, not its target, to the other user. That normally needs root,
    // so elsewhere this case stays invalid.
    if (kind.startsWith(QLatin1String("another"))
        && ::lchown(QFile::encodeName(m_link).constData(), kOtherUser, kOtherGroup) != 0)
        return;
    m_valid = true;
}

QByteArray PlantedLink::targetBytes() { return QByteArrayLiteral("the user's thesis, years of work"); }

bool PlantedLink::targetUntouched() const
{
    struct stat st {};
    // lstat fails S_ISREG if the target was replaced by a link. Masking with 07777 keeps the
    // special bits, so any added bit also counts as a change.
    return readFile(m_target) == targetBytes() && ::lstat(QFile::encodeName(m_target).constData(), &st) == 0
        && S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0600;
}
