#pragma once
// A temporary program directory holding a fresh empty kavro.mdb, made from
// the same schema the build uses.

#include "shell/apppaths.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class ProgramDir
{
public:
    // subdir: a folder inside the temporary directory to use as the program
    // directory (for paths with Chinese characters and blanks).
    explicit ProgramDir(const QString &subdir = QString());

    bool isValid() const { return m_valid; }
    const QString &dir() const { return m_dir; }
    QString dbPath() const { return m_paths.dbPath; }
    const AppPaths &paths() const { return m_paths; }
    QString file(const QString &name) const;

    // Runs SQL on the database with the sqlite3 shell (for setting up and
    // checking rows independently of the code under test).
    static QString sqlite(const QString &dbPath, const QString &sql, bool *ok = nullptr);
    QString sqlite(const QString &sql, bool *ok = nullptr) const { return sqlite(dbPath(), sql, ok); }

    // Makes an empty database of our schema at path.
    static bool makeDatabase(const QString &path);

    // Byte 18 of an SQLite file is its write version: above 2 the engine
    // treats the file as read-only, whoever runs the program (root included);
    // 1 makes it writable again. The change counter moves on, so that open
    // connections read the header again.
    static bool setWriteVersion(const QString &path, char version);

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_dir;
    AppPaths m_paths;
    bool m_valid = false;
};
