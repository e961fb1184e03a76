#pragma once
// What a run of several upload files did, kept in a small database of its
// own in a temporary folder: the summaries of every file imported (listed by
// the import window), one row per file (the results window) and the
// repeated project numbers of each file. The grids and the export read it
// like any database file of ours.

#include "failure.h"
#include "uploadstore.h"

#include <QString>

#include <memory>

class Database;
class TempFolder;

class RunResults
{
public:
    // The tables: 项目简表 as in our database, and these two.
    static const QString kResults;  // 导入结果: 序号, 文件, 项目数, a count per table, 本次重复, 本地已有, 替换行数, 结果, 原因
    static const QString kNumbers;  // 重复编号: 序号, 文件, 项目编号, 情况

    RunResults();
    ~RunResults();
    RunResults(const RunResults &) = delete;
    RunResults &operator=(const RunResults &) = delete;

    // Whether the database could be made; else error() says why.
    bool isValid() const { return m_valid; }
    const QString &error() const { return m_error; }
    const QString &path() const { return m_path; }

    // Records what became of a file, and for a file imported the summaries
    // it brought (those of skipped numbers left out), read from its checked
    // copy. Any thread, one at a time.
    bool add(const UploadStore::FileOutcome &outcome, UploadStore::Received *received, Failure *failure);

    // The statement the export of a table of the results runs.
    static QString exportStatement(const QString &table);

private:
    std::unique_ptr<TempFolder> m_dir;
    QString m_path;
    bool m_valid = false;
    QString m_error;
    int m_files = 0;
};
