// The LibreOffice backend over UNO (the build with the LibreOffice SDK).

#include "unooffice_p.h"

#include "office/officejob.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>

#include <algorithm>

#include <chrono>
#include <csignal>
#include <future>
#include <system_error>
#include <memory>
#include <cstring>
#include <thread>
#include <utility>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/connection/XConnector.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/ModuleManager.hpp>
#include <com/sun/star/frame/XModuleManager2.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/frame/XFramesSupplier.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XParagraphCursor.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextRangeCompare.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

namespace Office {

namespace Uno {

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

beans::PropertyValue prop(const char *name, const Any &value)
{
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

Sequence<beans::PropertyValue> props(const QVector<beans::PropertyValue> &list)
{
    Sequence<beans::PropertyValue> seq(list.size());
    for (int i = 0; i < list.size(); ++i)
        seq.getArray()[i] = list.at(i);
    return seq;
}

QString describe(const uno::Exception &e)
{
    const QString message = qs(e.Message);
    return message.isEmpty() ? QStringLiteral("LibreOffice 未能完成操作。") : message;
}

Reference<lang::XComponent> load(const Reference<frame::XDesktop2> &desktop, const QString &url,
                                 const Sequence<beans::PropertyValue> &args)
{
    Reference<frame::XComponentLoader> loader(desktop, UNO_QUERY_THROW);
    return loader->loadComponentFromURL(ou(url), OUString::createFromAscii("_blank"), 0, args);
}

void closeQuietly(const Reference<lang::XComponent> &comp)
{
    try {
        Reference<util::XCloseable> c(comp, UNO_QUERY);
        if (c.is())
            c->close(true);
        else if (comp.is())
            comp->dispose();
    } catch (const uno::Exception &) {
    }
}

}  // namespace Uno

using namespace Uno;

namespace {
const char kProgramDir[] = "/usr/lib/libreoffice/program";

QString profileUrl(const QString &dir)
{
    return QUrl::fromLocalFile(QDir(dir).absolutePath()).toString(QUrl::FullyEncoded);
}

// The lock file an office keeps beside a document it has open,
// ".~lock.NAME#", is removed when it is our office's: a regular file of this
// user (never followed through a link) whose last entry names our office's
// profile ("...,<profile URL>;"). Another user's lock, or that of an office
// of the user's own on another profile, which may hold the document open
// right now, stays.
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
    if (!url.isLocalFile() || QDir::cleanPath(url.toLocalFile()) != QDir::cleanPath(ours))
        return;
    // Still the same file under that name when it goes.
    struct stat now {};
    if (::lstat(lock.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
        ::unlink(lock.constData());
}

// Our office saves a spreadsheet as an Excel 97 workbook by default, so that
// the Save dialog of a new workbook proposes that format. The office reads
// this setting once, when it starts: it goes into the profile before. A
// setting of that name already there is replaced; the rest is kept.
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
    QList<QByteArray> lines = text.split('\n');
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const QByteArray &line) {
                                   return line.contains(node) && line.contains("ooSetupFactoryDefaultFilter");
                               }),
                lines.end());
    text = lines.join('\n');
    text.insert(text.lastIndexOf(end), item + '\n');
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(text);
        out.commit();
    }
}

// The room a new office needs where its profile goes: it writes a new
// profile at its first start (about 250 KB after the start alone, more once
// it has opened documents: kNewProfileRoom), and its settings and lock at
// every start (kProfileRoom).
constexpr qint64 kNewProfileRoom = qint64(4) << 20;
constexpr qint64 kProfileRoom = qint64(1) << 20;

// True, with the failure, when the disk of the profile folder (or of its
// nearest folder that exists) lacks that room: the office cannot start there
// and would only not answer.
bool profileDiskFull(const QString &profileDir, Failure *failure)
{
    QString existing = QDir(profileDir).absolutePath();
    while (!QFileInfo(existing).isDir() && existing != QDir::rootPath())
        existing = QFileInfo(existing).absolutePath();
    struct statvfs room {};
    if (::statvfs(QFile::encodeName(existing).constData(), &room) != 0)
        return false;
    const qint64 available = qint64(room.f_bavail) * qint64(room.f_frsize);
    const bool fresh = !QFileInfo(QDir(profileDir).filePath(QStringLiteral("user"))).isDir();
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

// Running, and not a zombie that only waits to be reaped.
bool processAlive(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(')');
    return end < 0 || line.mid(end + 2, 1) != "Z";
}

// One office process: started here (our child, reaped by a thread of its own
// the moment it ends, so that it never lingers as a zombie) or left running
// on the profile by an earlier run of the program. Every thread may ask and
// kill; the kill never reaches another process that took the number of one
// already reaped, since reaping and killing are done under one lock.
class Process
{
public:
    static std::shared_ptr<Process> child(pid_t pid)
    {
        auto p = std::shared_ptr<Process>(new Process(pid, true));
        try {
            std::thread([p] { p->reap(); }).detach();
        } catch (const std::system_error &) {
            p->m_reaper = false;  // then asked with WNOHANG
        }
        return p;
    }
    static std::shared_ptr<Process> adopted(pid_t pid)
    {
        return std::shared_ptr<Process>(new Process(pid, false));
    }

    pid_t pid() const { return m_pid; }

    // Whether it has ended; for our child also with which exit code (-1
    // after a signal).
    bool hasEnded(int *exitCode = nullptr)
    {
        QMutexLocker lock(&m_mutex);
        if (m_own && !m_reaper && !m_ended)
            collect(WNOHANG);
        if (!m_own && !m_ended)
            m_ended = !processAlive(m_pid);
        if (m_ended && exitCode)
            *exitCode = m_code;
        return m_ended;
    }

    // Waits up to ms for its end.
    bool waitEnded(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!hasEnded()) {
            const qint64 left = ms - timer.elapsed();
            if (left <= 0)
                return false;
            QMutexLocker lock(&m_mutex);
            if (m_own && m_reaper) {
                if (!m_ended)
                    m_endedCondition.wait(&m_mutex, QDeadlineTimer(left));
            } else {
                lock.unlock();
                QThread::msleep(std::min<qint64>(left, 50));
            }
        }
        return true;
    }

    // SIGKILL to its process group and to itself, unless it has ended.
    void kill()
    {
        QMutexLocker lock(&m_mutex);
        if (m_ended || (!m_own && !processAlive(m_pid)))
            return;
        ::kill(-m_pid, SIGKILL);
        ::kill(m_pid, SIGKILL);
    }

    // Kills it because it stopped answering: the call waiting for it fails
    // with OfficeNotAnswering and why.
    void abort(const QString &why)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_why = why;
        }
        kill();
    }
    // Why it was killed, told once: to the first call that fails from it.
    QString takeAbortedWhy()
    {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_why, QString());
    }

