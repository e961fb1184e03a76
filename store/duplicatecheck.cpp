#include "duplicatecheck.h"

#include "database.h"
#include "schema.h"

#include <QSqlQuery>

namespace DuplicateCheck {

Result lowestRepeatedNumber(Database &db, QString *number, Repeated *found)
{
    const QString num = Database::ident(Schema::kProjectNumber);
    // Grouping compares as the where clause does (binary text); ordering by
    // the number gives the lowest first, as the walk in number order would.
    const QString sql = QStringLiteral("select %1, typeof(%1), count(*), %3, min(rowid) from %2 where %1 is not null"
                                       " group by %1 having count(*) > 1 order by %1 limit 1")
                            .arg(num, Database::ident(Schema::summary().name),
                                 Database::rowVersionOf({Schema::kProjectNumber}));
    bool any = false;
    Repeated first;
    if (!db.select(sql, {}, [&](const QSqlQuery &q) {
            any = true;
            first = {q.value(0), q.value(1).toString(), q.value(2).toLongLong(), q.value(3).toByteArray(),
                     q.value(4).toLongLong()};
        }))
        return Result::Failed;
    if (!any)
        return Result::None;
    *number = first.number.toString();
    if (found)
        *found = std::move(first);
    return Result::Found;
}

bool repeatedNumbers(Database &db, QVector<Repeated> *numbers)
{
    numbers->clear();
    const QString num = Database::ident(Schema::kProjectNumber);
    // One grouped query, as lowestRepeatedNumber() groups: every number it
    // would find, lowest first. A huge number crosses into the program as
    // its beginning only; its key is the digest of all of it.
    const QString sql = QStringLiteral("select case when length(%1) > %3 then substr(%1, 1, %3 + 1) else %1 end,"
                                       " typeof(%1), count(*), %4, min(rowid) from %2 where %1 is not null group by %1"
                                       " having count(*) > 1 order by %1")
                            .arg(num, Database::ident(Schema::summary().name))
                            .arg(kShownLength)
                            .arg(Database::rowVersionOf({Schema::kProjectNumber}));
    QVector<Repeated> found;
    if (!db.select(sql, {}, [&](const QSqlQuery &q) {
            found.append({q.value(0), q.value(1).toString(), q.value(2).toLongLong(), q.value(3).toByteArray(),
                          q.value(4).toLongLong()});
        }))
        return false;
    *numbers = std::move(found);
    return true;
}

bool differingColumns(Database &db, const QString &table, const QVector<qint64> &ids, QStringList *columns)
{
    columns->clear();
    const QStringList fields = db.columns(table);
    if (fields.isEmpty())
        return db.lastFailure().isSet() ? false : db.fail(QStringLiteral("数据库中没有数据表“%1”。").arg(table));
    if (ids.size() < 2)
        return true;
    // Per column, how many different values the rows hold: the digest of
    // each value exactly as stored (storage class and bytes), the empty
    // text taken as no value.
    QStringList counts;
    for (const QString &f : fields)
        counts << QStringLiteral("count(distinct %1(nullif(%2, '')))")
                      .arg(QLatin1String(Database::kRowVersionFunction), Database::ident(f));
    QStringList marks;
    QVariantList params;
    for (qint64 id : ids) {
        marks << QStringLiteral("?");
        params << id;
    }
    const QString sql = QStringLiteral("select %1 from %2 where rowid in (%3)")
                            .arg(counts.join(QLatin1Char(',')), Database::ident(table), marks.join(QLatin1Char(',')));
    QStringList differing;
    if (!db.select(sql, params, [&](const QSqlQuery &q) {
            for (int i = 0; i < fields.size(); ++i)
                if (q.value(i).toLongLong() > 1)
                    differing << fields.at(i);
        }))
        return false;
    *columns = differing;
    return true;
}

}  // namespace DuplicateCheck
