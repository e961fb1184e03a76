#include "selfcheck.h"

// The check itself: its two workers on their threads (selfcheckscan.h), the
// order of what they found and the versions of the rows found. The rules
// are in selfcheckrules.cpp, the values they test in selfcheckvalues.h, the
// patent numbers in selfcheckpatents.cpp.

#include "database.h"
#include "schema.h"
#include "selfcheckscan.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>
#include <tuple>

namespace SelfCheck {

namespace {

// 0 for the summary, then the detail tables, in the order of the file.
int tableOrder(const QString &table)
{
    const auto &all = Schema::allTables();
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i)->name == table)
            return i;
    return int(all.size());
}

// Code point order, as the engine orders text (UTF-16 units above the
// surrogates are moved below them).
int compareNumbers(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        ushort x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x == y)
            continue;
        if (x >= 0xD800 && y >= 0xD800) {
            x = ushort(x >= 0xE000 ? x - 0x800 : x + 0x2000);
            y = ushort(y >= 0xE000 ? y - 0x800 : y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A connection of a worker, opened read-only on its thread, inside a read
// transaction begun by the first read (which takes the engine's shared lock).
struct Connection {
    Database db;
    bool begun = false;

    explicit Connection(const QString &path) : db(path, Database::Mode::ReadOnlyUntrusted) {}
    ~Connection()
    {
        if (begun)
            db.rollback();
    }
    // The read transaction, or false with *failure. A connection that must
    // not wait (waitForLock false) fails with SQLITE_BUSY at once when a
    // writer is about to write.
    bool begin(bool waitForLock, Failure *failure)
    {
        const auto failed = [&] {
            return Failure::set(failure, db.lastFailure().code ? db.lastFailure().code : Failure::Other, db.lastError());
        };
        if (!db.isOpen() || !db.handle())
            return failed();
        if (!db.exec(QStringLiteral("BEGIN")))
            return failed();
        begun = true;
        if (!waitForLock)
            sqlite3_busy_timeout(db.handle(), 0);
        const bool ok = db.scalar(QStringLiteral("select count(*) from sqlite_master")).isValid();
        if (!waitForLock)
            sqlite3_busy_timeout(db.handle(), 3000);
        return ok || failed();
    }
};

// The second worker: its connection is made on its own thread and reads
// only once it holds its lock while the first worker holds its own.
struct SecondWorker {
    std::atomic<int> started{0};  // 1: reading, -1: a writer is about to write, -2: failed
    Failure failure;
    QVector<Finding> findings;
    Worker::Gathered outputs;
    std::mutex m;
    std::condition_variable cv;

    // On the worker's thread.
    void read(const QString &dbPath, Shared &shared, qint64 summaryRows)
    {
        Connection b(dbPath);
        Failure f;
        const bool ok = b.begin(false, &f);
        {
            std::lock_guard<std::mutex> lock(m);
            started = ok ? 1 : (f.code == SQLITE_BUSY ? -1 : -2);
            if (!ok)
                failure = f;
        }
        cv.notify_all();
        if (!ok)
            return;
        // The worker goes before its connection does; what it gathered stays.
        Worker worker(b.db.handle(), shared);
        if (!worker.readOutputs(summaryRows))
            failure = worker.failure();
        worker.findings().swap(findings);
        outputs = worker.takeGathered();
    }

    // Whether it reads (1), found a writer about to write (-1) or failed (-2).
    int waitUntilStarted()
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return started != 0; });
        return started;
    }
};

// False with *failure when a worker failed: the first failure that is not the
// other worker stopping.
bool workersSucceeded(const Failure &first, const Failure &second, Failure *failure)
{
    for (const Failure *f : {&first, &second})
        if (f->isSet() && !f->is(Failure::Cancelled))
            return Failure::set(failure, f->code, f->message);
    for (const Failure *f : {&first, &second})
        if (f->isSet())
            return Failure::set(failure, f->code, f->message);
    return true;
}

// The findings ordered by project number, then by table, rule and row: each
// number's place among the numbers found is looked up once, the order is
// found on keys, and the findings are moved once. Each is marked whether its
// number names exactly one summary (the editor opens those).
QVector<Finding> orderedFindings(QVector<Finding> found, const Worker &summaries)
{
    QHash<QString, int> rank;
    for (const Finding &f : std::as_const(found))
        rank.insert(f.number, 0);
    QStringList numbers = rank.keys();
    std::sort(numbers.begin(), numbers.end(),
              [](const QString &a, const QString &b) { return compareNumbers(a, b) < 0; });
    for (int i = 0; i < numbers.size(); ++i)
        rank[numbers.at(i)] = i;
    struct Key {
        int number, table, rule;
        qint64 rowId;
        int index;
    };
    QVector<Key> keys(found.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        Finding &f = found[i];
        const Project *p = summaries.projectOf(f.number.toUtf8());
        f.uniqueSummary = p && p->summaries == 1;
        keys[i] = {rank.value(f.number), tableOrder(f.table), f.rule, f.rowId, int(i)};
    }
    std::sort(keys.begin(), keys.end(), [](const Key &x, const Key &y) {
        return std::tie(x.number, x.table, x.rule, x.rowId, x.index)
               < std::tie(y.number, y.table, y.rule, y.rowId, y.index);
    });
    QVector<Finding> findings;
    findings.reserve(found.size());
    for (const Key &k : std::as_const(keys))
        findings.append(std::move(found[k.index]));
    return findings;
}

