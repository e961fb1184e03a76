#pragma once
// One run of several upload files chosen at once: each file taken, checked
// and imported on its own in the order chosen (importRunFile()), the
// question for the project numbers the local database holds already asked
// between the files, and what became of each file recorded (RunResults).
// The window 接收上传文件, the tests and the benchmark all go through this
// one run; what differs is where its work runs and who answers its question
// (the Driver).

#include "failure.h"
#include "uploadstore.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class RunResults;

namespace UploadStore {

class ReceivingRun
{
public:
    // A piece of the work of a file.
    struct Work {
        enum Phase {
            Taking,     // the file copied and checked, its numbers held locally looked up
            Importing,  // its import into the local database and its line in the record
        };
        Phase phase = Taking;
        int file = 0;   // from 0, in the order chosen
        int files = 0;
        QString text;   // what is happening: "文件 2/5：正在检查上传文件…"
    };

    // The answer to the question for a file whose numbers the local
    // database holds already.
    struct Answer {
        enum Kind {
            Chosen,     // mode applies to the numbers asked about
            CancelRun,  // 取消接收: this file and the rest are not taken
            Abandon,    // the run ends at once, the rest unrecorded (the window went)
        };
        Kind kind = Chosen;
        Conflict mode = Conflict::Append;
        bool forRest = false;  // "以后的文件都这样处理": mode for every later file, unasked
    };

    // Where the work runs and who answers the question.
    class Driver
    {
    public:
        using Work = ReceivingRun::Work;
        using Answer = ReceivingRun::Answer;
        virtual ~Driver() = default;
        // Runs body, which stops (leaving nothing half done) once the steps
        // function handed to it says false; returns once body has ended.
        // False when the run is to end at once, nothing more done or
        // recorded (the window closing). Imports write the local database:
        // a window runs them holding it (BackgroundJob).
        virtual bool run(const Work &work, const std::function<void(const Steps &steps)> &body) = 0;
        // What to do with held, the numbers of the file at path that the
        // local database holds; asked between pieces of work.
        virtual Answer ask(const QString &path, const QStringList &held) = 0;
    };

    // Runs the work at once on the calling thread, telling steps (may be
    // empty) its progress; the question goes to answering (empty: 追加).
    class DirectDriver : public Driver
    {
    public:
        using Answering = std::function<Answer(const QString &path, const QStringList &held)>;
        explicit DirectDriver(Answering answering = {}, Steps steps = {});
        bool run(const Work &work, const std::function<void(const Steps &steps)> &body) override;
        Answer ask(const QString &path, const QStringList &held) override;

    private:
        Answering m_answering;
        Steps m_steps;
    };

    // A run of the files at paths into the local database at localDbPath.
    // Its record is made at once (see results()).
    ReceivingRun(const QString &localDbPath, const QStringList &paths);
    ~ReceivingRun();
    ReceivingRun(const ReceivingRun &) = delete;
    ReceivingRun &operator=(const ReceivingRun &) = delete;

    // The record of the run: what the results window and the listing show.
    // When it could not be made (isValid() false, error() says why) the run
    // is not to start.
    const std::shared_ptr<RunResults> &results() const { return m_results; }

    // Every file in turn, driven by driver: a file that cannot be read is
    // refused untaken; the others taken and checked, asked about when the
    // local database holds numbers of theirs (unless a rule for the rest
    // was chosen), and imported. A cancel (the question's 取消接收, or the
    // work stopped inside a file) ends the run after that file; the files
    // not reached are recorded as such. Returns false when the driver ended
    // the run at once (see Driver): the files imported so far stay.
    bool run(Driver &driver);

    // What became of each file reached so far, in the order chosen.
    const QVector<FileOutcome> &outcomes() const { return m_outcomes; }
    int files() const { return int(m_paths.size()); }
    int count(FileOutcome::Result result) const { return m_counts[result]; }
    bool cancelled() const { return m_cancelled; }
    // The first failure to record an outcome, to be told with the summary.
    const Failure &unrecorded() const { return m_unrecorded; }
    // What the run did in one sentence, for its closing message and the
    // results window.
    QString summary() const;

private:
    // A file taken and checked, with the numbers it brings that the local
    // database holds.
    struct Taken {
        std::shared_ptr<Received> received;
        QStringList held;
    };
    // How a file is imported: mode for the numbers asked about (all held
    // at its import when there was no question).
    struct Decision {
        Conflict mode = Conflict::Append;
        bool hasQuestion = true;
        QStringList asked;
    };

    // On the thread doing the work.
    Taken take(const QString &path, const Steps &steps);
    // What became of the file (recording its line as it goes).
    FileOutcome importTaken(const Taken &taken, const Decision &decision, const Steps &steps, Failure *recording);
    // Between pieces of work: the remembered rule, or the question.
    Answer::Kind decide(Driver &driver, const QString &path, const QStringList &held, Decision *decision);
    // What became of a file, counted, and recorded unless the work did
    // (recording an imported file copies its summaries: that is done with
    // the work).
    void record(const FileOutcome &outcome, bool recorded, const Failure &recording);

    QString m_localDbPath;
    QStringList m_paths;
    std::shared_ptr<RunResults> m_results;
    RunMemory m_memory;
    bool m_remembered = false;  // "以后的文件都这样处理" was ticked
    Conflict m_always = Conflict::Append;
    QVector<FileOutcome> m_outcomes;
    int m_counts[3] = {0, 0, 0};  // by FileOutcome::Result
    bool m_cancelled = false;
    Failure m_unrecorded;
};

}  // namespace UploadStore
