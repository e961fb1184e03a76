#pragma once
// The two paths every window reads: the program directory and the database
// file. Computed once when the main window loads.
//
// Where the database lives. The program directory holds it (kavro.mdb beside
// the program, as in the build directory or a portable copy) when this user
// may write there: the folder passes access(W_OK) and so does kavro.mdb in it
// if it exists. Otherwise, and always when the program runs from the folder
// the package installs it into (even for root, so that the package's own
// files are never written and an upgrade or removal never touches data), the
// database is the user's own: $XDG_DATA_HOME/Lintora/kavro.mdb, or
// ~/.local/share/Lintora/kavro.mdb when XDG_DATA_HOME is unset or not an
// absolute path. The user's file is made once, at the first start, as a copy
// of the empty kavro.mdb installed beside the program; an existing file is
// never replaced. The document templates (word.doc, Excel.xls) are always
// read from the program directory.

#include <QString>

struct AppPaths {
    QString proPath;  // the program directory
    QString dbPath;   // the database file (see above)
    // Set when dbPath is the user's own file: the empty database beside the
    // program that it is made from at the first start.
    QString templatePath;
    // Whether templatePath is the package's own (installed, never written by
    // a user). Any other template, as the kavro.mdb of a portable folder this
    // user may not write, may hold its owner's data: it is copied only when
    // it is byte for byte the empty database this program was built with.
    bool templateFromPackage = false;

    // The paths for a program directory (the running program's when empty).
    static AppPaths forProgramDir(const QString &dir = QString());
    // The same, with the folder that never holds the data named (the
    // package's program directory for forProgramDir).
    static AppPaths locate(const QString &programDir, const QString &installedDir);

    // True when kavro.mdb beside the program is the database: the folder is
    // writable for this process, and so is kavro.mdb there if it exists.
    static bool programDirHoldsData(const QString &dir);
    // $XDG_DATA_HOME/Lintora, or ~/.local/share/Lintora.
    static QString userDataDir();

    // Makes dbPath from templatePath when it is the user's own file and does
    // not exist yet: the folder is made (mode 0700 where new), the template is
    // copied under a hidden temporary name beside dbPath, synced, and given its
    // name only if no file holds it by then (two starts at once: one copy
    // wins, the other is dropped). Anything at dbPath already, whatever it
    // is, is left alone. True when nothing was to be made or it was made;
    // otherwise false with a Chinese message naming the file in error (a
    // template that is not the package's and not empty: where the data is
    // and why this user cannot use it).
    bool provideDatabase(QString *error = nullptr) const;

    // The user's own files, for the rest of shell/: every missing folder of
    // path made with mode 0700 (false with the folder that failed and the
    // error number), and the system's reason for an error number, in Chinese
    // for the usual ones.
    static bool makeUserFolders(const QString &path, QString *failed, int *code);
    static QString systemError(int code);
};
