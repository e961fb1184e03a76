#include "duplicatecheck.h"

#include "database.h"
#include "schema.h"

#include <QSqlQuery>

namespace DuplicateCheck {

Result lowestRepeatedNumber(Database &db, QString *number)
{
    const QString num = Database::ident(Schema::kProjectNumber);
    // Grouping compares as the where clause does (binary text); ordering by
    // the number gives the lowest first, as the walk in number order would.
    const QString sql = QStringLiteral("select %1 from %2 where %1 is not null group by %1"
                                       " having count(*) > 1 order by %1 limit 1")
                            .arg(num, Database::ident(Schema::summary().name));
    bool found = false;
    QString value;
    if (!db.select(sql, {}, [&](const QSqlQuery &q) {
            found = true;
            value = q.value(0).toString();
        }))
        return Result::Failed;
    if (!found)
        return Result::None;
    *number = value;
    return Result::Found;
}

}  // namespace DuplicateCheck
