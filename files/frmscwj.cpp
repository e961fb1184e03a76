#include "frmscwj.h"

#include "browse/recordmodel.h"
#include "filewidgets.h"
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

FrmScwj::FrmScwj(const AppPaths &paths, QWidget *parent) : QWidget(parent), m_paths(paths)
{
    setObjectName(QStringLiteral("FrmScwj"));
    setWindowTitle(QStringLiteral("生成上传文件"));

    Label1 = new QLabel(QStringLiteral("如果需要上传项目信息，则选择生成上传文件，系统将导出纪录。导出的纪录包括：项目基本信息、项目研究人员信息、项目成果信息、论文著作信息和后续项目信息。"),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);

    Command1 = new QPushButton(QStringLiteral("生成上传文件"), this);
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

    connect(Command1, &QPushButton::clicked, this, &FrmScwj::Command1_Click);
    resize(860, 520);
}

FrmScwj::~FrmScwj()
{
    Adodc1->clear();  // before the file it lists goes
}

bool FrmScwj::ShowFileRecords(const RecordSet::Query &query, const QString &path)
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

void FrmScwj::Command1_Click()
{
    m_dbPath = m_paths.dbPath;
    const QString chosen = Dialogs::saveFileName(this, QString(), UploadFile::dialogFilter());
    if (chosen.isEmpty())
        return;  // cancelled: nothing to do
    m_destination = chosen;

    // The grid lets go of the file it listed: it may be the one overwritten now.
    Adodc1->clear();
    m_listed.reset();
    QString why;
    bool copied;
    {
        Dialogs::BusyCursor busy;
        copied = UploadFile::copyDatabase(m_dbPath, m_destination, ProgressBar1, &why);
    }
    if (!copied) {
        Dialogs::error(this, QStringLiteral("上传文件没有生成。\n%1").arg(why));
        return;
    }
    ShowFileRecords(RecordSet::Query::orderedByNumber(Schema::summary().name), m_destination);
    Dialogs::notice(this, QStringLiteral("已导出数据库中的所有数据！"));
}
