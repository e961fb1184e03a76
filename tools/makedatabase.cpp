// Makes the empty project database of the program's definition at the path
// given (the build's kavro.mdb); the file must not exist yet.

#include "store/schema.h"
#include "store/schemafiles.h"

#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s NEW-DATABASE\n", argv[0]);
        return 2;
    }
    QString error;
    if (!Schema::makeEmptyDatabase(QString::fromLocal8Bit(argv[1]), Schema::program(), &error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
