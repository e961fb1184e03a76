#pragma once
// The common frame of the two upload-file windows: a note, one button with a
// progress bar beside it, and a grid that lists the records of a database
// file (ShowFileRecords).

#include "shell/apppaths.h"
#include "store/recordset.h"

#include <QWidget>

#include <memory>

class BackgroundJob;
class Database;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class RecordModel;

class FileListWindow : public QWidget
{
    Q_OBJECT
public:
    ~FileListWindow() override;

    // Lists in the grid the records the query selects from the database file
    // at path. (ShowFileRecords, like ImportUploadFile, LoadGrid and
    // MyFileCopy, keeps the name the system gives the procedure.)
    bool ShowFileRecords(const RecordSet::Query &query, const QString &path);

protected:
    FileListWindow(const AppPaths &paths, const QString &objectName, const QString &caption,
                   const QString &note, const QString &buttonCaption, QWidget *parent);

    // Closing while the window's work runs cancels it; the window closes
    // once it has ended.
    void closeEvent(QCloseEvent *event) override;

    // The grid lets go of the file it listed (before that file is replaced).
    void releaseListing();
    // The work of the window's one button (objectName Command1): generate
    // or receive the upload file.
    virtual void runAction() = 0;

    AppPaths m_paths;
    // The members and their objectNames, the names the system gives them.
    QLabel *m_note = nullptr;               // Label1
    QPushButton *m_actionButton = nullptr;  // Command1
    QProgressBar *m_progress = nullptr;     // ProgressBar1
    QLabel *m_progressText = nullptr;       // ProgressText1, what the work is doing
    QPushButton *m_cancelButton = nullptr;  // CmdCancel1, cancels it
    BackgroundJob *m_job = nullptr;         // runs the copy, the check and the import off the GUI thread
    RecordModel *m_records = nullptr;       // Adodc1, the records listed
    QTableView *m_grid = nullptr;           // DataGrid1

private:
    std::unique_ptr<Database> m_listed;  // the file the grid lists
};
