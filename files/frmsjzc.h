#pragma once
// FrmSjzc: the data self-check ("数据自查").
//
// "开始检查" checks the project typed into TxtXmbh, or every project when it is
// empty, on a thread of its own with its own read-only connections, while the
// window shows its progress and "停止检查" can end it; the window keeps
// repainting. The grid DataGrid1 then lists one problem per row (项目编号, 表,
// 问题, 说明) in project-number order, the line above it counts what was
// checked and found, CmbJb shows all problems or those of one severity, "导出"
// hands the rows shown to the spreadsheet export, and a double-click opens
// the window where the value is corrected: the summary editor for a project's
// summary, or the grid of the row's table at that row.

#include "shell/apppaths.h"
#include "store/selfcheck.h"

#include <QWidget>

#include <atomic>

class FindingModel;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QTableView;
class QThread;
class QTimer;

class FrmSjzc : public QWidget
{
    Q_OBJECT
public:
    explicit FrmSjzc(const AppPaths &paths, QWidget *parent = nullptr);
    ~FrmSjzc() override;

    bool isChecking() const { return m_thread != nullptr; }
    // The window and the class a finding is corrected in.
    static QString targetClass(const SelfCheck::Finding &finding);

signals:
    // A check has ended: finished, stopped or failed.
    void checkEnded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QHBoxLayout *buildTopRow();
    void buildGrid();
    void startCheck();   // "开始检查"
    void stopCheck();    // "停止检查"
    void exportList();   // "导出"
    void openFinding(const QModelIndex &index);
    void checkDone();
    void showProgress();
    void setChecking(bool checking);
    void showSummary();
    void applyFilter();

    const AppPaths m_paths;
    QLineEdit *m_number = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QComboBox *m_severity = nullptr;
    QPushButton *m_export = nullptr;
    QLabel *m_summary = nullptr;
    QProgressBar *m_bar = nullptr;
    QTableView *m_grid = nullptr;
    FindingModel *m_model = nullptr;
    QTimer *m_poll = nullptr;

    // The check under way: its thread, and what it hands over.
    QThread *m_thread = nullptr;
    std::atomic<bool> m_cancel{false};
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    SelfCheck::Result m_running;
    Failure m_failure;
    bool m_ok = false;
    QString m_checkedNumber;

    SelfCheck::Result m_result;  // the last finished check
    bool m_hasResult = false;
    QString m_resultNumber;      // the number it checked ("" : every project)
};
