#pragma once
// 生成上传文件: the upload file is a byte copy of the whole database at a
// path the user chooses; the window then lists the project summaries found
// in the new file.

#include "filelistwindow.h"

class FrmScwj : public FileListWindow
{
    Q_OBJECT
public:
    explicit FrmScwj(const AppPaths &paths, QWidget *parent = nullptr);

private:
    void runAction() override;  // "生成上传文件": the copy, then its listing

    QString m_dbPath;       // the database, as taken when a generation starts
    QString m_destination;  // the upload file chosen
};