private:
    Process(pid_t pid, bool own) : m_pid(pid), m_own(own) {}

    // On the reaper's thread: waits for the end without reaping, then reaps
    // under the lock.
    void reap()
    {
        siginfo_t info;
        int r;
        do {
            std::memset(&info, 0, sizeof info);
            r = ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT);
        } while (r < 0 && errno == EINTR);
        QMutexLocker lock(&m_mutex);
        collect(0);
        m_endedCondition.wakeAll();
    }
    // Reaps it (the lock held); the child already reaped elsewhere counts as ended.
    void collect(int options)
    {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, options);
        if (r == 0)
            return;
        m_ended = true;
        m_code = r == m_pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const pid_t m_pid;
    const bool m_own;
    bool m_reaper = true;
    mutable QMutex m_mutex;
    QWaitCondition m_endedCondition;
    bool m_ended = false;
    int m_code = -1;
    QString m_why;
};

const QString kCrashed = QStringLiteral("LibreOffice 意外退出，操作没有完成。");

// The failure of the call into the office whose exception is being handled
// (call it in a catch block): the office ended for not answering, the office
// gone (crashed or killed: its bridge was disposed), or the office refused
// (what says what it refused, the engine's text follows as a detail).
Failure currentFailure(const std::shared_ptr<Process> &process,
                       const QString &what = QStringLiteral("LibreOffice 未能完成操作"))
{
    if (process) {
        const QString why = process->takeAbortedWhy();
        if (!why.isEmpty())
            return Failure(Failure::OfficeNotAnswering, why);
    }
    // A gone bridge or a failed call is the office's end when the process
    // ends with it (the pipe closes a moment before the process is gone).
    const auto ended = [&process](int waitMs) { return !process || process->waitEnded(waitMs); };
    QString detail;
    try {
        throw;
    } catch (const lang::DisposedException &e) {
        if (ended(2000))
            return Failure(Failure::OfficeCrashed, kCrashed);
        detail = qs(e.Message);
    } catch (const uno::RuntimeException &e) {
        if (ended(200))
            return Failure(Failure::OfficeCrashed, kCrashed);
        detail = qs(e.Message);
    } catch (const uno::Exception &e) {
        detail = qs(e.Message);
    } catch (...) {
    }
    detail = detail.trimmed();
    return Failure(Failure::Office, detail.isEmpty() ? what + QStringLiteral("。")
                                                     : QStringLiteral("%1（%2）。").arg(what, detail));
}


// The UNO side of this process: its component context and how many bridges
// to an office are open. It lives on the heap and is never destroyed with the
// statics. The UNO libraries loaded at run time (the C++ bridge and the URP
// bridge among them) tear down their own statics at exit before ours, and a
// reference released after that calls into code that is gone: the process
// then ends in a segmentation fault. Everything is let go in order before
// (LibreOffice::disconnect, endUno); what a program never let go is left to
// the end of the process, never released by a destructor of a static.
struct UnoRuntime {
    Reference<uno::XComponentContext> context;
    int bridges = 0;
};

UnoRuntime &uno()
{
    static UnoRuntime *runtime = new UnoRuntime;
    return *runtime;
}

// The bridge writes to the office's pipe with a plain send(): when the
// office has just died (killed, crashed) and the bridge's reader has not
// seen the pipe close yet, the write raises SIGPIPE, whose default ends the
// whole program at once, without a word. Ignored, the write fails with EPIPE
// instead and the call fails as for any office that is gone. A handler that
// someone else set is kept.
void ignoreBrokenPipes()
{
    struct sigaction now {};
    if (::sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_DFL && !(now.sa_flags & SA_SIGINFO))
        ::signal(SIGPIPE, SIG_IGN);
}

// The component context of this process, made at its first use (and again
// after endUno).
Reference<uno::XComponentContext> localContext(Failure *failure)
{
    UnoRuntime &rt = uno();
    ignoreBrokenPipes();
    if (!rt.context.is()) {
        try {
            rtl::Bootstrap::set(
                OUString::createFromAscii("URE_BOOTSTRAP"),
                ou(QStringLiteral("vnd.sun.star.pathname:%1/fundamentalrc").arg(QLatin1String(kProgramDir))));
            rt.context = cppu::defaultBootstrap_InitialComponentContext();
        } catch (const uno::Exception &e) {
            Failure::set(failure, Failure::OfficeMissing,
                         QStringLiteral("无法初始化 LibreOffice 的连接组件：%1").arg(describe(e)));
        }
    }
    return rt.context;
}

// Whether the office holds any document or window (the user's, or one
// another run of the program is filling). Errs towards "yes".
bool officeHoldsAnything(const Reference<frame::XDesktop2> &desktop)
{
    try {
        if (desktop->getComponents()->createEnumeration()->hasMoreElements())
            return true;
        Reference<frame::XFramesSupplier> frames(desktop, UNO_QUERY_THROW);
        return frames->getFrames()->getCount() > 0;
    } catch (const uno::Exception &) {
        return true;
    }
}

// Closes every document of the office unsaved and asks it to end; never
// throws.
void closeEverything(const Reference<frame::XDesktop2> &desktop)
{
    try {
        Reference<container::XEnumeration> e = desktop->getComponents()->createEnumeration();
        QVector<Reference<util::XCloseable>> docs;
        while (e->hasMoreElements())
            docs << Reference<util::XCloseable>(e->nextElement(), UNO_QUERY);
        for (auto &doc : docs) {
            if (!doc.is())
                continue;
            Reference<util::XModifiable> mod(doc, UNO_QUERY);
            if (mod.is())
                mod->setModified(false);
            doc->close(true);
        }
        desktop->terminate();
    } catch (const uno::Exception &) {
    }
}

