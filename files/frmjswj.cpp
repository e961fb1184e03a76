#include "frmjswj.h"

#include "browse/recordmodel.h"
#include "filewidgets.h"
#include "progressreveal.h"
#include "shell/dialogs.h"
#include "store/database.h"
#include "store/schema.h"
#include "uploadfile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

FrmJswj::FrmJswj(const AppPaths &paths, QWidget *parent) : QWidget(parent), m_paths(paths)
{
    setObjectName(QStringLiteral("FrmJswj"));
    setWindowTitle(QStringLiteral("接收上传文件"));

    Label1 = new QLabel(QStringLiteral("如果需要接收项目信息，则请选择接收上传文件，系统将导入纪录。导入的纪录包括：项目基本信息、项目研究人员信息、项目成果信息、论文著作信息和后续项目信息。 导入的纪录可能会与原有信息相冲突或重复，请核对。"),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);

    Command1 = new QPushButton(QStringLiteral("接收上传文件"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setEnabled(true);
    Command1->setMinimumWidth(140);

    ProgressBar1 = FileWidgets::hiddenProgressBar(this, "ProgressBar1");

    Adodc1 = new RecordModel(this);
    Adodc1->setObjectName(QStringLiteral("Adodc1"));
    DataGrid1 = FileWidgets::recordGrid(this);
    DataGrid1->setModel(Adodc1);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(Command1);
    buttonRow->addWidget(ProgressBar1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(buttonRow);
    layout->addWidget(DataGrid1, 1);

    connect(Command1, &QPushButton::clicked, this, &FrmJswj::Command1_Click);
    resize(860, 520);
}

FrmJswj::~FrmJswj()
{
    Adodc1->clear();  // before the file it lists goes
}

bool FrmJswj::ShowFileRecords(const RecordSet::Query &query, const QString &path)
{
    Adodc1->clear();
    m_listed = std::make_unique<Database>(path, Database::Mode::ReadOnlyUntrusted);
    if (m_listed->isOpen() && Adodc1->load(m_listed.get(), query))
        return true;
    const QString why = m_listed->isOpen() ? Adodc1->lastError() : m_listed->lastError();
    Adodc1->clear();
    m_listed.reset();
    Dialogs::error(this, QStringLiteral("无法列出文件中的记录。\n%1").arg(why));
    return false;
}

void FrmJswj::Command1_Click()
{
    const QString chosen = Dialogs::openFileName(this, QString(), UploadFile::dialogFilter());
    if (chosen.isEmpty())
        return;  // cancelled: nothing to do
    m_uploadPath = chosen;

    // The file comes from outside: nothing is read from it before it has
    // been checked.
    Adodc1->clear();
    m_listed.reset();
    m_upload = std::make_unique<Database>(m_uploadPath, Database::Mode::ReadOnlyUntrusted);
    QString refusal;
    {
        Dialogs::BusyCursor busy;
        refusal = UploadFile::check(*m_upload, m_paths.dbPath);
    }
    if (!refusal.isEmpty()) {
        m_upload.reset();
        Dialogs::error(this, refusal);
        return;
    }
    ShowFileRecords(RecordSet::Query::orderedByNumber(Schema::summary().name), m_uploadPath);
    ImportUploadFile();
}

bool FrmJswj::ImportUploadFile()
{
    if (!m_upload || !m_upload->isOpen())
        return false;
    m_local = std::make_unique<Database>(m_paths.dbPath);
    QString why;
    bool ok;
    {
        Dialogs::BusyCursor busy;
        ProgressBar1->setValue(ProgressBar1->minimum());
        ProgressReveal reveal(ProgressBar1);
        ok = UploadFile::import(*m_local, *m_upload, [&](qint64 done, qint64 total) {
            // Past 100,000 rows the bar counts thousands of rows.
            const int scale = total > 100000 ? 1000 : 1;
            ProgressBar1->setMaximum(int(qMax<qint64>(1, (total + scale - 1) / scale)));
            ProgressBar1->setValue(int(done / scale));
            reveal.stepped();
        }, &why);
    }
    if (!ok) {
        Dialogs::error(this, why);
        return false;
    }
    Dialogs::notice(this, QStringLiteral("已导入文件中的所有数据！"));
    return true;
}
