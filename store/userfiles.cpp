/*
 * Decides whether a path the user picked may be written or read, returning an empty text when it
 * may and otherwise a Chinese message naming the path. writeRefusal runs its checks in order:
 * linkRefusal refuses a symbolic link that another user could have placed, a stat refuses anything
 * that is not a regular file, and the target from resolvedPath is compared with the program's
 * guarded files (the database, its journals, the templates, the program) and with its
 * super-journals. readRefusal only stats the path. resolvedPath follows links in the last name
 * itself and resolves the folder with realpath, so it also answers for a file not yet created.
 */
#include "userfiles.h"

#include "fileidentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace UserFiles {

namespace {

// The bytes the system calls take, in the file system's encoding.
QByteArray native8(const QString &path) { return QFile::encodeName(path); }
QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

// What a file that is not a regular one is, in the words of the messages.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("文件夹");
    if (S_ISFIFO(mode))
        return QStringLiteral("命名管道");
    if (S_ISCHR(mode))
        return QStringLiteral("字符设备");
    if (S_ISBLK(mode))
        return QStringLiteral("块设备");
    if (S_ISSOCK(mode))
        return QStringLiteral("套接字");
    // Any other file type whose mode matched none of the tests above.
    return QStringLiteral("特殊文件");
}

// Relative paths are joined to the process's current folder without cleaning: "a/../b" from
// "/home" gives "/home/a/../b".
QString absolute(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return QDir::currentPath() + QLatin1Char('/') + path;
}

// realpath() of a folder, or "" when it does not exist.
QString realFolder(const QString &folder)
{
    // An empty folder comes from a name directly under the root ("/x" splits into "" and "x"), so
    // it stands for "/". realpath with a null buffer allocates its result, which is released with
    // free.
    char *r = ::realpath(native8(folder.isEmpty() ? QStringLiteral("/") : folder).constData(), nullptr);
    if (!r)
        return QString();
    const QString out = QFile::decodeName(r);
    ::free(r);
    return out;
}

// Which of the program's own files a guarded path is; it picks the refusal message.
enum class Kind { Database, Journal, WordTemplate, SheetTemplate, Program };

struct Guarded {
    QString path;  // resolved
    Kind kind;
};

// Every path the program itself depends on, each kept both as given and as resolved, so a resolved
// target matches either form; empty paths are left out.
QVector<Guarded> guardedFiles(const ProgramFiles &program)
{
    QVector<Guarded> out;
    const auto add = [&](const QString &path, Kind kind) {
        if (path.isEmpty())
            return;
        const QString r = resolvedPath(path);
        out.append({r, kind});
        if (r != path)
            out.append({path, kind});
    };
    if (!program.dbPath.isEmpty()) {
        // The engine keeps its journals beside the file the database path
        // leads to; the name itself is guarded too.
        for (const QString &db : {program.dbPath, resolvedPath(program.dbPath)}) {
            add(db, Kind::Database);
            for (const char *suffix : {"-journal", "-wal", "-shm"})
                add(db + QLatin1String(suffix), Kind::Journal);
        }
    }
    // The templates beside the program (and beside the database, which is
    // where the export looks for its workbook).
    QStringList folders;
    if (!program.programDir.isEmpty())
        folders << program.programDir;
    if (!program.dbPath.isEmpty())
        folders << QFileInfo(program.dbPath).absolutePath();
    for (const QString &folder : std::as_const(folders)) {
        add(QDir(folder).filePath(QStringLiteral("word.doc")), Kind::WordTemplate);
        add(QDir(folder).filePath(QStringLiteral("Excel.xls")), Kind::SheetTemplate);
    }
    // applicationFilePath needs an application object, so without one only /proc/self/exe stands
    // for the program.
    if (QCoreApplication::instance())
        add(QCoreApplication::applicationFilePath(), Kind::Program);
    add(QStringLiteral("/proc/self/exe"), Kind::Program);
    return out;
}

QString refusalOf(Kind kind, const QString &path)
{
    const QString p = shown(path);
    switch (kind) {
    case Kind::Database:
        return QStringLiteral("所选的文件“%1”是本系统的数据库文件，写入它会毁坏数据库。\n请另选一个文件名。").arg(p);
    case Kind::Journal:
        return QStringLiteral("所选的文件“%1”是本系统数据库的日志文件，写入它会毁坏数据库。\n请另选一个文件名。").arg(p);
    case Kind::WordTemplate:
        return QStringLiteral("所选的文件“%1”是本系统的Word报告模板，程序要用它生成报告，不能覆盖。\n请另选一个文件名。").arg(p);
    case Kind::SheetTemplate:
        return QStringLiteral("所选的文件“%1”是本系统的电子表格模板，程序要用它导出数据，不能覆盖。\n请另选一个文件名。").arg(p);
    case Kind::Program:
        return QStringLiteral("所选的文件“%1”是本系统的程序文件，不能覆盖。\n请另选一个文件名。").arg(p);
    }
    return QString();
}

// The engine's super-journal of the database: its name followed by "-mj"
// and random letters, beside it.
bool isSuperJournal(const QString &resolvedTarget, const ProgramFiles &program)
{
    // Without a database path there is no super-journal to guard.
    if (program.dbPath.isEmpty())
        return false;
    for (const QString &db : {program.dbPath, resolvedPath(program.dbPath)}) {
        const QString prefix = resolvedPath(db) + QStringLiteral("-mj");
        // With the database at /d/app.db, "/d/app.db-mjAB12" matches, while "/d/app.db-mj/x" does
        // not, since what follows the prefix must hold no folder separator.
        if (resolvedTarget.startsWith(prefix) && !resolvedTarget.mid(prefix.size()).contains(QLatin1Char('/')))
            return true;
    }
    return false;
}

}  // namespace

