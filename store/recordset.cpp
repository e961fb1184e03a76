/*
 * Implements RecordSet on top of Database: open() reads only the rowids the query selects, in its
 * order, and later reads fetch a row's values by id through readRows(), caching one row together
 * with its version. Assignments wait in m_assigned and m_assignedOrder until update() turns them
 * into an insert or an update. Every write names its row by rowid and can carry a version guard
 * from expectedClause(). When a write changes nothing, changedOne() and failUnchanged() tell a row
 * that is gone from one that was changed. Each failure lands in m_failure through fail(), which
 * returns false so that callers can return it directly.
 */
#include "recordset.h"

#include "database.h"
#include "schema.h"

#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>

RecordSet::RecordSet(Database &db) : m_db(db) {}

QString RecordSet::exportStatement(const QString &table)
{
    // rowid as the second key keeps rows sharing a number in the order they were stored, the same
    // order open() gives an ordered query.
    return QStringLiteral("select * from %1 order by %2, rowid")
        .arg(Database::ident(table), Database::ident(Schema::kProjectNumber));
}

bool RecordSet::open(const Query &query)
{
    // Clearing first means a failed open leaves no ids, cache or pending edit from the previous
    // query; m_query is set even on failure, so requery() retries the same query.
    close();
    m_query = query;
    m_failure.clear();
    if (!m_db.isOpen())
        return fail(m_db.lastFailure());
    // An empty column list means either the database failed or the table does not exist; whether
    // the database recorded a failure decides which message is given.
    m_fields = m_db.columns(query.table);
    if (m_fields.isEmpty())
        return m_db.lastFailure().isSet() ? fail(m_db.lastFailure())
                                          : fail(QStringLiteral("数据库中没有数据表“%1”。").arg(query.table));
    const QString t = Database::ident(query.table);
    const QString num = Database::ident(Schema::kProjectNumber);
    // Only rowids are selected here; values are read by id later, so no statement stays open after
    // this call.
    QString sql = QStringLiteral("select rowid from %1").arg(t);
    QVariantList params;
    if (query.byNumber) {
        sql += QStringLiteral(" where %1 = ?").arg(num);
        params << query.number;
    } else if (!query.numberKey.isEmpty()) {
        // The number found by its digest (in the row named first, else in
        // any row), then every row holding it; rows without a number never.
        const QString digest = Database::rowVersionOf({Schema::kProjectNumber});
        // The first subquery takes the number from row numberRow only if that row's digest
        // matches; if the row is gone or its digest differs, the second takes it from any numbered
        // row with that digest. If neither finds one, coalesce yields null and "= null" matches no
        // row.
        sql += QStringLiteral(" where %1 = coalesce((select %1 from %2 where rowid = ? and %3 = ?),"
                              " (select %1 from %2 where %1 is not null and %3 = ? limit 1))")
                   .arg(num, t, digest);
        // Bound in the order the placeholders appear: the row hint, then the key for each
        // subquery.
        params << query.numberRow << query.numberKey << query.numberKey;
        // Added only when no later order clause follows, since a statement cannot carry two.
        if (query.sortColumn.isEmpty() && !query.ordered)
            sql += QStringLiteral(" order by rowid");
    }
    if (!query.sortColumn.isEmpty()) {
        // The sort column is spliced into the SQL text, so it must be one of the table's own
        // columns.
        if (!m_fields.contains(query.sortColumn))
            return fail(QStringLiteral("数据表“%1”中没有字段“%2”。").arg(query.table, query.sortColumn));
        sql += QStringLiteral(" order by %1%2, rowid")
                   .arg(Database::ident(query.sortColumn),
                        query.descending ? QStringLiteral(" desc") : QString());
    } else if (query.ordered) {
        sql += QStringLiteral(" order by %1, rowid").arg(num);
    }
    QVector<qint64> ids;
    if (!m_db.select(sql, params, [&](const QSqlQuery &q) { ids << q.value(0).toLongLong(); }))
        return fail(m_db.lastFailure());
    m_ids = std::move(ids);
    m_isOpen = true;
    // With no rows the position is -1, so eof() holds at once.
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
    m_cacheVersion.clear();
    m_adding = false;
    m_assigned.clear();
    m_assignedOrder.clear();
}

