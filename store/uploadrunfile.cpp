#include "uploadstore.h"

#include "database.h"
#include "schema.h"
#include "uploadengine.h"

#include <QSet>

#include <sqlite3.h>

namespace UploadStore {

using namespace Engine;

QString conflictText(Conflict mode)
{
    switch (mode) {
    case Conflict::Replace:
        return QStringLiteral("替换");
    case Conflict::Skip:
        return QStringLiteral("跳过");
    case Conflict::Append:
        break;
    }
    return QStringLiteral("追加");
}

QString FileOutcome::resultText(Result result)
{
    switch (result) {
    case Imported:
        return QStringLiteral("已导入");
    case Skipped:
        return QStringLiteral("已跳过");
    case NotImported:
        break;
    }
    return QStringLiteral("未导入");
}

FileOutcome notReached(const QString &path)
{
    FileOutcome o;
    o.path = path;
    o.rows.fill(0, importTables().size());
    o.result = FileOutcome::NotImported;
    o.reason = QStringLiteral("接收已取消，没有处理这个文件。");
    o.cancelled = true;
    return o;
}

namespace {
// The distinct project numbers of db's summaries (texts, the empty one
// too), as their bytes, in order. Compared as the import writes them, byte
// for byte: a collation the file declares for the column (NOCASE folds "ABC"
// and "abc") does not count.
bool numbersOf(sqlite3 *h, const QString &path, const QString &schema, QList<QByteArray> *numbers, Failure *failure)
{
    numbers->clear();
    Statement q(h, QStringLiteral("select distinct %1 collate binary from %2.%3 where typeof(%1) = 'text' order by 1")
                       .arg(Database::ident(Schema::kProjectNumber), schema, Database::ident(Schema::summary().name)));
    if (!q)
        return failWith(failure, engineFailure(h, path));
    int rc;
    QByteArray n;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW)
        if (numberBytes(q.get(), 0, &n))
            numbers->append(n);
    if (rc != SQLITE_DONE)
        return failWith(failure, engineFailure(h, path));
    return true;
}

// Of numbers, those that summaries of local hold now, in order. Read anew
// at each call (another window or program may have added or deleted
// projects since the last), in one pass over the local summaries (which have
// no index on their numbers), each looked up among the numbers asked about,
// which go into a table of the connection's own. Inside the import's
// transaction it is what the import decides on.
bool heldLocally(Database &local, const QList<QByteArray> &numbers, QList<QByteArray> *held, Failure *failure)
{
    held->clear();
    if (numbers.isEmpty())
        return true;
    sqlite3 *h = local.handle();
    if (!local.exec(QStringLiteral("create temp table if not exists lintora_asked (n text primary key)"))
        || !local.exec(QStringLiteral("delete from temp.lintora_asked")))
        return failWith(failure, local.lastFailure());
    {
        Statement add(h, QStringLiteral("insert or ignore into temp.lintora_asked values (?)"));
        if (!add)
            return failWith(failure, engineFailure(h, local.path()));
        for (const QByteArray &n : numbers) {
            sqlite3_bind_text(add.get(), 1, n.constData(), int(n.size()), SQLITE_STATIC);
            if (sqlite3_step(add.get()) != SQLITE_DONE)
                return failWith(failure, engineFailure(h, local.path()));
            sqlite3_reset(add.get());
        }
    }
    QSet<QByteArray> found;
    {
        Statement q(h, QStringLiteral("select distinct %1 from main.%2 where typeof(%1) = 'text' and %1 collate binary in "
                                      "(select n from temp.lintora_asked)")
                           .arg(Database::ident(Schema::kProjectNumber), Database::ident(Schema::summary().name)));
        if (!q)
            return failWith(failure, engineFailure(h, local.path()));
        int rc;
        QByteArray n;
        while ((rc = sqlite3_step(q.get())) == SQLITE_ROW)
            if (numberBytes(q.get(), 0, &n))
                found.insert(n);
        if (rc != SQLITE_DONE)
            return failWith(failure, engineFailure(h, local.path()));
    }
    for (const QByteArray &n : numbers)
        if (found.contains(n))
            held->append(n);
    return true;
}

// The numbers as texts to show.
QStringList shown(const QList<QByteArray> &numbers)
{
    QStringList out;
    out.reserve(numbers.size());
    for (const QByteArray &n : numbers)
        out << QString::fromUtf8(n);
    return out;
}

// What the replacement keeps of the local summaries: the office's own
// judgements, and 检索收录, which the import never brings.
const QStringList &keptColumns()
{
    static const QStringList columns{QStringLiteral("系统初评"), QStringLiteral("综合评价"), QStringLiteral("检索收录")};
    return columns;
}

// Deletes the local rows of the numbers in the five tables, keeping the
// judgements of their summaries in a table of the connection's own (one row
// a number); numbers whose summaries disagree on them go to *appended
// instead and are left alone. Inside the caller's transaction.
bool deleteReplaced(Database &local, const QList<QByteArray> &numbers, QList<QByteArray> *replaced,
                    QList<QByteArray> *appended, qint64 *deleted, Failure *failure)
{
    const QString summary = Database::ident(Schema::summary().name);
    const QString number = Database::ident(Schema::kProjectNumber);
    const QString kept = identList(keptColumns());
    if (!local.exec(QStringLiteral("create temp table if not exists lintora_kept (n text primary key, %1)").arg(kept))
        || !local.exec(QStringLiteral("delete from temp.lintora_kept")))
        return failWith(failure, local.lastFailure());
    // The kept values of a row in one text, storage class and all.
    QStringList quoted;
    for (const QString &c : keptColumns())
        quoted << QStringLiteral("quote(%1)").arg(Database::ident(c));
    const QString versionOf = quoted.join(QStringLiteral(" || ',' || "));
    // A number is bound as its bytes, compared as the text they make.
    for (const QByteArray &n : numbers) {
        const QVariant versions =
            local.scalar(QStringLiteral("select count(distinct %1) from main.%2 where %3 = cast(? as text)")
                             .arg(versionOf, summary, number),
                         {n});
        if (!versions.isValid())
            return failWith(failure, local.lastFailure());
        if (versions.toLongLong() > 1) {
            appended->append(n);
            continue;
        }
        if (!local.exec(QStringLiteral("insert into temp.lintora_kept (n, %1) select %2, %1 from main.%3 where %2 = cast(? as text) limit 1")
                            .arg(kept, number, summary),
                        {n}))
            return failWith(failure, local.lastFailure());
        for (const ImportTable &t : importTables()) {
            if (!local.exec(QStringLiteral("delete from main.%1 where %2 = cast(? as text)").arg(Database::ident(t.table), number), {n}))
                return failWith(failure, local.lastFailure());
            *deleted += sqlite3_changes64(local.handle());
        }
        replaced->append(n);
    }
    return true;
}

// Gives the summaries added after row id `after` the judgements kept for
// their numbers.
bool restoreKept(Database &local, qint64 after, Failure *failure)
{
    const QString summary = Database::ident(Schema::summary().name);
    const QString number = Database::ident(Schema::kProjectNumber);
    QStringList sets;
    for (const QString &c : keptColumns())
        sets << QStringLiteral("%1 = (select k.%1 from temp.lintora_kept k where k.n = main.%2.%3)")
                    .arg(Database::ident(c), summary, number);
    if (!local.exec(QStringLiteral("update main.%1 set %2 where rowid > ? and %3 in (select n from temp.lintora_kept)")
                        .arg(summary, sets.join(QStringLiteral(", ")), number),
                    {after}))
        return failWith(failure, local.lastFailure());
    return true;
}

// A file of which nothing arrived: its lists describe nothing done.
void nothingArrived(FileOutcome *o)
{
    o->rows.fill(0);
    o->replaced.clear();
    o->skipped.clear();
    o->appendedInstead.clear();
    o->notAsked.clear();
    o->noLongerLocal.clear();
    o->replacedRows = 0;
    o->projects = 0;
}

// Of held (the file's numbers the local database holds now), those mode is
// for: those the question named (asked; all held when there was no
// question). One held now that the question did not name is appended, which
// neither deletes nor leaves out anything the user was not asked about, and
// goes to notAsked; one the question named that is no longer held is
// imported as any new number, and goes to noLongerLocal.
QList<QByteArray> decidedOf(const QList<QByteArray> &held, const QStringList *asked, FileOutcome *o)
{
    if (!asked)
        return held;
    QList<QByteArray> decided;
    const QSet<QString> named(asked->cbegin(), asked->cend());
    QSet<QString> stillHeld;
    for (const QByteArray &n : held) {
        const QString text = QString::fromUtf8(n);
        if (named.contains(text)) {
            decided.append(n);
            stillHeld.insert(text);
        } else {
            o->notAsked << text;
        }
    }
    for (const QString &n : *asked)
        if (!stillHeld.contains(n))
            o->noLongerLocal << n;
    return decided;
}

// Inside the transaction that imports the file: what the local database
// holds now of the file's numbers, and what mode does with them. The rows
// of *skip are left out; for a replacement, the local rows of the numbers
// replaced are deleted, and the summaries added after row id *after take the
// judgements kept.
bool decideInTransaction(Database &local, const QList<QByteArray> &numbers, Conflict mode, const RunMemory &memory,
                         const QStringList *asked, FileOutcome *o, QSet<QByteArray> *skip, qint64 *after,
                         Failure *failure)
{
    // What the local database holds now, inside the transaction that
    // writes: what is decided, done and recorded below agrees with it.
    QList<QByteArray> held;
    if (!heldLocally(local, numbers, &held, failure))
        return false;
    const QSet<QByteArray> heldSet(held.cbegin(), held.cend());
    for (const QByteArray &n : numbers) {
        if (memory.numbers.contains(n))
            o->repeatedInRun << QString::fromUtf8(n);
        else if (heldSet.contains(n))
            o->alreadyLocal << QString::fromUtf8(n);
    }
    const QList<QByteArray> decided = decidedOf(held, asked, o);
    if (mode == Conflict::Skip) {
        *skip = QSet<QByteArray>(decided.cbegin(), decided.cend());
        o->skipped = shown(decided);
    } else if (mode == Conflict::Replace && !decided.isEmpty()) {
        QList<QByteArray> replaced, appended;
        if (!deleteReplaced(local, decided, &replaced, &appended, &o->replacedRows, failure))
            return false;
        o->replaced = shown(replaced);
        o->appendedInstead = shown(appended);
        const QVariant last = local.scalar(
            QStringLiteral("select coalesce(max(rowid), 0) from main.%1").arg(Database::ident(Schema::summary().name)));
        if (!last.isValid())
            return failWith(failure, local.lastFailure());
        *after = last.toLongLong();
    }
    return true;
}

// The reason of a file imported: what was done other than a plain import
// (empty when nothing was).
QString notesOf(const FileOutcome &o)
{
    QStringList notes;
    if (!o.skipped.isEmpty())
        notes << QStringLiteral("跳过了本地已有的 %1 个项目编号的记录").arg(o.skipped.size());
    if (!o.replaced.isEmpty())
        notes << QStringLiteral("替换了 %1 个项目编号的本地记录（删除 %2 行，保留了本地的系统初评和综合评价）")
                     .arg(o.replaced.size())
                     .arg(o.replacedRows);
    if (!o.appendedInstead.isEmpty())
        notes << QStringLiteral("%1 个项目编号在本地有多条评价不同的项目记录，没有替换，已追加")
                     .arg(o.appendedInstead.size());
    if (!o.noLongerLocal.isEmpty())
        notes << QStringLiteral("询问时本地已有的 %1 个项目编号导入时本地已经没有了，已导入").arg(o.noLongerLocal.size());
    if (!o.notAsked.isEmpty())
        notes << QStringLiteral("%1 个项目编号在询问后才出现在本地数据库中，已追加").arg(o.notAsked.size());
    return notes.join(QStringLiteral("；"));
}
}  // namespace