// Follows links in the final name one at a time, resolving the folder part with realpath at each
// step; unlike realpath it still answers for a name that does not exist yet. After 40 links it
// returns the cleaned path reached.
QString resolvedPath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QString p = absolute(path);
    // A chain of links ends after a bounded number of steps, as in the kernel.
    for (int hops = 0; hops < 40; ++hops) {
        // Trailing slashes are dropped, but "/" itself stays.
        while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
            p.chop(1);
        const int cut = p.lastIndexOf(QLatin1Char('/'));
        const QString name = p.mid(cut + 1);
        const QString folder = realFolder(p.left(cut));
        // A path ending in ".", ".." or the root names a folder, so the whole is resolved; when
        // that fails the path is only cleaned.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
            const QString whole = realFolder(p);
            return whole.isEmpty() ? QDir::cleanPath(p) : whole;
        }
        if (folder.isEmpty())
            return QDir::cleanPath(p);  // the folder does not exist: nothing can be written there
        // Avoids a double slash under the root: folder "/" and name "x" give "/x".
        const QString here = (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + name;
        struct stat st {};
        // A name that is missing or is not a link ends the chain there.
        if (::lstat(native8(here).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return here;
        QByteArray buf(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(native8(here).constData(), buf.data(), size_t(buf.size()));
        if (n <= 0)
            return here;
        const QString target = QFile::decodeName(QByteArray(buf.constData(), int(n)));
        // A relative link target is read from the link's own folder: link /d/a pointing to "b/c"
        // continues at /d/b/c.
        p = target.startsWith(QLatin1Char('/')) ? target : folder + QLatin1Char('/') + target;
    }
    return QDir::cleanPath(p);
}

// Refuses only a symbolic link at the path itself whose owner is not the effective user, or whose
// folder is not owned by that user or is writable by group or others; a name that is no link, or
// that lstat cannot read, passes.
QString linkRefusal(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QString whole = absolute(path);
    const QByteArray name = native8(whole);
    struct stat link {};
    if (::lstat(name.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return QString();
    QByteArray buf(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(name.constData(), buf.data(), size_t(buf.size()));
    // When readlink fails, the target shown in the message is empty.
    const QString target = n > 0 ? QFile::decodeName(QByteArray(buf.constData(), int(n))) : QString();
    const uid_t me = ::geteuid();
    QString why;
    if (link.st_uid != me) {
        why = QStringLiteral("它属于另一个用户");
    } else {
        struct stat folder {};
        const QString dir = QFileInfo(whole).absolutePath();
        if (::stat(native8(dir).constData(), &folder) != 0 || folder.st_uid != me
            || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            why = QStringLiteral("它所在的文件夹“%1”其他用户也可以写入").arg(shown(dir));
    }
    if (why.isEmpty())
        return QString();
    return QStringLiteral("所选的文件“%1”是指向“%2”的符号链接，%3，可能是他人放置的。"
                          "写入它会改写链接所指的文件，因此没有写入。\n请另选一个文件名。")
        .arg(shown(path), shown(target), why);
}

QString writeRefusal(const QString &path, const ProgramFiles &program)
{
    if (path.isEmpty())
        return QStringLiteral("没有指定要写入的文件。");
    const QString planted = linkRefusal(path);
    if (!planted.isEmpty())
        return planted;
    // Whatever the name leads to must be a regular file, or nothing yet: a
    // named pipe blocks the writer for good, a device swallows the copy.
    struct stat st {};
    // stat follows links, so this judges what the name leads to; a name that does not exist yet
    // passes.
    if (::stat(native8(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return QStringLiteral("不能写入“%1”：它不是普通文件，而是%2。\n请另选一个文件名。")
            .arg(shown(path), kindOf(st.st_mode));

    // A match is found either by the resolved path or by FileIdentity's sameFile, so a guarded
    // file reached under another name is refused too.
    const QString target = resolvedPath(path);
    const FileIdentity identity = FileIdentity::of(path);
    for (const Guarded &g : guardedFiles(program)) {
        if (g.path == target || identity.sameFile(FileIdentity::of(g.path)))
            return refusalOf(g.kind, path);
    }
    // Super-journal names end in random letters, so they are matched by prefix rather than listed
    // among the guarded files.
    if (isSuperJournal(target, program))
        return refusalOf(Kind::Journal, path);
    return QString();
}

// Links are followed here: only what the name leads to is judged, with no ownership check on the
// link.
QString readRefusal(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("没有选择文件。");
    struct stat st {};
    if (::stat(native8(path).constData(), &st) != 0) {
        // errno is saved at once, before building the message can change it.
        const int e = errno;
        if (e == ENOENT)
            return QStringLiteral("找不到文件：%1").arg(shown(path));
        return QStringLiteral("无法读取文件：%1\n（%2）").arg(shown(path), QString::fromLocal8Bit(std::strerror(e)));
    }
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("“%1”是文件夹，不是文件。\n请选择一个文件。").arg(shown(path));
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("不能读取“%1”：它不是普通文件，而是%2。\n请另选一个文件。")
            .arg(shown(path), kindOf(st.st_mode));
    return QString();
}

}  // namespace UserFiles