void RecordSet::moveTo(int index)
{
    // Moving away drops an assignment that was not stored with update().
    forgetExpectation();
    m_adding = false;
    m_assigned.clear();
    m_assignedOrder.clear();
    // Out-of-range indexes are clamped: with 3 rows, moveTo(5) gives position 3 (eof), and
    // movePrevious() from there returns to row 2.
    if (index < 0)
        m_pos = -1;
    else if (index >= m_ids.size())
        m_pos = m_ids.size();
    else
        m_pos = index;
}

QVector<QVariant> RecordSet::rowValues(qint64 id)
{
    // Writes set m_cachedId to -1, so a row is only served from the cache when nothing has been
    // stored since it was read.
    if (id == m_cachedId && !m_cache.isEmpty())
        return m_cache;
    QVector<QVariant> row;
    QByteArray version;
    bool found = false;
    if (!readRows({id}, 0, true, [&](qint64, QVector<QVariant> &values, const QByteArray &v) {
            found = true;
            row = std::move(values);
            version = v;
        })) {
        // readRows() has already recorded the failure.
        return {};
    }
    // The select succeeded but returned no row, so no row has that id any more.
    if (!found) {
        fail(Failure(Failure::RowGone, QStringLiteral("该记录已被删除或不存在。")));
        return {};
    }
    m_cachedId = id;
    m_cache = row;
    m_cacheVersion = version;
    return row;
}

