/*
 * A window with two boxes: one button makes a project's Word report, and two others back up or
 * empty the database file. The report runs on the GUI thread through WordReport::run, with
 * m_asking set while it runs; the backup and the clearing run through one BackgroundJob, which
 * shares the lower progress bar, text and cancel button between them. updateButtons decides
 * whether the three buttons are enabled from three inputs: whether the job runs, m_asking, and
 * whether an office job is busy. It is called again whenever any of the three changes.
 */
#include "frmword.h"

#include "backgroundjob.h"
#include "filewidgets.h"
#include "shell/dialogs.h"
#include "office/officejob.h"
#include "store/database.h"
#include "store/uploadstore.h"
#include "store/userfiles.h"
#include "uploadfile.h"
#include "wordreport.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

FrmWord::FrmWord(const AppPaths &paths, QWidget *parent) : QWidget(parent), m_paths(paths)
{
    // The objectNames repeat the names listed beside the members in the header.
    setObjectName(QStringLiteral("FrmWord"));
    setWindowTitle(QStringLiteral("数据备份与生成Word报告"));

    // The Word report.
    m_reportBox = new QGroupBox(QStringLiteral("Word报告生成"), this);
    m_reportBox->setObjectName(QStringLiteral("Frame2"));
    m_reportNote = new QLabel(QStringLiteral("生成Word报告（按照提示并输入相应信息，将逐步生成项目的Word报告）"), m_reportBox);
    m_reportNote->setObjectName(QStringLiteral("Label1"));
    m_reportNote->setWordWrap(true);
    m_reportButton = new QPushButton(QStringLiteral("生成Word报告"), m_reportBox);
    m_reportButton->setObjectName(QStringLiteral("Command1"));
    m_reportButton->setMinimumWidth(140);
    m_reportProgress = FileWidgets::hiddenProgressBar(m_reportBox, "ProgressBar1");
    auto *reportRow = new QHBoxLayout;
    reportRow->addWidget(m_reportNote, 1);
    reportRow->addWidget(m_reportButton);
    auto *reportLayout = new QVBoxLayout(m_reportBox);
    reportLayout->addLayout(reportRow);
    reportLayout->addWidget(m_reportProgress);

    // Backup and clearing, below the report; each note to the left of its button.
    m_dataBox = new QGroupBox(QStringLiteral("数据备份及数据清空"), this);
    m_dataBox->setObjectName(QStringLiteral("Frame1"));
    m_backUpNote = new QLabel(QStringLiteral("为了避免数据丢失， 请及时备份数据文件！"), m_dataBox);
    m_backUpNote->setObjectName(QStringLiteral("Label2"));
    m_backUpNote->setWordWrap(true);
    m_backUpButton = new QPushButton(QStringLiteral("备份数据文件"), m_dataBox);
    m_backUpButton->setObjectName(QStringLiteral("Command3"));
    m_backUpButton->setMinimumWidth(140);
    m_clearNote = new QLabel(QStringLiteral("请在清空数据之前备份数据文件，以免造成数据丢失！"), m_dataBox);
    m_clearNote->setObjectName(QStringLiteral("Label3"));
    m_clearNote->setWordWrap(true);
    m_clearButton = new QPushButton(QStringLiteral("清空已有数据"), m_dataBox);
    m_clearButton->setObjectName(QStringLiteral("Command4"));
    m_clearButton->setMinimumWidth(140);
    m_dataProgress = FileWidgets::hiddenProgressBar(m_dataBox, "ProgressBar2");
    m_dataProgressText = FileWidgets::progressText(m_dataBox, "ProgressText2");
    m_dataCancel = FileWidgets::cancelButton(m_dataBox, "CmdCancel2");
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(m_dataProgressText);
    progressRow->addWidget(m_dataProgress, 1);
    progressRow->addWidget(m_dataCancel);
    auto *dataLayout = new QGridLayout(m_dataBox);
    dataLayout->addWidget(m_backUpNote, 0, 0);
    dataLayout->addWidget(m_backUpButton, 0, 1);
    dataLayout->addWidget(m_clearNote, 1, 0);
    dataLayout->addWidget(m_clearButton, 1, 1);
    dataLayout->addLayout(progressRow, 2, 0, 1, 2);
    dataLayout->setColumnStretch(0, 1);
    dataLayout->setVerticalSpacing(14);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_reportBox);
    layout->addWidget(m_dataBox);
    layout->addStretch(1);

    // The backup and the clearing run off the GUI thread, one at a time; the
    // report waits for them.
    m_job = new BackgroundJob(this, {m_dataProgress, m_dataProgressText, m_dataCancel});
    // While the job runs it disables these three buttons itself; workEnded then hands their state
    // back to updateButtons.
    m_job->setConflicting({m_reportButton, m_backUpButton, m_clearButton});
    connect(m_job, &BackgroundJob::workEnded, this, &FrmWord::updateButtons);

    connect(m_reportButton, &QPushButton::clicked, this, &FrmWord::makeReport);
    // One office job at a time: no second report while one is being made;
    // and the backup and the clearing wait for the office job too (the
    // report reads the database on the office's thread).
    connect(&Office::Jobs::instance(), &Office::Jobs::busyChanged, this, &FrmWord::updateButtons);
    // Sets the starting state once. After that, the state changes only on busyChanged, on
    // workEnded and around makeReport.
    updateButtons();
    connect(m_backUpButton, &QPushButton::clicked, this, &FrmWord::backUpDatabase);
    connect(m_clearButton, &QPushButton::clicked, this, &FrmWord::clearDatabase);
    // The window is at least 620 pixels wide, or wider if its contents need more room.
    resize(qMax(620, sizeHint().width()), sizeHint().height());
}