// Disposes the component context once no bridge is open any more.
void endUno()
{
    UnoRuntime &rt = uno();
    if (rt.bridges > 0 || !rt.context.is())
        return;
    try {
        Reference<lang::XComponent> component(rt.context, UNO_QUERY);
        if (component.is())
            component->dispose();
    } catch (const uno::Exception &) {
    }
    rt.context.clear();
}

class LoWordDocument;
}  // namespace

struct LibreOffice::Private {
    Options options;
    QMutex processLock;  // abort() reads process from another thread
    std::shared_ptr<Process> process;  // the office's process (group leader)
    QString pipe;
    Reference<lang::XComponent> bridge;  // our bridge to the office; disposed last
    bool letGo = false;  // disconnected on purpose from an office that answered
    Reference<uno::XComponentContext> remote;
    Reference<frame::XDesktop2> desktop;
    Reference<lang::XComponent> lastLoaded;
    // The report document open for typing, if any (it clears the link when it
    // goes): what it typed is handed over before the document is stored.
    std::shared_ptr<LoWordDocument *> openReport = std::make_shared<LoWordDocument *>(nullptr);

    QString stateFile() const { return QDir(options.profileDir).filePath(QStringLiteral("lintora-office")); }

    std::shared_ptr<Process> current()
    {
        QMutexLocker lock(&processLock);
        return process;
    }
    void setProcess(std::shared_ptr<Process> p)
    {
        QMutexLocker lock(&processLock);
        process = std::move(p);
    }

    // Ends the office process at once (reaped when it was ours).
    void killGroup()
    {
        const std::shared_ptr<Process> p = current();
        if (!p)
            return;
        p->kill();
        p->waitEnded(5000);
        setProcess(nullptr);
    }

    bool launch(Failure *failure)
    {
        proposeExcelInProfile(options.profileDir);
        pipe = QStringLiteral("lintora_%1_%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(QRandomGenerator::global()->generate64(), 0, 16);
        QStringList args{options.program,
                         QStringLiteral("-env:UserInstallation=") + profileUrl(options.profileDir),
                         QStringLiteral("--invisible"),
                         QStringLiteral("--norestore"),
                         QStringLiteral("--nologo"),
                         QStringLiteral("--nodefault"),
                         QStringLiteral("--nolockcheck"),
                         QStringLiteral("--nofirststartwizard"),
                         QStringLiteral("--accept=pipe,name=%1;urp;").arg(pipe)};
        if (options.headless)
            args << QStringLiteral("--headless");
        // Everything the child needs is made before the fork.
        QVector<QByteArray> bytes;
        for (const QString &a : args)
            bytes << QFile::encodeName(a);
        QVector<char *> argv;
        for (QByteArray &b : bytes)
            argv << b.data();
        argv << nullptr;
        // As the office's own start script does.
        qputenv("SAL_ENABLE_FILE_LOCKING", "1");
        const bool endWithClient = options.endWithClient;
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child < 0) {
            return Failure::set(failure, Failure::Office,
                                QStringLiteral("无法启动 LibreOffice：%1").arg(QString::fromLocal8Bit(::strerror(errno))));
        }
        if (child == 0) {
            ::setsid();  // its own process group and session
            ::signal(SIGPIPE, SIG_DFL);  // ignored here only for the program's bridge
            if (endWithClient) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit(1);
            }
            const int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        setProcess(Process::child(child));
        QFile state(stateFile());
        if (state.open(QIODevice::WriteOnly | QIODevice::Truncate))
            state.write(QStringLiteral("%1\n%2\n").arg(child).arg(pipe).toUtf8());
        return true;
    }

    // The bridge is made here, not by a URL resolver, so that it is ours to
    // dispose.
    bool tryConnect(const Reference<uno::XComponentContext> &local)
    {
        releaseConnection();
        Reference<lang::XComponent> made;
        try {
            Reference<connection::XConnection> link = connection::Connector::create(local)->connect(
                ou(QStringLiteral("pipe,name=%1").arg(pipe)));
            Reference<bridge::XBridge> b = bridge::BridgeFactory::create(local)->createBridge(
                OUString(), OUString::createFromAscii("urp"), link, Reference<bridge::XInstanceProvider>());
            made.set(b, UNO_QUERY_THROW);
            ++uno().bridges;
            bridge = made;
            Reference<uno::XComponentContext> ctx(
                b->getInstance(OUString::createFromAscii("StarOffice.ComponentContext")), UNO_QUERY_THROW);
            desktop = frame::Desktop::create(ctx);
            remote = ctx;
            letGo = false;
            return true;
        } catch (const uno::Exception &) {
            releaseConnection();
            return false;
        }
    }

    bool alive()
    {
        if (!desktop.is())
            return false;
        try {
            desktop->getComponents();
            return true;
        } catch (const uno::Exception &) {
            releaseConnection();
            return false;
        }
    }

    // Every reference into the office first, then the bridge: nothing of the
    // connection is left behind (the office itself runs on).
    void releaseConnection()
    {
        try {
            lastLoaded.clear();
            desktop.clear();
            remote.clear();
        } catch (...) {
        }
        if (bridge.is()) {
            try {
                bridge->dispose();
            } catch (...) {
            }
            bridge.clear();
            --uno().bridges;
        }
    }
};

LibreOffice::LibreOffice(Options options) : d(std::make_unique<Private>())
{
    d->options = std::move(options);
}

LibreOffice::~LibreOffice()
{
    disconnect();  // the office runs on
}

bool LibreOffice::available()
{
    return QFileInfo(QStringLiteral("/usr/lib/libreoffice/program/soffice.bin")).isExecutable();
}

qint64 LibreOffice::processId() const
{
    const std::shared_ptr<Process> p = d->current();
    return p ? p->pid() : 0;
}

const LibreOffice::Options &LibreOffice::options() const { return d->options; }

