#include "uploadengine.h"

#include "database.h"
#include "fileidentity.h"

#include <QDir>
#include <QSqlError>

#include <sqlite3.h>

namespace UploadStore {
namespace Engine {

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// True when both paths name one existing file.
bool sameFile(const QString &a, const QString &b)
{
    return FileIdentity::of(a).sameFile(FileIdentity::of(b));
}

bool failWith(Failure *out, const Failure &failure)
{
    if (out)
        *out = failure;
    return false;
}

// The failure the engine reports on handle h, with its Chinese message
// naming the file at path.
Failure engineFailure(sqlite3 *h, const QString &path)
{
    const int code = h ? sqlite3_extended_errcode(h) : SQLITE_ERROR;
    const QString text = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString();
    const QString message =
        Database::describe(QSqlError(QString(), text, QSqlError::StatementError, QString::number(code)), path);
    return Failure((code & 0xff) != 0 ? code & 0xff : int(Failure::Other), message);
}

// The failure with its message put into a longer one (pattern's %1).
Failure within(const QString &pattern, const Failure &failure)
{
    return Failure(failure.code, pattern.arg(failure.message));
}

StopWhen::StopWhen(sqlite3 *h, std::function<bool()> stop) : m_h(h), m_stop(std::move(stop))
{
    if (m_h && m_stop)
        sqlite3_progress_handler(m_h, 4096, &StopWhen::ask, this);
}

StopWhen::~StopWhen()
{
    if (m_h && m_stop)
        sqlite3_progress_handler(m_h, 0, nullptr, nullptr);
}

int StopWhen::ask(void *self)
{
    auto *me = static_cast<StopWhen *>(self);
    if (!me->m_stopped && me->m_stop())
        me->m_stopped = true;
    return me->m_stopped ? 1 : 0;
}

Statement::Statement(sqlite3 *h, const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    if (h)
        sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

// The message of an infinite number in a column of the file.
QString infiniteNumber(const QString &file, const QString &table, const QString &column)
{
    return QStringLiteral("上传文件“%1”的数据表“%2”中列“%3”含有无穷大的数值，不能导入。").arg(file, table, column);
}

QString identList(const QStringList &columns)
{
    QStringList out;
    out.reserve(columns.size());
    for (const QString &c : columns)
        out << Database::ident(c);
    return out.join(QLatin1Char(','));
}

// Runs sql on h (texts bound to its "?" in order), calling row for each row;
// false with *failure set (the engine's failure on the file at path) when
// it fails. The statement is finished on return.
bool eachRow(sqlite3 *h, const QString &path, const QString &sql, const QStringList &params,
             const std::function<void(sqlite3_stmt *)> &row, Failure *failure)
{
    Statement q(h, sql);
    if (!q)
        return failWith(failure, engineFailure(h, path));
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray text = params.at(i).toUtf8();
        sqlite3_bind_text(q.get(), i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW)
        if (row)
            row(q.get());
    if (rc != SQLITE_DONE)
        return failWith(failure, engineFailure(h, path));
    return true;
}

// The first column of the first row of sql on h (a null text when there is
// no row), or an invalid value with *failure set when it fails.
QVariant firstValue(sqlite3 *h, const QString &path, const QString &sql, Failure *failure)
{
    QVariant out;
    bool any = false;
    if (!eachRow(h, path, sql, {}, [&](sqlite3_stmt *q) {
            if (any)
                return;
            any = true;
            switch (sqlite3_column_type(q, 0)) {
            case SQLITE_INTEGER:
                out = qint64(sqlite3_column_int64(q, 0));
                break;
            case SQLITE_FLOAT:
                out = sqlite3_column_double(q, 0);
                break;
            case SQLITE_NULL:
                out = QVariant(QMetaType::fromType<QString>());
                break;
            default:
                out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)),
                                        sqlite3_column_bytes(q, 0));
                break;
            }
        }, failure))
        return QVariant();
    if (!any)
        return QVariant(QMetaType::fromType<QString>());  // valid but null: no row
    return out;
}

QString textOf(sqlite3_stmt *q, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, column)),
                             sqlite3_column_bytes(q, column));
}

// The project number in column `column` of row as the engine holds it: its
// UTF-8 bytes exactly (two numbers of different bytes never match, whatever
// they hold); false for a number that is no text (null never matches).
bool numberBytes(sqlite3_stmt *row, int column, QByteArray *out)
{
    if (sqlite3_column_type(row, column) != SQLITE_TEXT)
        return false;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    *out = QByteArray(text ? text : "", sqlite3_column_bytes(row, column));
    return true;
}

}  // namespace Engine
}  // namespace UploadStore
