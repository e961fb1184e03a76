#include "frmword.h"

#include "filewidgets.h"
#include "shell/dialogs.h"
#include "store/database.h"
#include "store/userfiles.h"
#include "uploadfile.h"
#include "wordreport.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

FrmWord::FrmWord(const AppPaths &paths, QWidget *parent) : QWidget(parent), m_paths(paths)
{
    setObjectName(QStringLiteral("FrmWord"));
    setWindowTitle(QStringLiteral("数据备份与生成Word报告"));

    // The Word report.
    Frame2 = new QGroupBox(QStringLiteral("Word报告生成"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Label1 = new QLabel(QStringLiteral("生成Word报告（按照提示并输入相应信息，将逐步生成项目的Word报告）"), Frame2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Command1 = new QPushButton(QStringLiteral("生成Word报告"), Frame2);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setMinimumWidth(140);
    ProgressBar1 = FileWidgets::hiddenProgressBar(Frame2, "ProgressBar1");
    auto *reportRow = new QHBoxLayout;
    reportRow->addWidget(Label1, 1);
    reportRow->addWidget(Command1);
    auto *frame2Layout = new QVBoxLayout(Frame2);
    frame2Layout->addLayout(reportRow);
    frame2Layout->addWidget(ProgressBar1);

    // Backup and clearing, below the report; each note to the left of its button.
    Frame1 = new QGroupBox(QStringLiteral("数据备份及数据清空"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Label2 = new QLabel(QStringLiteral("为了避免数据丢失， 请及时备份数据文件！"), Frame1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Command3 = new QPushButton(QStringLiteral("备份数据文件"), Frame1);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setMinimumWidth(140);
    Label3 = new QLabel(QStringLiteral("请在清空数据之前备份数据文件，以免造成数据丢失！"), Frame1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    Command4 = new QPushButton(QStringLiteral("清空已有数据"), Frame1);
    Command4->setObjectName(QStringLiteral("Command4"));
    Command4->setMinimumWidth(140);
    ProgressBar2 = FileWidgets::hiddenProgressBar(Frame1, "ProgressBar2");
    auto *frame1Layout = new QGridLayout(Frame1);
    frame1Layout->addWidget(Label2, 0, 0);
    frame1Layout->addWidget(Command3, 0, 1);
    frame1Layout->addWidget(Label3, 1, 0);
    frame1Layout->addWidget(Command4, 1, 1);
    frame1Layout->addWidget(ProgressBar2, 2, 0, 1, 2);
    frame1Layout->setColumnStretch(0, 1);
    frame1Layout->setVerticalSpacing(14);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Frame2);
    layout->addWidget(Frame1);
    layout->addStretch(1);

    connect(Command1, &QPushButton::clicked, this, &FrmWord::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &FrmWord::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &FrmWord::Command4_Click);
    resize(qMax(620, sizeHint().width()), sizeHint().height());
}

void FrmWord::Command1_Click()
{
    WordReport::run(this, m_paths, ProgressBar1);
}

void FrmWord::Command3_Click()
{
    const QString dbPath = m_paths.dbPath;
    const QString chosen = Dialogs::saveFileName(this, QString(), UploadFile::dialogFilter());
    if (chosen.isEmpty())
        return;  // cancelled: nothing to do
    const QString refusal = UserFiles::writeRefusal(chosen, {m_paths.dbPath, m_paths.proPath});
    if (!refusal.isEmpty()) {
        Dialogs::error(this, QStringLiteral("数据文件没有备份。\n%1").arg(refusal));
        return;
    }
    QString why;
    bool copied;
    {
        Dialogs::BusyCursor busy;
        copied = UploadFile::copyDatabase(dbPath, chosen, ProgressBar2, &why);
    }
    if (!copied) {
        Dialogs::error(this, QStringLiteral("数据文件没有备份。\n%1").arg(why));
        return;
    }
    Dialogs::notice(this, QStringLiteral("数据备份完成!"));
}

void FrmWord::Command4_Click()
{
    Dialogs::Question q;
    q.text = QStringLiteral("真的要清空系统中已有的项目信息吗?请确认已备份了数据文件！");
    q.title = QStringLiteral("信息提示");
    q.defaultNo = true;  // Enter alone never empties the database
    if (!Dialogs::ask(this, q))
        return;
    Database db(m_paths.dbPath);
    QString why;
    bool cleared;
    {
        Dialogs::BusyCursor busy;
        cleared = UploadFile::clearAll(db, &why);
    }
    if (!cleared) {
        Dialogs::error(this, why);
        return;
    }
    Dialogs::notice(this, QStringLiteral("系统中的项目信息已经清空！"));
}