bool LibreOffice::canStart(Failure *failure)
{
    const QFileInfo program(d->options.program);
    if (!program.isFile() || !program.isExecutable())
        return Failure::set(failure, Failure::OfficeMissing,
                            QStringLiteral("没有找到 LibreOffice（%1），请先安装 LibreOffice。")
                                .arg(QDir::toNativeSeparators(d->options.program)));
    return true;
}

bool LibreOffice::start(Failure *failure)
{
    const bool answering = d->alive();
    if (const std::shared_ptr<Process> p = d->current()) {
        // Ended for not answering while nothing else waited for it (the
        // question whether it is alive took it quietly): the job that asks
        // fails; the next one starts a fresh office.
        const QString why = p->takeAbortedWhy();
        if (!why.isEmpty()) {
            d->releaseConnection();
            d->killGroup();
            return Failure::set(failure, Failure::OfficeNotAnswering, why);
        }
    }
    if (answering)
        return true;
    if (!canStart(failure))
        return false;
    if (d->options.profileDir.isEmpty())
        return Failure::set(failure, Failure::FileSystem,
                            d->options.profileUnmade.isEmpty() ? QStringLiteral("没有 LibreOffice 的配置文件夹。")
                                                               : d->options.profileUnmade);
    Reference<uno::XComponentContext> local = localContext(failure);
    if (!local.is())
        return false;
    QDir().mkpath(d->options.profileDir);

    // An office left running on this profile (by an earlier run of the
    // program, perhaps still showing a report) is used again if it answers,
    // and ended if it does not: a second office on one profile would only
    // hand its work over to it.
    if (const std::shared_ptr<Process> p = d->current()) {
        if (p->hasEnded())
            d->setProcess(nullptr);  // ended, or ended for not answering: a fresh one follows
        else if (d->letGo && d->tryConnect(local))
            return true;  // let go of by disconnect(), and still there
        else
            d->killGroup();  // running but not answering
    } else {
        QFile state(d->stateFile());
        if (state.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromUtf8(state.readAll()).split(QLatin1Char('\n'));
            const qint64 oldPid = lines.value(0).toLongLong();
            const QString oldPipe = lines.value(1);
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(oldPid));
            const bool ours = processAlive(oldPid) && cmdline.open(QIODevice::ReadOnly)
                && cmdline.readAll().contains(QFile::encodeName(profileUrl(d->options.profileDir)));
            if (ours) {
                d->setProcess(Process::adopted(pid_t(oldPid)));
                d->pipe = oldPipe;
                for (int i = 0; i < 10; ++i) {
                    Job::alive();
                    if (d->tryConnect(local))
                        return true;
                    QThread::msleep(200);
                }
                d->killGroup();
            }
        }
    }

    // A new office writes its profile as it starts; on a full disk it
    // never answers. Said at once, with the folder.
    if (profileDiskFull(d->options.profileDir, failure))
        return false;

    const QString before = Job::currentStep();
    Job::step(QStringLiteral("启动 LibreOffice…"));
    QElapsedTimer timer;
    timer.start();
    int starts = 0;
    while (true) {
        if (Job::cancelled()) {
            d->killGroup();
            return Failure::set(failure, Failure::Cancelled, QStringLiteral("已取消。"));
        }
        Job::alive();
        if (!d->current()) {
            if (++starts > 3) {
                if (profileDiskFull(d->options.profileDir, failure))
                    return false;
                return Failure::set(failure, Failure::OfficeCrashed, QStringLiteral("LibreOffice 多次启动后仍未响应。"));
            }
            if (!d->launch(failure))
                return false;
        }
        if (d->tryConnect(local)) {
            if (!before.isEmpty())
                Job::step(before);
            return true;
        }
        const std::shared_ptr<Process> p = d->current();
        const QString why = p->takeAbortedWhy();
        if (!why.isEmpty()) {
            d->killGroup();
            return Failure::set(failure, Failure::OfficeNotAnswering, why);
        }
        int code = 0;
        if (p->hasEnded(&code)) {
            d->setProcess(nullptr);
            // A new profile's first start ends with 81 and asks to be started again.
            if (code != 81) {
                if (profileDiskFull(d->options.profileDir, failure))
                    return false;
                return Failure::set(failure, Failure::OfficeCrashed,
                                    QStringLiteral("LibreOffice 启动后立即退出（退出码 %1）。").arg(code));
            }
            continue;
        }
        if (timer.elapsed() > d->options.startTimeoutMs) {
            d->killGroup();
            if (profileDiskFull(d->options.profileDir, failure))
                return false;
            return Failure::set(failure, Failure::OfficeNotAnswering,
                                QStringLiteral("LibreOffice 在 %1 秒内没有响应，已停止等待。")
                                    .arg(d->options.startTimeoutMs / 1000));
        }
        QThread::msleep(100);
    }
}

void LibreOffice::shutdown()
{
    d->lastLoaded.clear();
    if (d->desktop.is()) {
        // Asked on a thread of its own, as leave() asks: an office that does
        // not answer in time is ended at once, which ends the question.
        Reference<frame::XDesktop2> desktop = d->desktop;
        std::future<void> closing;
        try {
            closing = std::async(std::launch::async, [desktop] { closeEverything(desktop); });
        } catch (const std::system_error &) {
        }
        if (!closing.valid() || closing.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            d->killGroup();
            d->releaseConnection();
        }
        if (closing.valid())
            closing.wait();
    }
    d->releaseConnection();
    if (const std::shared_ptr<Process> p = d->current()) {
        p->waitEnded(10000);
        d->killGroup();
    }
    QFile::remove(d->stateFile());
}

void LibreOffice::abort(const QString &why)
{
    if (const std::shared_ptr<Process> p = d->current())
        p->abort(why);
}

