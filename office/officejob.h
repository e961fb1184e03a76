#pragma once
// The office's work runs off the window thread. A report or an export is an
// office job: its work runs on the office's own thread, one job at a time in
// the program, while the window thread keeps turning and watches it. The
// work says what it does (step, progress) and that it is alive; a job that
// goes silent for longer than the limit has its office ended (the call that
// waits for the office then fails, OfficeNotAnswering), and a job the user
// cancels stops at its next step, closing what it began.
//
// The office's thread lives until the program's end (stop()): an office
// started from it to end with the program is tied to that thread.

#include "store/failure.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
class QTimer;

namespace Office {

class Backend;
struct JobState;

// What the work of a job says and asks, from the job's thread. Outside a job
// they do nothing, and cancelled() is false.
namespace Job {
// What the work does now, in the user's words ("正在填写报告…"); the job is alive.
void step(const QString &text);
// How far the work is (total 0: not known); the job is alive.
void progress(qint64 done, qint64 total);
// The work moved on: the time limit starts again.
void alive();
// Whether the user asked the job to stop.
bool cancelled();
// The text of the current step (empty outside a job).
QString currentStep();
}  // namespace Job

class Jobs : public QObject
{
    Q_OBJECT
public:
    // Runs on the office's thread; false with the failure (Cancelled when it
    // stopped on the user's word, after closing what it began).
    using Work = std::function<bool(Backend &office, Failure *failure)>;
    // Called on the window thread once the job has ended, with its failure
    // (code None after success).
    using Done = std::function<void(const Failure &failure)>;

    // The program's office jobs; made on first use, on the window thread,
    // and never destroyed.
    static Jobs &instance();

    bool isBusy() const { return m_busy; }
    // The running job's last step and progress, as progressed() said them
    // (empty and 0 when none runs): for a view that comes after them.
    void lastProgress(QString *step, qint64 *done, qint64 *total) const;
    // Runs work against office (which outlives the job) on the office's
    // thread. False, with nothing run, while another job runs.
    bool start(Backend &office, Work work, Done done);
    // Asks the running job to stop.
    void cancel();
    // How long a job may go without a sign of life before its office is
    // ended (20 s). May be set from any thread.
    int silenceLimitMs() const { return m_silenceLimitMs; }
    void setSilenceLimitMs(int ms) { m_silenceLimitMs = ms; }

    // The program's end: a running job is asked to stop and waited for; its
    // office is ended only when the job goes silent for the time limit, as
    // while it ran (a cancelled job ends at its next step). Then the office's
    // thread ends. False when it would not end even then (it is left to the
    // end of the process).
    bool stop();
    // stop() when jobs were made; true when none were.
    static bool stopAll();

signals:
    void busyChanged(bool busy);
    // From the job's thread: at every step and progress of the work (step is
    // the current step's text).
    void progressed(const QString &step, qint64 done, qint64 total);
    // The user asked the running job to stop.
    void cancelling();

private:
    Jobs();
    ~Jobs() override;
    void watch();
    void finish(const Failure &failure);

    std::shared_ptr<JobState> m_state;  // of the running job
    QThread *m_thread = nullptr;        // the office's thread
    QObject *m_context = nullptr;       // lives on it: jobs are posted to it
    QTimer *m_watchdog = nullptr;
    Backend *m_office = nullptr;
    Done m_done;
    bool m_busy = false;
    bool m_stopping = false;  // the program ends
    std::atomic<int> m_silenceLimitMs{20000};
};

}  // namespace Office
