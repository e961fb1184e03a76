// This process's side of UNO, and the backend's hold on one office: its
// process started or found again, and the bridge to it.

#include "unoconnection_p.h"

#include "unoprofile_p.h"
#include "office/officejob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/connection/XConnector.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

namespace Office {

namespace Uno {

namespace {
const char kProgramDir[] = "/usr/lib/libreoffice/program";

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
}  // namespace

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

}  // namespace Uno

using namespace Uno;

void LibreOffice::Private::killGroup()
{
    const std::shared_ptr<Process> p = current();
    if (!p)
        return;
    p->kill();
    p->waitEnded(5000);
    setProcess(nullptr);
}

bool LibreOffice::Private::launch(Failure *failure)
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
bool LibreOffice::Private::tryConnect(const Reference<uno::XComponentContext> &local)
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

bool LibreOffice::Private::alive()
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

void LibreOffice::Private::releaseConnection()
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

bool LibreOffice::Private::reachLeftOffice(const Reference<uno::XComponentContext> &local)
{
    if (const std::shared_ptr<Process> p = current()) {
        if (p->hasEnded())
            setProcess(nullptr);  // ended, or ended for not answering: a fresh one follows
        else if (letGo && tryConnect(local))
            return true;  // let go of by disconnect(), and still there
        else
            killGroup();  // running but not answering
        return false;
    }
    QFile state(stateFile());
    if (!state.open(QIODevice::ReadOnly))
        return false;
    const QStringList lines = QString::fromUtf8(state.readAll()).split(QLatin1Char('\n'));
    const qint64 oldPid = lines.value(0).toLongLong();
    const QString oldPipe = lines.value(1);
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(oldPid));
    const bool ours = processAlive(oldPid) && cmdline.open(QIODevice::ReadOnly)
        && cmdline.readAll().contains(QFile::encodeName(profileUrl(options.profileDir)));
    if (!ours)
        return false;
    setProcess(Process::adopted(pid_t(oldPid)));
    pipe = oldPipe;
    for (int i = 0; i < 10; ++i) {
        Job::alive();
        if (tryConnect(local))
            return true;
        QThread::msleep(200);
    }
    killGroup();
    return false;
}

bool LibreOffice::Private::launchUntilAnswering(const Reference<uno::XComponentContext> &local,
                                                Failure *failure)
{
    QElapsedTimer timer;
    timer.start();
    int starts = 0;
    while (true) {
        if (Job::cancelled()) {
            killGroup();
            return Failure::set(failure, Failure::Cancelled, QStringLiteral("已取消。"));
        }
        Job::alive();
        if (!current()) {
            if (++starts > 3) {
                if (profileDiskFull(options.profileDir, failure))
                    return false;
                return Failure::set(failure, Failure::OfficeCrashed, QStringLiteral("LibreOffice 多次启动后仍未响应。"));
            }
            if (!launch(failure))
                return false;
        }
        if (tryConnect(local))
            return true;
        const std::shared_ptr<Process> p = current();
        const QString why = p->takeAbortedWhy();
        if (!why.isEmpty()) {
            killGroup();
            return Failure::set(failure, Failure::OfficeNotAnswering, why);
        }
        int code = 0;
        if (p->hasEnded(&code)) {
            setProcess(nullptr);
            // A new profile's first start ends with 81 and asks to be started again.
            if (code != 81) {
                if (profileDiskFull(options.profileDir, failure))
                    return false;
                return Failure::set(failure, Failure::OfficeCrashed,
                                    QStringLiteral("LibreOffice 启动后立即退出（退出码 %1）。").arg(code));
            }
            continue;
        }
        if (timer.elapsed() > options.startTimeoutMs) {
            killGroup();
            if (profileDiskFull(options.profileDir, failure))
                return false;
            return Failure::set(failure, Failure::OfficeNotAnswering,
                                QStringLiteral("LibreOffice 在 %1 秒内没有响应，已停止等待。")
                                    .arg(options.startTimeoutMs / 1000));
        }
        QThread::msleep(100);
    }
}

}  // namespace Office