namespace {

bool showComponent(const Reference<lang::XComponent> &comp, const std::shared_ptr<Process> &process,
                   Failure *failure)
{
    try {
        Reference<frame::XModel> model(comp, UNO_QUERY_THROW);
        Reference<awt::XWindow> window = model->getCurrentController()->getFrame()->getContainerWindow();
        window->setVisible(true);
        Reference<awt::XTopWindow> top(window, UNO_QUERY);
        if (top.is())
            top->toFront();
        return true;
    } catch (const uno::Exception &) {
        *failure = currentFailure(process, QStringLiteral("LibreOffice 无法显示文档"));
        return false;
    }
}

class LoWordDocument : public WordDocument
{
public:
    LoWordDocument(Reference<lang::XComponent> comp, std::shared_ptr<LoWordDocument *> slot,
                   std::shared_ptr<Process> process, QString profileDir)
        : m_comp(std::move(comp)), m_slot(std::move(slot)), m_process(std::move(process)),
          m_profileDir(std::move(profileDir))
    {
        *m_slot = this;
        try {
            Reference<text::XBookmarksSupplier> supplier(m_comp, UNO_QUERY);
            if (supplier.is()) {
                m_bookmarks = supplier->getBookmarks();
                const Sequence<OUString> names = m_bookmarks->getElementNames();
                for (const OUString &name : names)
                    m_names.insert(qs(name));
            }
        } catch (const uno::Exception &) {
            m_bookmarks.clear();
            m_names.clear();
            m_broken = currentFailure(m_process);
        }
    }
    ~LoWordDocument() override
    {
        if (*m_slot == this)
            *m_slot = nullptr;
        flush();
    }

    bool goTo(const QString &bookmark) override
    {
        m_current = -1;
        if (!m_bookmarks.is() || !m_names.contains(bookmark)) {
            m_failure = m_broken.isSet() ? m_broken
                                         : Failure(Failure::Office, QStringLiteral("文档中没有书签“%1”。").arg(bookmark));
            return false;
        }
        auto found = m_index.constFind(bookmark);
        if (found == m_index.constEnd()) {
            found = m_index.insert(bookmark, m_pending.size());
            m_pending.append({bookmark, QString()});
        }
        m_current = found.value();
        m_point = 0;  // in front of what was typed there before
        return true;
    }

    bool typeText(const QString &text) override
    {
        if (m_current < 0) {
            m_failure = Failure(Failure::Office, QStringLiteral("没有插入点。"));
            return false;
        }
        // Every line break of ours (CR LF, or a lone CR or LF) is kept as one
        // CR until the text reaches the office.
        QString typed;
        typed.reserve(text.size());
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                    ++i;
                typed += QLatin1Char('\r');
            } else {
                typed += c;
            }
        }
        m_pending[m_current].text.insert(m_point, typed);
        m_point += typed.size();
        return true;
    }

    bool addRows(const QString &bookmark, int count) override
    {
        if (!knows(bookmark))
            return false;
        if (count > 0)
            m_tableSteps.append({TableStep::Add, bookmark, count, 0, QString()});
        return true;
    }

    bool typeInCell(const QString &bookmark, int rowsBelow, int columnsRight, const QString &text) override
    {
        if (!knows(bookmark))
            return false;
        if (rowsBelow < 0) {
            m_failure = Failure(Failure::Office, QStringLiteral("表格中没有这个单元格。"));
            return false;
        }
        // Within a cell every line break is a line break of the cell (LF).
        QString typed = text;
        typed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        typed.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (!m_tableSteps.isEmpty()) {
            TableStep &last = m_tableSteps.last();
            if (last.kind == TableStep::Cell && last.bookmark == bookmark && last.rows == rowsBelow
                && last.columns == columnsRight) {
                last.text += typed;
                return true;
            }
        }
        m_tableSteps.append({TableStep::Cell, bookmark, rowsBelow, columnsRight, typed});
        return true;
    }

    bool keepRowsWhole(const QString &bookmark, int headerRows) override
    {
        if (!knows(bookmark))
            return false;
        m_tableSteps.append({TableStep::Keep, bookmark, std::max(headerRows, 0), 0, QString()});
        return true;
    }

    // Stores the document to its own file as Word 97, after handing over
    // what was typed; it stays open and is then unmodified.
    bool save() override
    {
        if (!flush())
            return false;
        if (Job::cancelled()) {
            m_failure = Failure(Failure::Cancelled, QStringLiteral("已取消。"));
            return false;
        }
        try {
            Reference<frame::XModel> model(m_comp, UNO_QUERY_THROW);
            Reference<frame::XStorable> storable(m_comp, UNO_QUERY_THROW);
            const OUString url = model->getURL();
            if (url.isEmpty()) {
                m_failure = Failure(Failure::Office, QStringLiteral("文档没有对应的文件。"));
                return false;
            }
            storable->storeAsURL(url, props({prop("FilterName", Any(OUString::createFromAscii("MS Word 97"))),
                                             prop("Overwrite", Any(true))}));
            return true;
        } catch (const uno::Exception &) {
            m_failure = currentFailure(m_process, QStringLiteral("LibreOffice 无法保存文档"));
            return false;
        }
    }

    // The office has no way to follow a renamed file: the document is
    // stored to its new name once more, which it then keeps (its window and
    // its saves go there). The file there already holds the same report, so
    // that a failure here never leaves less than a whole report under it.
    bool moveTo(const QString &path) override
    {
        if (!flush())
            return false;
        removeOwnStaleLock(path, m_profileDir);
        try {
            Reference<frame::XStorable> storable(m_comp, UNO_QUERY_THROW);
            storable->storeAsURL(ou(fileUrl(path)), props({prop("FilterName", Any(OUString::createFromAscii("MS Word 97"))),
                                                           prop("Overwrite", Any(true))}));
            return true;
        } catch (const uno::Exception &) {
            m_failure = currentFailure(m_process, QStringLiteral("LibreOffice 无法保存文档"));
            return false;
        }
    }

    // Hands everything typed so far to the office; in a job, bookmark by
    // bookmark with its progress, and stopping when the job is cancelled
    // (what was not handed over yet is dropped).
    bool flush()
    {
        m_current = -1;
        QVector<Pending> pending = std::move(m_pending);
        QVector<TableStep> tableSteps = std::move(m_tableSteps);
        m_pending.clear();
        m_tableSteps.clear();
        m_index.clear();
        if (m_broken.isSet() && (!pending.isEmpty() || !tableSteps.isEmpty())) {
            m_failure = m_broken;
            return false;
        }
        const int total = pending.size() + tableSteps.size();
        try {
            for (int i = 0; i < pending.size(); ++i) {
                if (Job::cancelled()) {
                    m_failure = Failure(Failure::Cancelled, QStringLiteral("已取消。"));
                    return false;
                }
                Job::progress(i, total);
                const Pending &p = pending.at(i);
                if (!p.text.isEmpty())
                    insertAt(p.bookmark, p.text);
            }
            // The tables after the bookmarks' texts: their steps find their
            // cells from the bookmarks, wherever typing left those.
            for (int i = 0; i < tableSteps.size(); ++i) {
                if (Job::cancelled()) {
                    m_failure = Failure(Failure::Cancelled, QStringLiteral("已取消。"));
                    return false;
                }
                Job::progress(pending.size() + i, total);
                // A step the document refuses is skipped, as a write to a
                // missing bookmark is; the office gone ends the typing.
                try {
                    applyTableStep(tableSteps.at(i));
                } catch (const uno::RuntimeException &) {
                    throw;
                } catch (const uno::Exception &) {
                }
            }
            return true;
        } catch (const uno::Exception &) {
            m_failure = currentFailure(m_process);
            return false;
        }
    }

    bool show() override
    {
        if (!flush())
            return false;
        if (Job::cancelled()) {
            m_failure = Failure(Failure::Cancelled, QStringLiteral("已取消。"));
            return false;
        }
        return showComponent(m_comp, m_process, &m_failure);
    }
    void discard() override
    {
        m_pending.clear();
        m_tableSteps.clear();
        m_index.clear();
        m_current = -1;
        closeQuietly(m_comp);
    }
    const Failure &lastFailure() const override { return m_failure; }

