/*
 * Keeps one process-wide list, guarded by a single mutex, of the files long work holds and the
 * thread holding each; Hold adds an entry and removes it when destroyed, and heldElsewhere() asks
 * whether another thread's entry names the same file.
 */
#include "filework.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QVector>

namespace FileWork {

namespace {

struct Held {
    quint64 id;
    FileIdentity file;
    Qt::HANDLE thread;
};

QMutex g_mutex;
QVector<Held> g_held;
quint64 g_nextId = 1;

}  // namespace

Hold::Hold(const QString &path)
{
    const FileIdentity file = FileIdentity::of(path);
    if (!file.exists)
        return;
    QMutexLocker lock(&g_mutex);
    // Ids start at 1, so a zero m_id means nothing was added and the destructor skips the search.
    m_id = g_nextId++;
    g_held.append({m_id, file, QThread::currentThreadId()});
}

Hold::~Hold()
{
    if (m_id == 0)
        return;
    QMutexLocker lock(&g_mutex);
    for (qsizetype i = 0; i < g_held.size(); ++i)
        if (g_held.at(i).id == m_id) {
            g_held.remove(i);
            break;
        }
}

bool heldElsewhere(const FileIdentity &file)
{
    if (!file.exists)
        return false;
    const Qt::HANDLE me = QThread::currentThreadId();
    QMutexLocker lock(&g_mutex);
    // Entries of the calling thread are skipped, so its own connections write on while it holds
    // the file.
    for (const Held &h : std::as_const(g_held))
        if (h.thread != me && h.file.sameFile(file))
            return true;
    return false;
}

QString busyMessage(const QString &path)
{
    return QStringLiteral("数据库文件“%1”正在进行文件操作（备份、生成上传文件、接收或清空），暂时无法保存，请稍后再试。")
        .arg(QDir::toNativeSeparators(path));
}

}  // namespace FileWork
