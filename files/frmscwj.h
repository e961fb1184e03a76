#pragma once
// 生成上传文件: the upload file is a byte copy of the whole database at a
// path the user chooses; the window then lists the project summaries found
// in the new file.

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

class FrmScwj : public QWidget
{
    Q_OBJECT
public:
    explicit FrmScwj(const AppPaths &paths, QWidget *parent = nullptr);
    ~FrmScwj() override;

    // Lists in the grid the records the query selects from the database file at path.
    bool ShowFileRecords(const RecordSet::Query &query, const QString &path);

private:
    void Command1_Click();

    AppPaths m_paths;
    QString m_dbPath;       // the database, as taken when a generation starts
    QString m_destination;  // the upload file chosen

    QLabel *Label1;
    QPushButton *Command1;
    QProgressBar *ProgressBar1;
    std::unique_ptr<Database> m_listed;  // the file the grid lists
    RecordModel *Adodc1;
    QTableView *DataGrid1;
};