private:
    struct Pending {
        QString bookmark;
        QString text;  // line breaks as CR
    };
    struct TableStep {
        enum Kind { Add, Cell, Keep } kind;
        QString bookmark;
        int rows;     // rows added, rows below, header rows
        int columns;  // columns right
        QString text;  // line breaks as LF
    };

    bool knows(const QString &bookmark)
    {
        if (m_bookmarks.is() && m_names.contains(bookmark))
            return true;
        m_failure = m_broken.isSet() ? m_broken
                                     : Failure(Failure::Office, QStringLiteral("文档中没有书签“%1”。").arg(bookmark));
        return false;
    }

    // The table cell a bookmark stands in: its table, its row (from 0) and
    // the letters of its column in the cell's name. False when the bookmark
    // stands outside a table or in a cell of a split or merged grid.
    struct Place {
        Reference<text::XTextTable> table;
        int row = 0;
        QString column;
    };
    bool placeOf(const QString &bookmark, Place *place)
    {
        Reference<text::XTextContent> mark(m_bookmarks->getByName(ou(bookmark)), UNO_QUERY_THROW);
        Reference<beans::XPropertySet> at(mark->getAnchor(), UNO_QUERY_THROW);
        Reference<beans::XPropertySet> cell(at->getPropertyValue(OUString::createFromAscii("Cell")), UNO_QUERY);
        at->getPropertyValue(OUString::createFromAscii("TextTable")) >>= place->table;
        if (!cell.is() || !place->table.is())
            return false;
        OUString name;
        cell->getPropertyValue(OUString::createFromAscii("CellName")) >>= name;
        const QString cellName = qs(name);
        int letters = 0;
        while (letters < cellName.size() && cellName.at(letters).isLetter())
            ++letters;
        bool ok = false;
        place->row = cellName.mid(letters).toInt(&ok) - 1;
        place->column = cellName.left(letters);
        return ok && letters == 1 && place->row >= 0;
    }
    // Columns are named A to Z, then a to z.
    static int columnIndex(QChar letter)
    {
        const char16_t c = letter.unicode();
        if (c >= u'A' && c <= u'Z')
            return c - u'A';
        if (c >= u'a' && c <= u'z')
            return 26 + (c - u'a');
        return -1;
    }
    static QString columnName(int index)
    {
        if (index < 0 || index >= 52)
            return QString();
        return QChar(index < 26 ? u'A' + index : u'a' + (index - 26));
    }

    // One table step; a step whose bookmark is not in a plain table, or
    // whose cell the table lacks, is skipped.
    void applyTableStep(const TableStep &step)
    {
        Place place;
        if (!placeOf(step.bookmark, &place))
            return;
        Reference<table::XTableRows> rows = place.table->getRows();
        switch (step.kind) {
        case TableStep::Add:
            rows->insertByIndex(place.row + 1, step.rows);
            return;
        case TableStep::Cell: {
            const QString column = columnName(columnIndex(place.column.at(0)) + step.columns);
            const int row = place.row + step.rows;
            if (column.isEmpty() || row >= rows->getCount())
                return;
            Reference<text::XText> cell(place.table->getCellByName(ou(column + QString::number(row + 1))),
                                        UNO_QUERY);
            if (cell.is())
                cell->insertString(cell->getEnd(), ou(step.text), false);
            return;
        }
        case TableStep::Keep: {
            Reference<beans::XPropertySet> table(place.table, UNO_QUERY_THROW);
            const int header = std::min<int>(step.rows, rows->getCount());
            table->setPropertyValue(OUString::createFromAscii("RepeatHeadline"), Any(header > 0));
            if (header > 0)
                table->setPropertyValue(OUString::createFromAscii("HeaderRowCount"), Any(sal_Int32(header)));
            for (sal_Int32 r = 0, n = rows->getCount(); r < n; ++r)
                Reference<beans::XPropertySet>(rows->getByIndex(r), UNO_QUERY_THROW)
                    ->setPropertyValue(OUString::createFromAscii("IsSplitAllowed"), Any(false));
            // The header stays with the row after it (in Word too, whose
            // rows keep with the next one by their paragraphs: "keep with
            // next" is ParaKeepTogether in the office's words).
            const Sequence<OUString> names = place.table->getCellNames();
            for (const OUString &name : names) {
                const QString cellName = qs(name);
                int letters = 0;
                while (letters < cellName.size() && cellName.at(letters).isLetter())
                    ++letters;
                const int row = cellName.mid(letters).section(QLatin1Char('.'), 0, 0).toInt() - 1;
                if (row < 0 || row >= header)
                    continue;
                Reference<text::XText> cell(place.table->getCellByName(name), UNO_QUERY);
                if (!cell.is())
                    continue;
                Reference<text::XTextCursor> all = cell->createTextCursor();
                all->gotoStart(false);
                all->gotoEnd(true);
                Reference<beans::XPropertySet>(all, UNO_QUERY_THROW)
                    ->setPropertyValue(OUString::createFromAscii("ParaKeepTogether"), Any(true));
            }
            return;
        }
        }
    }

    void insertAt(const QString &bookmark, QString text)
    {
        Reference<text::XTextContent> mark(m_bookmarks->getByName(ou(bookmark)), UNO_QUERY_THROW);
        Reference<text::XTextRange> anchor = mark->getAnchor();
        Reference<text::XText> where = anchor->getText();
        const bool inCell = Reference<table::XCell>(where, UNO_QUERY).is();
        // In a table cell a line break is a line break within the cell (LF to
        // the office); elsewhere a new paragraph (CR).
        if (inCell)
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        where->insertString(anchor->getStart(), ou(text), false);
        // A new paragraph begun exactly at a bookmark takes the bookmark along
        // into it, unlike Word: put it back in front of the text.
        if (!inCell && text.at(0) == QLatin1Char('\r'))
            putMarkBackOneCharacter(mark, where);
    }

    // The bookmark went along into the paragraph begun at it: it belongs at
    // the end of the paragraph before, one character back.
    void putMarkBackOneCharacter(const Reference<text::XTextContent> &oldMark, const Reference<text::XText> &text)
    {
        Reference<container::XNamed> named(oldMark, UNO_QUERY_THROW);
        const OUString name = named->getName();
        Reference<text::XTextCursor> place = text->createTextCursorByRange(oldMark->getAnchor()->getStart());
        if (!place->goLeft(1, false))
            return;
        Reference<lang::XMultiServiceFactory> factory(m_comp, UNO_QUERY_THROW);
        Reference<text::XTextContent> mark(
            factory->createInstance(OUString::createFromAscii("com.sun.star.text.Bookmark")), UNO_QUERY_THROW);
        text->removeTextContent(oldMark);
        Reference<container::XNamed>(mark, UNO_QUERY_THROW)->setName(name);
        text->insertTextContent(Reference<text::XTextRange>(place.get()), mark, false);
    }

    Reference<lang::XComponent> m_comp;
    std::shared_ptr<LoWordDocument *> m_slot;  // the backend's link to the open document
    std::shared_ptr<Process> m_process;        // the office it lives in
    QString m_profileDir;                      // its profile: the lock files it writes name it
    Failure m_broken;                          // the bookmarks could not be read
    Reference<container::XNameAccess> m_bookmarks;
    QSet<QString> m_names;
    QVector<Pending> m_pending;  // in the order the bookmarks were first visited
    QVector<TableStep> m_tableSteps;  // in the order given
    QHash<QString, int> m_index;
    int m_current = -1;  // the pending text the insertion point is in
    int m_point = 0;     // the insertion point's place in that text
    Failure m_failure;
};

