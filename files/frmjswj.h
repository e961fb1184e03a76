#pragma once
// 接收上传文件: lists the project summaries of an upload file the user
// picks and appends every record of its five tables to the local database.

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

class FrmJswj : public QWidget
{
    Q_OBJECT
public:
    explicit FrmJswj(const AppPaths &paths, QWidget *parent = nullptr);
    ~FrmJswj() override;

    // Lists in the grid the records the query selects from the database file at path.
    bool ShowFileRecords(const RecordSet::Query &query, const QString &path);
    // Appends the records of the checked upload file to the local database.
    bool ImportUploadFile();

private:
    void Command1_Click();

    AppPaths m_paths;
    QString m_uploadPath;
    std::unique_ptr<Database> m_local;
    std::unique_ptr<Database> m_upload;

    QLabel *Label1;
    QPushButton *Command1;
    QProgressBar *ProgressBar1;
    std::unique_ptr<Database> m_listed;  // the file the grid lists
    RecordModel *Adodc1;
    QTableView *DataGrid1;
};
