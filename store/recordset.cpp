#include "recordset.h"

#include "database.h"
#include "schema.h"

#include <QSqlQuery>

#include <sqlite3.h>

RecordSet::RecordSet(Database &db) : m_db(db) {}

bool RecordSet::open(const Query &query)
{
    close();
    m_query = query;
    m_error.clear();
    if (!m_db.isOpen())
        return fail(m_db.lastError());
    m_fields = m_db.columns(query.table);
    if (m_fields.isEmpty())
        return fail(m_db.lastError().isEmpty()
                        ? QStringLiteral("数据库中没有数据表“%1”。").arg(query.table)
                        : m_db.lastError());
    const QString t = Database::ident(query.table);
    const QString num = Database::ident(Schema::kProjectNumber);
    QString sql = QStringLiteral("select rowid from %1").arg(t);
    QVariantList params;
    if (query.byNumber) {
        sql += QStringLiteral(" where %1 = ?").arg(num);
        params << query.number;
    }
    if (query.ordered)
        sql += QStringLiteral(" order by %1, rowid").arg(num);
    QVector<qint64> ids;
    if (!m_db.select(sql, params, [&](const QSqlQuery &q) { ids << q.value(0).toLongLong(); }))
        return fail(m_db.lastError());
    m_ids = std::move(ids);
    m_isOpen = true;
    m_pos = m_ids.isEmpty() ? -1 : 0;
    return true;
}

void RecordSet::close()
{
    m_isOpen = false;
    m_ids.clear();
    m_pos = -1;
    m_cachedId = -1;
    m_cache.clear();
    m_adding = false;
    m_assigned.clear();
    m_assignedOrder.clear();
}

void RecordSet::moveTo(int index)
{
    // Moving away drops an assignment that was not stored with update().
    m_expectId = -1;
    m_expected.clear();
    m_adding = false;
    m_assigned.clear();
    m_assignedOrder.clear();
    if (index < 0)
        m_pos = -1;
    else if (index >= m_ids.size())
        m_pos = m_ids.size();
    else
        m_pos = index;
}

QVector<QVariant> RecordSet::rowValues(qint64 id)
{
    if (id == m_cachedId && !m_cache.isEmpty())
        return m_cache;
    QStringList cols;
    for (const QString &f : m_fields)
        cols << Database::ident(f);
    const QString sql = QStringLiteral("select %1 from %2 where rowid = ?")
                            .arg(cols.join(QLatin1Char(',')), Database::ident(m_query.table));
    QVector<QVariant> row;
    bool found = false;
    if (!m_db.select(sql, {id}, [&](const QSqlQuery &q) {
            found = true;
            row.reserve(m_fields.size());
            for (int i = 0; i < m_fields.size(); ++i)
                row << q.value(i);
        })) {
        fail(m_db.lastError());
        return {};
    }
    if (!found) {
        fail(QStringLiteral("该记录已被删除或不存在。"));
        return {};
    }
    m_cachedId = id;
    m_cache = row;
    return row;
}

bool RecordSet::loadCurrent()
{
    if (eof())
        return false;
    return !rowValues(m_ids.at(m_pos)).isEmpty();
}

QVariant RecordSet::value(const QString &column)
{
    return value(m_fields.indexOf(column));
}

QVariant RecordSet::value(int index)
{
    if (index < 0 || index >= m_fields.size() || !loadCurrent())
        return QVariant();
    return m_cache.at(index);
}

void RecordSet::addNew()
{
    m_adding = true;
    m_assigned.clear();
    m_assignedOrder.clear();
}

void RecordSet::setValue(const QString &column, const QVariant &value)
{
    if (!m_assigned.contains(column))
        m_assignedOrder << column;
    m_assigned.insert(column, value);
}

void RecordSet::cancelUpdate()
{
    m_adding = false;
    m_assigned.clear();
    m_assignedOrder.clear();
}

