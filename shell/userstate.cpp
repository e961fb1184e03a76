#include "userstate.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>

namespace UserState {

namespace {
// Larger than any draft of a window: a file beyond it is not ours.
constexpr qint64 kMostBytes = 8 * 1024 * 1024;

bool safeName(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_') && c != QLatin1Char('-'))
            return false;
    return true;
}
}  // namespace

QString folder(const AppPaths &paths)
{
    if (paths.dbPath.isEmpty())
        return QString();
    // The same file under any spelling of its path.
    QString path = QFileInfo(paths.dbPath).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QFileInfo(paths.dbPath).absoluteFilePath());
    const QByteArray key = QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha1).toHex().left(16);
    return QDir::cleanPath(AppPaths::userDataDir() + QStringLiteral("/state/") + QString::fromLatin1(key));
}

QString file(const AppPaths &paths, const QString &window, const QString &name)
{
    const QString dir = folder(paths);
    if (dir.isEmpty() || !safeName(window) || !safeName(name))
        return QString();
    return dir + QLatin1Char('/') + window + QLatin1Char('.') + name + QStringLiteral(".json");
}

namespace {
// The folder of a state file, made when missing; "" with the reason in
// *error when there is no place for the file or the folder cannot be made.
QString folderFor(const QString &path, QString *error)
{
    if (path.isEmpty()) {
        *error = QStringLiteral("没有保存输入内容的位置。");
        return QString();
    }
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("无法建立文件夹 %1。").arg(QDir::toNativeSeparators(dir));
        return QString();
    }
    return dir;
}

bool writePath(const QString &path, const QJsonObject &value, QString *error)
{
    QString why;
    if (!error)
        error = &why;
    const QString dir = folderFor(path, error);
    if (dir.isEmpty())
        return false;
    // The user's own input: for the user's eyes only.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile out(path);
    out.setDirectWriteFallback(false);
    const QByteArray bytes = QJsonDocument(value).toJson(QJsonDocument::Compact);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *error = QStringLiteral("无法写入文件 %1（%2）。").arg(QDir::toNativeSeparators(path), out.errorString());
        out.cancelWriting();
        return false;
    }
    return true;
}

QJsonObject readPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    // Only a regular file of a sensible size: a pipe would block the program.
    if (!info.isFile() || info.isSymLink() || info.size() > kMostBytes)
        return {};
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(in.read(kMostBytes));
    return doc.isObject() ? doc.object() : QJsonObject();
}
}  // namespace

bool write(const AppPaths &paths, const QString &window, const QString &name, const QJsonObject &value,
           QString *error)
{
    return writePath(file(paths, window, name), value, error);
}

QJsonObject read(const AppPaths &paths, const QString &window, const QString &name)
{
    return readPath(file(paths, window, name));
}

bool exists(const AppPaths &paths, const QString &window, const QString &name)
{
    const QString path = file(paths, window, name);
    return !path.isEmpty() && QFileInfo::exists(path);
}

void remove(const AppPaths &paths, const QString &window, const QString &name)
{
    const QString path = file(paths, window, name);
    if (!path.isEmpty())
        QFile::remove(path);
}

QString programFile(const QString &window, const QString &name)
{
    if (!safeName(window) || !safeName(name))
        return QString();
    return QDir::cleanPath(AppPaths::userDataDir() + QStringLiteral("/state/") + window + QLatin1Char('.') + name
                           + QStringLiteral(".json"));
}

bool writeProgram(const QString &window, const QString &name, const QJsonObject &value, QString *error)
{
    // Written on the window thread right after a dialog: no wait for the
    // disk (a sync can take long on a busy disk). Renamed over the old file,
    // so that a reader sees the old or the new; a crash may lose the new one,
    // which then counts as none.
    const QString path = programFile(window, name);
    QString why;
    if (!error)
        error = &why;
    if (folderFor(path, error).isEmpty())
        return false;
    const QString temp = path + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    QFile out(temp);
    const QByteArray bytes = QJsonDocument(value).toJson(QJsonDocument::Compact);
    const bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size()
        && out.flush();
    out.close();
    if (!written || ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QStringLiteral("无法写入文件 %1（%2）。").arg(QDir::toNativeSeparators(path), out.errorString());
        QFile::remove(temp);
        return false;
    }
    return true;
}

QJsonObject readProgram(const QString &window, const QString &name)
{
    return readPath(programFile(window, name));
}

}  // namespace UserState
