#pragma once
// Long work of a window, run off the GUI thread.
//
// A window keeps one BackgroundJob and hands it each piece of long work (a
// copy of the database, the check and the import of an upload file, the
// clearing) as a function. The function runs on a worker thread; meanwhile
// the GUI thread goes on turning its event loop, so this window and every
// other one keep repainting and answering. run() returns on the GUI thread
// once the work has ended, so that a click handler keeps its order of steps
// (dialog, work, message) and reads the work's result after run().
//
// While the work runs:
// - once it has taken half a second, the window's bar shows its progress
//   (moving to and fro while the amount of work is not known), a label
//   beside it a text saying what is happening, and a cancel button follows
//   them (all hidden again at the end);
// - the cancel button asks the work to stop: the work polls Job::cancelled()
//   (or is told false by the progress function it passes on) between its
//   steps, and ends leaving nothing half done;
// - the controls that would start conflicting work are disabled, and the
//   mouse pointer over the window shows that it is busy.
//
// The work of all windows runs one piece at a time, in the order it was
// started: there is one database, and a backup, an import and a clearing of
// it never run together. Work that waits for its turn says so on its bar and
// can be cancelled while it waits.
//
// The work runs on another thread: it opens its own Database (one connection
// per thread), touches no widget, and captures what it needs by value (never
// the window: the window may go away while the work ends). Its results go to
// variables of the caller, read after run() returned true.
//
// Closing the window while work runs cancels the work; the window closes
// once the work has ended (its closeEvent asks holdClose()). Destroying the
// window, or the end of the program, cancels the work and waits for it. In
// these cases run() returns false: the caller returns at once, touching
// nothing of the window.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class BackgroundJob : public QObject
{
    Q_OBJECT
public:
    // What the work sees of its job, on its own thread.
    class Job
    {
    public:
        virtual ~Job() = default;
        // Whether the user (or the window closing) asked the work to stop.
        virtual bool cancelled() const = 0;
        // The text beside the bar ("正在检查上传文件…").
        virtual void setText(const QString &text) = 0;
        // How far the work has come; total 0: not known.
        virtual void setProgress(qint64 done, qint64 total) = 0;
        // A progress function for work that reports steps and stops when
        // told false (MyFileCopy, the import): it moves the bar and says
        // whether to go on.
        std::function<bool(qint64 done, qint64 total)> steps()
        {
            return [this](qint64 done, qint64 total) {
                setProgress(done, total);
                return !cancelled();
            };
        }
    };
    using Work = std::function<void(Job &job)>;

    // The widgets of the window that show the work: its bar, the label for
    // the text and the cancel button (see FileWidgets::jobRow).
    struct Widgets {
        QProgressBar *bar = nullptr;
        QLabel *text = nullptr;
        QPushButton *cancel = nullptr;
    };
    BackgroundJob(QWidget *window, const Widgets &widgets);
    // Cancels running work and waits for it to end.
    ~BackgroundJob() override;

    // The controls disabled while work runs (their states are restored
    // afterwards).
    void setConflicting(const QList<QWidget *> &controls);

    // Runs work on a worker thread, text beside the bar; returns once it has
    // ended. The work is called also when it was cancelled while it waited
    // for its turn (it then finds itself cancelled before it begins). False
    // when the window is closing or gone, or the program is ending: the
    // caller returns at once.
    bool run(const QString &text, const Work &work);
    // As run(), for work that holds the database file at dbPath locked for
    // long (a copy of it, an import into it, its clearing): from its turn to
    // its end, the writes of the program's other connections to that file
    // fail at once with a message saying so, instead of waiting for the lock
    // (store/filework.h).
    bool run(const QString &text, const QString &dbPath, const Work &work);

    bool isRunning() const;
    // Asks running work to stop.
    void cancel();
    // For the window's closeEvent: true when work runs; the work is then
    // cancelled, the window closes once it has ended, and the event is to
    // be ignored.
    bool holdClose();

    // How long work runs before its bar shows.
    static constexpr int kRevealDelayMs = 500;

signals:
    // Work has ended and the window is as before it (its conflicting
    // controls restored): for a window whose controls also follow other
    // states.
    void workEnded();

private:
    struct State;
    struct Display;
    // Runs the work on a thread of its own while the GUI thread turns its
    // event loop here, calling poll every little while; false when the loop
    // ended with the program (the work is then cancelled and waited for).
    static bool runOnWorker(const std::shared_ptr<State> &state, const Work &work, const QString &dbPath,
                            const std::function<void()> &poll);

    std::shared_ptr<State> m_state;  // of the running work, shared with run()
    QPointer<QWidget> m_window;
    QPointer<QProgressBar> m_bar;
    QPointer<QLabel> m_text;
    QPointer<QPushButton> m_cancelButton;
    QList<QPointer<QWidget>> m_conflicting;
};
