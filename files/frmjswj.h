#pragma once
// 接收上传文件: lists the project summaries of an upload file the user
// picks and appends every record of its five tables to the local database.

#include "filelistwindow.h"

namespace UploadStore {
class Received;
}

class FrmJswj : public FileListWindow
{
    Q_OBJECT
public:
    explicit FrmJswj(const AppPaths &paths, QWidget *parent = nullptr);
    ~FrmJswj() override;

    // Appends the records of the checked upload file to the local database.
    bool ImportUploadFile();

private:
    void runAction() override;  // "接收上传文件": the check, the listing, the import

    QString m_uploadPath;
    // The checked private copy of the file; shared with the import while it
    // runs off the GUI thread.
    std::shared_ptr<UploadStore::Received> m_upload;
};
