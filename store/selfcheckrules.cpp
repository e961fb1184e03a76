/*
 * Builds the self-check's rule list. Each rule is paired with a function that takes today's year
 * and month and returns its row checks. Helpers turn four kinds of test into RowCheck entries: a
 * per-value test, a total against its parts, the order of two dates, and a date that lies after
 * today. Each entry covers one table and lists the column indexes it reads, so a scan can select
 * only those columns. definitions() builds the list once, in the order the append functions run,
 * and rules() and ruleIndex() take their indexes from that order. Rules tested per project get a
 * row function that returns no checks.
 */
#include "selfcheckrules.h"

namespace SelfCheck {

namespace {

// Pairs a table with one of its column names; columnChecks groups these by table.
struct TableColumn {
    const Schema::Table *table;
    QString column;
};

// A test of single values (test(cell, column, &note) true when the value
// breaks the rule) over columns of several tables: one row check per table.
template <typename Test>
QVector<RowCheck> columnChecks(const QVector<TableColumn> &columns, Test test)
{
    // Checks come out in the order of Schema::allTables(), not the order of the columns given.
    QVector<RowCheck> checks;
    for (const Schema::Table *t : Schema::allTables()) {
        // at and names run in parallel: at[k] is the index of the column named names[k], and
        // names[k] is the name reported.
        QVector<int> at;
        QStringList names;
        for (const TableColumn &c : columns)
            if (c.table == t) {
                at << columnIndex(*t, c.column);
                names << c.column;
            }
        // A table with none of the listed columns gets no check, so no check ever has an empty use
        // list.
        if (at.isEmpty())
            continue;
        // The lambda copies at, names and test because it outlives this call. For each listed
        // column in turn, a true from test reports that column with the note the test wrote.
        checks.append({t, at, [=](Row &r, const Found &found) {
                           // One note serves the whole row; every test in this file sets *note
                           // before it returns true.
                           QString note;
                           for (qsizetype k = 0; k < at.size(); ++k)
                               if (test(r.at(at.at(k)), names.at(k), &note))
                                   found(names.at(k), note);
                       }});
    }
    return checks;
}

// A total against its parts: equal, where the total and at least one part are
// numbers and no part holds a text (a part left empty counts none).
QVector<RowCheck> totalCheck(const QString &total, const QStringList &parts, const QString &partsName)
{
    // Every total rule reads the summary table only.
    const Schema::Table &t = Schema::summary();
    const int ti = columnIndex(t, total);
    QVector<int> pi;
    for (const QString &p : parts)
        pi << columnIndex(t, p);
    // The use list puts the total's index first, then the parts' indexes, in the order given.
    return {{&t, QVector<int>{ti} + pi, [=](Row &r, const Found &found) {
                 const Cell &tc = r.at(ti);
                 // A blank or non-numeric total skips the row, so there is nothing to compare.
                 if (!tc.isNumber())
                     return;
                 double sum = 0;
                 bool any = false;
                 for (int i : pi) {
                     const Cell &c = r.at(i);
                     // If any part holds text where a number belongs, no sum is compared for the
                     // row.
                     if (c.wrongText())
                         return;
                     if (c.isNumber()) {
                         sum += c.number;
                         any = true;
                     }
                 }
                 // When all parts are empty, any stays false and nothing is reported. Example:
                 // total 5 with parts 2, blank, 3 gives sum 5, so no finding; total 5 with parts 2
                 // and 2 gives sum 4, which is reported on the total column.
                 if (any && differs(tc.number, sum))
                     found(total, QStringLiteral("%1 %2，%3之和 %4").arg(total, numberText(tc.number), partsName,
                                                                          numberText(rounded(sum))));
             }}};
}

// The date columns, as (table, what the note calls it, year, month).
struct DateColumns {
    const Schema::Table *table;
    QString what;
    QString year;
    QString month;
    bool planned;  // a planned end or a publication: may lie ahead
};

// The order is relied on: orderCheck is given entries 0 (planned start), 1 (planned end) and 2
// (actual end). The static is built on the first call.
const QVector<DateColumns> &allDates()
{
    static const QVector<DateColumns> d{
        {&Schema::summary(), QStringLiteral("计划起始"), QStringLiteral("计划起始年"), QStringLiteral("计划起始月"), false},
        {&Schema::summary(), QStringLiteral("计划完成"), QStringLiteral("计划完成年"), QStringLiteral("计划完成月"), true},
        {&Schema::summary(), QStringLiteral("实际完成"), QStringLiteral("实际完成年"), QStringLiteral("实际完成月"), false},
        {&Schema::results(), QStringLiteral("鉴定"), QStringLiteral("鉴定年"), QStringLiteral("鉴定月"), false},
        {&Schema::results(), QStringLiteral("奖励"), QStringLiteral("奖励年"), QStringLiteral("奖励月"), false},
        {&Schema::papers(), QStringLiteral("发表"), QStringLiteral("发表年"), QStringLiteral("发表月"), true},
    };
    return d;
}

// Gives one column per date entry: its year column when years is true, otherwise its month column.
QVector<TableColumn> dateColumns(bool years)
{
    QVector<TableColumn> c;
    for (const DateColumns &d : allDates())
        c.append({d.table, years ? d.year : d.month});
    return c;
}

// Dates after today. Done things (a start, an end, an appraisal, an award)
// cannot lie ahead; a planned end or a publication may (a project closed
// early, a paper accepted).
QVector<RowCheck> futureChecks(bool planned, const Today &today)
{
    // Builds at most one check per table. It holds the dates of that table whose planned flag
    // equals the argument.
    QVector<RowCheck> checks;
    for (const Schema::Table *t : Schema::allTables()) {
        QVector<int> uses;
        QVector<DateColumns> dates;
        for (const DateColumns &d : allDates())
            if (d.table == t && d.planned == planned) {
                dates << d;
                // uses holds a year and month pair for each date, so dates[k] reads uses[2k] and
                // uses[2k+1].
                uses << columnIndex(*t, d.year) << columnIndex(*t, d.month);
            }
        if (dates.isEmpty())
            continue;
        checks.append({t, uses, [=](Row &r, const Found &found) {
                           for (qsizetype k = 0; k < dates.size(); ++k) {
                               const Cell &year = r.at(uses.at(2 * k)), &month = r.at(uses.at(2 * k + 1));
                               const int y = yearOf(year);
                               // Dates whose year yearOf cannot read are skipped. A month matters
                               // only when the year equals today's. Example: with today 2024-05,
                               // the date 2024-06 is reported, 2024-05 is not, and any date in
                               // 2025 is.
                               if (!y || !(y > today.year || (y == today.year && monthOf(month) > today.month)))
                                   continue;
                               // The finding goes on the year column of the date.
                               found(dates.at(k).year, QStringLiteral("%1 %2，晚于今天（%3年%4月）")
                                                           .arg(dates.at(k).what, dateText(year, month),
                                                                QString::number(today.year),
                                                                QString::number(today.month)));
                           }
                       }});
    }
    return checks;
}

// One date of a summary after another.
QVector<RowCheck> orderCheck(const DateColumns &first, const DateColumns &second, const QString &column)
{
    // Both dates come from the summary table. The check reads four columns: first year, first
    // month, second year, second month.
    const Schema::Table &t = Schema::summary();
    const int ya = columnIndex(t, first.year), ma = columnIndex(t, first.month);
    const int yb = columnIndex(t, second.year), mb = columnIndex(t, second.month);
    const QString a = first.what, b = second.what;
    return {{&t, {ya, ma, yb, mb}, [=](Row &r, const Found &found) {
                 // Nothing is reported unless dateKey gives both dates a non-zero key and the
                 // first key comes after the second.
                 const int ka = dateKey(r.at(ya), r.at(ma)), kb = dateKey(r.at(yb), r.at(mb));
                 if (ka && kb && keyAfter(ka, kb))
                     found(column, QStringLiteral("%1 %2，%3 %4")
                                       .arg(a, dateText(r.at(ya), r.at(ma)), b, dateText(r.at(yb), r.at(mb))));
             }}};
}


// Short names for the two severities used in the definitions below.
const Severity E = Severity::Error, N = Severity::Notice;

// 1. The summary's required fields and the forms' lengths.
void appendFieldRules(QVector<Definition> &d)
{
    // The rules name the summary table. Their lambdas capture only the table pointer, so they can
    // run later, when definitions are turned into checks.
    const Schema::Table *summary = &Schema::summary();
    // Reports each listed column that is blank, naming the column in the note.
    d.append({{QStringLiteral("required"), E, QStringLiteral("必填项为空"), summary->name}, [summary](const Today &) {
        QVector<TableColumn> columns;
        // The names are narrow UTF-8 literals, so each is converted with fromUtf8.
        for (const char *c : {"项目编号", "项目名称", "项目负责人", "所在单位"})
            columns.append({summary, QString::fromUtf8(c)});
        return columnChecks(columns, [](const Cell &c, const QString &column, QString *note) {
            if (!c.blank())
                return false;
            *note = column + QStringLiteral("为空");
            return true;
        });
    }});
    // The limit depends on the column: 项目编号 15, 项目名称 50, and 250 for every other listed column.
    d.append({{QStringLiteral("too-long"), E, QStringLiteral("文字超过表单长度"), summary->name}, [summary](const Today &) {
        QVector<TableColumn> columns;
        for (const char *c : {"项目编号", "项目名称", "鉴定结论", "研究内容及方法", "研究结论", "研究创新成果",
                              "研究意义与应用前景", "项目评价", "单位审核"})
            columns.append({summary, QString::fromUtf8(c)});
        return columnChecks(columns, [](const Cell &c, const QString &column, QString *note) {
            const int limit = column == QStringLiteral("项目编号") ? 15 : column == QStringLiteral("项目名称") ? 50 : 250;
            // Counted as the forms count (a stored line break, CR LF, is
            // two); at most 4 bytes a character, so a short text is within.
            if (!c.isText() || c.size <= limit)
                return false;
            // Characters are counted only for texts whose byte size is over the limit. Example: a
            // 200-byte text in a 250 column is passed without counting; a 900-byte text is
            // counted, and 260 characters is reported.
            const int n = c.characters();
            if (n <= limit)
                return false;
            *note = QStringLiteral("%1 %2 字，表单最多 %3 字").arg(column, QString::number(n), QString::number(limit));
            return true;
        });
    }});
}

// 2. Totals against their parts, as the form's frames group them.
void appendTotalRules(QVector<Definition> &d)
{
    const Schema::Table *summary = &Schema::summary();
    // Each total rule puts its findings on the total column. The note gives the total and the
    // rounded sum of its parts.
    d.append({{QStringLiteral("total-papers"), E, QStringLiteral("论文合计与分项之和不符"), summary->name}, [](const Today &) {
        return totalCheck(QStringLiteral("论文合计"),
                          {QStringLiteral("国际期刊"), QStringLiteral("国内期刊"), QStringLiteral("一般期刊"),
                           QStringLiteral("国际会议"), QStringLiteral("全国会议")},
                          QStringLiteral("各类论文"));
    }});
    d.append({{QStringLiteral("total-books"), E, QStringLiteral("专著合计与分项之和不符"), summary->name}, [](const Today &) {
        return totalCheck(QStringLiteral("专著合计"), {QStringLiteral("已出版专著"), QStringLiteral("拟出版专著")},
                          QStringLiteral("已出版与拟出版专著"));
    }});
    d.append({{QStringLiteral("total-patents"), E, QStringLiteral("专利合计与分项之和不符"), summary->name}, [](const Today &) {
        return totalCheck(QStringLiteral("专利合计"), {QStringLiteral("专利授权"), QStringLiteral("专利受理")},
                          QStringLiteral("专利授权与专利受理"));
    }});
    d.append({{QStringLiteral("total-awards"), E, QStringLiteral("获奖合计与分项之和不符"), summary->name}, [](const Today &) {
        return totalCheck(QStringLiteral("获奖合计"),
                          {QStringLiteral("国家自然奖"), QStringLiteral("国家进步奖"), QStringLiteral("国家发明奖"),
                           QStringLiteral("省部自然奖"), QStringLiteral("省部进步奖"), QStringLiteral("国际奖"),
                           QStringLiteral("其他奖")},
                          QStringLiteral("各类奖励"));
    }});
    d.append({{QStringLiteral("total-training"), E, QStringLiteral("人才培养合计与分项之和不符"), summary->name}, [](const Today &) {
        return totalCheck(QStringLiteral("人才培养合计"),
                          {QStringLiteral("博士后培养数"), QStringLiteral("博士培养数"), QStringLiteral("硕士培养数")},
                          QStringLiteral("博士后、博士、硕士培养数"));
    }});
    d.append({{QStringLiteral("total-staff"), E, QStringLiteral("参加人数合计与分项之和不符"), summary->name}, [](const Today &) {
        return totalCheck(QStringLiteral("实际参加人数"),
                          {QStringLiteral("高级人数"), QStringLiteral("中级人数"), QStringLiteral("初级人数"),
                           QStringLiteral("博士后人数"), QStringLiteral("博士生人数"), QStringLiteral("硕士生人数")},
                          QStringLiteral("高级、中级、初级、博士后、博士生、硕士生人数"));
    }});
    // "其中": the granted and the matching funds are parts of the
    // expenditure, which may have further sources.
    d.append({{QStringLiteral("funds"), E, QStringLiteral("资助与配套经费超过实际支出"), summary->name}, [summary](const Today &) {
        // The column indexes are looked up once, when the checks are built, and the row lambda
        // copies them.
        const int spent = columnIndex(*summary, QStringLiteral("实际支出"));
        const int granted = columnIndex(*summary, QStringLiteral("资助经费"));
        const int matching = columnIndex(*summary, QStringLiteral("单位配套"));
        return QVector<RowCheck>{{summary, {spent, granted, matching}, [=](Row &r, const Found &found) {
            const Cell &s = r.at(spent), &g = r.at(granted), &m = r.at(matching);
            // The row is skipped when spending is not a number, when either fund holds text, or
            // when both funds are empty.
            if (!s.isNumber() || g.wrongText() || m.wrongText() || (!g.isNumber() && !m.isNumber()))
                return;
            // An empty fund counts as 0. Example: spent 100, granted 80 and matching 30 give sum
            // 110, which is over 100 and is reported on 资助经费.
            const double sum = (g.isNumber() ? g.number : 0) + (m.isNumber() ? m.number : 0);
            if (sum > s.number && differs(sum, s.number))
                found(QStringLiteral("资助经费"), QStringLiteral("资助经费与单位配套之和 %1，实际支出 %2")
                                                   .arg(numberText(rounded(sum)), numberText(s.number)));
        }}};
    }});
}

// 3. Dates: their form, their order, today.
void appendDateRules(QVector<Definition> &d)
{
    const QString &summary = Schema::summary().name;
    // The date-form rules span several tables, so their table name is empty.
    d.append({{QStringLiteral("year"), E, QStringLiteral("年份格式不对"), QString()}, [](const Today &) {
        // A non-blank year that yearOf cannot read is reported, with the value as shown.
        return columnChecks(dateColumns(true), [](const Cell &c, const QString &column, QString *note) {
            if (c.blank() || yearOf(c))
                return false;
            *note = QStringLiteral("%1 %2，应为四位数字的年份").arg(column, shown(c));
            return true;
        });
    }});
    d.append({{QStringLiteral("month"), E, QStringLiteral("月份不在1至12之间"), QString()}, [](const Today &) {
        // A non-blank month that monthOf cannot read is reported.
        return columnChecks(dateColumns(false), [](const Cell &c, const QString &column, QString *note) {
            if (c.blank() || monthOf(c))
                return false;
            *note = column + QLatin1Char(' ') + shown(c);
            return true;
        });
    }});
    d.append({{QStringLiteral("plan-order"), E, QStringLiteral("计划起始晚于计划完成"), summary}, [](const Today &) {
        // Planned start (entry 0) against planned end (entry 1). The finding goes on the start
        // year.
        return orderCheck(allDates().at(0), allDates().at(1), QStringLiteral("计划起始年"));
    }});
    d.append({{QStringLiteral("end-before-start"), E, QStringLiteral("实际完成早于计划起始"), summary}, [](const Today &) {
        // Planned start (entry 0) against actual end (entry 2). It fires when the start comes
        // after the actual end, and the finding goes on the actual end year.
        return orderCheck(allDates().at(0), allDates().at(2), QStringLiteral("实际完成年"));
    }});
    // Dates of things already done are errors when they lie after today; planned ends and
    // publications only get a notice.
    d.append({{QStringLiteral("future"), E, QStringLiteral("日期晚于今天"), QString()},
              [](const Today &t) { return futureChecks(false, t); }});
    d.append({{QStringLiteral("future-planned"), N, QStringLiteral("计划完成或发表日期晚于今天"), QString()},
              [](const Today &t) { return futureChecks(true, t); }});
}

// 5. A text where a number belongs (an imported file can hold one).
void appendNumberRules(QVector<Definition> &d)
{
    // Covers every Number-kind column of every table, so one rule catches text in any numeric
    // field.
    d.append({{QStringLiteral("text-in-number"), E, QStringLiteral("数字栏中是文字"), QString()}, [](const Today &) {
        QVector<TableColumn> columns;
        for (const Schema::Table *t : Schema::allTables())
            for (const Schema::Column &c : t->columns)
                if (c.kind == Schema::Kind::Number)
                    columns.append({t, c.name});
        return columnChecks(columns, [](const Cell &c, const QString &column, QString *note) {
            if (!c.wrongText())
                return false;
            *note = column + QLatin1Char(' ') + shown(c);
            return true;
        });
    }});
}

// Checked per project, on what the passes gather (Worker, selfcheckscan.h).
void appendProjectRules(QVector<Definition> &d)
{
    const QString &summary = Schema::summary().name;
    const QString &results = Schema::results().name;
    // These rules get no row checks. Their Definition still gives them a rule index, which the
    // worker uses when it adds their findings.
    const auto none = [](const Today &) { return QVector<RowCheck>(); };
    d.append({{QStringLiteral("repeated-number"), E, QStringLiteral("项目编号重复"), summary}, none});
    d.append({{QStringLiteral("no-summary"), E, QStringLiteral("项目简表中没有该项目"), QString()}, none});
    d.append({{QStringLiteral("no-researchers"), E, QStringLiteral("项目没有研究人员"), summary}, none});
    d.append({{QStringLiteral("count-papers"), N, QStringLiteral("论文合计与论文条目数不符"), summary}, none});
    d.append({{QStringLiteral("count-books"), N, QStringLiteral("专著合计与论著条目数不符"), summary}, none});
    d.append({{QStringLiteral("count-staff"), N, QStringLiteral("实际参加人数与研究人员数不符"), summary}, none});
    d.append({{QStringLiteral("count-appraisals"), N, QStringLiteral("成果鉴定数与有鉴定的成果数不符"), summary}, none});
    d.append({{QStringLiteral("leader-missing"), N, QStringLiteral("项目负责人不在研究人员中"), summary}, none});
    d.append({{QStringLiteral("before-start"), N, QStringLiteral("成果日期早于计划起始"), QString()}, none});
    d.append({{QStringLiteral("repeated-paper"), E, QStringLiteral("同一论著列出两次以上"), Schema::papers().name}, none});
    d.append({{QStringLiteral("repeated-patent"), E, QStringLiteral("同一专利号列出两次以上"), results}, none});
    // 7. Chinese patent numbers.
    d.append({{QStringLiteral("patent-form"), E, QStringLiteral("专利号格式不对"), results}, none});
    d.append({{QStringLiteral("patent-check"), E, QStringLiteral("专利号校验位不对"), results}, none});
    d.append({{QStringLiteral("patent-kind"), E, QStringLiteral("专利号类型与专利类别不符"), results}, none});
}

}  // namespace

const QVector<Definition> &definitions()
{
    // Built once, on the first call. The order of the append calls fixes each rule's index, and
    // findings and checkRule store that index.
    static const QVector<Definition> table = [] {
        QVector<Definition> d;
        appendFieldRules(d);
        appendTotalRules(d);
        appendDateRules(d);
        appendNumberRules(d);
        appendProjectRules(d);
        return d;
    }();
    return table;
}

QString severityText(Severity severity)
{
    // Any severity other than Error is shown with the notice text.
    return severity == Severity::Error ? QStringLiteral("错误") : QStringLiteral("提示");
}

const QVector<Rule> &rules()
{
    // Copies each definition's Rule in the same order, so index i here matches
    // definitions().at(i).
    static const QVector<Rule> list = [] {
        QVector<Rule> l;
        for (const Definition &d : definitions())
            l << d.rule;
        return l;
    }();
    return list;
}

// A linear search by id; returns -1 when no rule has the id.
int ruleIndex(const QString &id)
{
    const QVector<Rule> &l = rules();
    for (int i = 0; i < l.size(); ++i)
        if (l.at(i).id == id)
            return i;
    return -1;
}

}  // namespace SelfCheck