// The name a workbook proposes to be saved under: its name, with what a
// file name cannot hold made "_"; empty when nothing is left.
QString workbookFileName(const QString &name)
{
    QString out;
    for (const QChar ch : name) {
        const bool bad = ch.unicode() < 0x20 || ch.isSurrogate() || QStringLiteral("/\\:*?\"<>|").contains(ch);
        out += bad ? QLatin1Char('_') : ch;
    }
    out = out.trimmed();
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out.left(200);
}

// A new workbook has no file: saving it asks where, and the office then
// proposes the format its spreadsheets are saved in by default. In our
// office (a private profile) that is Excel 97, as "always save as" in its
// options sets it. Only a proposal: when the office refuses, the workbook is
// made all the same.
void saveWorkbooksAsExcel(const Reference<uno::XComponentContext> &ctx)
{
    const OUString calc = OUString::createFromAscii("com.sun.star.sheet.SpreadsheetDocument");
    const OUString key = OUString::createFromAscii("ooSetupFactoryDefaultFilter");
    const OUString excel = OUString::createFromAscii(kExcelFilter);
    try {
        Reference<frame::XModuleManager2> modules = frame::ModuleManager::create(ctx);
        Sequence<beans::PropertyValue> now;
        modules->getByName(calc) >>= now;
        for (const beans::PropertyValue &p : std::as_const(now)) {
            OUString filter;
            if (p.Name == key && (p.Value >>= filter) && filter == excel)
                return;
        }
        Sequence<beans::PropertyValue> change = props({prop("ooSetupFactoryDefaultFilter", Any(excel))});
        modules->replaceByName(calc, Any(change));
    } catch (const uno::Exception &) {
    }
}

class LoWorkbook : public Workbook
{
public:
    LoWorkbook(Reference<lang::XComponent> comp, std::shared_ptr<Process> process)
        : m_comp(std::move(comp)), m_process(std::move(process))
    {
    }

