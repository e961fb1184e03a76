#pragma once
// The self-check's scan: the passes over the tables, one plain SQL scan per
// table, that run the row checks (selfcheckrules.h) on each row and gather
// per project number what the project checks compare (Worker below, whose
// project checks are in selfcheckprojects.cpp).
//
// Only the self-check's own files include this.

#include "selfcheck.h"
#include "selfcheckrules.h"
#include "selfcheckvalues.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <atomic>
#include <functional>

namespace SelfCheck {

// What the two workers of a check share.
struct Shared {
    const QString dbPath;
    const Options &options;
    QVector<RowCheck> checks;   // every row check, built once
    QVector<int> checkRule;     // the rule of each
    QHash<QString, int> ruleOf; // rule id -> index
    std::atomic<bool> stop{false};  // one worker failed: the other ends too
    std::atomic<qint64> done{0};
    qint64 total = 1;

    Shared(const QString &path, const Options &o);
    int rule(const char *id) const { return ruleOf.value(QString::fromLatin1(id), -1); }
    bool cancelled() const
    {
        return stop.load(std::memory_order_relaxed)
               || (options.cancel && options.cancel->load(std::memory_order_relaxed));
    }
};

// Statements on one connection's handle, stopped by the cancel flag.
class Runner
{
public:
    Runner(sqlite3 *h, Shared &shared);
    ~Runner();
    Runner(const Runner &) = delete;
    Runner &operator=(const Runner &) = delete;

    sqlite3_stmt *prepare(const QString &sql);

    // The number of the options as ?1.
    void bindNumber(sqlite3_stmt *s);

    // SQLITE_ROW, SQLITE_DONE, or a failure (recorded).
    int step(sqlite3_stmt *s)
    {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(rc);
        return rc;
    }

    // Counts a row read; false (and the pass stops) once the check is stopped.
    bool rowRead()
    {
        if ((++m_done & 1023) != 0)
            return true;
        const qint64 done = m_shared.done.fetch_add(1024, std::memory_order_relaxed) + 1024;
        if (m_shared.options.progress)
            m_shared.options.progress(std::min(done, m_shared.total), m_shared.total);
        if (!m_shared.cancelled())
            return true;
        fail(SQLITE_INTERRUPT);
        return false;
    }

    // False (and the check stops) once it is stopped: asked before each pass.
    bool going()
    {
        if (!m_shared.cancelled())
            return true;
        fail(SQLITE_INTERRUPT);
        return false;
    }

    const Failure &failure() const { return m_failure; }

private:
    static int interrupt(void *self) { return static_cast<Runner *>(self)->m_shared.cancelled() ? 1 : 0; }

    void fail(int rc);

    sqlite3 *m_h;
    Shared &m_shared;
    Failure m_failure;
    qint64 m_done = 0;
};

// A prepared statement, finalized when it goes.
struct Statement {
    sqlite3_stmt *s = nullptr;
    explicit Statement(sqlite3_stmt *stmt) : s(stmt) {}
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    explicit operator bool() const { return s != nullptr; }
};

// What the passes gather per project number.
struct Project {
    QString number;
    qint64 firstRow = -1;  // its lowest summary row
    int summaries = 0;
    QByteArray leader;     // trimmed
    int start = 0;         // planned start as a date key; 0: none
    // 论文合计, 专著合计, 实际参加人数, 成果鉴定数 when they are numbers
    double totals[4] = {0, 0, 0, 0};
    bool hasTotal[4] = {false, false, false, false};
    int researchers = 0;
    bool leaderFound = false;
    int publications = 0, papers = 0, books = 0;
    int results = 0, appraised = 0;
    // The earliest year of its appraisals, awards and publications, and the
    // earliest month given in that year (13: none).
    int firstYear = 10000, firstMonth = 13;

