#include "frmjswj.h"

#include "backgroundjob.h"
#include "shell/dialogs.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/uploadstore.h"
#include "store/userfiles.h"
#include "uploadfile.h"

FrmJswj::FrmJswj(const AppPaths &paths, QWidget *parent)
    : FileListWindow(paths, QStringLiteral("FrmJswj"), QStringLiteral("接收上传文件"),
                     QStringLiteral("如果需要接收项目信息，则请选择接收上传文件，系统将导入纪录。导入的纪录包括：项目基本信息、项目研究人员信息、项目成果信息、论文著作信息和后续项目信息。 导入的纪录可能会与原有信息相冲突或重复，请核对。"),
                     QStringLiteral("接收上传文件"), parent)
{
}

FrmJswj::~FrmJswj()
{
    releaseListing();  // the grid lists the private copy, which goes with m_upload
}

void FrmJswj::runAction()
{
    const QString chosen = Dialogs::openFileName(this, QString(), UploadFile::dialogFilter());
    if (chosen.isEmpty())
        return;  // cancelled: nothing to do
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
    ShowFileRecords(RecordSet::Query::orderedByNumber(Schema::summary().name), m_upload->copyPath());
    ImportUploadFile();
}

bool FrmJswj::ImportUploadFile()
{
    if (!m_upload || m_upload->refusal().isSet())
        return false;
    const std::shared_ptr<UploadStore::Received> upload = m_upload;
    const QString dbPath = m_paths.dbPath;
    Failure why;
    bool ok = false;
    if (!m_job->run(QStringLiteral("正在导入上传文件…"), dbPath, [upload, dbPath, &ok, &why](BackgroundJob::Job &job) {
            Database local(dbPath);
            ok = upload->importInto(local, job.steps(), &why);
        }))
        return false;
    if (why.is(Failure::Cancelled)) {
        Dialogs::notice(this, why.message);
        return false;
    }
    if (!ok) {
        Dialogs::error(this, why.message);
        return false;
    }
    Dialogs::notice(this, QStringLiteral("已导入文件中的所有数据！"));
    return true;
}
