/*
 * Deletes every row of each schema table inside one transaction, reporting progress after each
 * table and after the commit, and letting the caller cancel between steps or during a long delete.
 * Any failure or cancel returns before the commit is reached.
 */
#include "uploadstore.h"

#include "database.h"
#include "schema.h"
#include "uploadengine.h"

namespace UploadStore {

using namespace Engine;

bool clearAll(Database &db, const Steps &steps, Failure *failure)
{
    const QString stopped = QStringLiteral("清空已取消，没有删除任何数据。");
    const QVector<const Schema::Table *> &tables = Schema::allTables();
    // With five tables, total is 6: steps sees 0/6 first, 5/6 after the deletes, 6/6 after the
    // commit.
    const qint64 total = tables.size() + 1;  // each table, then the commit
    qint64 done = 0;
    // With no steps given, the work is never cancelled.
    const auto goOn = [&] { return !steps || steps(done, total); };

    if (!db.isOpen())
        return failWith(failure, db.lastFailure());
    if (!goOn())
        return Failure::set(failure, Failure::Cancelled, stopped);
    Transaction tx(db);
    if (!tx.isActive())
        return failWith(failure, db.lastFailure());
    const QString notCleared = QStringLiteral("清空数据时出错，没有删除任何数据。\n%1");
    {
        // A long statement stops too when the work is cancelled.
        StopWhen stop(db.handle(), [&] { return !goOn(); });
        for (const Schema::Table *t : tables) {
            if (!db.exec(QStringLiteral("delete from %1 ").arg(t->name)))
                return stop.stopped() ? Failure::set(failure, Failure::Cancelled, stopped)
                                      : failWith(failure, within(notCleared, db.lastFailure()));
            ++done;
            if (!goOn())
                return Failure::set(failure, Failure::Cancelled, stopped);
        }
    }
    // From here on the clearing is no longer stopped.
    if (!tx.commit())
        return failWith(failure, within(notCleared, db.lastFailure()));
    // Once committed, steps' answer is ignored because the rows are already gone.
    ++done;
    if (steps)
        steps(done, total);
    return true;
}

bool clearAll(Database &db, Failure *failure)
{
    return clearAll(db, {}, failure);
}

}  // namespace UploadStore