void FrmWord::closeEvent(QCloseEvent *event)
{
    // While holdClose returns true the close is ignored and the window stays open; otherwise it
    // closes normally.
    if (m_job->holdClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void FrmWord::updateButtons()
{
    if (m_job->isRunning())
        return;  // disabled by the job, and set again when it ends
    // All three buttons share one rule. For example, while the report asks its questions even its
    // own button is disabled, so no second report can start inside the first.
    const bool free = !m_asking && !Office::Jobs::instance().isBusy();
    m_reportButton->setEnabled(free);
    m_backUpButton->setEnabled(free);
    m_clearButton->setEnabled(free);
}

void FrmWord::makeReport()
{
    // The backup and the clearing wait for the report: for its questions
    // here, and then for its office job.
    const QPointer<FrmWord> self(this);
    m_asking = true;
    updateButtons();
    WordReport::run(this, m_paths, m_reportProgress);
    if (!self)
        return;
    m_asking = false;
    updateButtons();
}

void FrmWord::backUpDatabase()
{
    // The path is copied into a local variable so that the worker lambda captures its own copy and
    // never reads m_paths.
    const QString dbPath = m_paths.dbPath;
    // The suggested name is "备份" followed by the date, with the .mdb extension.
    const QString chosen = Dialogs::saveFileName(this, QString(), UploadFile::dialogFilter(),
                                                 QStringLiteral("备份%1.mdb").arg(Dialogs::dateForName()));
    if (chosen.isEmpty())
        return;  // cancelled: nothing to do
    // The database and the pro file are passed to writeRefusal along with the chosen name. A
    // non-empty refusal stops the backup before any job starts.
    const QString refusal = UserFiles::writeRefusal(chosen, {m_paths.dbPath, m_paths.proPath});
    if (!refusal.isEmpty()) {
        Dialogs::error(this, QStringLiteral("数据文件没有备份。\n%1").arg(refusal));
        return;
    }
    Failure failure;
    bool copied = false;
    // copied and failure are captured by reference and written on the worker; they are read only
    // after run returns. A false return ends the handler with no message.
    if (!m_job->run(QStringLiteral("正在备份数据文件…"), dbPath, [dbPath, chosen, &copied, &failure](BackgroundJob::Job &job) {
            copied = UploadFile::copyDatabase(dbPath, chosen, job.steps(), &failure);
        }))
        return;
    // Cancellation is tested before copied, so a stopped backup gets a notice, not an error.
    if (failure.is(Failure::Cancelled)) {
        Dialogs::notice(this, QStringLiteral("备份已取消，没有写入文件“%1”。").arg(QDir::toNativeSeparators(chosen)));
        return;
    }
    if (!copied) {
        Dialogs::error(this, QStringLiteral("数据文件没有备份。\n%1").arg(failure.message));
        return;
    }
    Dialogs::notice(this, QStringLiteral("数据备份完成!"));
}

void FrmWord::clearDatabase()
{
    Dialogs::Question q;
    q.text = QStringLiteral("真的要清空系统中已有的项目信息吗?请确认已备份了数据文件！");
    q.title = QStringLiteral("信息提示");
    q.defaultNo = true;  // Enter alone never empties the database
    if (!Dialogs::ask(this, q))
        return;
    const QString dbPath = m_paths.dbPath;
    Failure failure;
    bool cleared = false;
    if (!m_job->run(QStringLiteral("正在清空数据…"), dbPath, [dbPath, &cleared, &failure](BackgroundJob::Job &job) {
            // The connection is opened inside the lambda, so it is made and used on the worker's
            // thread.
            Database db(dbPath);
            cleared = UploadStore::clearAll(db, job.steps(), &failure);
        }))
        return;
    // As with the backup, a cancelled clearing is reported before any other failure is checked.
    if (failure.is(Failure::Cancelled)) {
        Dialogs::notice(this, QStringLiteral("清空已取消，没有删除任何数据。"));
        return;
    }
    if (!cleared) {
        Dialogs::error(this, failure.message);
        return;
    }
    Dialogs::notice(this, QStringLiteral("系统中的项目信息已经清空！"));
}
