/*
 * Generates an upload file. It asks where to save, refuses unsuitable targets, copies the database
 * there through the window's background job, then lists the project summaries found in the new
 * copy. Cancellation and failure each end with their own message and no listing; success ends with
 * a notice.
 */
#include "frmscwj.h"

#include "backgroundjob.h"
#include "shell/dialogs.h"
#include "store/schema.h"
#include "store/userfiles.h"
#include "uploadfile.h"

#include <QDir>

FrmScwj::FrmScwj(const AppPaths &paths, QWidget *parent)
    : FileListWindow(paths, QStringLiteral("FrmScwj"), QStringLiteral("生成上传文件"),
                     QStringLiteral("如果需要上传项目信息，则选择生成上传文件，系统将导出纪录。导出的纪录包括：%1。").arg(Schema::recordKinds()),
                     QStringLiteral("生成上传文件"), parent)
{
}

void FrmScwj::runAction()
{
    // The database path is fixed for this generation before the save dialog opens.
    m_dbPath = m_paths.dbPath;
    const QString chosen = Dialogs::saveFileName(this, QString(), UploadFile::dialogFilter(),
                                                 QStringLiteral("上传文件%1.mdb").arg(Dialogs::dateForName()));
    if (chosen.isEmpty())
        return;  // cancelled: nothing to do
    // Never over the database, its journals, the templates or the program,
    // nor into a pipe or a device.
    const QString refusal = UserFiles::writeRefusal(chosen, {m_paths.dbPath, m_paths.proPath});
    if (!refusal.isEmpty()) {
        Dialogs::error(this, QStringLiteral("上传文件没有生成。\n%1").arg(refusal));
        return;
    }
    m_destination = chosen;

    // The grid lets go of the file it listed: it may be the one overwritten now.
    releaseListing();
    // The lambda captures local copies of both paths rather than the window, so the work off the
    // GUI thread reads none of the window's members.
    const QString dbPath = m_dbPath, destination = m_destination;
    Failure failure;
    bool copied = false;
    if (!m_job->run(QStringLiteral("正在生成上传文件…"), dbPath, [dbPath, destination, &copied, &failure](BackgroundJob::Job &job) {
            copied = UploadFile::copyDatabase(dbPath, destination, job.steps(), &failure);
        }))
        return;
    // Cancellation is checked before the copied flag, so a cancelled copy gives a notice that the
    // destination was not written rather than an error.
    if (failure.is(Failure::Cancelled)) {
        Dialogs::notice(this, QStringLiteral("上传文件的生成已取消，没有写入文件“%1”。").arg(QDir::toNativeSeparators(destination)));
        return;
    }
    if (!copied) {
        Dialogs::error(this, QStringLiteral("上传文件没有生成。\n%1").arg(failure.message));
        return;
    }
    // The guard tells whether the window was destroyed while ShowFileRecords ran; if it was, no
    // member may be touched and the notice is skipped.
    const Dialogs::WindowGuard guard(this);
    ShowFileRecords(RecordSet::Query::orderedByNumber(Schema::summary().name), m_destination);
    if (guard.gone())
        return;
    Dialogs::notice(this, QStringLiteral("已导出数据库中的所有数据！"));
}
