#pragma once
// 接收上传文件: lists the project summaries of an upload file the user
// picks and appends every record of its five tables to the local database.
// Several files picked at once go through the one receiving run
// (UploadStore::ReceivingRun), each checked and imported on its own, and the
// results shown in FrmDrjg; one file alone is imported as a file of a run
// (UploadStore::importRunFile). Numbers the local database holds already
// are appended, replaced or skipped as the user chooses.

#include "filelistwindow.h"

#include "store/uploadstore.h"

#include <QPointer>

class FrmDrjg;
class RunResults;

class FrmJswj : public FileListWindow
{
    Q_OBJECT
public:
    explicit FrmJswj(const AppPaths &paths, QWidget *parent = nullptr);
    ~FrmJswj() override;

    // Appends the records of the checked upload file to the local database;
    // for the project numbers it holds already, mode applies to those the
    // question named (asked; see UploadStore::importRunFile()).
    bool ImportUploadFile(UploadStore::Conflict mode = UploadStore::Conflict::Append, const QStringList &asked = {});

private:
    void runAction() override;  // "接收上传文件": the check, the listing, the import
    // One file chosen: the check, the listing of its summaries, the import.
    void receiveOne(const QString &chosen);
    // Several files chosen: the receiving run, its work under the window's
    // bar and its question in askConflict(); the listing shows the summaries
    // of every file imported, a window of its own the results.
    void receiveMany(const QStringList &chosen);
    // The question for a file whose numbers held are already local: 追加,
    // 替换, 跳过 or 取消接收, with "以后的文件都这样处理" when forRest is
    // given (*forRest then tells it). Returns whether a mode was chosen
    // (false: cancelled, or *gone when the window went meanwhile).
    bool askConflict(const QString &path, const QStringList &held, UploadStore::Conflict *mode, bool *forRest,
                     bool *gone);

    QString m_uploadPath;
    // The checked private copy of the file; shared with the import while it
    // runs off the GUI thread.
    std::shared_ptr<UploadStore::Received> m_upload;
    // The record of the last run of several files, listed by the grid and
    // the results window.
    std::shared_ptr<RunResults> m_run;
    QPointer<FrmDrjg> m_resultsWindow;
};