    void dated(int key)
    {
        const int y = key / 100, m = key % 100;
        if (y < firstYear) {
            firstYear = y;
            firstMonth = m ? m : 13;
        } else if (y == firstYear && m && m < firstMonth) {
            firstMonth = m;
        }
    }
    // Whether an output is dated before the planned start.
    bool earlyOutput(int startKey) const
    {
        const int y = startKey / 100, m = startKey % 100;
        return y > firstYear || (y == firstYear && m && firstMonth < m);
    }
};

// A row by a hash of what must not repeat within a project.
struct Keyed {
    quint64 hash;
    qint64 rowId;
};

inline quint64 keyHash(QByteArrayView number, QByteArrayView value)
{
    const size_t h = qHashBits(number.data(), size_t(number.size()), 0x4c4e5452);
    return quint64(qHashBits(value.data(), size_t(value.size()), h));
}

// One worker of a check: its connection's passes and what they found.
//
// The check runs as two workers on two threads, each with a connection of
// its own: the first reads the summaries and the researchers, the second
// the results, the papers and books and the follow-on projects (after a
// quick look at the summaries' numbers and planned starts). Both read inside
// a read transaction begun before either reads anything; in rollback-journal
// mode nobody can write while they hold it, so that both see the same file.

class Worker
{
public:
    Worker(sqlite3 *h, Shared &shared) : m_run(h, shared), m_shared(shared) {}

    bool countRows(qint64 *total, qint64 *summaries);
    // The summaries with their row checks, then the researchers.
    bool readSummariesAndResearchers(qint64 summaryRows);
    // The numbers of the summaries (from their index), then the results,
    // papers and books and follow-on projects with their row checks.
    bool readOutputs(qint64 summaryRows);
    // What the passes gathered per project number (the worker is empty of it
    // afterwards), for the other worker's checkProjects().
    struct Gathered {
        QVector<Project> projects;
        QHash<QByteArray, int> projectOf;
        const Project *find(const QByteArray &number) const
        {
            const auto it = projectOf.constFind(number);
            return it == projectOf.constEnd() ? nullptr : &projects.at(it.value());
        }
    };
    Gathered takeGathered()
    {
        m_lastProject = nullptr;
        return {std::move(m_projects), std::move(m_projectOf)};
    }
    // The first worker, with what the second gathered: the rules per project
    // (selfcheckprojects.cpp).
    bool checkProjects(const Gathered &outputs);

    const Failure &failure() const { return m_run.failure(); }
    QVector<Finding> &findings() { return m_findings; }
    int summaries() const { return m_summaries; }
    const Project *projectOf(const QByteArray &number) const
    {
        const auto it = m_projectOf.constFind(number);
        return it == m_projectOf.constEnd() ? nullptr : &m_projects.at(it.value());
    }

private:
    // The condition that keeps the rows of the options' number ("" for all).
    QString filter() const;
    // One pass over a table: its row checks (when withChecks), and onRow for
    // what the project checks need of it, which reads the columns facts (and
    // the project number, which every pass reads).
    bool pass(const Schema::Table &table, bool withChecks, const QStringList &facts,
              const std::function<void(Row &)> &onRow);
    // The passes of readSummariesAndResearchers() and readOutputs().
    bool readSummaries(qint64 summaryRows);
    bool readResearchers();
    bool readSummaryNumbers(qint64 summaryRows);
    bool readResults();
    bool readPapers();
    bool readFollowOns();
    // A result's patent number: kept for the repeated ones, and tested when
    // it is a Chinese one (its columns and rules in `reading`).
    struct PatentReading;
    void readPatent(Row &r, const PatentReading &reading);
    // The summaries' rows by number: every pass but the first looks its
    // rows' numbers up here.
    Project &enter(Row &r);
    Project *project(Row &row);
    void noSummary(Row &row, const QString &table);
    // The outputs of a project dated before its planned start.
    bool earlyOutputs(const Project &p);
    bool repeated(const Schema::Table &table, QVector<Keyed> &keys, const QString &column, const char *ruleId);
    void add(int ruleIndex, const QString &table, qint64 rowId, const QString &number, const QString &column,
             const QString &note);

    Runner m_run;
    Shared &m_shared;
    QVector<Project> m_projects;
    QHash<QByteArray, int> m_projectOf;  // number (bytes of the text) -> m_projects
    QByteArray m_lastNumber;             // the number project() found last, and its project
    Project *m_lastProject = nullptr;
    QVector<Keyed> m_titles, m_patents;
    QVector<Finding> m_findings;
    int m_summaries = 0;
};

}  // namespace SelfCheck
