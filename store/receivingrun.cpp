#include "receivingrun.h"

#include "database.h"
#include "runresults.h"
#include "userfiles.h"

namespace UploadStore {

ReceivingRun::DirectDriver::DirectDriver(Answering answering, Steps steps)
    : m_answering(std::move(answering)), m_steps(std::move(steps))
{
}

bool ReceivingRun::DirectDriver::run(const Work &, const std::function<void(const Steps &steps)> &body)
{
    body(m_steps);
    return true;
}

ReceivingRun::Answer ReceivingRun::DirectDriver::ask(const QString &path, const QStringList &held)
{
    return m_answering ? m_answering(path, held) : Answer();
}

ReceivingRun::ReceivingRun(const QString &localDbPath, const QStringList &paths)
    : m_localDbPath(localDbPath), m_paths(paths), m_results(std::make_shared<RunResults>())
{
}

ReceivingRun::~ReceivingRun() = default;

bool ReceivingRun::run(Driver &driver)
{
    const int total = files();
    for (int next = 0; next < total && !m_cancelled; ++next) {
        const QString path = m_paths.at(next);
        const QString step = QStringLiteral("文件 %1/%2").arg(next + 1).arg(total);
        // A pipe would block the program at its opening: such a file is
        // refused without being taken.
        const QString unreadable = UserFiles::readRefusal(path);
        if (!unreadable.isEmpty()) {
            FileOutcome outcome = notReached(path);
            outcome.cancelled = false;
            outcome.reason = unreadable;
            record(outcome, false, {});
            continue;
        }
        Taken taken;
        if (!driver.run({Work::Taking, next, total, step + QStringLiteral("：正在检查上传文件…")},
                        [&](const Steps &steps) { taken = take(path, steps); }))
            return false;
        Decision decision;
        const Answer::Kind answer = decide(driver, path, taken.held, &decision);
        if (answer == Answer::Abandon)
            return false;  // the files imported so far stay; their record goes with the driver
        if (answer == Answer::CancelRun) {
            // Cancelled between files: this one and the rest are not taken.
            m_cancelled = true;
            break;
        }
        FileOutcome outcome;
        Failure recording;
        if (!driver.run({Work::Importing, next, total, step + QStringLiteral("：正在导入上传文件…")},
                        [&](const Steps &steps) { outcome = importTaken(taken, decision, steps, &recording); }))
            return false;
        record(outcome, true, recording);
        if (outcome.cancelled)
            m_cancelled = true;
    }
    // The files not reached.
    for (int i = int(m_outcomes.size()); i < total; ++i)
        record(notReached(m_paths.at(i)), false, {});
    return true;
}

ReceivingRun::Taken ReceivingRun::take(const QString &path, const Steps &steps)
{
    Taken taken;
    taken.received = std::make_shared<Received>(path, m_localDbPath, steps);
    // A refused file, or one whose content an earlier file of the run
    // brought, is not asked about: the import says what became of it.
    if (taken.received->refusal().isSet() || m_memory.imported.contains(taken.received->contentHash()))
        return taken;
    Database local(m_localDbPath);
    localConflicts(local, *taken.received, m_memory, &taken.held, nullptr);
    return taken;
}

ReceivingRun::Answer::Kind ReceivingRun::decide(Driver &driver, const QString &path, const QStringList &held,
                                                Decision *decision)
{
    // The rule chosen for the rest of the run applies to whatever the local
    // database holds at each import; a question's answer to the numbers it
    // named (see importRunFile()).
    decision->asked = held;
    if (m_remembered) {
        decision->mode = m_always;
        decision->hasQuestion = false;
        return Answer::Chosen;
    }
    if (held.isEmpty())
        return Answer::Chosen;
    const Answer answer = driver.ask(path, held);
    if (answer.kind != Answer::Chosen)
        return answer.kind;
    decision->mode = answer.mode;
    if (answer.forRest) {
        m_remembered = true;
        m_always = answer.mode;
    }
    return Answer::Chosen;
}

FileOutcome ReceivingRun::importTaken(const Taken &taken, const Decision &decision, const Steps &steps,
                                      Failure *recording)
{
    FileOutcome outcome;
    {
        Database local(m_localDbPath);
        importRunFile(local, *taken.received, decision.mode, m_memory, steps, &outcome,
                      decision.hasQuestion ? &decision.asked : nullptr);
    }
    m_results->add(outcome, taken.received.get(), recording);
    return outcome;
}

void ReceivingRun::record(const FileOutcome &outcome, bool recorded, const Failure &recording)
{
    m_outcomes.append(outcome);
    ++m_counts[outcome.result];
    Failure why = recording;
    if (!recorded && !why.isSet())
        m_results->add(outcome, nullptr, &why);
    if (why.isSet() && !m_unrecorded.isSet())
        m_unrecorded = why;
}

QString ReceivingRun::summary() const
{
    const int imported = m_counts[FileOutcome::Imported];
    if (m_cancelled)
        return QStringLiteral("接收已取消：已导入的 %1 个文件保留在数据库中，其余 %2 个文件没有导入。")
            .arg(imported)
            .arg(files() - imported - m_counts[FileOutcome::Skipped]);
    return QStringLiteral("已处理所选的 %1 个上传文件：已导入 %2 个，未导入 %3 个，已跳过 %4 个。")
        .arg(files())
        .arg(imported)
        .arg(m_counts[FileOutcome::NotImported])
        .arg(m_counts[FileOutcome::Skipped]);
}

}  // namespace UploadStore
