/*
 * Runs the per-project rules after both workers have gathered their data. checkProjects compares
 * this worker's m_projects, gathered from the summaries and researchers, with the publication and
 * result counts in outputs from the other worker. For projects whose gathered data show an early
 * output, earlyOutputs reads the dated rows again. repeated takes the hashed titles or patent
 * numbers that a scan collected and reports values that occur more than once within one project.
 * Any failure while reading returns false, and the caller then stops the check.
 */
#include "selfcheckscan.h"

#include "database.h"
#include "schema.h"
#include "selfcheckpatents.h"

#include <algorithm>

namespace SelfCheck {

// The rules per project: what the passes gathered, compared.

bool Worker::checkProjects(const Gathered &outputs)
{
    // The rule indexes are looked up by id once, before the loop over every project.
    const int repeatedNumber = m_shared.rule("repeated-number"), noResearchers = m_shared.rule("no-researchers"),
              countPapers = m_shared.rule("count-papers"), countBooks = m_shared.rule("count-books"),
              countStaff = m_shared.rule("count-staff"), countAppraisals = m_shared.rule("count-appraisals"),
              leaderMissing = m_shared.rule("leader-missing");
    const QString &summary = Schema::summary().name;
    for (const Project &p : std::as_const(m_projects)) {
        if (p.summaries > 1) {
            // Which of the rows the details belong to is not known: the number
            // is to be made unique first, and the project's other rules wait.
            add(repeatedNumber, summary, p.firstRow, p.number, Schema::kProjectNumber,
                QStringLiteral("项目编号%1有 %2 条项目简表记录").arg(quoted(p.number), QString::number(p.summaries)));
            continue;
        }
        // The outputs are keyed by the number's UTF-8 bytes. A project with no outputs is compared
        // against a default Project.
        const Project *o = outputs.find(p.number.toUtf8());
        const Project none;
        if (!o)
            o = &none;
        if (p.researchers == 0)
            add(noResearchers, summary, p.firstRow, p.number, QString(),
                QStringLiteral("研究人员表中没有项目编号%1的记录").arg(quoted(p.number)));
        // The totals are papers, books, staff and appraisals, in that order. A total is compared
        // only when it was given and the project has rows in the compared table, so a project with
        // no publications at all is not reported for its paper total.
        if (p.hasTotal[0] && o->publications > 0 && differs(p.totals[0], o->papers))
            add(countPapers, summary, p.firstRow, p.number, QStringLiteral("论文合计"),
                QStringLiteral("论文合计 %1，论文著中类别为“论文”的 %2 条")
                    .arg(numberText(p.totals[0]), QString::number(o->papers)));
        if (p.hasTotal[1] && o->publications > 0 && differs(p.totals[1], o->books))
            add(countBooks, summary, p.firstRow, p.number, QStringLiteral("专著合计"),
                QStringLiteral("专著合计 %1，论文著中类别为“论著”的 %2 条")
                    .arg(numberText(p.totals[1]), QString::number(o->books)));
        if (p.hasTotal[2] && p.researchers > 0 && differs(p.totals[2], p.researchers))
            add(countStaff, summary, p.firstRow, p.number, QStringLiteral("实际参加人数"),
                QStringLiteral("实际参加人数 %1，研究人员 %2 人")
                    .arg(numberText(p.totals[2]), QString::number(p.researchers)));
        if (p.hasTotal[3] && o->results > 0 && differs(p.totals[3], o->appraised))
            add(countAppraisals, summary, p.firstRow, p.number, QStringLiteral("成果鉴定数"),
                QStringLiteral("成果鉴定数 %1，研究成果中有鉴定的 %2 条")
                    .arg(numberText(p.totals[3]), QString::number(o->appraised)));
        // The leader is looked for only when one is named and the project has researchers.
        if (!p.leader.isEmpty() && p.researchers > 0 && !p.leaderFound)
            add(leaderMissing, summary, p.firstRow, p.number, QStringLiteral("项目负责人"),
                QStringLiteral("项目负责人%1，研究人员 %2 人中没有此人")
                    .arg(quoted(QString::fromUtf8(p.leader)), QString::number(p.researchers)));
        // The gathered dates only tell whether some output is early; the rows themselves are read
        // again here.
        if (p.start && o->earlyOutput(p.start) && !earlyOutputs(p))
            return false;
    }
    return true;
}

// The appraisals, awards and publications of a project dated before its
// planned start (read again for the few projects that have one).
bool Worker::earlyOutputs(const Project &p)
{
    struct Dated {
        const Schema::Table *table;
        const char *year, *month, *what;
    };
    // The results table appears twice because it holds both an appraisal date and an award date.
    static const Dated dated[] = {{&Schema::results(), "鉴定年", "鉴定月", "鉴定"},
                                  {&Schema::results(), "奖励年", "奖励月", "奖励"},
                                  {&Schema::papers(), "发表年", "发表月", "发表"}};
    const int rule = m_shared.rule("before-start");
    const QByteArray number = p.number.toUtf8();
    for (const Dated &d : dated) {
        const QString year = QString::fromUtf8(d.year), month = QString::fromUtf8(d.month);
        Statement s(m_run.prepare(QStringLiteral("select rowid, %1, %2 from %3 where %4 = ?1")
                                      .arg(Database::ident(year), Database::ident(month), Database::ident(d.table->name),
                                           Database::ident(Schema::kProjectNumber))));
        if (!s)
            return false;
        // SQLITE_STATIC does not copy the bytes, so number must stay alive for every step; it
        // lives until the function returns.
        sqlite3_bind_text(s.s, 1, number.constData(), int(number.size()), SQLITE_STATIC);
        Row r(s.s, {0, 1, 2});
        int rc;
        while ((rc = m_run.step(s.s)) == SQLITE_ROW) {
            r.next();
            // A zero key means no usable date, and such a row yields no finding.
            const int when = dateKey(r.at(1), r.at(2));
            if (when && keyAfter(p.start, when))
                add(rule, d.table->name, r.rowId(), p.number, year,
                    QStringLiteral("%1 %2，计划起始 %3")
                        .arg(QString::fromUtf8(d.what), dateText(r.at(1), r.at(2)), dateText(p.start)));
        }
        if (rc != SQLITE_DONE)
            return false;
    }
    return true;
}

// The same title or patent number more than once in one project: candidates
// by their hash, then told apart by their values.
bool Worker::repeated(const Schema::Table &table, QVector<Keyed> &keys, const QString &column, const char *ruleId)
{
    // Sorting by hash, then rowid, puts equal hashes next to each other, with their rows in row
    // order.
    std::sort(keys.begin(), keys.end(), [](const Keyed &a, const Keyed &b) {
        return a.hash != b.hash ? a.hash < b.hash : a.rowId < b.rowId;
    });
    QVector<qint64> candidates;
    // Each run of equal hashes longer than one gives all of its rows as candidates. For hashes 5,
    // 5, 7, both rows with 5 are candidates and the row with 7 is dropped.
    for (qsizetype i = 0; i < keys.size();) {
        qsizetype j = i + 1;
        while (j < keys.size() && keys.at(j).hash == keys.at(i).hash)
            ++j;
        if (j - i > 1)
            for (qsizetype k = i; k < j; ++k)
                candidates << keys.at(k).rowId;
        i = j;
    }
    keys.clear();
    keys.squeeze();
    if (candidates.isEmpty())
        return true;
    // In the results table, readable patent numbers are compared in their canonical form, so
    // "ZL….x" and "….X" match. Other values are compared upper-cased and trimmed, and the other
    // tables compare trimmed text as is.
    const bool patents = &table == &Schema::results();
    Statement read(m_run.prepare(QStringLiteral("select %1, %2 from %3 where rowid = ?1")
                                     .arg(Database::ident(Schema::kProjectNumber), Database::ident(column),
                                          Database::ident(table.name))));
    if (!read)
        return false;
    struct Group {
        QString number, value;
        QVector<qint64> rows;
    };
    QHash<QByteArray, Group> groups;
    QVector<QByteArray> order;
    for (qint64 id : std::as_const(candidates)) {
        sqlite3_reset(read.s);
        sqlite3_bind_int64(read.s, 1, id);
        if (m_run.step(read.s) != SQLITE_ROW)
            return false;  // the read transaction keeps every row read
        const Cell n{sqlite3_column_type(read.s, 0), reinterpret_cast<const char *>(sqlite3_column_text(read.s, 0)),
                     sqlite3_column_bytes(read.s, 0), 0};
        const Cell v{sqlite3_column_type(read.s, 1), reinterpret_cast<const char *>(sqlite3_column_text(read.s, 1)),
                     sqlite3_column_bytes(read.s, 1), 0};
        const PatentNumber pn = patents ? readPatentNumber(v.trimmed(), m_shared.options.today.year()) : PatentNumber();
        const QByteArray compared = patents ? (pn.valid ? pn.canonical : asciiUpper(v.trimmed()))
                                            : v.trimmed().toByteArray();
        // The project number comes before a NUL, so equal hashes from different projects, or hash
        // collisions, stay in separate groups.
        const QByteArray key = n.bytes().toByteArray() + '\0' + compared;
        auto it = groups.find(key);
        if (it == groups.end()) {
            it = groups.insert(key, {n.text(), v.trimmedText(), {}});
            order << key;
        }
        it->rows << id;
    }
    const int ruleIndex = m_shared.rule(ruleId);
    // Groups are reported in the order they were first met, each finding pointing at the last of
    // its rows.
    for (const QByteArray &key : std::as_const(order)) {
        const Group &g = groups.value(key);
        if (g.rows.size() > 1)
            add(ruleIndex, table.name, g.rows.last(), g.number, column,
                QStringLiteral("%1%2列出 %3 次").arg(column, quoted(g.value), QString::number(g.rows.size())));
    }
    return true;
}

}  // namespace SelfCheck
