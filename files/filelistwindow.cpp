/*
 * Shows a note, an action button with a progress row, and a grid of the records of a file. The
 * grid's RecordModel reads through a Database the window owns in m_listed, so each path that drops
 * that database clears the model first. Long work runs through one BackgroundJob, which disables
 * the action button meanwhile.
 */
#include "filelistwindow.h"

#include "backgroundjob.h"
#include "browse/recordmodel.h"
#include "filewidgets.h"
#include "shell/dialogs.h"
#include "store/database.h"
#include "store/userfiles.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

FileListWindow::FileListWindow(const AppPaths &paths, const QString &objectName, const QString &caption,
                               const QString &note, const QString &buttonCaption, QWidget *parent)
    : QWidget(parent), m_paths(paths)
{
    setObjectName(objectName);
    setWindowTitle(caption);

    m_note = new QLabel(note, this);
    m_note->setObjectName(QStringLiteral("Label1"));
    m_note->setWordWrap(true);

    m_actionButton = new QPushButton(buttonCaption, this);
    m_actionButton->setObjectName(QStringLiteral("Command1"));
    m_actionButton->setEnabled(true);
    m_actionButton->setMinimumWidth(140);

    m_progress = FileWidgets::hiddenProgressBar(this, "ProgressBar1");
    m_progressText = FileWidgets::progressText(this, "ProgressText1");
    m_cancelButton = FileWidgets::cancelButton(this, "CmdCancel1");
    m_job = new BackgroundJob(this, {m_progress, m_progressText, m_cancelButton});
    m_job->setConflicting({m_actionButton});

    m_records = new RecordModel(this);
    m_records->setObjectName(QStringLiteral("Adodc1"));
    m_grid = FileWidgets::recordGrid(this);
    m_grid->setModel(m_records);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_actionButton);
    buttonRow->addWidget(m_progressText);
    buttonRow->addWidget(m_progress, 1);
    buttonRow->addWidget(m_cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_note);
    layout->addLayout(buttonRow);
    layout->addWidget(m_grid, 1);

    connect(m_actionButton, &QPushButton::clicked, this, [this] { runAction(); });
    resize(860, 520);
}

FileListWindow::~FileListWindow()
{
    m_records->clear();  // before the file it lists goes
}

// While work runs, holdClose cancels it and the close is ignored. BackgroundJob closes the window
// once the work has ended.
void FileListWindow::closeEvent(QCloseEvent *event)
{
    if (m_job->holdClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void FileListWindow::releaseListing()
{
    m_records->clear();
    m_listed.reset();
}

// Any earlier listing is dropped first, so a failure leaves the grid empty. A file refused by
// readRefusal is never opened; otherwise it opens read-only. The error shown comes from the model
// when the file opened but loading failed, and from the database otherwise.
bool FileListWindow::ShowFileRecords(const RecordSet::Query &query, const QString &path)
{
    m_records->clear();
    m_listed.reset();
    const QString unreadable = UserFiles::readRefusal(path);
    if (!unreadable.isEmpty()) {
        Dialogs::error(this, QStringLiteral("无法列出文件中的记录。\n%1").arg(unreadable));
        return false;
    }
    m_listed = std::make_unique<Database>(path, Database::Mode::ReadOnlyUntrusted);
    if (m_listed->isOpen() && m_records->load(m_listed.get(), query))
        return true;
    const QString why = m_listed->isOpen() ? m_records->lastError() : m_listed->lastError();
    m_records->clear();
    m_listed.reset();
    Dialogs::error(this, QStringLiteral("无法列出文件中的记录。\n%1").arg(why));
    return false;
}