bool RecordSet::update()
{
    m_error.clear();
    if (!m_isOpen)
        return fail(QStringLiteral("记录集尚未打开。"));
    for (const QString &c : std::as_const(m_assignedOrder))
        if (!m_fields.contains(c))
            return fail(QStringLiteral("数据表“%1”中没有字段“%2”。").arg(m_query.table, c));
    QVariantList params;
    QStringList cols;
    for (const QString &c : std::as_const(m_assignedOrder)) {
        cols << Database::ident(c);
        params << m_assigned.value(c);
    }
    const QString t = Database::ident(m_query.table);
    if (m_adding) {
        QString sql;
        if (cols.isEmpty()) {
            sql = QStringLiteral("insert into %1 default values").arg(t);
        } else {
            QStringList marks;
            for (int i = 0; i < cols.size(); ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(t, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        }
        if (!m_db.execWrite(sql, params))
            return fail(m_db.lastError());
        const QVariant id = m_db.scalar(QStringLiteral("select last_insert_rowid()"));
        m_adding = false;
        m_assigned.clear();
        m_assignedOrder.clear();
        m_ids << id.toLongLong();
        m_pos = m_ids.size() - 1;
        m_cachedId = -1;
        return true;
    }
    if (eof())
        return fail(QStringLiteral("没有当前记录。"));
    if (cols.isEmpty())
        return true;
    QStringList sets;
    for (const QString &c : std::as_const(cols))
        sets << c + QStringLiteral(" = ?");
    const qint64 id = m_ids.at(m_pos);
    params << id;
    const QString guard = expectedClause(id, params);
    const QString sql = QStringLiteral("update %1 set %2 where rowid = ?%3").arg(t, sets.join(QLatin1Char(',')), guard);
    if (!m_db.execWrite(sql, params))
        return fail(m_db.lastError());
    if (!guard.isEmpty() && !checkUnchanged(id))
        return false;  // the assignment is kept for another try after a refresh
    m_expectId = -1;
    m_expected.clear();
    m_assigned.clear();
    m_assignedOrder.clear();
    m_cachedId = -1;
    return true;
}

bool RecordSet::deleteCurrent()
{
    m_error.clear();
    if (eof())
        return fail(QStringLiteral("没有当前记录。"));
    const qint64 id = m_ids.at(m_pos);
    QVariantList params{id};
    const QString guard = expectedClause(id, params);
    if (!m_db.execWrite(QStringLiteral("delete from %1 where rowid = ?%2").arg(Database::ident(m_query.table), guard), params))
        return fail(m_db.lastError());
    if (!guard.isEmpty() && !checkUnchanged(id))
        return false;
    m_expectId = -1;
    m_expected.clear();
    m_ids.remove(m_pos);
    m_cachedId = -1;
    m_adding = false;
    m_assigned.clear();
    m_assignedOrder.clear();
    return true;
}

void RecordSet::expectValues(qint64 id, const QVector<QVariant> &values)
{
    m_expectId = id;
    m_expected = values;
}

QString RecordSet::expectedClause(qint64 id, QVariantList &params) const
{
    if (id != m_expectId || m_expected.size() != m_fields.size())
        return QString();
    QString clause;
    for (int i = 0; i < m_fields.size(); ++i) {
        clause += QStringLiteral(" and %1 is ?").arg(Database::ident(m_fields.at(i)));
        params << m_expected.at(i);
    }
    return clause;
}

bool RecordSet::checkUnchanged(qint64 id)
{
    sqlite3 *h = m_db.handle();
    if (!h || sqlite3_changes(h) > 0)
        return true;
    const QVariant exists = m_db.scalar(
        QStringLiteral("select count(*) from %1 where rowid = ?").arg(Database::ident(m_query.table)), {id});
    if (exists.isValid() && exists.toLongLong() == 0)
        return true;  // gone altogether: nothing to change
    return fail(QStringLiteral("该记录已在其他窗口中被修改，本次操作未能完成。请刷新后再试。"));
}

bool RecordSet::fail(const QString &message)
{
    m_error = message;
    return false;
}
