#include "apppaths.h"

#include <QCoreApplication>
#include <QDir>

AppPaths AppPaths::forProgramDir(const QString &dir)
{
    AppPaths p;
    const QString base = dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
    p.proPath = base;
    p.dbPath = base + QDir::separator() + QStringLiteral("kavro.mdb");
    return p;
}
