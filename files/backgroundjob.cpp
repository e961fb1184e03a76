#include "backgroundjob.h"

#include "store/filework.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVector>
#include <QWaitCondition>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <list>
#include <optional>

namespace {
// The work of all windows, one piece at a time in the order it was started:
// the piece at the front of the queue runs.
QMutex g_queueMutex;
QWaitCondition g_turnChanged;
std::list<const void *> g_queue;

constexpr int kPollMs = 40;
// How much lower than the GUI thread the work runs (a "nice" of the thread).
constexpr int kWorkerNice = 10;
}  // namespace

struct BackgroundJob::State : BackgroundJob::Job {
    std::atomic<bool> cancelRequested{false};
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    mutable QMutex textMutex;
    QString text;
    // The GUI thread's side.
    QThread *thread = nullptr;
    bool closeRequested = false;
    bool gone = false;  // the BackgroundJob went while run() waited

    bool cancelled() const override { return cancelRequested.load(); }
    void setText(const QString &t) override
    {
        QMutexLocker lock(&textMutex);
        text = t;
    }
    void setProgress(qint64 d, qint64 t) override
    {
        total.store(t);
        done.store(d);
    }
    QString currentText() const
    {
        QMutexLocker lock(&textMutex);
        return text;
    }

    // Waits until this work is at the front of the queue; false (and out of
    // the queue) when it was cancelled meanwhile.
    bool waitForTurn()
    {
        QMutexLocker lock(&g_queueMutex);
        g_queue.push_back(this);
        while (g_queue.front() != this) {
            if (cancelled()) {
                g_queue.remove(this);
                g_turnChanged.wakeAll();
                waiting = false;
                return false;
            }
            waiting = true;
            g_turnChanged.wait(&g_queueMutex, kPollMs);
        }
        waiting = false;
        return true;
    }
    void leaveTurn()
    {
        QMutexLocker lock(&g_queueMutex);
        g_queue.remove(this);
        g_turnChanged.wakeAll();
    }
    std::atomic<bool> waiting{false};  // for the turn of another window's work
};

BackgroundJob::BackgroundJob(QWidget *window, const Widgets &widgets)
    : QObject(window), m_window(window), m_bar(widgets.bar), m_text(widgets.text), m_cancelButton(widgets.cancel)
{
    if (m_cancelButton)
        connect(m_cancelButton, &QPushButton::clicked, this, &BackgroundJob::cancel);
}

BackgroundJob::~BackgroundJob()
{
    if (m_state && m_state->thread) {
        m_state->cancelRequested = true;
        m_state->thread->wait();
        m_state->gone = true;
    }
}

void BackgroundJob::setConflicting(const QList<QWidget *> &controls)
{
    m_conflicting.clear();
    for (QWidget *w : controls)
        m_conflicting.append(w);
}

bool BackgroundJob::isRunning() const { return m_state != nullptr; }

void BackgroundJob::cancel()
{
    if (m_state)
        m_state->cancelRequested = true;
}

bool BackgroundJob::holdClose()
{
    if (!m_state)
        return false;
    m_state->cancelRequested = true;
    m_state->closeRequested = true;
    return true;
}

bool BackgroundJob::run(const QString &text, const Work &work)
{
    return run(text, QString(), work);
}

// The window while its work runs: the conflicting controls disabled, the bar,
// its text and the cancel button following the work, the mouse pointer busy;
// all as before once the work has ended.
struct BackgroundJob::Display {
    struct Control {
        QPointer<QWidget> widget;
        bool enabled;
    };
    struct Shown {
        QPointer<QWidget> widget;
        bool hidden;
    };
    const QPointer<QWidget> window;
    const QPointer<QProgressBar> bar;
    const QPointer<QLabel> label;
    const QPointer<QPushButton> cancelButton;
    QVector<Control> controls;
    QVector<Shown> shown;
    QElapsedTimer clock;
    bool revealed = false;

