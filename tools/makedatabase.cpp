// Makes the empty project database of the program's definition at the path
// given (the build's kavro.mdb), replacing what is there. The file is made
// under a name of this run's own and then renamed, so that two builds of
// the file at once (two targets that need it) never write the same file.

#include "store/schema.h"
#include "store/schemafiles.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATABASE\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString unfinished = QStringLiteral("%1.unfinished-%2").arg(path).arg(getpid());
    QFile::remove(unfinished);
    QString error;
    if (!Schema::makeEmptyDatabase(unfinished, Schema::program(), &error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    if (std::rename(QFile::encodeName(unfinished).constData(), argv[1]) != 0) {
        std::perror(argv[1]);
        QFile::remove(unfinished);
        return 1;
    }
    return 0;
}
