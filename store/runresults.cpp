#include "runresults.h"

#include "database.h"
#include "schema.h"
#include "tempfolder.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlQuery>

const QString RunResults::kResults = QStringLiteral("导入结果");
const QString RunResults::kNumbers = QStringLiteral("重复编号");

namespace {
QString columnList(const Schema::Table &t, bool withTypes)
{
    QStringList out;
    for (const Schema::Column &c : t.columns)
        out << (withTypes ? Database::ident(c.name)
                                + QLatin1Char(' ') + c.declaredType()
                          : Database::ident(c.name));
    return out.join(QLatin1Char(','));
}
}  // namespace

RunResults::RunResults() : m_dir(std::make_unique<TempFolder>(QStringLiteral("lintora-run")))
{
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("无法在临时文件夹“%1”中建立文件，不能记录导入结果。\n（%2）")
                      .arg(QDir::toNativeSeparators(QDir::tempPath()), m_dir->errorString());
        return;
    }
    m_path = m_dir->filePath(QStringLiteral("results.mdb"));
    QFile empty(m_path);  // the engine makes a database of an empty file
    if (!empty.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("无法建立导入结果的记录。\n%1").arg(empty.errorString());
        return;
    }
    empty.close();
    Database db(m_path);
    QStringList tableColumns;
    for (const UploadStore::ImportTable &t : UploadStore::importTables())
        tableColumns << Database::ident(t.table) + QStringLiteral(" REAL");
    const QStringList statements{
        QStringLiteral("create table %1 (%2)").arg(Database::ident(Schema::summary().name), columnList(Schema::summary(), true)),
        QStringLiteral("create table %1 (序号 REAL, 文件 TEXT, 项目数 REAL, %2, 本次重复 REAL, 本地已有 REAL, 替换行数 REAL, "
                       "结果 TEXT, 原因 TEXT)")
            .arg(Database::ident(kResults), tableColumns.join(QLatin1Char(','))),
        QStringLiteral("create table %1 (序号 REAL, 文件 TEXT, 项目编号 TEXT, 情况 TEXT)").arg(Database::ident(kNumbers)),
    };
    for (const QString &sql : statements)
        if (!db.isOpen() || !db.exec(sql)) {
            m_error = QStringLiteral("无法建立导入结果的记录。\n%1").arg(db.lastError());
            return;
        }
    m_valid = true;
}

RunResults::~RunResults() = default;

QString RunResults::exportStatement(const QString &table)
{
    return QStringLiteral("select * from %1 order by rowid").arg(Database::ident(table));
}

