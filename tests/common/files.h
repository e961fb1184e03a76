#pragma once
// Files on disk as the tests see them: their bytes, digests of files and
// folders, attributes, and named pipes that must not hang a test.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// The bytes of a file, or "<missing>" when it cannot be read.
QByteArray readFile(const QString &path);
// Writes the file anew with exactly these bytes.
bool writeFile(const QString &path, const QByteArray &bytes);

// The SHA-1 of a file's bytes in hex, or "<missing>" when it cannot be read.
QByteArray fileHash(const QString &path);

// Every entry below a folder, hidden ones and subfolders included, with the
// hash of its bytes (regular files) or its kind (anything else is never opened).
QMap<QString, QByteArray> folderState(const QString &dir);

// chattr with one flag ("+i", "-a", ...) on a path.
bool chattr(const QString &flag, const QString &path);

bool makeFifo(const QString &path);

// A folder on a FAT file system (as on a USB stick: no hard links, no
// owners, no modes), for as long as it lives: an image made with mkfs.vfat
// and mounted through the kernel, or through fusefat where the kernel has
// no vfat. path() is empty when neither can be done (why() says why).
// Names on it are kept to ASCII: fusefat takes no others.
class VfatFolder
{
public:
    VfatFolder();
    ~VfatFolder();
    VfatFolder(const VfatFolder &) = delete;
    VfatFolder &operator=(const VfatFolder &) = delete;

    QString path() const { return m_mounted ? m_mountPoint : QString(); }
    QString why() const { return m_why; }
    QString file(const QString &name) const { return m_mountPoint + QLatin1Char('/') + name; }

private:
    QString m_base, m_mountPoint, m_why;
    bool m_mounted = false;
    bool m_fuse = false;
};

// A file of the user's ("thesis.txt", private: 0600) and a symbolic link to
// it under a name the program will be told to write, as another local user
// can plant one: in a folder others may write (01777, "shared") or in a
// folder of the user's own (0700), owned by the user or by another user
// (kOtherUser). kind names the case: it holds "shared" for the shared folder
// and starts with "another" for a link of another user's. valid() is false
// when any step failed.
class PlantedLink
{
public:
    static constexpr unsigned kOtherUser = 4242;
    static constexpr unsigned kOtherGroup = 4242;

    PlantedLink(const QString &kind, const QString &name);
    PlantedLink(const PlantedLink &) = delete;
    PlantedLink &operator=(const PlantedLink &) = delete;

    bool valid() const { return m_valid; }
    bool shared() const { return m_shared; }
    QString folder() const { return m_folder; }
    QString link() const { return m_link; }      // the name the program is told
    QString target() const { return m_target; }  // the user's file it points to
    static QByteArray targetBytes();
    // The user's file as it was: the same bytes, still 0600.
    bool targetUntouched() const;

private:
    QTemporaryDir m_home, m_base;
    QString m_folder, m_link, m_target;
    bool m_shared = false;
    bool m_valid = false;
};

// Whoever opens a named pipe waits until the other end is opened too. The
// watchdog opens the other end while it lives: once after afterMs, taking
// in what a writer sends until it has been quiet for a second, and then
// again every few tenths of a second. A program blocked on the pipe goes on
// (and reads nothing), so that the test fails on fired() or on a wrong
// result instead of hanging for good.
class PipeWatchdog
{
public:
    explicit PipeWatchdog(const QString &fifo, int afterMs = 5000);
    ~PipeWatchdog();
    PipeWatchdog(const PipeWatchdog &) = delete;
    PipeWatchdog &operator=(const PipeWatchdog &) = delete;

    // Whether the time ran out and the pipe had to be opened.
    bool fired() const { return m_fired; }

private:
    void run(int afterMs);
    bool waitFor(int ms);

    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};