bool RecordSet::readRows(const QVector<qint64> &ids, int textLimit, bool withVersion,
                         const std::function<void(qint64, QVector<QVariant> &, const QByteArray &)> &onRow)
{
    if (ids.isEmpty())
        return true;
    QStringList cols;
    for (const QString &f : std::as_const(m_fields)) {
        const QString c = Database::ident(f);
        // Only a text or blob can be that long; a number keeps its class.
        cols << (textLimit > 0 ? QStringLiteral("case when length(%1) > %2 then substr(%1, 1, %3) else %1 end")
                                     .arg(c)
                                     .arg(textLimit)
                                     .arg(textLimit + 1)
                               : c);
    }
    // The version is the last column: rowid sits at index 0, the fields at 1..n, the version at
    // n+1.
    if (withVersion)
        cols << Database::rowVersionOf(m_fields);
    QVariantList params;
    QStringList marks;
    for (qint64 id : ids) {
        params << id;
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("select rowid, %1 from %2 where rowid in (%3)")
                            .arg(cols.join(QLatin1Char(',')), Database::ident(m_query.table),
                                 marks.join(QLatin1Char(',')));
    const int n = m_fields.size();
    // Rows come back in whatever order the engine gives them, not the order of ids, so onRow
    // receives each row's id.
    const bool ok = m_db.select(sql, params, [&](const QSqlQuery &q) {
        QVector<QVariant> values;
        values.reserve(n);
        for (int i = 0; i < n; ++i)
            values << q.value(i + 1);
        const QByteArray version = withVersion ? q.value(n + 1).toByteArray() : QByteArray();
        onRow(q.value(0).toLongLong(), values, version);
    });
    // True on success; otherwise the database failure is recorded and false is returned.
    return ok || fail(m_db.lastFailure());
}

bool RecordSet::loadCurrent()
{
    if (eof())
        return false;
    // rowValues() fills m_cache as it reads, and value(int) then reads from that cache.
    return !rowValues(m_ids.at(m_pos)).isEmpty();
}

QVariant RecordSet::value(const QString &column)
{
    // An unknown column gives index -1, so the result is an invalid QVariant.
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
    // Assigning a column again replaces its value but keeps its first place, so columns and
    // parameters stay aligned.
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
    m_failure.clear();
    if (!m_isOpen)
        return fail(QStringLiteral("记录集尚未打开。"));
    // Every column is checked before any SQL is built, so an unknown column writes nothing.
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
        // A new row with no assignments is still inserted, holding the columns' defaults.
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
            return fail(m_db.lastFailure());
        // The new id is appended and made current whether or not it fits the query's filter or
        // order.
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
    // An edit of an existing row with no assignments succeeds without writing.
    if (cols.isEmpty())
        return true;
    QStringList sets;
    for (const QString &c : std::as_const(cols))
        sets << c + QStringLiteral(" = ?");
    const qint64 id = m_ids.at(m_pos);
    // Parameters follow the placeholders: the set values, then the rowid, then any expected
    // version that expectedClause() appends.
    params << id;
    const QString guard = expectedClause(id, params);
    const QString sql = QStringLiteral("update %1 set %2 where rowid = ?%3").arg(t, sets.join(QLatin1Char(',')), guard);
    if (!m_db.execWrite(sql, params))
        return fail(m_db.lastFailure());
    if (!changedOne())
        return failUnchanged(id);  // the assignment is kept for another try after a refresh
    // The stored row no longer holds the version that was expected, so the expectation is dropped.
    forgetExpectation();
    m_assigned.clear();
    m_assignedOrder.clear();
    m_cachedId = -1;
    return true;
}

qint64 RecordSet::highestRowId() const
{
    qint64 highest = 0;
    for (qint64 id : m_ids)
        highest = std::max(highest, id);
    return highest;
}

int RecordSet::holdsAddedRow(const QVector<Assignment> &values, qint64 after)
{
    m_failure.clear();
    // "after" limits the search to rows added after that id; "is" matches a null value against a
    // null column, where "=" would not.
    QStringList terms{QStringLiteral("rowid > ?")};
    QVariantList params{after};
    for (const Assignment &a : values) {
        if (!m_fields.contains(a.column)) {
            fail(QStringLiteral("数据表“%1”中没有字段“%2”。").arg(m_query.table, a.column));
            return -1;
        }
        // As the column compares what an insert of the value would store.
        terms << Database::ident(a.column) + QStringLiteral(" is ?");
        params << a.value;
    }
    const QVariant v = m_db.scalar(QStringLiteral("select exists (select 1 from %1 where %2)")
                                       .arg(Database::ident(m_query.table), terms.join(QStringLiteral(" and "))),
                                   params);
    if (!v.isValid()) {
        fail(m_db.lastFailure());
        return -1;
    }
    // exists() yields 0 or 1.
    return v.toInt() ? 1 : 0;
}

bool RecordSet::deleteCurrent()
{
    m_failure.clear();
    if (eof())
        return fail(QStringLiteral("没有当前记录。"));
    const qint64 id = m_ids.at(m_pos);
    QVariantList params{id};
    const QString guard = expectedClause(id, params);
    if (!m_db.execWrite(QStringLiteral("delete from %1 where rowid = ?%2").arg(Database::ident(m_query.table), guard), params))
        return fail(m_db.lastFailure());
    // fail() always returns false, so this returns false when nothing was deleted unless the
    // reason was RowGone; a changed row or a database failure leaves the ids untouched.
    const bool deleted = changedOne();
    if (!deleted && !failUnchanged(id) && !m_failure.is(Failure::RowGone))
        return false;
    // Deleted, or gone already: either way the row is no longer there.
    forgetExpectation();
    // After the removal, m_pos indexes the row that followed, or equals count() (eof) if the
    // removed row was last.
    m_ids.remove(m_pos);
    m_cachedId = -1;
    m_adding = false;
    m_assigned.clear();
    m_assignedOrder.clear();
    // A row that was already gone still returns false, with RowGone recorded.
    return deleted;
}

void RecordSet::expectVersion(qint64 id, const QByteArray &version)
{
    m_expectId = id;
    m_expected = version;
}

void RecordSet::forgetExpectation()
{
    m_expectId = -1;
    m_expected.clear();
}

QString RecordSet::expectedClause(qint64 id, QVariantList &params) const
{
    // The guard applies only when the expectation is for this very id; any other write goes
    // unguarded.
    if (id != m_expectId || m_expected.isEmpty())
        return QString();
    params << m_expected;
    return QStringLiteral(" and %1 = ?").arg(Database::rowVersionOf(m_fields));
}

bool RecordSet::changedOne() const
{
    sqlite3 *h = m_db.handle();
    return !h || sqlite3_changes(h) > 0;
}

bool RecordSet::failUnchanged(qint64 id)
{
    // A count of 0 means the row is gone; otherwise the guard must have rejected it.
    const QVariant exists = m_db.scalar(
        QStringLiteral("select count(*) from %1 where rowid = ?").arg(Database::ident(m_query.table)), {id});
    if (!exists.isValid())
        return fail(m_db.lastFailure());
    if (exists.toLongLong() == 0)
        return fail(Failure(Failure::RowGone, QStringLiteral("该记录已不在数据库中（可能已在其他窗口中删除）。")));
    return fail(Failure(Failure::RowChanged, QStringLiteral("该记录已在其他窗口中被修改，本次操作未能完成。请刷新后再试。")));
}

bool RecordSet::replaceCurrent(const QVector<Assignment> &values, const QStringList &keep)
{
    m_failure.clear();
    if (!m_isOpen || eof())
        return fail(QStringLiteral("没有当前记录。"));
    // Maps each column to its index in values; a column listed twice takes its last value.
    QHash<QString, int> assigned;
    for (int i = 0; i < values.size(); ++i) {
        if (!m_fields.contains(values.at(i).column))
            return fail(QStringLiteral("数据表“%1”中没有字段“%2”。").arg(m_query.table, values.at(i).column));
        assigned.insert(values.at(i).column, i);
    }
    // Every column of the new row: a value, the stored value, or null.
    QStringList cols, exprs;
    QVariantList params;
    // Example: fields A, B, C with values {A: 1} and keep {B} give "insert (A,B,C) select ?, B,
    // null from t where rowid = ?", which copies B exactly as stored.
    for (const QString &f : std::as_const(m_fields)) {
        cols << Database::ident(f);
        if (assigned.contains(f)) {
            exprs << QStringLiteral("?");
            params << values.at(assigned.value(f)).value;
        } else if (keep.contains(f)) {
            exprs << Database::ident(f);
        } else {
            exprs << QStringLiteral("null");
        }
    }
    const qint64 id = m_ids.at(m_pos);
    params << id;
    const QString guard = expectedClause(id, params);
    const QString t = Database::ident(m_query.table);
    qint64 newId = -1;
    {
        // Each early return below leaves tx uncommitted.
        Transaction tx(m_db);
        if (!tx.isActive())
            return fail(m_db.lastFailure());
        if (!m_db.exec(QStringLiteral("insert into %1 (%2) select %3 from %1 where rowid = ?%4")
                           .arg(t, cols.join(QLatin1Char(',')), exprs.join(QLatin1Char(',')), guard),
                       params))
            return fail(m_db.lastFailure());
        sqlite3 *h = m_db.handle();
        if (!h)
            return fail(QStringLiteral("数据库文件未能打开：%1").arg(m_db.path()));
        // No row was inserted, so the select found nothing: the row is gone or the guard rejected
        // it.
        if (sqlite3_changes(h) == 0)
            return failUnchanged(id);
        newId = sqlite3_last_insert_rowid(h);
        // The old row is deleted without a guard, since the guarded insert has already confirmed
        // its contents.
        if (!m_db.exec(QStringLiteral("delete from %1 where rowid = ?").arg(t), {id}))
            return fail(m_db.lastFailure());
        if (!tx.commit())
            return fail(m_db.lastFailure());
    }
    forgetExpectation();
    // The replacement row gets a new id at the end of m_ids and becomes current, so the position
    // moves to the last row.
    m_ids.remove(m_pos);
    m_ids << newId;
    m_pos = m_ids.size() - 1;
    m_cachedId = -1;
    m_adding = false;
    m_assigned.clear();
    m_assignedOrder.clear();
    return true;
}

// Messages that carry no database code are recorded as Failure::Other.
bool RecordSet::fail(const QString &message)
{
    return fail(Failure(Failure::Other, message));
}

bool RecordSet::fail(const Failure &failure)
{
    m_failure = failure;
    return false;
}
