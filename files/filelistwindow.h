#pragma once
// The common frame of the two upload-file windows: a note, one button with a
// progress bar beside it, and a grid that lists the records of a database
// file (ShowFileRecords).

#include "shell/apppaths.h"
#include "store/recordset.h"

#include <QWidget>

#include <memory>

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

    // Lists in the grid the records the query selects from the database file at path.
    bool ShowFileRecords(const RecordSet::Query &query, const QString &path);

protected:
    FileListWindow(const AppPaths &paths, const QString &objectName, const QString &caption,
                   const QString &note, const QString &buttonCaption, QWidget *parent);

    // The grid lets go of the file it listed (before that file is replaced).
    void releaseListing();
    virtual void Command1_Click() = 0;

    AppPaths m_paths;
    QLabel *Label1;
    QPushButton *Command1;
    QProgressBar *ProgressBar1;
    RecordModel *Adodc1;
    QTableView *DataGrid1;

private:
    std::unique_ptr<Database> m_listed;  // the file the grid lists
};