bool localConflicts(Database &local, Received &received, RunMemory &, QStringList *numbers, Failure *failure)
{
    numbers->clear();
    if (received.refusal().isSet())
        return failWith(failure, received.refusal());
    if (!local.isOpen())
        return failWith(failure, local.lastFailure());
    if (!received.connection())
        return failWith(failure, Failure(Failure::Other, QStringLiteral("上传文件没有打开，不能导入。")));
    QList<QByteArray> inFile, held;
    if (!numbersOf(received.connection(), received.copyPath(), QStringLiteral("main"), &inFile, failure)
        || !heldLocally(local, inFile, &held, failure))
        return false;
    *numbers = shown(held);
    return true;
}

bool importRunFile(Database &local, Received &received, Conflict mode, RunMemory &memory, const Steps &steps,
                   FileOutcome *outcome, const QStringList *asked)
{
    FileOutcome o;
    o.path = received.path();
    o.rows.fill(0, importTables().size());
    const auto finish = [&](FileOutcome::Result result, const QString &reason) {
        o.result = result;
        o.reason = reason;
        if (outcome)
            *outcome = o;
        return result == FileOutcome::Imported;
    };
    const auto failed = [&](const Failure &why) {
        o.cancelled = why.is(Failure::Cancelled);
        nothingArrived(&o);
        return finish(FileOutcome::NotImported, received.named(why).message);
    };
    if (received.refusal().isSet())
        return failed(received.refusal());
    const auto twin = memory.imported.constFind(received.contentHash());
    if (twin != memory.imported.constEnd())
        return finish(FileOutcome::Skipped,
                      QStringLiteral("与本次已导入的文件“%1”内容相同，没有再导入。").arg(native(*twin)));

    const auto progress = [&](qint64 done, qint64 total) { return !steps || steps(done, total); };
    Failure why;
    if (!local.isOpen())
        return failed(local.lastFailure());
    // The checked copy, through the connection that checked it, which
    // counted its rows.
    sqlite3 *copy = received.connection();
    if (!copy)
        return failed(Failure(Failure::Other, QStringLiteral("上传文件没有打开，不能导入。")));
    if (!local.handle())
        return failed(Failure(Failure::Other, QStringLiteral("数据库驱动不可用，无法导入。")));
    QList<QByteArray> numbers;
    if (!numbersOf(copy, received.copyPath(), QStringLiteral("main"), &numbers, &why))
        return failed(why);
    const qint64 total = received.rows() >= 0 ? received.rows() : rowsIn(copy, received.copyPath(), &why);
    if (total < 0)
        return failed(why);
    if (!progress(0, total))
        return failed(Failure(Failure::Cancelled, kImportStopped));

    // Attached before the transaction begins and detached after it ends.
    const AttachedCopy attached(local, copy, received.copyPath(), &why);
    if (why.isSet())
        return failed(why);
    Transaction tx(local);
    if (!tx.isActive())
        return failed(local.lastFailure());
    QSet<QByteArray> skip;
    qint64 after = 0;
    if (!decideInTransaction(local, numbers, mode, memory, asked, &o, &skip, &after, &why))
        return failed(why);
    qint64 done = 0;
    if (!appendRows(local, copy, received.copyPath(), attached, skip, progress, total, &done, &o.rows, &why))
        return failed(why);
    if (!o.replaced.isEmpty() && !restoreKept(local, after, &why))
        return failed(why);
    // The last moment to stop; the commit itself is not stopped.
    if (!progress(done, total))
        return failed(Failure(Failure::Cancelled, kImportStopped));
    if (!tx.commit())
        return failed(within(QStringLiteral("保存导入的数据时出错，没有导入任何数据。\n%1"), local.lastFailure()));

    qint64 written = 0;
    for (qint64 n : std::as_const(o.rows))
        written += n;
    for (const QByteArray &n : std::as_const(numbers))
        if (!skip.contains(n)) {
            ++o.projects;
            if (!memory.numbers.contains(n))
                memory.numbers.insert(n, o.path);
        }
    if (written == 0 && !skip.isEmpty())
        return finish(FileOutcome::Skipped,
                      QStringLiteral("文件中的 %1 个项目编号本地都已有，按“跳过”没有导入任何记录。").arg(skip.size()));
    memory.imported.insert(received.contentHash(), o.path);
    return finish(FileOutcome::Imported, notesOf(o));
}

}  // namespace UploadStore
