#include "frmjswj.h"

#include "progressreveal.h"
#include "shell/dialogs.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/uploadstore.h"
#include "store/userfiles.h"
#include "uploadfile.h"

#include <QProgressBar>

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
    // nothing is read from that before it has been checked.
    releaseListing();
    m_upload.reset();
    {
        Dialogs::BusyCursor busy;
        m_upload = std::make_unique<UploadStore::Received>(m_uploadPath, m_paths.dbPath);
    }
    if (m_upload->refusal().isSet()) {
        const QString refusal = m_upload->refusal().message;
        m_upload.reset();
        Dialogs::error(this, refusal);
        return;
    }
    ShowFileRecords(RecordSet::Query::orderedByNumber(Schema::summary().name), m_upload->copyPath());
    ImportUploadFile();
}

bool FrmJswj::ImportUploadFile()
{
    if (!m_upload || !m_upload->database())
        return false;
    m_local = std::make_unique<Database>(m_paths.dbPath);
    Failure why;
    bool ok;
    {
        Dialogs::BusyCursor busy;
        m_progress->setValue(m_progress->minimum());
        ProgressReveal reveal(m_progress);
        ok = m_upload->importInto(*m_local, [&](qint64 done, qint64 total) {
            // Past 100,000 rows the bar counts thousands of rows.
            const int scale = total > 100000 ? 1000 : 1;
            m_progress->setMaximum(int(qMax<qint64>(1, (total + scale - 1) / scale)));
            m_progress->setValue(int(done / scale));
            reveal.stepped();
        }, &why);
    }
    if (!ok) {
        Dialogs::error(this, why.message);
        return false;
    }
    Dialogs::notice(this, QStringLiteral("已导入文件中的所有数据！"));
    return true;
}
