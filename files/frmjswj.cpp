#include "frmjswj.h"

#include "backgroundjob.h"
#include "frmdrjg.h"
#include "shell/dialogs.h"
#include "shell/showntext.h"
#include "store/database.h"
#include "store/receivingrun.h"
#include "store/runresults.h"
#include "store/schema.h"
#include "store/uploadstore.h"
#include "store/userfiles.h"
#include "uploadfile.h"

#include <QDir>

#include <functional>

FrmJswj::FrmJswj(const AppPaths &paths, QWidget *parent)
    : FileListWindow(paths, QStringLiteral("FrmJswj"), QStringLiteral("接收上传文件"),
                     QStringLiteral("如果需要接收项目信息，则请选择接收上传文件，系统将导入纪录。导入的纪录包括：%1。 导入的纪录可能会与原有信息相冲突或重复，请核对。").arg(Schema::recordKinds()),
                     QStringLiteral("接收上传文件"), parent)
{
}

FrmJswj::~FrmJswj()
{
    releaseListing();  // the grid lists the private copy, which goes with m_upload
}

void FrmJswj::runAction()
{
    const QStringList chosen = Dialogs::openFileNames(this, QString(), UploadFile::dialogFilter());
    if (chosen.isEmpty())
        return;  // cancelled: nothing to do
    if (chosen.size() == 1)
        receiveOne(chosen.constFirst());
    else
        receiveMany(chosen);
}

void FrmJswj::receiveOne(const QString &chosen)
{
    // A pipe would block the program at its opening; a device or a socket
    // is no upload file.
    const QString unreadable = UserFiles::readRefusal(chosen);
    if (!unreadable.isEmpty()) {
        Dialogs::error(this, unreadable);
        return;
    }
    m_uploadPath = chosen;

    // The file comes from outside: it is read from a private copy, and
    // nothing is read from that before it has been checked. Both take long
    // for a large file: they run off the GUI thread.
    releaseListing();
    m_upload.reset();
    m_run.reset();
    const QString path = m_uploadPath, dbPath = m_paths.dbPath;
    std::shared_ptr<UploadStore::Received> received;
    if (!m_job->run(QStringLiteral("正在检查上传文件…"), [path, dbPath, &received](BackgroundJob::Job &job) {
            received = std::make_shared<UploadStore::Received>(path, dbPath, job.steps());
        }))
        return;
    if (received->refusal().is(Failure::Cancelled)) {
        Dialogs::notice(this, received->refusal().message);
        return;
    }
    if (received->refusal().isSet()) {
        Dialogs::error(this, received->refusal().message);
        return;
    }
    m_upload = std::move(received);
    const Dialogs::WindowGuard guard(this);
    ShowFileRecords(RecordSet::Query::orderedByNumber(Schema::summary().name), m_upload->copyPath());
    if (guard.gone())
        return;
    // The numbers the local database holds already, read now: the same
    // question as for a file of several. (Should the local database not
    // read, the import says why.)
    const std::shared_ptr<UploadStore::Received> upload = m_upload;
    QStringList held;
    if (!m_job->run(QStringLiteral("正在检查上传文件…"), [upload, dbPath, &held](BackgroundJob::Job &) {
            Database local(dbPath);
            UploadStore::RunMemory memory;
            UploadStore::localConflicts(local, *upload, memory, &held, nullptr);
        }))
        return;
    UploadStore::Conflict mode = UploadStore::Conflict::Append;
    if (!held.isEmpty()) {
        bool gone = false;
        if (!askConflict(path, held, &mode, nullptr, &gone)) {
            if (!gone)
                Dialogs::notice(this, UploadStore::kImportStopped);
            return;
        }
    }
    ImportUploadFile(mode, held);
}

bool FrmJswj::ImportUploadFile(UploadStore::Conflict mode, const QStringList &asked)
{
    if (!m_upload || m_upload->refusal().isSet())
        return false;
    const std::shared_ptr<UploadStore::Received> upload = m_upload;
    const QString dbPath = m_paths.dbPath;
    UploadStore::FileOutcome outcome;
    // One file is imported as one file of a run: the numbers held are
    // decided inside its transaction, as for several.
    if (!m_job->run(QStringLiteral("正在导入上传文件…"), dbPath,
                    [upload, dbPath, mode, asked, &outcome](BackgroundJob::Job &job) {
                        Database local(dbPath);
                        UploadStore::RunMemory memory;
                        UploadStore::importRunFile(local, *upload, mode, memory, job.steps(), &outcome, &asked);
                    }))
        return false;
    switch (outcome.result) {
    case UploadStore::FileOutcome::NotImported:
        if (outcome.cancelled)
            Dialogs::notice(this, outcome.reason);
        else
            Dialogs::error(this, outcome.reason);
        return false;
    case UploadStore::FileOutcome::Skipped:
        Dialogs::notice(this, outcome.reason);
        return false;
    case UploadStore::FileOutcome::Imported:
        break;
    }
    if (outcome.reason.isEmpty())
        Dialogs::notice(this, QStringLiteral("已导入文件中的所有数据！"));
    else
        Dialogs::notice(this, QStringLiteral("已导入文件中的数据：%1。").arg(outcome.reason));
    return true;
}

