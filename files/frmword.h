#pragma once
// 数据备份与生成Word报告: the Word report of one project (m_reportBox), and the
// backup and clearing of the database (m_dataBox).

#include "shell/apppaths.h"

#include <QWidget>

class BackgroundJob;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

class FrmWord : public QWidget
{
    Q_OBJECT
public:
    explicit FrmWord(const AppPaths &paths, QWidget *parent = nullptr);

protected:
    // Closing while the backup or the clearing runs cancels it; the window
    // closes once it has ended.
    void closeEvent(QCloseEvent *event) override;

private:
    // The handlers of the three buttons.
    void makeReport();      // "生成Word报告"
    void backUpDatabase();  // "备份数据文件"
    void clearDatabase();   // "清空已有数据"
    // The buttons that start work: none while the backup or the clearing
    // runs (their job disables them), while the report asks its questions,
    // or while an office job (a report, an export) runs.
    void updateButtons();

    AppPaths m_paths;

    // The members and their objectNames, the names the system gives them.
    QGroupBox *m_reportBox = nullptr;          // Frame2
    QLabel *m_reportNote = nullptr;            // Label1
    QPushButton *m_reportButton = nullptr;     // Command1
    QProgressBar *m_reportProgress = nullptr;  // ProgressBar1

    QGroupBox *m_dataBox = nullptr;          // Frame1
    QPushButton *m_backUpButton = nullptr;   // Command3
    QLabel *m_backUpNote = nullptr;          // Label2
    QPushButton *m_clearButton = nullptr;    // Command4
    QLabel *m_clearNote = nullptr;           // Label3
    QProgressBar *m_dataProgress = nullptr;  // ProgressBar2
    QLabel *m_dataProgressText = nullptr;    // ProgressText2, what the backup or clearing is doing
    QPushButton *m_dataCancel = nullptr;     // CmdCancel2, cancels it
    BackgroundJob *m_job = nullptr;          // runs the backup and the clearing
    bool m_asking = false;                   // the report asks its questions
};
