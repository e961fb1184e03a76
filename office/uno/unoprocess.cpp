// The office's process, and the failure a call into it ends with.

#include "unoprocess_p.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <sys/wait.h>

#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>

namespace Office {

namespace Uno {

// The process counts as alive only if kill with signal 0 succeeds and /proc does not show it as a
// zombie. Any failing kill counts as not alive. The state letter comes two characters after the
// last ')', because the command name in parentheses may itself hold ')' or spaces. For example, in
// "123 (soffice.bin) Z 1 …" the letter is Z, so the result is false. If the stat file cannot be
// read, a process that kill reached counts as alive.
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

// The reaper thread keeps its own shared_ptr, so the Process lives until the reap is done. If the
// thread cannot be started, hasEnded polls the child instead.
std::shared_ptr<Process> Process::child(pid_t pid)
{
    auto p = std::shared_ptr<Process>(new Process(pid, true));
    try {
        std::thread([p] { p->reap(); }).detach();
    } catch (const std::system_error &) {
        p->m_reaper = false;  // then asked with WNOHANG
    }
    return p;
}

std::shared_ptr<Process> Process::adopted(pid_t pid)
{
    return std::shared_ptr<Process>(new Process(pid, false));
}

// There are three cases. Our child with a reaper only reads what reap recorded. Our child without
// one polls waitpid. An adopted process cannot be waited for, so it is probed with processAlive,
// and the exit code stays -1.
bool Process::hasEnded(int *exitCode)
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

// Each pass asks hasEnded again, so a spurious wake only costs one more check. With a reaper it
// sleeps on the condition that reap signals. Otherwise it polls every 50 ms at most. If ms is zero
// or less, the result is false at once unless the process has already ended.
bool Process::waitEnded(int ms)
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

// The check and the kill happen under the same lock that collect reaps under. The negative pid
// reaches the whole process group whose id is m_pid, and the second kill reaches the process
// itself.
void Process::kill()
{
    QMutexLocker lock(&m_mutex);
    if (m_ended || (!m_own && !processAlive(m_pid)))
        return;
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
}

// The reason is stored before the kill, so the call that fails from it finds the reason in
// currentFailure.
void Process::abort(const QString &why)
{
    {
        QMutexLocker lock(&m_mutex);
        m_why = why;
    }
    kill();
}

QString Process::takeAbortedWhy()
{
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_why, QString());
}

// WNOWAIT waits for the end but leaves the child unreaped, so its pid cannot be reused. The real
// reap happens only under the lock, in collect. A wait interrupted by a signal is retried.
void Process::reap()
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

// A result of 0 happens only with WNOHANG while the child still runs. Any other result counts as
// ended, including -1 for a child already reaped. Only a normal exit gives its status; for
// example, exit(3) gives 3 and a signal gives -1.
void Process::collect(int options)
{
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, options);
    if (r == 0)
        return;
    m_ended = true;
    m_code = r == m_pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
const QString kCrashed = QStringLiteral("LibreOffice 意外退出，操作没有完成。");
}  // namespace

// A reason from abort wins over everything else. A disposed bridge waits up to 2 s for the process
// to end, and any other runtime error waits 200 ms. If a null process is given, the office counts
// as ended. Otherwise the exception's message follows what: "X" with detail "Y" gives "X（Y）。".
Failure currentFailure(const std::shared_ptr<Process> &process, const QString &what)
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
        // The exception being handled is rethrown so it can be sorted by type. Outside a catch
        // block this would terminate the program. An exception of any other type adds no detail.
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

}  // namespace Uno

}  // namespace Office