    Display(const BackgroundJob &job, const QString &text)
        : window(job.m_window), bar(job.m_bar), label(job.m_text), cancelButton(job.m_cancelButton)
    {
        for (const QPointer<QWidget> &c : std::as_const(job.m_conflicting))
            if (c) {
                controls.append({c, c->isEnabled()});
                c->setEnabled(false);
            }
        shown = {{bar.data(), bar && bar->isHidden()},
                 {label.data(), label && label->isHidden()},
                 {cancelButton.data(), cancelButton && cancelButton->isHidden()}};
        if (cancelButton)
            cancelButton->setEnabled(true);
        if (label)
            label->setText(text);
        if (bar)
            bar->setValue(bar->minimum());
        if (window)
            window->setCursor(Qt::BusyCursor);
        clock.start();
    }

    // The bar and its text follow the work; they show once it has run
    // kRevealDelayMs, when mayReveal.
    void follow(const State &state, bool mayReveal)
    {
        if (mayReveal && !revealed && clock.elapsed() >= kRevealDelayMs) {
            revealed = true;
            for (const Shown &s : shown)
                if (s.widget)
                    s.widget->show();
        }
        const bool stopping = state.cancelled();
        const bool waiting = state.waiting.load();
        if (label)
            label->setText(stopping  ? QStringLiteral("正在取消…")
                           : waiting ? QStringLiteral("正在等待另一项文件操作结束…")
                                     : state.currentText());
        if (cancelButton && stopping)
            cancelButton->setEnabled(false);
        if (!bar)
            return;
        const qint64 total = waiting ? 0 : state.total.load();
        const qint64 done = qBound<qint64>(0, state.done.load(), qMax<qint64>(total, 0));
        if (total <= 0) {
            bar->setRange(0, 0);  // moving to and fro: how much is left is not known
            return;
        }
        const int maximum = int(qMin<qint64>(total, INT_MAX));
        bar->setRange(0, maximum);
        bar->setValue(total <= INT_MAX ? int(done) : int(double(done) / double(total) * maximum));
    }

    void restore()
    {
        for (const Control &c : std::as_const(controls))
            if (c.widget)
                c.widget->setEnabled(c.enabled);
        for (const Shown &s : shown)
            if (s.widget && s.hidden)
                s.widget->hide();
        if (window)
            window->unsetCursor();
    }
};

bool BackgroundJob::runOnWorker(const std::shared_ptr<State> &state, const Work &work, const QString &dbPath,
                                const std::function<void()> &poll)
{
    std::unique_ptr<QThread> thread(QThread::create([state, work, dbPath] {
        // The work gives way to the GUI thread when both want the processor.
        ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), kWorkerNice);
        const bool turn = state->waitForTurn();
        {
            std::optional<FileWork::Hold> hold;
            if (turn && !dbPath.isEmpty())
                hold.emplace(dbPath);
            work(*state);
        }
        if (turn)
            state->leaveTurn();
    }));
    state->thread = thread.get();
    QEventLoop loop;
    bool ended = false;
    connect(thread.get(), &QThread::finished, &loop, [&] {
        ended = true;
        loop.quit();
    }, Qt::QueuedConnection);
    QTimer pollTimer;
    pollTimer.setInterval(kPollMs);
    connect(&pollTimer, &QTimer::timeout, &loop, poll);
    pollTimer.start();
    thread->start();
    // The GUI thread turns here while the work runs. The loop also ends when
    // the program ends: the work is then cancelled and waited for.
    loop.exec();
    pollTimer.stop();
    const bool programEnding = !ended;
    if (programEnding)
        state->cancelRequested = true;
    thread->wait();
    state->thread = nullptr;
    thread.reset();
    return !programEnding;
}

bool BackgroundJob::run(const QString &text, const QString &dbPath, const Work &work)
{
    if (m_state)
        return false;  // one piece of work at a time: its controls are disabled
    const auto state = std::make_shared<State>();
    state->setText(text);
    m_state = state;

    // The window as it was, restored when the work has ended.
    Display display(*this, text);
    const bool ended = runOnWorker(state, work, dbPath, [&] { display.follow(*state, true); });
    if (state->gone)
        return false;  // this object and its window are gone

    display.follow(*state, false);
    m_state.reset();
    display.restore();
    emit workEnded();

    if (state->closeRequested) {
        // The close asked for while the work ran, now that it has ended.
        if (display.window) {
            QWidget *frame = qobject_cast<QMdiSubWindow *>(display.window->parentWidget())
                ? display.window->parentWidget()
                : display.window.data();
            QTimer::singleShot(0, frame, &QWidget::close);
        }
        return false;
    }
    return ended && display.window;
}