// The version of each finding's row, read in the check's read transaction on
// db, so that it belongs to the state of the file every finding was made on.
bool readRowVersions(Database &db, QVector<Finding> &findings, Failure *failure)
{
    QHash<QString, QVector<Finding *>> byTable;
    for (Finding &f : findings)
        if (f.rowId >= 0)
            byTable[f.table] << &f;
    for (auto it = byTable.cbegin(); it != byTable.cend(); ++it) {
        const QStringList columns = db.columns(it.key());
        if (columns.isEmpty())
            return Failure::set(failure, db.lastFailure().code ? db.lastFailure().code : Failure::Other,
                                db.lastError().isEmpty() ? QStringLiteral("无法读取表“%1”的列。").arg(it.key())
                                                          : db.lastError());
        const QByteArray sql = QStringLiteral("select %1 from %2 where rowid = ?1")
                                   .arg(Database::rowVersionOf(columns), Database::ident(it.key()))
                                   .toUtf8();
        sqlite3_stmt *raw = nullptr;
        sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &raw, nullptr);
        Statement s(raw);
        if (!s)
            return Failure::set(failure, sqlite3_errcode(db.handle()),
                                QStringLiteral("无法读取表“%1”：%2")
                                    .arg(it.key(), QString::fromUtf8(sqlite3_errmsg(db.handle()))));
        for (Finding *f : it.value()) {
            sqlite3_reset(s.s);
            sqlite3_bind_int64(s.s, 1, f->rowId);
            const int rc = sqlite3_step(s.s);
            if (rc == SQLITE_ROW) {
                f->rowVersion = QByteArray(static_cast<const char *>(sqlite3_column_blob(s.s, 0)),
                                           sqlite3_column_bytes(s.s, 0));
            } else if (rc != SQLITE_DONE) {
                return Failure::set(failure, rc,
                                    QStringLiteral("无法读取表“%1”：%2")
                                        .arg(it.key(), QString::fromUtf8(sqlite3_errmsg(db.handle()))));
            }
        }
    }
    return true;
}

}  // namespace

bool run(const QString &dbPath, const Options &options, Result *result, Failure *failure)
{
    *result = Result();
    Shared shared(dbPath, options);
    for (int attempt = 1;; ++attempt) {
        // The check only reads: read-only connections of its own.
        Connection a(dbPath);
        if (!a.begin(true, failure))
            return false;
        Worker summaries(a.db.handle(), shared);
        qint64 summaryRows = 0;
        if (!summaries.countRows(&shared.total, &summaryRows))
            return Failure::set(failure, summaries.failure().code, summaries.failure().message);
        shared.total = std::max<qint64>(shared.total, 1);

        SecondWorker second;
        std::thread thread([&] { second.read(dbPath, shared, summaryRows); });
        const int started = second.waitUntilStarted();
        if (started == -1) {
            // A write was about to happen: let it, and begin again.
            thread.join();
            if (options.cancel && options.cancel->load())
                return Failure::set(failure, Failure::Cancelled, QStringLiteral("检查已停止。"));
            if (attempt * 20 >= 3000)
                return Failure::set(failure, SQLITE_BUSY,
                                    QStringLiteral("数据库文件“%1”正被其他程序不停地写入，未能检查。请稍后再检查。")
                                        .arg(QDir::toNativeSeparators(dbPath)));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        Failure first;  // this thread's failure
        const bool ok = started == 1 && summaries.readSummariesAndResearchers(summaryRows);
        if (started == 1 && !ok)
            first = summaries.failure();
        if (!ok)
            shared.stop = true;
        thread.join();
        if (!workersSucceeded(first, second.failure, failure))
            return false;

        if (!summaries.checkProjects(second.outputs)) {
            const Failure &f = summaries.failure();
            return Failure::set(failure, f.code, f.message);
        }
        QVector<Finding> found = std::move(summaries.findings());
        found.reserve(found.size() + second.findings.size());
        std::move(second.findings.begin(), second.findings.end(), std::back_inserter(found));
        second.findings.clear();
        QVector<Finding> findings = orderedFindings(std::move(found), summaries);
        if (!readRowVersions(a.db, findings, failure))
            return false;
        if (options.progress)
            options.progress(shared.total, shared.total);
        result->summaries = summaries.summaries();
        result->findings = std::move(findings);
        return true;
    }
}

QString listingSql(const QVector<Finding> &findings)
{
    QJsonArray rows;
    for (const Finding &f : findings)
        rows.append(QJsonArray{Database::validUnicode(f.number), f.table, f.ruleInfo().name,
                               Database::validUnicode(f.note)});
    QString json = QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    json.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("select json_extract(value, '$[0]') as %1, json_extract(value, '$[1]') as %2,"
                          " json_extract(value, '$[2]') as %3, json_extract(value, '$[3]') as %4"
                          " from json_each('%5') order by key")
        .arg(Database::ident(QStringLiteral("项目编号")), Database::ident(QStringLiteral("表")),
             Database::ident(QStringLiteral("问题")), Database::ident(QStringLiteral("说明")), json);
}

}  // namespace SelfCheck
