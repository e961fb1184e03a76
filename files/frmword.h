#pragma once
// 数据备份与生成Word报告: the Word report of one project (Frame2), and the
// backup and clearing of the database (Frame1).

#include "shell/apppaths.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

class FrmWord : public QWidget
{
    Q_OBJECT
public:
    explicit FrmWord(const AppPaths &paths, QWidget *parent = nullptr);

private:
    void Command1_Click();  // Word report
    void Command3_Click();  // backup
    void Command4_Click();  // clearing

    AppPaths m_paths;

    QGroupBox *Frame2;
    QLabel *Label1;
    QPushButton *Command1;
    QProgressBar *ProgressBar1;

    QGroupBox *Frame1;
    QPushButton *Command3;
    QLabel *Label2;
    QPushButton *Command4;
    QLabel *Label3;
    QProgressBar *ProgressBar2;
};