    bool setCells(int row, int column, const QVector<SheetRow> &block) override
    {
        if (Job::cancelled()) {
            m_failure = Failure(Failure::Cancelled, QStringLiteral("已取消。"));
            return false;
        }
        try {
            Reference<sheet::XSpreadsheetDocument> doc(m_comp, UNO_QUERY_THROW);
            Reference<container::XIndexAccess> sheets(doc->getSheets(), UNO_QUERY_THROW);
            Reference<table::XCellRange> sheet(sheets->getByIndex(0), UNO_QUERY_THROW);
            // Consecutive rows of one length go in one range.
            int first = 0;
            while (first < block.size()) {
                const int width = block.at(first).size();
                int end = first + 1;
                while (end < block.size() && block.at(end).size() == width)
                    ++end;
                if (width > 0) {
                    Sequence<Sequence<Any>> data(end - first);
                    auto *rows = data.getArray();
                    for (int r = first; r < end; ++r) {
                        Sequence<Any> cells(width);
                        auto *out = cells.getArray();
                        for (int c = 0; c < width; ++c) {
                            // A string goes in as text, as it is; a double as a number.
                            const SheetCell &cell = block.at(r).at(c);
                            if (cell.isNumber)
                                out[c] <<= cell.number;
                            else
                                out[c] <<= ou(cell.text);
                        }
                        rows[r - first] = cells;
                    }
                    Reference<sheet::XCellRangeData> range(
                        sheet->getCellRangeByPosition(column - 1, row - 1 + first, column - 1 + width - 1,
                                                      row - 1 + end - 1),
                        UNO_QUERY_THROW);
                    range->setDataArray(data);
                }
                first = end;
            }
            return true;
        } catch (const uno::Exception &) {
            m_failure = currentFailure(m_process, QStringLiteral("LibreOffice 无法写入单元格"));
            return false;
        }
    }

    bool show() override
    {
        if (Job::cancelled()) {
            m_failure = Failure(Failure::Cancelled, QStringLiteral("已取消。"));
            return false;
        }
        return showComponent(m_comp, m_process, &m_failure);
    }
    void discard() override { closeQuietly(m_comp); }
    const Failure &lastFailure() const override { return m_failure; }

private:
    Reference<lang::XComponent> m_comp;
    std::shared_ptr<Process> m_process;
    Failure m_failure;
};

}  // namespace

void LibreOffice::disconnect()
{
    // A report still open for typing hands over what was typed first.
    if (LoWordDocument *report = *d->openReport)
        report->flush();
    d->letGo = d->letGo || d->desktop.is();
    d->releaseConnection();
}

void LibreOffice::leave()
{
    if (d->desktop.is()) {
        // Asked on a thread of its own and not waited for long: an office
        // that does not answer must not keep the program from ending. It is
        // then let go of as one that may hold the user's document; disposing
        // the bridge ends the question still waiting for its answer.
        Reference<frame::XDesktop2> desktop = d->desktop;
        std::future<bool> holds;
        try {
            holds = std::async(std::launch::async, [desktop] { return officeHoldsAnything(desktop); });
        } catch (const std::system_error &) {
            disconnect();  // no thread to ask with: the office runs on
            return;
        }
        if (holds.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
            if (holds.get())
                disconnect();
            else
                shutdown();
            return;
        }
        d->letGo = false;  // not answering: never waited for again
        d->releaseConnection();
        holds.wait();
        return;
    }
    disconnect();
}

std::unique_ptr<WordDocument> LibreOffice::openDocument(const QString &path, Failure *failure)
{
    if (!start(failure))
        return nullptr;
    // A lock file beside the document left by our own office, which ended
    // without closing it, is stale; one of another user's or another office
    // (which may have the document open now) stays.
    removeOwnStaleLock(path, d->options.profileDir);
    const QString refused = QStringLiteral("LibreOffice 无法把“%1”作为文字文档打开").arg(QDir::toNativeSeparators(path));
    const std::shared_ptr<Process> process = d->current();
    try {
        Sequence<beans::PropertyValue> args = props({prop("Hidden", Any(true)),
                                            prop("MacroExecutionMode", Any(sal_Int16(0)))});
        Reference<lang::XComponent> comp = load(d->desktop, fileUrl(path), args);
        if (!comp.is() || !Reference<text::XBookmarksSupplier>(comp, UNO_QUERY).is()) {
            closeQuietly(comp);
            Failure::set(failure, Failure::Office, refused + QStringLiteral("。"));
            return nullptr;
        }
        d->lastLoaded = comp;
        return std::make_unique<LoWordDocument>(comp, d->openReport, process, d->options.profileDir);
    } catch (const uno::Exception &) {
        if (failure)
            *failure = currentFailure(process, refused);
        return nullptr;
    }
}

std::unique_ptr<Workbook> LibreOffice::newWorkbook(const QString &templatePath, const QString &name,
                                                 Failure *failure)
{
    if (!start(failure))
        return nullptr;
    const QString refused =
        QStringLiteral("LibreOffice 无法把“%1”作为电子表格打开").arg(QDir::toNativeSeparators(templatePath));
    const std::shared_ptr<Process> process = d->current();
    try {
        QVector<beans::PropertyValue> list{prop("Hidden", Any(true)), prop("AsTemplate", Any(true)),
                                           prop("MacroExecutionMode", Any(sal_Int16(0)))};
        const QString fileName = workbookFileName(name);
        if (!fileName.isEmpty()) {
            list << prop("SuggestedSaveAsName", Any(ou(fileName + QStringLiteral(".xls"))));
        }
        saveWorkbooksAsExcel(d->remote);
        Reference<lang::XComponent> comp = load(d->desktop, fileUrl(templatePath), props(list));
        if (!comp.is() || !Reference<sheet::XSpreadsheetDocument>(comp, UNO_QUERY).is()) {
            closeQuietly(comp);
            Failure::set(failure, Failure::Office, refused + QStringLiteral("。"));
            return nullptr;
        }
        d->lastLoaded = comp;
        return std::make_unique<LoWorkbook>(comp, process);
    } catch (const uno::Exception &) {
        if (failure)
            *failure = currentFailure(process, refused);
        return nullptr;
    }
}

void LibreOffice::releaseRuntime()
{
    endUno();
}

Reference<frame::XDesktop2> UnoAccess::desktop(LibreOffice &office, Failure *failure)
{
    if (!office.start(failure))
        return {};
    return office.d->desktop;
}

Reference<uno::XComponentContext> UnoAccess::context(LibreOffice &office)
{
    return office.d->remote;
}

Reference<lang::XComponent> UnoAccess::lastLoaded(LibreOffice &office)
{
    return office.d->lastLoaded;
}

bool UnoAccess::flushOpenReport(LibreOffice &office, Failure *failure)
{
    LoWordDocument *report = *office.d->openReport;
    if (report && !report->flush()) {
        if (failure)
            *failure = report->lastFailure();
        return false;
    }
    return true;
}

}  // namespace Office
