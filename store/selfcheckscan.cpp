/*
 * Runs the row-by-row part of the self-check over the SQLite file. Shared turns every definition
 * into one flat list of row checks, each tagged with its rule index. Runner wraps the connection:
 * it prepares and binds statements, lets a progress handler interrupt long steps, and keeps the
 * first failure. Worker streams tables through pass(), which selects only the columns that are
 * needed, gives each row to a callback that gathers facts per project, then runs that table's
 * checks. Summaries, or just their numbers, must be read before the detail tables, because
 * project() only finds numbers that are already registered.
 */
#include "selfcheckscan.h"

#include "database.h"
#include "schema.h"
#include "selfcheckpatents.h"

#include <QSqlError>

namespace SelfCheck {

Shared::Shared(const QString &path, const Options &o) : dbPath(path), options(o)
{
    // rows(today) is called once per definition here, so every date check keeps the day the run
    // started.
    const Today today{o.today.year(), o.today.month()};
    const auto &defs = definitions();
    for (int r = 0; r < defs.size(); ++r) {
        ruleOf.insert(defs.at(r).rule.id, r);
        // The range-for keeps the returned vector alive while its checks are moved out. checkRule
        // stays parallel to checks, and entry i gives the rule of check i.
        for (RowCheck &c : defs.at(r).rows(today)) {
            checks.append(std::move(c));
            checkRule.append(r);
        }
    }
}

Runner::Runner(sqlite3 *h, Shared &shared) : m_h(h), m_shared(shared)
{
    // Asks SQLite to call interrupt about every 20000 virtual-machine instructions. The destructor
    // removes the handler, so it never runs with a dead Runner.
    sqlite3_progress_handler(m_h, 20000, &Runner::interrupt, this);
}

Runner::~Runner()
{
    sqlite3_progress_handler(m_h, 0, nullptr, nullptr);
}

sqlite3_stmt *Runner::prepare(const QString &sql)
{
    sqlite3_stmt *s = nullptr;
    const QByteArray u = sql.toUtf8();
    // On failure the error is recorded and the statement finalized (finalize accepts null).
    // Callers treat the null return as a failed run.
    if (sqlite3_prepare_v2(m_h, u.constData(), int(u.size()), &s, nullptr) != SQLITE_OK) {
        fail(SQLITE_ERROR);
        sqlite3_finalize(s);
        return nullptr;
    }
    return s;
}

// Parameter 1 is bound only when a number is set, which matches filter() adding ?1 only then.
// SQLITE_TRANSIENT makes SQLite copy the bytes, since u is local.
void Runner::bindNumber(sqlite3_stmt *s)
{
    const QString &number = m_shared.options.number;
    if (!number.isEmpty()) {
        const QByteArray u = Database::validUnicode(number).toUtf8();
        sqlite3_bind_text(s, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
}

void Runner::fail(int rc)
{
    // Only the first failure is kept; later ones are ignored.
    if (m_failure.isSet())
        return;
    if (m_shared.cancelled() || rc == SQLITE_INTERRUPT) {
        m_failure = Failure(Failure::Cancelled, QStringLiteral("检查已停止。"));
    } else {
        // Told as every failure of the engine on our file is told.
        const int code = sqlite3_errcode(m_h) & 0xff;
        m_failure = Failure(code, Database::describe(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(m_h)),
                                                               QSqlError::StatementError, QString::number(code)),
                                                     m_shared.dbPath));
        // An engine error also sets the shared stop flag. A cancel does not set it.
        m_shared.stop = true;
    }
}

QString Worker::filter() const
{
    // Returns an empty string when no project number is set, which leaves the table unfiltered.
    return m_shared.options.number.isEmpty()
               ? QString()
               : QStringLiteral(" where %1 = ?1").arg(Database::ident(Schema::kProjectNumber));
}

void Worker::add(int ruleIndex, const QString &table, qint64 rowId, const QString &number, const QString &column,
                 const QString &note)
{
    Finding f;
    f.rule = ruleIndex;
    f.table = table;
    f.rowId = rowId;
    f.number = number;
    f.column = column;
    f.note = note;
    m_findings.append(std::move(f));
}

bool Worker::countRows(qint64 *total, qint64 *summaries)
{
    *total = 0;
    // Counts are summed over every table. summaries gets the summary table's own count.
    for (const Schema::Table *t : Schema::allTables()) {
        // Without a number: the highest row id, as good as a count and instant.
        const QString sql = m_shared.options.number.isEmpty()
                                ? QStringLiteral("select max(rowid) from %1").arg(Database::ident(t->name))
                                : QStringLiteral("select count(*) from %1%2").arg(Database::ident(t->name), filter());
        Statement s(m_run.prepare(sql));
        if (!s)
            return false;
        m_run.bindNumber(s.s);
        if (m_run.step(s.s) != SQLITE_ROW)
            return false;
        // An empty table gives max(rowid) as NULL, which sqlite3_column_int64 reads as 0.
        const qint64 rows = sqlite3_column_int64(s.s, 0);
        if (t == &Schema::summary())
            *summaries = rows;
        *total += rows;
    }
    return true;
}

Project &Worker::enter(Row &r)
{
    // Column 0 is the project number. pass() always selects it.
    const Cell &n = r.at(0);
    // The key is a copy of the raw bytes, since the cell's data belongs to the statement and
    // changes with the next step.
    const QByteArray key(n.data, n.size);
    auto it = m_projectOf.find(key);
    if (it == m_projectOf.end()) {
        it = m_projectOf.insert(key, int(m_projects.size()));
        Project p;
        p.number = n.text();
        m_projects.append(p);
    }
    Project &p = m_projects[it.value()];
    // Counts the summary rows of each number and keeps the lowest row id. Example: rows 7 then 3
    // with one number give summaries 2 and firstRow 3.
    if (++p.summaries == 1 || r.rowId() < p.firstRow)
        p.firstRow = r.rowId();
    return p;
}

Project *Worker::project(Row &row)
{
    const Cell &n = row.at(0);
    // Blank or non-text numbers have no project; callers report them through noSummary.
    if (!n.isText() || n.blank())
        return nullptr;
    // The rows of a project mostly follow each other.
    if (m_lastProject && n.bytes() == QByteArrayView(m_lastNumber))
        return m_lastProject;
    const auto it = m_projectOf.constFind(QByteArray::fromRawData(n.data, n.size));
    // The number is copied because the lookup key points at statement memory, which the next step
    // overwrites. An unknown number is cached as null, too.
    m_lastNumber = QByteArray(n.data, n.size);
    m_lastProject = it == m_projectOf.constEnd() ? nullptr : &m_projects[it.value()];
    return m_lastProject;
}

bool Worker::pass(const Schema::Table &table, bool withChecks, const QStringList &facts,
                  const std::function<void(Row &)> &onRow)
{
    if (!m_run.going())
        return false;
    // Only the columns that are looked at are read.
    QVector<bool> used(table.columns.size(), false);
    // The number column is always read, because project() and noSummary use it.
    used[0] = true;
    for (const QString &f : facts)
        used[columnIndex(table, f)] = true;
    QVector<int> checks;
    // With withChecks false, no checks run and only the facts' columns are read.
    for (int i = 0; withChecks && i < m_shared.checks.size(); ++i)
        if (m_shared.checks.at(i).table == &table) {
            checks << i;
            for (int c : m_shared.checks.at(i).uses)
                used[c] = true;
        }
    QStringList columns;
    QVector<int> resultOf(table.columns.size(), -1);
    for (int c = 0; c < table.columns.size(); ++c)
        if (used.at(c)) {
            columns << Database::ident(table.columns.at(c).name);
            // Result column 0 is rowid, so selected columns start at 1. Example: if columns 0 and
            // 3 are used, the query is select rowid, c0, c3, giving resultOf[0]=1, resultOf[3]=2
            // and -1 for the rest.
            resultOf[c] = int(columns.size());
        }
    Statement scan(m_run.prepare(QStringLiteral("select rowid, %1 from %2%3")
                                     .arg(columns.join(QLatin1Char(',')), Database::ident(table.name), filter())));
    if (!scan)
        return false;
    m_run.bindNumber(scan.s);
    Row row(scan.s, resultOf);
    int current = -1;  // the check being run
    // found captures current and row by reference, so each report goes to the rule of the running
    // check and to the row being read.
    const Found found = [&](const QString &column, const QString &note) {
        add(m_shared.checkRule.at(current), table.name, row.rowId(), row.numberText(), column, note);
    };
    int rc;
    while ((rc = m_run.step(scan.s)) == SQLITE_ROW) {
        // While checks run, rowRead() is asked once per row, and a false ends the pass as failed.
        if (withChecks && !m_run.rowRead())
            return false;
        // next() loads the stepped row before the callback and the checks read it.
        row.next();
        onRow(row);
        for (int i : std::as_const(checks)) {
            current = i;
            m_shared.checks.at(i).test(row, found);
        }
    }
    // Returns true only if stepping reached the end. An error or an interrupt returns false.
    return rc == SQLITE_DONE;
}

void Worker::noSummary(Row &row, const QString &table)
{
    const Cell &n = row.at(0);
    // A blank number and an unknown number get different notes.
    add(m_shared.rule("no-summary"), table, row.rowId(), row.numberText(), Schema::kProjectNumber,
        n.blank() ? QStringLiteral("项目编号为空")
                  : QStringLiteral("项目编号%1在项目简表中没有记录").arg(shown(n)));
}

bool Worker::readSummariesAndResearchers(qint64 summaryRows)
{
    // readSummaries must come first, because readResearchers' project() lookups need the numbers
    // it enters. The && skips the second pass after a failure.
    return readSummaries(summaryRows) && readResearchers();
}

// The summaries: per number its rows, leader, planned start and the totals
// that the detail rows are counted against.
bool Worker::readSummaries(qint64 summaryRows)
{
    const Schema::Table &summary = Schema::summary();
    const int leader = columnIndex(summary, QStringLiteral("项目负责人"));
    const int startYear = columnIndex(summary, QStringLiteral("计划起始年"));
    const int startMonth = columnIndex(summary, QStringLiteral("计划起始月"));
    // This order is the order of p.totals and p.hasTotal: papers, books, staff, appraisals.
    const QStringList totalColumns{QStringLiteral("论文合计"), QStringLiteral("专著合计"), QStringLiteral("实际参加人数"),
                                   QStringLiteral("成果鉴定数")};
    int totals[4];
    for (int i = 0; i < 4; ++i)
        totals[i] = columnIndex(summary, totalColumns.at(i));
    m_projects.reserve(summaryRows);
    m_projectOf.reserve(summaryRows);
    return pass(summary, true,
                QStringList{QStringLiteral("项目负责人"), QStringLiteral("计划起始年"), QStringLiteral("计划起始月")}
                    + totalColumns,
                [&](Row &r) {
                    // Counts every summary row, including those whose number is blank.
                    ++m_summaries;
                    const Cell &n = r.at(0);
                    if (!n.isText() || n.blank())
                        return;
                    Project &p = enter(r);
                    // The leader is stored trimmed, and left empty when it is not text.
                    // readResearchers compares researcher names with it.
                    const QByteArrayView l = r.at(leader).isText() ? r.at(leader).trimmed() : QByteArrayView();
                    p.leader = QByteArray(l.data(), l.size());
                    p.start = dateKey(r.at(startYear), r.at(startMonth));
                    for (int i = 0; i < 4; ++i) {
                        const Cell &c = r.at(totals[i]);
                        // hasTotal tells whether totals[i] came from a numeric cell.
                        p.hasTotal[i] = c.isNumber();
                        p.totals[i] = c.number;
                    }
                });
}

bool Worker::readResearchers()
{
    const Schema::Table &researchers = Schema::researchers();
    const int name = columnIndex(researchers, QStringLiteral("人员姓名"));
    return pass(researchers, true, {QStringLiteral("人员姓名")}, [&](Row &r) {
        Project *p = project(r);
        if (!p)
            return noSummary(r, researchers.name);
        ++p->researchers;
        // An empty leader never matches. Once the leader is found, later names are not compared.
        if (!p->leaderFound && !p->leader.isEmpty() && r.at(name).isText() && r.at(name).trimmed() == p->leader)
            p->leaderFound = true;
    });
}

bool Worker::readOutputs(qint64 summaryRows)
{
    // Numbers are registered first so the detail passes can find projects. Repeats are checked
    // last, once all titles and patents are gathered.
    return readSummaryNumbers(summaryRows) && readResults() && readPapers() && readFollowOns()
           && repeated(Schema::papers(), m_titles, QStringLiteral("论著名称"), "repeated-paper")
           && repeated(Schema::results(), m_patents, QStringLiteral("专利号"), "repeated-patent");
}

// The numbers the summaries hold, as their index gives them (the other
// worker reads the summaries themselves).
bool Worker::readSummaryNumbers(qint64 summaryRows)
{
    m_projects.reserve(summaryRows);
    m_projectOf.reserve(summaryRows);
    const QString num = Database::ident(Schema::kProjectNumber);
    // distinct registers a repeated number only once here.
    Statement s(m_run.prepare(QStringLiteral("select distinct %1 from %2%3")
                                  .arg(num, Database::ident(Schema::summary().name), filter())));
    if (!s)
        return false;
    m_run.bindNumber(s.s);
    int rc;
    while ((rc = m_run.step(s.s)) == SQLITE_ROW) {
        // The cell points at statement memory, so the key is copied into a QByteArray before the
        // next step.
        const Cell n{sqlite3_column_type(s.s, 0), reinterpret_cast<const char *>(sqlite3_column_text(s.s, 0)),
                     sqlite3_column_bytes(s.s, 0), 0};
        if (!n.isText() || n.blank())
            continue;
        // Only counted here: the findings of a project come from the other worker.
        m_projectOf.insert(QByteArray(n.data, n.size), int(m_projects.size()));
        m_projects.append(Project());
    }
    return rc == SQLITE_DONE;
}

// Holds column indexes and rule indexes that are looked up once before the pass, so readPatent
// does no lookups per row.
struct Worker::PatentReading {
    int number, country, kind;                  // columns of 研究成果
    int formRule, checkRule, kindRule;
    int thisYear;
};

bool Worker::readResults()
{
    const Schema::Table &results = Schema::results();
    const int appraiser = columnIndex(results, QStringLiteral("鉴定单位"));
    const int appraisalYear = columnIndex(results, QStringLiteral("鉴定年"));
    const int appraisalMonth = columnIndex(results, QStringLiteral("鉴定月"));
    const int awardYear = columnIndex(results, QStringLiteral("奖励年"));
    const int awardMonth = columnIndex(results, QStringLiteral("奖励月"));
    const PatentReading patent{columnIndex(results, QStringLiteral("专利号")),
                               columnIndex(results, QStringLiteral("专利国别")),
                               columnIndex(results, QStringLiteral("专利类别")),
                               m_shared.rule("patent-form"),
                               m_shared.rule("patent-check"),
                               m_shared.rule("patent-kind"),
                               m_shared.options.today.year()};
    return pass(results, true,
                {QStringLiteral("鉴定单位"), QStringLiteral("鉴定年"), QStringLiteral("鉴定月"), QStringLiteral("奖励年"),
                 QStringLiteral("奖励月"), QStringLiteral("专利国别"), QStringLiteral("专利类别"), QStringLiteral("专利号")},
                [&](Row &r) {
                    Project *p = project(r);
                    if (!p) {
                        noSummary(r, results.name);
                    } else {
                        ++p->results;
                        // A result counts as appraised when it names an appraiser or gives an
                        // appraisal year.
                        if (!r.at(appraiser).blank() || !r.at(appraisalYear).blank())
                            ++p->appraised;
                        // A zero key means no usable date; only real dates are passed to dated().
                        if (const int k = dateKey(r.at(appraisalYear), r.at(appraisalMonth)))
                            p->dated(k);
                        if (const int k = dateKey(r.at(awardYear), r.at(awardMonth)))
                            p->dated(k);
                    }
                    // The patent is read even for rows without a known project.
                    readPatent(r, patent);
                });
}

void Worker::readPatent(Row &r, const PatentReading &reading)
{
    const QString &results = Schema::results().name;
    const Cell &patent = r.at(reading.number);
    if (patent.blank())
        return;
    // A non-text patent cell gives a default PatentNumber. The code then treats it as not valid.
    const PatentNumber pn = patent.isText() ? readPatentNumber(patent.trimmed(), reading.thisYear) : PatentNumber();
    const Cell &n = r.at(0);
    // Repeats are keyed by project number and patent. A valid patent uses its canonical form;
    // otherwise the trimmed text is upper-cased, so case alone does not hide a repeat.
    if (n.isText() && !n.blank())
        m_patents.append({keyHash(n.bytes(), pn.valid ? QByteArrayView(pn.canonical)
                                                      : QByteArrayView(asciiUpper(patent.trimmed()))),
                          r.rowId()});
    // The form, check-digit and kind rules apply only to patents whose country isChina accepts.
    if (!isChina(r.at(reading.country)))
        return;
    if (!pn.valid) {
        add(reading.formRule, results, r.rowId(), r.numberText(), QStringLiteral("专利号"),
            QStringLiteral("专利号 %1，应为申请年（四位）、类型（一位）、流水号（七位）和校验位，"
                           "可带“ZL”和校验位前的小数点")
                .arg(shown(patent)));
        return;
    }
    const QString written = patent.trimmedText();
    const char expected = patentCheckDigit(QString::fromLatin1(pn.digits));
    if (pn.check != expected)
        add(reading.checkRule, results, r.rowId(), r.numberText(), QStringLiteral("专利号"),
            QStringLiteral("专利号 %1 的校验位是 %2，按前 %3 位数字应为 %4")
                .arg(written, QString(QLatin1Char(pn.check)), QString::number(pn.digits.size()),
                     QString(QLatin1Char(expected))));
    // In a 12-digit number the type digit follows the four-digit year, at index 4; in any other
    // length it is taken at index 2.
    const char kindDigit = pn.digits.at(pn.digits.size() == 12 ? 4 : 2);
    const Cell &kind = r.at(reading.kind);
    const QByteArray allowed = kind.isText() ? kindDigits(kind.trimmed()) : QByteArray();
    // An empty allowed set, from a non-text or unlisted category, gives no kind finding.
    if (!allowed.isEmpty() && !allowed.contains(kindDigit))
        add(reading.kindRule, results, r.rowId(), r.numberText(), QStringLiteral("专利类别"),
            QStringLiteral("专利号 %1 的类型位是 %2（%3），专利类别%4")
                .arg(written, QString(QLatin1Char(kindDigit)), kindName(kindDigit), shown(kind)));
}

bool Worker::readPapers()
{
    const Schema::Table &papers = Schema::papers();
    const int title = columnIndex(papers, QStringLiteral("论著名称"));
    const int kind = columnIndex(papers, QStringLiteral("类别"));
    const int publishedYear = columnIndex(papers, QStringLiteral("发表年"));
    const int publishedMonth = columnIndex(papers, QStringLiteral("发表月"));
    return pass(papers, true,
                {QStringLiteral("论著名称"), QStringLiteral("类别"), QStringLiteral("发表年"), QStringLiteral("发表月")},
                [&](Row &r) {
                    Project *p = project(r);
                    if (!p) {
                        noSummary(r, papers.name);
                    } else {
                        ++p->publications;
                        const Cell &k = r.at(kind);
                        // A trimmed kind of 论文 counts a paper and 论著 a book. Any other kind counts
                        // only as a publication.
                        if (k.isText()) {
                            const QByteArrayView t = k.trimmed();
                            if (t == QByteArrayView("论文"))
                                ++p->papers;
                            else if (t == QByteArrayView("论著"))
                                ++p->books;
                        }
                        if (const int k = dateKey(r.at(publishedYear), r.at(publishedMonth)))
                            p->dated(k);
                    }
                    const Cell &n = r.at(0), &t = r.at(title);
                    // Titles are keyed by project number and trimmed title, and only when both are
                    // non-blank text.
                    if (n.isText() && !n.blank() && t.isText() && !t.blank())
                        m_titles.append({keyHash(n.bytes(), t.trimmed()), r.rowId()});
                });
}

bool Worker::readFollowOns()
{
    const Schema::Table &followOns = Schema::followOns();
    // Follow-on rows only need to belong to a known project. With no facts, only the number and
    // the check columns are read.
    return pass(followOns, true, {}, [&](Row &r) {
        if (!project(r))
            noSummary(r, followOns.name);
    });
}

}  // namespace SelfCheck