bool FrmJswj::askConflict(const QString &path, const QStringList &held, UploadStore::Conflict *mode, bool *forRest,
                          bool *gone)
{
    // Each number shortened on its own, so that ten of them stand in the
    // question however long they are; the box shortens its lines too.
    QStringList shown = held.mid(0, 10);
    for (QString &n : shown)
        n = QStringLiteral("“%1”").arg(ShownText::shortened(n));
    const QString more = held.size() > 10 ? QStringLiteral("等") : QString();
    bool all = false;
    const Dialogs::WindowGuard guard(this);
    const int answer = Dialogs::choose(
        this,
        QStringLiteral("上传文件“%1”中有 %2 个项目编号本地数据库中已经有了：%3%4。\n"
                       "追加：保留两者；替换：用文件中的记录替换本地这些项目的记录（保留本地的系统初评和综合评价）；"
                       "跳过：不导入文件中这些项目的记录。")
            .arg(ShownText::shortened(QDir::toNativeSeparators(path)))
            .arg(held.size())
            .arg(shown.join(QStringLiteral("、")), more),
        {QStringLiteral("追加"), QStringLiteral("替换"), QStringLiteral("跳过"), QStringLiteral("取消接收")},
        forRest ? QStringLiteral("以后的文件都这样处理") : QString(), forRest ? &all : nullptr);
    *gone = guard.gone();
    if (*gone || answer < 0 || answer > 2)
        return false;
    *mode = answer == 1 ? UploadStore::Conflict::Replace
          : answer == 2 ? UploadStore::Conflict::Skip
                        : UploadStore::Conflict::Append;
    if (forRest)
        *forRest = all;
    return true;
}

namespace {
// The run of several files as the window drives it: each piece of its work
// off the window thread under the window's bar (an import holding the local
// database), its question in the window's box.
class WindowDriver : public UploadStore::ReceivingRun::Driver
{
public:
    using Asking = std::function<Answer(const QString &path, const QStringList &held)>;
    WindowDriver(BackgroundJob *job, const QString &dbPath, Asking asking)
        : m_job(job), m_dbPath(dbPath), m_asking(std::move(asking))
    {
    }
    bool run(const Work &work, const std::function<void(const UploadStore::Steps &)> &body) override
    {
        const auto onJob = [&body](BackgroundJob::Job &job) { body(job.steps()); };
        return work.phase == Work::Importing ? m_job->run(work.text, m_dbPath, onJob) : m_job->run(work.text, onJob);
    }
    Answer ask(const QString &path, const QStringList &held) override { return m_asking(path, held); }

private:
    BackgroundJob *m_job;
    QString m_dbPath;
    Asking m_asking;
};
}  // namespace

void FrmJswj::receiveMany(const QStringList &chosen)
{
    releaseListing();
    m_upload.reset();
    m_run.reset();
    using UploadStore::ReceivingRun;
    ReceivingRun run(m_paths.dbPath, chosen);
    const std::shared_ptr<RunResults> results = run.results();
    if (!results->isValid()) {
        Dialogs::error(this, results->error());
        return;
    }
    WindowDriver driver(m_job, m_paths.dbPath, [this](const QString &path, const QStringList &held) {
        ReceivingRun::Answer answer;
        bool gone = false;
        if (!askConflict(path, held, &answer.mode, &answer.forRest, &gone))
            answer.kind = gone ? ReceivingRun::Answer::Abandon : ReceivingRun::Answer::CancelRun;
        return answer;
    });
    if (!run.run(driver))
        return;  // the window went: the files imported so far stay; their record goes with the window

    m_run = results;
    const Dialogs::WindowGuard guard(this);
    ShowFileRecords(RecordSet::Query::orderedByNumber(Schema::summary().name), results->path());
    if (guard.gone())
        return;
    const QString summary = run.summary();
    if (run.unrecorded().isSet())
        Dialogs::error(this, QStringLiteral("%1\n导入结果没有全部记下：%2").arg(summary, run.unrecorded().message));
    else
        Dialogs::notice(this, summary);
    if (guard.gone())
        return;
    if (m_resultsWindow)
        m_resultsWindow->close();
    m_resultsWindow = new FrmDrjg(m_paths, results, summary, this);
    m_resultsWindow->show();
}
