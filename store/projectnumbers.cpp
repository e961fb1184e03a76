#include "projectnumbers.h"

#include "database.h"
#include "schema.h"

#include <QSqlQuery>

namespace ProjectNumbers {

bool stored(Database &db, QStringList *out, Failure *failure, int limit)
{
    out->clear();
    const QString num = Database::ident(Schema::kProjectNumber);
    // Only texts: a number stored as a value of another class is offered as
    // its text all the same, a blob is not a number one types.
    const QString sql = QStringLiteral("select distinct cast(%1 as text) from %2"
                                       " where %1 is not null and typeof(%1) <> 'blob' and %1 <> ''"
                                       " order by 1 limit ?")
                            .arg(num, Database::ident(Schema::summary().name));
    QStringList found;
    if (!db.select(sql, {limit}, [&](const QSqlQuery &q) { found << q.value(0).toString(); })) {
        if (failure)
            *failure = db.lastFailure();
        return false;
    }
    *out = found;
    return true;
}

}  // namespace ProjectNumbers
