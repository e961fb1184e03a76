#pragma once
// Inside the LibreOffice backend: the office's process as this program sees
// it, and the failure a call into the office ends with.

#include "unooffice_p.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <memory>

#include <sys/types.h>

namespace Office {

namespace Uno {

// Running, and not a zombie that only waits to be reaped.
bool processAlive(qint64 pid);

// One office process: started here (our child, reaped by a thread of its own
// the moment it ends, so that it never lingers as a zombie) or left running
// on the profile by an earlier run of the program. Every thread may ask and
// kill; the kill never reaches another process that took the number of one
// already reaped, since reaping and killing are done under one lock.
class Process
{
public:
    // Our child, just forked.
    static std::shared_ptr<Process> child(pid_t pid);
    // One an earlier run of the program started.
    static std::shared_ptr<Process> adopted(pid_t pid);

    pid_t pid() const { return m_pid; }

    // Whether it has ended; for our child also with which exit code (-1
    // after a signal).
    bool hasEnded(int *exitCode = nullptr);
    // Waits up to ms for its end.
    bool waitEnded(int ms);
    // SIGKILL to its process group and to itself, unless it has ended.
    void kill();
    // Kills it because it stopped answering: the call waiting for it fails
    // with OfficeNotAnswering and why.
    void abort(const QString &why);
    // Why it was killed, told once: to the first call that fails from it.
    QString takeAbortedWhy();

private:
    Process(pid_t pid, bool own) : m_pid(pid), m_own(own) {}

    // On the reaper's thread: waits for the end without reaping, then reaps
    // under the lock.
    void reap();
    // Reaps it (the lock held); the child already reaped elsewhere counts as ended.
    void collect(int options);

    const pid_t m_pid;
    const bool m_own;
    bool m_reaper = true;
    mutable QMutex m_mutex;
    QWaitCondition m_endedCondition;
    bool m_ended = false;
    int m_code = -1;
    QString m_why;
};

// The failure of the call into the office whose exception is being handled
// (call it in a catch block): the office ended for not answering, the office
// gone (crashed or killed: its bridge was disposed), or the office refused
// (what says what it refused, the engine's text follows as a detail).
Failure currentFailure(const std::shared_ptr<Process> &process,
                       const QString &what = QStringLiteral("LibreOffice 未能完成操作"));

}  // namespace Uno

}  // namespace Office
