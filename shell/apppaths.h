#pragma once
// The two paths every window reads: the program directory and the database
// file beside the program. Computed once when the main window loads.

#include <QString>

struct AppPaths {
    QString proPath;  // the program directory
    QString dbPath;   // the program directory followed by "/kavro.mdb"

    // Both paths for a program directory (the running program's when empty).
    static AppPaths forProgramDir(const QString &dir = QString());
};