namespace {
// The file's line of the record: its counts, result and reason.
bool addResult(Database &db, int number, const UploadStore::FileOutcome &o)
{
    QVariantList values{number, QDir::toNativeSeparators(o.path), o.projects};
    QStringList marks{QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")};
    for (qint64 n : o.rows) {
        values << n;
        marks << QStringLiteral("?");
    }
    values << qint64(o.repeatedInRun.size()) << qint64(o.alreadyLocal.size()) << o.replacedRows
           << UploadStore::FileOutcome::resultText(o.result) << o.reason;
    for (int i = 0; i < 5; ++i)
        marks << QStringLiteral("?");
    return db.exec(QStringLiteral("insert into %1 values (%2)").arg(Database::ident(RunResults::kResults), marks.join(QLatin1Char(','))),
                   values);
}

// The numbers of the file that an earlier file of the run brought or the
// local database held, each with what became of it.
bool addNumbers(Database &db, int number, const UploadStore::FileOutcome &o)
{
    const QSet<QString> replaced(o.replaced.cbegin(), o.replaced.cend());
    const QSet<QString> skipped(o.skipped.cbegin(), o.skipped.cend());
    const QSet<QString> appended(o.appendedInstead.cbegin(), o.appendedInstead.cend());
    const QSet<QString> notAsked(o.notAsked.cbegin(), o.notAsked.cend());
    const auto what = [&](const QString &n, const QString &where) {
        if (o.result != UploadStore::FileOutcome::Imported && o.result != UploadStore::FileOutcome::Skipped)
            return where + QStringLiteral("（文件未导入）");
        if (replaced.contains(n))
            return where + QStringLiteral("，已替换");
        if (skipped.contains(n))
            return where + QStringLiteral("，已跳过");
        if (appended.contains(n))
            return where + QStringLiteral("，本地评价不一，已追加");
        if (notAsked.contains(n))
            return where + QStringLiteral("（询问后才有），已追加");
        return where + QStringLiteral("，已追加");
    };
    const auto listNumbers = [&](const QStringList &numbers, const QString &where) {
        for (const QString &n : numbers)
            if (!db.exec(QStringLiteral("insert into %1 values (?,?,?,?)").arg(Database::ident(RunResults::kNumbers)),
                         {number, QDir::toNativeSeparators(o.path), n, what(n, where)}))
                return false;
        return true;
    };
    return listNumbers(o.repeatedInRun, QStringLiteral("本次运行中已导入"))
        && listNumbers(o.alreadyLocal, QStringLiteral("本地数据库已有"));
}

// The summaries the file (attached as f) brought, for the listing: the
// columns of the file's version (what it lacks stays empty), those of the
// numbers left out excepted.
bool addSummaries(Database &db, const UploadStore::FileOutcome &o)
{
    const QVariant version = db.scalar(QStringLiteral("PRAGMA f.user_version"));
    if (!version.isValid())
        return false;
    const QVector<UploadStore::ImportTable> tables = UploadStore::importTables(qMax(1, version.toInt()));
    QStringList idents;
    for (const QString &c : tables.constFirst().columns)
        idents << Database::ident(c);
    const QString cols = idents.join(QLatin1Char(','));
    const QString table = Database::ident(Schema::summary().name);
    const QString number = Database::ident(Schema::kProjectNumber);
    if (o.skipped.isEmpty())
        return db.exec(QStringLiteral("insert into main.%1 (%2) select %2 from f.%1 order by %3, rowid").arg(table, cols, number));
    // The list of numbers left out goes in as a table of the connection's own.
    bool ok = db.exec(QStringLiteral("create temp table if not exists left_out (n text primary key)"))
        && db.exec(QStringLiteral("delete from temp.left_out"));
    for (const QString &n : o.skipped)
        ok = ok && db.exec(QStringLiteral("insert or ignore into temp.left_out values (?)"), {n});
    return ok
        && db.exec(QStringLiteral("insert into main.%1 (%2) select %2 from f.%1 where %3 is null or %3 collate binary not in "
                                  "(select n from temp.left_out) order by %3, rowid")
                       .arg(table, cols, number));
}
}  // namespace

bool RunResults::add(const UploadStore::FileOutcome &o, UploadStore::Received *received, Failure *failure)
{
    const auto fail = [&](const Failure &why) {
        if (failure)
            *failure = why;
        return false;
    };
    if (!m_valid)
        return fail(Failure(Failure::Other, m_error));
    Database db(m_path);
    if (!db.isOpen())
        return fail(db.lastFailure());
    // The record lives in a folder of its own that goes with the run: a
    // file's line in it is not worth waiting for the disk, unlike the
    // import it records (which the database file's own settings keep whole).
    db.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    db.scalar(QStringLiteral("PRAGMA journal_mode = MEMORY"));
    // The file's summaries are read from its checked copy (attached before
    // the transaction begins, as the engine requires).
    const bool listing = o.result == UploadStore::FileOutcome::Imported && received && !received->copyPath().isEmpty();
    if (listing && !db.exec(QStringLiteral("attach database ? as f"), {received->copyPath()}))
        return fail(db.lastFailure());
    Transaction tx(db);
    if (!tx.isActive())
        return fail(db.lastFailure());
    const int number = m_files + 1;
    if (!addResult(db, number, o) || !addNumbers(db, number, o) || (listing && !addSummaries(db, o))
        || !tx.commit())
        return fail(db.lastFailure());
    if (listing)
        db.exec(QStringLiteral("detach database f"));
    m_files = number;
    return true;
}
