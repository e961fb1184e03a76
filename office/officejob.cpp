#include "officejob.h"

#include "officedocuments.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>

namespace Office {

namespace {

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How often the window thread looks at the running job.
constexpr int kWatchIntervalMs = 100;

}  // namespace

// What the job's thread and the window thread share of a running job.
struct JobState {
    Jobs *jobs = nullptr;
    std::atomic<qint64> lastSign{0};  // nowMs() of the last sign of life
    std::atomic<bool> cancel{false};
    QString step;  // the job's thread only

    // What progressed() said last, for the window thread.
    mutable QMutex said;
    QString saidStep;
    qint64 saidDone = 0;
    qint64 saidTotal = 0;

    void tell(qint64 done, qint64 total)
    {
        {
            QMutexLocker lock(&said);
            saidStep = step;
            saidDone = done;
            saidTotal = total;
        }
        emit jobs->progressed(step, done, total);
    }
};

namespace {
thread_local JobState *t_job = nullptr;  // the job the calling thread runs
}

namespace Job {

void step(const QString &text)
{
    if (!t_job)
        return;
    t_job->lastSign = nowMs();
    t_job->step = text;
    t_job->tell(0, 0);
}

void progress(qint64 done, qint64 total)
{
    if (!t_job)
        return;
    t_job->lastSign = nowMs();
    t_job->tell(done, total);
}

void alive()
{
    if (t_job)
        t_job->lastSign = nowMs();
}

bool cancelled()
{
    return t_job && t_job->cancel;
}

QString currentStep()
{
    return t_job ? t_job->step : QString();
}

}  // namespace Job

namespace {
Jobs *g_jobs = nullptr;
}

Jobs &Jobs::instance()
{
    // Never destroyed: its thread may still wait for an office at the end
    // of the process (see stop()).
    if (!g_jobs)
        g_jobs = new Jobs;
    return *g_jobs;
}

bool Jobs::stopAll()
{
    return !g_jobs || g_jobs->stop();
}

Jobs::Jobs()
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("office"));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();
    m_watchdog = new QTimer(this);
    m_watchdog->setInterval(kWatchIntervalMs);
    connect(m_watchdog, &QTimer::timeout, this, &Jobs::watch);
    // The thread ends with the application object at the latest.
    qAddPostRoutine([] { Jobs::stopAll(); });
}

Jobs::~Jobs() = default;

bool Jobs::start(Backend &office, Work work, Done done)
{
    if (m_busy || m_stopping || !m_thread->isRunning())
        return false;
    auto state = std::make_shared<JobState>();
    state->jobs = this;
    state->lastSign = nowMs();
    m_state = state;
    m_office = &office;
    m_done = std::move(done);
    m_busy = true;
    m_watchdog->start();
    emit busyChanged(true);
    Backend *target = &office;
    QMetaObject::invokeMethod(
        m_context,
        [this, state, target, work = std::move(work)] {
            t_job = state.get();
            Failure failure;
            bool ok = false;
            try {
                ok = work(*target, &failure);
            } catch (...) {
                // Nothing thrown may end the office's thread: the job failed.
                ok = false;
                failure.clear();
            }
            t_job = nullptr;
            if (ok)
                failure.clear();
            else if (!failure.isSet())
                failure = Failure(Failure::Office, QStringLiteral("LibreOffice 未能完成操作。"));
            QMetaObject::invokeMethod(this, [this, failure] { finish(failure); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

void Jobs::lastProgress(QString *step, qint64 *done, qint64 *total) const
{
    step->clear();
    *done = *total = 0;
    if (!m_state)
        return;
    QMutexLocker lock(&m_state->said);
    *step = m_state->saidStep;
    *done = m_state->saidDone;
    *total = m_state->saidTotal;
}

void Jobs::cancel()
{
    if (!m_busy || !m_state || m_state->cancel)
        return;
    m_state->cancel = true;
    emit cancelling();
}

void Jobs::watch()
{
    if (!m_busy || !m_state)
        return;
    const int limit = m_silenceLimitMs;
    const qint64 silent = nowMs() - m_state->lastSign;
    if (silent <= limit)
        return;
    // The office does not answer: end it, so that the call waiting for it
    // returns and the job ends. Should the job go silent once more (an
    // office started anew that does not answer either), that one is ended
    // as well.
    m_state->lastSign = nowMs();
    m_office->abort(QStringLiteral("LibreOffice 在 %1 秒内没有响应，已将其关闭。").arg((limit + 999) / 1000));
}

void Jobs::finish(const Failure &failure)
{
    if (!m_busy)
        return;
    m_watchdog->stop();
    m_busy = false;
    m_state.reset();
    m_office = nullptr;
    Done done = std::move(m_done);
    m_done = nullptr;
    // The program ends: the job stopped on its word, nothing to tell.
    const Failure told = m_stopping ? Failure(Failure::Cancelled, QString()) : failure;
    emit busyChanged(false);
    if (done)
        done(told);
}

bool Jobs::stop()
{
    if (m_stopping)
        return !m_thread->isRunning();
    m_stopping = true;
    cancel();
    m_thread->quit();  // after the running job
    // The window thread waits here, as the watchdog would have waited.
    bool aborted = false;
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer sinceAbort;
    bool ended = false;
    while (!(ended = m_thread->wait(kWatchIntervalMs))) {
        // Silent, or (never seen) alive but not stopping.
        const bool stuck = m_state
            && (nowMs() - m_state->lastSign > m_silenceLimitMs || waited.elapsed() > 4 * qint64(m_silenceLimitMs));
        if (!aborted && m_office && stuck) {
            m_office->abort(QStringLiteral("程序正在退出，LibreOffice 没有响应，已将其关闭。"));
            aborted = true;
            sinceAbort.start();
        } else if (aborted && sinceAbort.elapsed() > m_silenceLimitMs) {
            break;
        }
    }
    // The job's end, posted to this thread, is told now.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_watchdog->stop();
    return ended;
}

}  // namespace Office
