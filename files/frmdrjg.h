#pragma once
// 导入结果: what a run of several upload files did, one row per file (name,
// projects, rows per table, result and reason), and below it the repeated
// project numbers of each file. Both tables can be exported.

#include "shell/apppaths.h"

#include <QWidget>

#include <memory>

class Database;
class QLabel;
class QPushButton;
class QTableView;
class RecordModel;
class RunResults;

class FrmDrjg : public QWidget
{
    Q_OBJECT
public:
    // results: the run's record, kept while the window lives.
    FrmDrjg(const AppPaths &paths, std::shared_ptr<RunResults> results, const QString &summary,
            QWidget *parent = nullptr);
    ~FrmDrjg() override;

private:
    void exportTable(const QString &table);

    AppPaths m_paths;
    std::shared_ptr<RunResults> m_results;
    std::unique_ptr<Database> m_db;
    QLabel *m_note = nullptr;               // Label1, the run in one sentence
    RecordModel *m_files = nullptr;         // Adodc1, a row per file
    QTableView *m_grid = nullptr;           // DataGrid1
    QPushButton *m_export = nullptr;        // Command1 "导出"
    RecordModel *m_numbers = nullptr;       // Adodc2, the repeated numbers
    QTableView *m_numberGrid = nullptr;     // DataGrid2
    QPushButton *m_exportNumbers = nullptr; // Command2 "导出重复编号"
};
