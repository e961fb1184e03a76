#pragma once
// A private user data folder for a test program: XDG_DATA_HOME points into a
// temporary folder for the life of the object, so that what the windows keep
// for the user (drafts, the last unit) never reaches the real home folder
// and never carries over from one run to the next.

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

class PrivateDataHome
{
public:
    PrivateDataHome() { qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path())); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
