#include "selfcheck.h"

#include "database.h"
#include "schema.h"
#include "values.h"

#include <QByteArrayView>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <tuple>
#include <thread>

namespace SelfCheck {

namespace {

// ---------------------------------------------------------------------------
// Values as a pass reads them: the storage class and the bytes or the number,
// valid until the pass moves to the next row.

// The length of the blank at p (0: none). A blank is a space, an ideographic
// space, a tab or a line break; a text of blanks counts as empty, as it
// reads on paper.
int blankAt(const char *p, const char *end)
{
    if (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        return 1;
    if (end - p >= 3 && p[0] == '\xe3' && p[1] == '\x80' && p[2] == '\x80')
        return 3;
    return 0;
}

int blankBefore(const char *begin, const char *p)
{
    if (p > begin && (p[-1] == ' ' || p[-1] == '\t' || p[-1] == '\r' || p[-1] == '\n'))
        return 1;
    if (p - begin >= 3 && p[-3] == '\xe3' && p[-2] == '\x80' && p[-1] == '\x80')
        return 3;
    return 0;
}

struct Cell {
    int type = SQLITE_NULL;
    const char *data = nullptr;  // a text's or a blob's bytes
    int size = 0;
    double number = 0;

    bool isNull() const { return type == SQLITE_NULL; }
    bool isNumber() const { return type == SQLITE_INTEGER || type == SQLITE_FLOAT; }
    bool isText() const { return type == SQLITE_TEXT; }
    bool isTextual() const { return type == SQLITE_TEXT || type == SQLITE_BLOB; }
    QByteArrayView bytes() const { return QByteArrayView(data, size); }
    QByteArrayView trimmed() const
    {
        const char *a = data, *b = data + size;
        for (int n; a < b && (n = blankAt(a, b)) > 0;)
            a += n;
        for (int n; b > a && (n = blankBefore(a, b)) > 0;)
            b -= n;
        return QByteArrayView(a, b - a);
    }
    // No value: null, or a text (or blob) of blanks only.
    bool blank() const { return isNull() || (isTextual() && trimmed().isEmpty()); }
    // Where a number belongs: a value that is not a number and not empty.
    bool wrongText() const { return isTextual() && !trimmed().isEmpty(); }
    // Characters as the engine and the forms count them (a line break CR LF two).
    int characters() const
    {
        // Every byte but the continuation bytes (10xxxxxx) begins a
        // character; counted eight bytes at a time.
        int continuation = 0, i = 0;
        for (; i + 8 <= size; i += 8) {
            quint64 w;
            memcpy(&w, data + i, 8);
            // One bit a continuation byte, moved to the bottom of its byte,
            // and the eight bytes summed into the top one.
            const quint64 ones = ((w & ~(w << 1)) >> 7) & 0x0101010101010101ull;
            continuation += int((ones * 0x0101010101010101ull) >> 56);
        }
        for (; i < size; ++i)
            continuation += (uchar(data[i]) & 0xc0) == 0x80;
        return size - continuation;
    }
    QString text() const { return QString::fromUtf8(data, size); }
    QString trimmedText() const { const QByteArrayView t = trimmed(); return QString::fromUtf8(t.data(), t.size()); }
};

// A year is four digits from 1900 to 2099, a month 1 to 12 written with one
// or two digits; as stored, blanks included (the report prints them so).
int yearOf(const Cell &c)
{
    if (!c.isText() || c.size != 4)
        return 0;
    for (int i = 0; i < 4; ++i)
        if (c.data[i] < '0' || c.data[i] > '9')
            return 0;
    const int y = (c.data[0] - '0') * 1000 + (c.data[1] - '0') * 100 + (c.data[2] - '0') * 10 + (c.data[3] - '0');
    return y >= 1900 && y <= 2099 ? y : 0;
}

int monthOf(const Cell &c)
{
    if (!c.isText() || c.size < 1 || c.size > 2)
        return 0;
    if (c.data[0] < '0' || c.data[0] > '9' || (c.size == 2 && (c.data[1] < '0' || c.data[1] > '9')))
        return 0;
    const int m = c.size == 1 ? c.data[0] - '0' : (c.data[0] - '0') * 10 + (c.data[1] - '0');
    return m >= 1 && m <= 12 ? m : 0;
}

// A date as year * 100 + month (month 0: not given or not valid); 0 when the
// year is not valid.
int dateKey(const Cell &year, const Cell &month)
{
    const int y = yearOf(year);
    return y ? y * 100 + monthOf(month) : 0;
}

// a after b, two valid date keys: by year, and by month when both have one.
bool keyAfter(int a, int b)
{
    return a / 100 > b / 100 || (a / 100 == b / 100 && a % 100 > 0 && b % 100 > 0 && a % 100 > b % 100);
}

// A difference that shows at six decimals (money is in 万元).
bool differs(double a, double b)
{
    return std::fabs(a - b) >= 5e-7;
}

// A sum as the note shows it: rounded to six decimals.
double rounded(double v)
{
    return std::fabs(v) < 1e15 ? std::round(v * 1e6) / 1e6 : v;
}

// ---------------------------------------------------------------------------
// How the values of a finding read.

QString quoted(QString t)
{
    if (t.size() > 40)
        t = t.left(40) + QStringLiteral("…");
    return QStringLiteral("“%1”").arg(t);
}

QString shown(const Cell &c)
{
    switch (c.type) {
    case SQLITE_NULL: return QStringLiteral("（空）");
    case SQLITE_BLOB: return QStringLiteral("（二进制数据，%1 字节）").arg(c.size);
    case SQLITE_TEXT: return quoted(c.text());
    default: return Values::numberText(c.number);
    }
}

QString numberText(double v)
{
    return Values::numberText(v);
}

QString dateText(const Cell &year, const Cell &month)
{
    const QString m = month.isTextual() ? month.trimmedText() : QString();
    return year.trimmedText() + QStringLiteral("年") + (m.isEmpty() ? QString() : m + QStringLiteral("月"));
}

QString dateText(int key)
{
    return key % 100 ? QStringLiteral("%1年%2月").arg(key / 100).arg(key % 100)
                     : QStringLiteral("%1年").arg(key / 100);
}

// ---------------------------------------------------------------------------
// One row of a pass: the table's columns in its order, read when first asked.

class Row
{
public:
    // resultOf: for each column of the table, its column in the statement's
    // result (-1: not read by the pass).
    Row(sqlite3_stmt *s, QVector<int> resultOf)
        : m_s(s), m_resultOf(std::move(resultOf)), m_cells(m_resultOf.size()), m_loaded(m_resultOf.size(), false)
    {
    }

    void next()
    {
        std::fill(m_loaded.begin(), m_loaded.end(), false);
        m_numberText.clear();
        m_hasNumberText = false;
    }
    qint64 rowId() const { return sqlite3_column_int64(m_s, 0); }
    const Cell &at(int i)
    {
        if (!m_loaded[i]) {
            Cell &c = m_cells[i];
            const int k = m_resultOf.at(i);
            Q_ASSERT(k > 0);
            // The value itself: read without taking the connection's lock
            // again for each part (the connection is this thread's alone).
            sqlite3_value *v = sqlite3_column_value(m_s, k);
            c.type = sqlite3_value_type(v);
            c.data = nullptr;
            c.size = 0;
            c.number = 0;
            if (c.type == SQLITE_TEXT) {
                c.data = reinterpret_cast<const char *>(sqlite3_value_text(v));
                c.size = sqlite3_value_bytes(v);
            } else if (c.type == SQLITE_BLOB) {
                c.data = static_cast<const char *>(sqlite3_value_blob(v));
                c.size = sqlite3_value_bytes(v);
            } else if (c.type != SQLITE_NULL) {
                c.number = sqlite3_value_double(v);
            }
            m_loaded[i] = true;
        }
        return m_cells[i];
    }
    // The project number as the finding shows it (column 0 of every table).
    const QString &numberText()
    {
        if (!m_hasNumberText) {
            const Cell &c = at(0);
            m_numberText = c.isText() ? c.text() : c.isNull() ? QString() : shown(c);
            m_hasNumberText = true;
        }
        return m_numberText;
    }

private:
    sqlite3_stmt *m_s;
    QVector<int> m_resultOf;
    QVector<Cell> m_cells;
    QVector<bool> m_loaded;
    QString m_numberText;
    bool m_hasNumberText = false;
};

int columnIndex(const Schema::Table &t, const QString &name)
{
    for (int i = 0; i < t.columns.size(); ++i)
        if (t.columns.at(i).name == name)
            return i;
    qFatal("self-check: no column %s in %s", qPrintable(name), qPrintable(t.name));
    return -1;
}

// ---------------------------------------------------------------------------
// The rules.

// The day of the run, for the rules that compare dates with it.
struct Today {
    int year;
    int month;
};

// Reports a value of a row that breaks a rule: its column and the note.
using Found = std::function<void(const QString &column, const QString &note)>;

// A row check: a test of one row of one table.
struct RowCheck {
    const Schema::Table *table;
    QVector<int> uses;  // the columns it reads, by their place in the table
    std::function<void(Row &, const Found &)> test;
};

struct Definition {
    Rule rule;
    // The row checks of a rule checked row by row; none for the rules
    // checked per project (Worker below).
    std::function<QVector<RowCheck>(const Today &)> rows;
};

struct TableColumn {
    const Schema::Table *table;
    QString column;
};

// A test of single values (test(cell, column, &note) true when the value
// breaks the rule) over columns of several tables: one row check per table.
template <typename Test>
QVector<RowCheck> columnChecks(const QVector<TableColumn> &columns, Test test)
{
    QVector<RowCheck> checks;
    for (const Schema::Table *t : Schema::allTables()) {
        QVector<int> at;
        QStringList names;
        for (const TableColumn &c : columns)
            if (c.table == t) {
                at << columnIndex(*t, c.column);
                names << c.column;
            }
        if (at.isEmpty())
            continue;
        checks.append({t, at, [=](Row &r, const Found &found) {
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
    const Schema::Table &t = Schema::summary();
    const int ti = columnIndex(t, total);
    QVector<int> pi;
    for (const QString &p : parts)
        pi << columnIndex(t, p);
    return {{&t, QVector<int>{ti} + pi, [=](Row &r, const Found &found) {
                 const Cell &tc = r.at(ti);
                 if (!tc.isNumber())
                     return;
                 double sum = 0;
                 bool any = false;
                 for (int i : pi) {
                     const Cell &c = r.at(i);
                     if (c.wrongText())
                         return;
                     if (c.isNumber()) {
                         sum += c.number;
                         any = true;
                     }
                 }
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
    QVector<RowCheck> checks;
    for (const Schema::Table *t : Schema::allTables()) {
        QVector<int> uses;
        QVector<DateColumns> dates;
        for (const DateColumns &d : allDates())
            if (d.table == t && d.planned == planned) {
                dates << d;
                uses << columnIndex(*t, d.year) << columnIndex(*t, d.month);
            }
        if (dates.isEmpty())
            continue;
        checks.append({t, uses, [=](Row &r, const Found &found) {
                           for (qsizetype k = 0; k < dates.size(); ++k) {
                               const Cell &year = r.at(uses.at(2 * k)), &month = r.at(uses.at(2 * k + 1));
                               const int y = yearOf(year);
                               if (!y || !(y > today.year || (y == today.year && monthOf(month) > today.month)))
                                   continue;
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
    const Schema::Table &t = Schema::summary();
    const int ya = columnIndex(t, first.year), ma = columnIndex(t, first.month);
    const int yb = columnIndex(t, second.year), mb = columnIndex(t, second.month);
    const QString a = first.what, b = second.what;
    return {{&t, {ya, ma, yb, mb}, [=](Row &r, const Found &found) {
                 const int ka = dateKey(r.at(ya), r.at(ma)), kb = dateKey(r.at(yb), r.at(mb));
                 if (ka && kb && keyAfter(ka, kb))
                     found(column, QStringLiteral("%1 %2，%3 %4")
                                       .arg(a, dateText(r.at(ya), r.at(ma)), b, dateText(r.at(yb), r.at(mb))));
             }}};
}

const QVector<Definition> &definitions()
{
    static const QVector<Definition> table = [] {
        const Severity E = Severity::Error, N = Severity::Notice;
        const Schema::Table *summary = &Schema::summary();
        QVector<Definition> d;

        // 1. The summary's required fields and the forms' lengths.
        d.append({{QStringLiteral("required"), E, QStringLiteral("必填项为空"), Schema::summary().name}, [summary](const Today &) {
            QVector<TableColumn> columns;
            for (const char *c : {"项目编号", "项目名称", "项目负责人", "所在单位"})
                columns.append({summary, QString::fromUtf8(c)});
            return columnChecks(columns, [](const Cell &c, const QString &column, QString *note) {
                if (!c.blank())
                    return false;
                *note = column + QStringLiteral("为空");
                return true;
            });
        }});
        d.append({{QStringLiteral("too-long"), E, QStringLiteral("文字超过表单长度"), Schema::summary().name}, [summary](const Today &) {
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
                const int n = c.characters();
                if (n <= limit)
                    return false;
                *note = QStringLiteral("%1 %2 字，表单最多 %3 字").arg(column, QString::number(n), QString::number(limit));
                return true;
            });
        }});

        // 2. Totals against their parts, as the form's frames group them.
        d.append({{QStringLiteral("total-papers"), E, QStringLiteral("论文合计与分项之和不符"), Schema::summary().name}, [](const Today &) {
            return totalCheck(QStringLiteral("论文合计"),
                              {QStringLiteral("国际期刊"), QStringLiteral("国内期刊"), QStringLiteral("一般期刊"),
                               QStringLiteral("国际会议"), QStringLiteral("全国会议")},
                              QStringLiteral("各类论文"));
        }});
        d.append({{QStringLiteral("total-books"), E, QStringLiteral("专著合计与分项之和不符"), Schema::summary().name}, [](const Today &) {
            return totalCheck(QStringLiteral("专著合计"), {QStringLiteral("已出版专著"), QStringLiteral("拟出版专著")},
                              QStringLiteral("已出版与拟出版专著"));
        }});
        d.append({{QStringLiteral("total-patents"), E, QStringLiteral("专利合计与分项之和不符"), Schema::summary().name}, [](const Today &) {
            return totalCheck(QStringLiteral("专利合计"), {QStringLiteral("专利授权"), QStringLiteral("专利受理")},
                              QStringLiteral("专利授权与专利受理"));
        }});
        d.append({{QStringLiteral("total-awards"), E, QStringLiteral("获奖合计与分项之和不符"), Schema::summary().name}, [](const Today &) {
            return totalCheck(QStringLiteral("获奖合计"),
                              {QStringLiteral("国家自然奖"), QStringLiteral("国家进步奖"), QStringLiteral("国家发明奖"),
                               QStringLiteral("省部自然奖"), QStringLiteral("省部进步奖"), QStringLiteral("国际奖"),
                               QStringLiteral("其他奖")},
                              QStringLiteral("各类奖励"));
        }});
        d.append({{QStringLiteral("total-training"), E, QStringLiteral("人才培养合计与分项之和不符"), Schema::summary().name}, [](const Today &) {
            return totalCheck(QStringLiteral("人才培养合计"),
                              {QStringLiteral("博士后培养数"), QStringLiteral("博士培养数"), QStringLiteral("硕士培养数")},
                              QStringLiteral("博士后、博士、硕士培养数"));
        }});
        d.append({{QStringLiteral("total-staff"), E, QStringLiteral("参加人数合计与分项之和不符"), Schema::summary().name}, [](const Today &) {
            return totalCheck(QStringLiteral("实际参加人数"),
                              {QStringLiteral("高级人数"), QStringLiteral("中级人数"), QStringLiteral("初级人数"),
                               QStringLiteral("博士后人数"), QStringLiteral("博士生人数"), QStringLiteral("硕士生人数")},
                              QStringLiteral("高级、中级、初级、博士后、博士生、硕士生人数"));
        }});
        // "其中": the granted and the matching funds are parts of the
        // expenditure, which may have further sources.
        d.append({{QStringLiteral("funds"), E, QStringLiteral("资助与配套经费超过实际支出"), Schema::summary().name}, [summary](const Today &) {
            const int spent = columnIndex(*summary, QStringLiteral("实际支出"));
            const int granted = columnIndex(*summary, QStringLiteral("资助经费"));
            const int matching = columnIndex(*summary, QStringLiteral("单位配套"));
            return QVector<RowCheck>{{summary, {spent, granted, matching}, [=](Row &r, const Found &found) {
                const Cell &s = r.at(spent), &g = r.at(granted), &m = r.at(matching);
                if (!s.isNumber() || g.wrongText() || m.wrongText() || (!g.isNumber() && !m.isNumber()))
                    return;
                const double sum = (g.isNumber() ? g.number : 0) + (m.isNumber() ? m.number : 0);
                if (sum > s.number && differs(sum, s.number))
                    found(QStringLiteral("资助经费"), QStringLiteral("资助经费与单位配套之和 %1，实际支出 %2")
                                                       .arg(numberText(rounded(sum)), numberText(s.number)));
            }}};
        }});

        // 3. Dates: their form, their order, today.
        d.append({{QStringLiteral("year"), E, QStringLiteral("年份格式不对"), QString()}, [](const Today &) {
            return columnChecks(dateColumns(true), [](const Cell &c, const QString &column, QString *note) {
                if (c.blank() || yearOf(c))
                    return false;
                *note = QStringLiteral("%1 %2，应为四位数字的年份").arg(column, shown(c));
                return true;
            });
        }});
        d.append({{QStringLiteral("month"), E, QStringLiteral("月份不在1至12之间"), QString()}, [](const Today &) {
            return columnChecks(dateColumns(false), [](const Cell &c, const QString &column, QString *note) {
                if (c.blank() || monthOf(c))
                    return false;
                *note = column + QLatin1Char(' ') + shown(c);
                return true;
            });
        }});
        d.append({{QStringLiteral("plan-order"), E, QStringLiteral("计划起始晚于计划完成"), Schema::summary().name}, [](const Today &) {
            return orderCheck(allDates().at(0), allDates().at(1), QStringLiteral("计划起始年"));
        }});
        d.append({{QStringLiteral("end-before-start"), E, QStringLiteral("实际完成早于计划起始"), Schema::summary().name}, [](const Today &) {
            return orderCheck(allDates().at(0), allDates().at(2), QStringLiteral("实际完成年"));
        }});
        d.append({{QStringLiteral("future"), E, QStringLiteral("日期晚于今天"), QString()},
                  [](const Today &t) { return futureChecks(false, t); }});
        d.append({{QStringLiteral("future-planned"), N, QStringLiteral("计划完成或发表日期晚于今天"), QString()},
                  [](const Today &t) { return futureChecks(true, t); }});

        // 5. A text where a number belongs (an imported file can hold one).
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

        // Checked per project, on what the passes gather (Worker below).
        const auto none = [](const Today &) { return QVector<RowCheck>(); };
        d.append({{QStringLiteral("repeated-number"), E, QStringLiteral("项目编号重复"), Schema::summary().name}, none});
        d.append({{QStringLiteral("no-summary"), E, QStringLiteral("项目简表中没有该项目"), QString()}, none});
        d.append({{QStringLiteral("no-researchers"), E, QStringLiteral("项目没有研究人员"), Schema::summary().name}, none});
        d.append({{QStringLiteral("count-papers"), N, QStringLiteral("论文合计与论文条目数不符"), Schema::summary().name}, none});
        d.append({{QStringLiteral("count-books"), N, QStringLiteral("专著合计与论著条目数不符"), Schema::summary().name}, none});
        d.append({{QStringLiteral("count-staff"), N, QStringLiteral("实际参加人数与研究人员数不符"), Schema::summary().name}, none});
        d.append({{QStringLiteral("count-appraisals"), N, QStringLiteral("成果鉴定数与有鉴定的成果数不符"), Schema::summary().name}, none});
        d.append({{QStringLiteral("leader-missing"), N, QStringLiteral("项目负责人不在研究人员中"), Schema::summary().name}, none});
        d.append({{QStringLiteral("before-start"), N, QStringLiteral("成果日期早于计划起始"), QString()}, none});
        d.append({{QStringLiteral("repeated-paper"), E, QStringLiteral("同一论著列出两次以上"), Schema::papers().name}, none});
        d.append({{QStringLiteral("repeated-patent"), E, QStringLiteral("同一专利号列出两次以上"), Schema::results().name}, none});
        // 7. Chinese patent numbers.
        d.append({{QStringLiteral("patent-form"), E, QStringLiteral("专利号格式不对"), Schema::results().name}, none});
        d.append({{QStringLiteral("patent-check"), E, QStringLiteral("专利号校验位不对"), Schema::results().name}, none});
        d.append({{QStringLiteral("patent-kind"), E, QStringLiteral("专利号类型与专利类别不符"), Schema::results().name}, none});
        return d;
    }();
    return table;
}

// ---------------------------------------------------------------------------
// Chinese patent numbers.

// An application number, read: the digits before the check character, the
// check character as written, and the form without "ZL" and the dot.
struct PatentNumber {
    bool valid = false;
    QByteArray digits;   // 8 or 12 digits
    char check = 0;
    QByteArray canonical;
};

QByteArray asciiUpper(QByteArrayView v)
{
    QByteArray u(v.data(), v.size());
    for (char &c : u)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return u;
}

// The form: "ZL" or not, four digits of the year (1985 to this year), one of
// the kind (1, 2, 3, 8, 9), seven of the serial, a dot or not, the check
// character (a digit or X); or the older eight digits (two of the year, one
// of the kind, five of the serial) with their check character.
PatentNumber readPatentNumber(QByteArrayView text, int thisYear)
{
    PatentNumber p;
    QByteArray n = asciiUpper(text);
    if (n.startsWith("ZL"))
        n.remove(0, 2);
    const qsizetype dot = n.indexOf('.');
    if (dot >= 0) {
        if (dot != n.size() - 2)
            return p;
        n.remove(dot, 1);
    }
    if (n.size() != 9 && n.size() != 13)
        return p;
    for (qsizetype i = 0; i < n.size() - 1; ++i)
        if (n.at(i) < '0' || n.at(i) > '9')
            return p;
    const char last = n.at(n.size() - 1);
    if (!((last >= '0' && last <= '9') || last == 'X'))
        return p;
    p.digits = n.left(n.size() - 1);
    const char kind = p.digits.at(p.digits.size() == 12 ? 4 : 2);
    if (!QByteArrayView("12389").contains(kind))
        return p;
    if (p.digits.size() == 12) {
        const int year = p.digits.left(4).toInt();
        if (year < 1985 || year > thisYear)
            return p;
    }
    p.check = last;
    p.canonical = n;
    p.valid = true;
    return p;
}

bool isChina(const Cell &country)
{
    if (country.blank())
        return true;
    if (!country.isText())
        return false;
    const QByteArray c = asciiUpper(country.trimmed());
    return c == "中国" || c == "中华人民共和国" || c == "CN" || c == "CHINA";
}

// The kind digits a 专利类别 allows (empty when it names none we know).
QByteArray kindDigits(QByteArrayView kind)
{
    if (kind.contains(QByteArrayView("实用新型")))
        return "29";
    if (kind.contains(QByteArrayView("外观")))
        return "3";
    if (kind.contains(QByteArrayView("发明")))
        return "18";
    return QByteArray();
}

QString kindName(char digit)
{
    switch (digit) {
    case '1': return QStringLiteral("发明");
    case '2': return QStringLiteral("实用新型");
    case '3': return QStringLiteral("外观设计");
    case '8': return QStringLiteral("进入中国的国际申请，发明");
    case '9': return QStringLiteral("进入中国的国际申请，实用新型");
    default: return QString();
    }
}

// ---------------------------------------------------------------------------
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

    Shared(const QString &path, const Options &o) : dbPath(path), options(o)
    {
        const Today today{o.today.year(), o.today.month()};
        const auto &defs = definitions();
        for (int r = 0; r < defs.size(); ++r) {
            ruleOf.insert(defs.at(r).rule.id, r);
            for (RowCheck &c : defs.at(r).rows(today)) {
                checks.append(std::move(c));
                checkRule.append(r);
            }
        }
    }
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
    Runner(sqlite3 *h, Shared &shared) : m_h(h), m_shared(shared)
    {
        sqlite3_progress_handler(m_h, 20000, &Runner::interrupt, this);
    }
    ~Runner() { sqlite3_progress_handler(m_h, 0, nullptr, nullptr); }
    Runner(const Runner &) = delete;
    Runner &operator=(const Runner &) = delete;

    sqlite3_stmt *prepare(const QString &sql)
    {
        sqlite3_stmt *s = nullptr;
        const QByteArray u = sql.toUtf8();
        if (sqlite3_prepare_v2(m_h, u.constData(), int(u.size()), &s, nullptr) != SQLITE_OK) {
            fail(SQLITE_ERROR);
            sqlite3_finalize(s);
            return nullptr;
        }
        return s;
    }

    // The number of the options as ?1.
    void bindNumber(sqlite3_stmt *s)
    {
        const QString &number = m_shared.options.number;
        if (!number.isEmpty()) {
            const QByteArray u = Database::validUnicode(number).toUtf8();
            sqlite3_bind_text(s, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
    }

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

    void fail(int rc)
    {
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
            m_shared.stop = true;
        }
    }

    sqlite3 *m_h;
    Shared &m_shared;
    Failure m_failure;
    qint64 m_done = 0;
};

struct Statement {
    sqlite3_stmt *s = nullptr;
    explicit Statement(sqlite3_stmt *stmt) : s(stmt) {}
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    explicit operator bool() const { return s != nullptr; }
};

// ---------------------------------------------------------------------------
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

quint64 keyHash(QByteArrayView number, QByteArrayView value)
{
    const size_t h = qHashBits(number.data(), size_t(number.size()), 0x4c4e5452);
    return quint64(qHashBits(value.data(), size_t(value.size()), h));
}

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

// ---------------------------------------------------------------------------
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
    // The first worker, with what the second gathered: the rules per project.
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
    QString filter() const
    {
        return m_shared.options.number.isEmpty()
                   ? QString()
                   : QStringLiteral(" where %1 = ?1").arg(Database::ident(Schema::kProjectNumber));
    }
    // One pass over a table: its row checks (when withChecks), and onRow for
    // what the project checks need of it, which reads the columns facts (and
    // the project number, which every pass reads).
    bool pass(const Schema::Table &table, bool withChecks, const QStringList &facts,
              const std::function<void(Row &)> &onRow);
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
        const qint64 rows = sqlite3_column_int64(s.s, 0);
        if (t == &Schema::summary())
            *summaries = rows;
        *total += rows;
    }
    return true;
}

Project &Worker::enter(Row &r)
{
    const Cell &n = r.at(0);
    const QByteArray key(n.data, n.size);
    auto it = m_projectOf.find(key);
    if (it == m_projectOf.end()) {
        it = m_projectOf.insert(key, int(m_projects.size()));
        Project p;
        p.number = n.text();
        m_projects.append(p);
    }
    Project &p = m_projects[it.value()];
    if (++p.summaries == 1 || r.rowId() < p.firstRow)
        p.firstRow = r.rowId();
    return p;
}

Project *Worker::project(Row &row)
{
    const Cell &n = row.at(0);
    if (!n.isText() || n.blank())
        return nullptr;
    // The rows of a project mostly follow each other.
    if (m_lastProject && n.bytes() == QByteArrayView(m_lastNumber))
        return m_lastProject;
    const auto it = m_projectOf.constFind(QByteArray::fromRawData(n.data, n.size));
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
    used[0] = true;
    for (const QString &f : facts)
        used[columnIndex(table, f)] = true;
    QVector<int> checks;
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
            resultOf[c] = int(columns.size());
        }
    Statement scan(m_run.prepare(QStringLiteral("select rowid, %1 from %2%3")
                                     .arg(columns.join(QLatin1Char(',')), Database::ident(table.name), filter())));
    if (!scan)
        return false;
    m_run.bindNumber(scan.s);
    Row row(scan.s, resultOf);
    int current = -1;  // the check being run
    const Found found = [&](const QString &column, const QString &note) {
        add(m_shared.checkRule.at(current), table.name, row.rowId(), row.numberText(), column, note);
    };
    int rc;
    while ((rc = m_run.step(scan.s)) == SQLITE_ROW) {
        if (withChecks && !m_run.rowRead())
            return false;
        row.next();
        onRow(row);
        for (int i : std::as_const(checks)) {
            current = i;
            m_shared.checks.at(i).test(row, found);
        }
    }
    return rc == SQLITE_DONE;
}

void Worker::noSummary(Row &row, const QString &table)
{
    const Cell &n = row.at(0);
    add(m_shared.rule("no-summary"), table, row.rowId(), row.numberText(), Schema::kProjectNumber,
        n.blank() ? QStringLiteral("项目编号为空")
                  : QStringLiteral("项目编号%1在项目简表中没有记录").arg(shown(n)));
}

// The appraisals, awards and publications of a project dated before its
// planned start (read again for the few projects that have one).
bool Worker::earlyOutputs(const Project &p)
{
    struct Dated {
        const Schema::Table *table;
        const char *year, *month, *what;
    };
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
        sqlite3_bind_text(s.s, 1, number.constData(), int(number.size()), SQLITE_STATIC);
        Row r(s.s, {0, 1, 2});
        int rc;
        while ((rc = m_run.step(s.s)) == SQLITE_ROW) {
            r.next();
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

bool Worker::readSummariesAndResearchers(qint64 summaryRows)
{
    // The summaries: per number its rows, leader, planned start and the
    // totals that the detail rows are counted against.
    const Schema::Table &summary = Schema::summary();
    const int leader = columnIndex(summary, QStringLiteral("项目负责人"));
    const int startYear = columnIndex(summary, QStringLiteral("计划起始年"));
    const int startMonth = columnIndex(summary, QStringLiteral("计划起始月"));
    const QStringList totalColumns{QStringLiteral("论文合计"), QStringLiteral("专著合计"), QStringLiteral("实际参加人数"),
                                   QStringLiteral("成果鉴定数")};
    int totals[4];
    for (int i = 0; i < 4; ++i)
        totals[i] = columnIndex(summary, totalColumns.at(i));
    m_projects.reserve(summaryRows);
    m_projectOf.reserve(summaryRows);
    if (!pass(summary, true,
              QStringList{QStringLiteral("项目负责人"), QStringLiteral("计划起始年"), QStringLiteral("计划起始月")}
                  + totalColumns,
              [&](Row &r) {
                  ++m_summaries;
                  const Cell &n = r.at(0);
                  if (!n.isText() || n.blank())
                      return;
                  Project &p = enter(r);
                  const QByteArrayView l = r.at(leader).isText() ? r.at(leader).trimmed() : QByteArrayView();
                  p.leader = QByteArray(l.data(), l.size());
                  p.start = dateKey(r.at(startYear), r.at(startMonth));
                  for (int i = 0; i < 4; ++i) {
                      const Cell &c = r.at(totals[i]);
                      p.hasTotal[i] = c.isNumber();
                      p.totals[i] = c.number;
                  }
              }))
        return false;

    const Schema::Table &researchers = Schema::researchers();
    const int name = columnIndex(researchers, QStringLiteral("人员姓名"));
    return pass(researchers, true, {QStringLiteral("人员姓名")}, [&](Row &r) {
        Project *p = project(r);
        if (!p)
            return noSummary(r, researchers.name);
        ++p->researchers;
        if (!p->leaderFound && !p->leader.isEmpty() && r.at(name).isText() && r.at(name).trimmed() == p->leader)
            p->leaderFound = true;
    });
}

bool Worker::readOutputs(qint64 summaryRows)
{
    // The numbers the summaries hold, as their index gives them (the other
    // worker reads the summaries themselves).
    m_projects.reserve(summaryRows);
    m_projectOf.reserve(summaryRows);
    {
        const QString num = Database::ident(Schema::kProjectNumber);
        Statement s(m_run.prepare(QStringLiteral("select distinct %1 from %2%3")
                                      .arg(num, Database::ident(Schema::summary().name), filter())));
        if (!s)
            return false;
        m_run.bindNumber(s.s);
        int rc;
        while ((rc = m_run.step(s.s)) == SQLITE_ROW) {
            const Cell n{sqlite3_column_type(s.s, 0), reinterpret_cast<const char *>(sqlite3_column_text(s.s, 0)),
                         sqlite3_column_bytes(s.s, 0), 0};
            if (!n.isText() || n.blank())
                continue;
            // Only counted here: the findings of a project come from the other worker.
            m_projectOf.insert(QByteArray(n.data, n.size), int(m_projects.size()));
            m_projects.append(Project());
        }
        if (rc != SQLITE_DONE)
            return false;
    }

    const Schema::Table &results = Schema::results();
    const int appraiser = columnIndex(results, QStringLiteral("鉴定单位"));
    const int appraisalYear = columnIndex(results, QStringLiteral("鉴定年"));
    const int appraisalMonth = columnIndex(results, QStringLiteral("鉴定月"));
    const int awardYear = columnIndex(results, QStringLiteral("奖励年"));
    const int awardMonth = columnIndex(results, QStringLiteral("奖励月"));
    const int country = columnIndex(results, QStringLiteral("专利国别"));
    const int kindColumn = columnIndex(results, QStringLiteral("专利类别"));
    const int patentColumn = columnIndex(results, QStringLiteral("专利号"));
    const int patentForm = m_shared.rule("patent-form"), patentCheck = m_shared.rule("patent-check"),
              patentKind = m_shared.rule("patent-kind");
    const int thisYear = m_shared.options.today.year();
    if (!pass(results, true,
              {QStringLiteral("鉴定单位"), QStringLiteral("鉴定年"), QStringLiteral("鉴定月"), QStringLiteral("奖励年"),
               QStringLiteral("奖励月"), QStringLiteral("专利国别"), QStringLiteral("专利类别"), QStringLiteral("专利号")},
              [&](Row &r) {
                  Project *p = project(r);
                  if (!p) {
                      noSummary(r, results.name);
                  } else {
                      ++p->results;
                      if (!r.at(appraiser).blank() || !r.at(appraisalYear).blank())
                          ++p->appraised;
                      if (const int k = dateKey(r.at(appraisalYear), r.at(appraisalMonth)))
                          p->dated(k);
                      if (const int k = dateKey(r.at(awardYear), r.at(awardMonth)))
                          p->dated(k);
                  }
                  const Cell &patent = r.at(patentColumn);
                  if (patent.blank())
                      return;
                  const PatentNumber pn = patent.isText() ? readPatentNumber(patent.trimmed(), thisYear) : PatentNumber();
                  const Cell &n = r.at(0);
                  if (n.isText() && !n.blank())
                      m_patents.append({keyHash(n.bytes(), pn.valid ? QByteArrayView(pn.canonical)
                                                                    : QByteArrayView(asciiUpper(patent.trimmed()))),
                                        r.rowId()});
                  if (!isChina(r.at(country)))
                      return;
                  if (!pn.valid) {
                      add(patentForm, results.name, r.rowId(), r.numberText(), QStringLiteral("专利号"),
                          QStringLiteral("专利号 %1，应为申请年（四位）、类型（一位）、流水号（七位）和校验位，"
                                         "可带“ZL”和校验位前的小数点")
                              .arg(shown(patent)));
                      return;
                  }
                  const QString written = patent.trimmedText();
                  const char expected = patentCheckDigit(QString::fromLatin1(pn.digits));
                  if (pn.check != expected)
                      add(patentCheck, results.name, r.rowId(), r.numberText(), QStringLiteral("专利号"),
                          QStringLiteral("专利号 %1 的校验位是 %2，按前 %3 位数字应为 %4")
                              .arg(written, QString(QLatin1Char(pn.check)), QString::number(pn.digits.size()),
                                   QString(QLatin1Char(expected))));
                  const char kindDigit = pn.digits.at(pn.digits.size() == 12 ? 4 : 2);
                  const Cell &kind = r.at(kindColumn);
                  const QByteArray allowed = kind.isText() ? kindDigits(kind.trimmed()) : QByteArray();
                  if (!allowed.isEmpty() && !allowed.contains(kindDigit))
                      add(patentKind, results.name, r.rowId(), r.numberText(), QStringLiteral("专利类别"),
                          QStringLiteral("专利号 %1 的类型位是 %2（%3），专利类别%4")
                              .arg(written, QString(QLatin1Char(kindDigit)), kindName(kindDigit), shown(kind)));
              }))
        return false;

    const Schema::Table &papers = Schema::papers();
    const int title = columnIndex(papers, QStringLiteral("论著名称"));
    const int kind = columnIndex(papers, QStringLiteral("类别"));
    const int publishedYear = columnIndex(papers, QStringLiteral("发表年"));
    const int publishedMonth = columnIndex(papers, QStringLiteral("发表月"));
    if (!pass(papers, true, {QStringLiteral("论著名称"), QStringLiteral("类别"), QStringLiteral("发表年"), QStringLiteral("发表月")},
              [&](Row &r) {
                  Project *p = project(r);
                  if (!p) {
                      noSummary(r, papers.name);
                  } else {
                      ++p->publications;
                      const Cell &k = r.at(kind);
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
                  if (n.isText() && !n.blank() && t.isText() && !t.blank())
                      m_titles.append({keyHash(n.bytes(), t.trimmed()), r.rowId()});
              }))
        return false;

    const Schema::Table &followOns = Schema::followOns();
    if (!pass(followOns, true, {}, [&](Row &r) {
            if (!project(r))
                noSummary(r, followOns.name);
        }))
        return false;

    return repeated(papers, m_titles, QStringLiteral("论著名称"), "repeated-paper")
           && repeated(results, m_patents, QStringLiteral("专利号"), "repeated-patent");
}

// The same title or patent number more than once in one project: candidates
// by their hash, then told apart by their values.
bool Worker::repeated(const Schema::Table &table, QVector<Keyed> &keys, const QString &column, const char *ruleId)
{
    std::sort(keys.begin(), keys.end(), [](const Keyed &a, const Keyed &b) {
        return a.hash != b.hash ? a.hash < b.hash : a.rowId < b.rowId;
    });
    QVector<qint64> candidates;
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
        const QByteArray key = n.bytes().toByteArray() + '\0' + compared;
        auto it = groups.find(key);
        if (it == groups.end()) {
            it = groups.insert(key, {n.text(), v.trimmedText(), {}});
            order << key;
        }
        it->rows << id;
    }
    const int ruleIndex = m_shared.rule(ruleId);
    for (const QByteArray &key : std::as_const(order)) {
        const Group &g = groups.value(key);
        if (g.rows.size() > 1)
            add(ruleIndex, table.name, g.rows.last(), g.number, column,
                QStringLiteral("%1%2列出 %3 次").arg(column, quoted(g.value), QString::number(g.rows.size())));
    }
    return true;
}

bool Worker::checkProjects(const Gathered &outputs)
{
    const int repeatedNumber = m_shared.rule("repeated-number"), noResearchers = m_shared.rule("no-researchers"),
              countPapers = m_shared.rule("count-papers"), countBooks = m_shared.rule("count-books"),
              countStaff = m_shared.rule("count-staff"), countAppraisals = m_shared.rule("count-appraisals"),
              leaderMissing = m_shared.rule("leader-missing");
    for (const Project &p : std::as_const(m_projects)) {
        if (p.summaries > 1) {
            // Which of the rows the details belong to is not known: the number
            // is to be made unique first, and the project's other rules wait.
            add(repeatedNumber, Schema::summary().name, p.firstRow, p.number, Schema::kProjectNumber,
                QStringLiteral("项目编号%1有 %2 条项目简表记录").arg(quoted(p.number), QString::number(p.summaries)));
            continue;
        }
        const Project *o = outputs.find(p.number.toUtf8());
        const Project none;
        if (!o)
            o = &none;
        if (p.researchers == 0)
            add(noResearchers, Schema::summary().name, p.firstRow, p.number, QString(),
                QStringLiteral("研究人员表中没有项目编号%1的记录").arg(quoted(p.number)));
        if (p.hasTotal[0] && o->publications > 0 && differs(p.totals[0], o->papers))
            add(countPapers, Schema::summary().name, p.firstRow, p.number, QStringLiteral("论文合计"),
                QStringLiteral("论文合计 %1，论文著中类别为“论文”的 %2 条")
                    .arg(numberText(p.totals[0]), QString::number(o->papers)));
        if (p.hasTotal[1] && o->publications > 0 && differs(p.totals[1], o->books))
            add(countBooks, Schema::summary().name, p.firstRow, p.number, QStringLiteral("专著合计"),
                QStringLiteral("专著合计 %1，论文著中类别为“论著”的 %2 条")
                    .arg(numberText(p.totals[1]), QString::number(o->books)));
        if (p.hasTotal[2] && p.researchers > 0 && differs(p.totals[2], p.researchers))
            add(countStaff, Schema::summary().name, p.firstRow, p.number, QStringLiteral("实际参加人数"),
                QStringLiteral("实际参加人数 %1，研究人员 %2 人")
                    .arg(numberText(p.totals[2]), QString::number(p.researchers)));
        if (p.hasTotal[3] && o->results > 0 && differs(p.totals[3], o->appraised))
            add(countAppraisals, Schema::summary().name, p.firstRow, p.number, QStringLiteral("成果鉴定数"),
                QStringLiteral("成果鉴定数 %1，研究成果中有鉴定的 %2 条")
                    .arg(numberText(p.totals[3]), QString::number(o->appraised)));
        if (!p.leader.isEmpty() && p.researchers > 0 && !p.leaderFound)
            add(leaderMissing, Schema::summary().name, p.firstRow, p.number, QStringLiteral("项目负责人"),
                QStringLiteral("项目负责人%1，研究人员 %2 人中没有此人")
                    .arg(quoted(QString::fromUtf8(p.leader)), QString::number(p.researchers)));
        if (p.start && o->earlyOutput(p.start) && !earlyOutputs(p))
            return false;
    }
    return true;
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

}  // namespace

QString severityText(Severity severity)
{
    return severity == Severity::Error ? QStringLiteral("错误") : QStringLiteral("提示");
}

const QVector<Rule> &rules()
{
    static const QVector<Rule> list = [] {
        QVector<Rule> l;
        for (const Definition &d : definitions())
            l << d.rule;
        return l;
    }();
    return list;
}

int ruleIndex(const QString &id)
{
    const QVector<Rule> &l = rules();
    for (int i = 0; i < l.size(); ++i)
        if (l.at(i).id == id)
            return i;
    return -1;
}

char patentCheckDigit(const QString &digits)
{
    if (digits.size() != 8 && digits.size() != 12)
        return '\0';
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const QChar c = digits.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return '\0';
        sum += (c.unicode() - '0') * int(2 + i % 8);
    }
    const int check = sum % 11;
    return check == 10 ? 'X' : char('0' + check);
}

namespace {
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
    Failure first;  // this thread's failure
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

        // The second worker's connection is made on its thread and reads only
        // once it holds its lock while this one holds its own.
        std::atomic<int> started{0};  // 1: reading, -1: a writer is about to write, -2: failed
        Failure second;
        QVector<Finding> outputFindings;
        Worker::Gathered outputs;
        std::mutex m;
        std::condition_variable cv;
        std::thread thread([&] {
            Connection b(dbPath);
            Failure f;
            const bool ok = b.begin(false, &f);
            {
                std::lock_guard<std::mutex> lock(m);
                started = ok ? 1 : (f.code == SQLITE_BUSY ? -1 : -2);
                if (!ok)
                    second = f;
            }
            cv.notify_all();
            if (!ok)
                return;
            // The worker goes before its connection does; what it gathered stays.
            Worker worker(b.db.handle(), shared);
            if (!worker.readOutputs(summaryRows))
                second = worker.failure();
            worker.findings().swap(outputFindings);
            outputs = worker.takeGathered();
        });
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return started != 0; });
        }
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
        const bool ok = started == 1 && summaries.readSummariesAndResearchers(summaryRows);
        if (started == 1 && !ok)
            first = summaries.failure();
        if (!ok)
            shared.stop = true;
        thread.join();
        // The first failure that is not the other worker stopping.
        for (const Failure *f : {&first, &second})
            if (f->isSet() && !f->is(Failure::Cancelled))
                return Failure::set(failure, f->code, f->message);
        for (const Failure *f : {&first, &second})
            if (f->isSet())
                return Failure::set(failure, f->code, f->message);

        if (!summaries.checkProjects(outputs)) {
            const Failure &f = summaries.failure();
            return Failure::set(failure, f.code, f.message);
        }
        QVector<Finding> found = std::move(summaries.findings());
        found.reserve(found.size() + outputFindings.size());
        std::move(outputFindings.begin(), outputFindings.end(), std::back_inserter(found));
        outputFindings.clear();
        // Ordered by project number, then by table, rule and row: each
        // number's place among the numbers found is looked up once, the
        // order is found on keys, and the findings are moved once.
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
            // Which numbers name exactly one summary (the editor opens those).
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
        found.clear();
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
