#include "apppaths.h"

#include <QCoreApplication>
#include <QDir>

AppPaths AppPaths::forProgramDir(const QString &dir)
{
    AppPaths p;
    p.proPath = dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
    const QString base = dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
    p.dbPath = base + QDir::separator() + QStringLiteral("kavro.mdb");
    return p;
}
