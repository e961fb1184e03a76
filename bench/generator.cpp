/*
 * Builds benchmark data that follows from a seed. generate() makes an empty database of the
 * current schema and prepares one INSERT per table. It then fills every table inside a single
 * transaction, drawing all randomness from one splitmix64 Rng seeded by the options. In the plain
 * mode, value() invents each column from its kind and name, and insertRow() binds it. In the
 * consistent mode, consistentProject() builds a summary and detail rows whose totals, counts and
 * dates agree and may plant one fault; insertValues() then writes those rows by column name.
 * generateFile() writes the same Rng's output to a file in 1 MiB blocks.
 */
#include "generator.h"

#include "store/schema.h"
#include "store/schemafiles.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace BenchData {

namespace {

// splitmix64: the same sequence on every platform and library (unlike the
// standard distributions).
class Rng
{
public:
    explicit Rng(quint64 seed) : m_state(seed) {}
    // Each call advances the state by a fixed step and scrambles a copy, so an output depends only
    // on the seed and how many draws came before it.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Inclusive at both ends: between(1, 12) is next() % 12 + 1, giving 1..12. hi must not be
    // below lo.
    int between(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); }
    // chance(60) is true when next() % 100 lands in 0..59.
    bool chance(int percent) { return int(next() % 100) < percent; }
    template <typename T>
    const T &pick(const QVector<T> &v) { return v.at(int(next() % quint64(v.size()))); }
    const QString &pick(const QStringList &v) { return v.at(int(next() % quint64(v.size()))); }

private:
    quint64 m_state;
};

const QString kCharacters = QStringLiteral(
    "研究基于数据模型分析方法理论系统结构机制网络信号材料性能优化控制算法实验设计"
    "计算物理化学生物环境能源信息技术工程应用发展过程特征关系影响作用变化规律评价"
    "新型复杂非线性动力学稳定高效低温高压纳米量子光学电子医学遗传蛋白细胞分子调控"
    "区域生态水资源土壤气候农业城市交通安全智能识别图像语言知识推理多尺度耦合协同");
const QStringList kSurnames = QStringLiteral(
    "王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐 许 韩 冯 邓 曹 欧阳 司马")
    .split(QLatin1Char(' '));
const QString kGiven = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华建国志红晓东海鹏");
const QStringList kTitles = QStringLiteral("教授 副教授 讲师 研究员 副研究员 助理研究员 高级工程师 工程师 博士后 博士生 硕士生")
    .split(QLatin1Char(' '));
const QStringList kFields = QStringLiteral("数理科学 化学科学 生命科学 地球科学 工程与材料 信息科学 管理科学 医学科学")
    .split(QLatin1Char(' '));
const QStringList kKinds = QStringLiteral("高等院校 科研院所 企业 其他").split(QLatin1Char(' '));
const QStringList kGrades = QStringLiteral("国际领先 国际先进 国内领先 国内先进").split(QLatin1Char(' '));
const QStringList kPaperKinds = QStringLiteral("论文 专著").split(QLatin1Char(' '));
const QStringList kPaperLevels = QStringLiteral("国际期刊 国内核心期刊 一般期刊 国际会议 全国会议").split(QLatin1Char(' '));
const QStringList kJournals = QStringLiteral("中国科学 科学通报 物理学报 化学学报 计算机学报 自动化学报 生态学报 中华医学杂志")
    .split(QLatin1Char(' '));
const QStringList kLongColumns = QStringLiteral("研究内容及方法 研究结论 研究创新成果 研究意义与应用前景 项目评价 单位审核")
    .split(QLatin1Char(' '));

// Exactly n characters, with n drawn in [lo, hi]. For n = 100, positions 23, 46 and 92 get "，",
// position 69 gets "。" and the rest get random glyphs.
QString text(Rng &r, int lo, int hi)
{
    const int n = r.between(lo, hi);
    QString s;
    s.reserve(n);
    for (int i = 0; i < n; ++i) {
        // i > 0 keeps punctuation off the start and i + 1 < n keeps it off the end.
        if (i > 0 && i % 23 == 0 && i + 1 < n)
            s += (i % 69 == 0) ? QStringLiteral("。") : QStringLiteral("，");
        else
            s += kCharacters.at(int(r.next() % quint64(kCharacters.size())));
    }
    return s;
}

// A surname, which may itself be two characters, followed by one or two given characters.
QString name(Rng &r)
{
    QString s = r.pick(kSurnames);
    const int n = r.between(1, 2);
    for (int i = 0; i < n; ++i)
        s += kGiven.at(int(r.next() % quint64(kGiven.size())));
    return s;
}

// One to four names joined with "、".
QString names(Rng &r)
{
    QStringList l;
    const int n = r.between(1, 4);
    for (int i = 0; i < n; ++i)
        l << name(r);
    return l.join(QStringLiteral("、"));
}

// The value of one column of one row (a null QVariant for no value).
QVariant value(Rng &r, const Schema::Table &table, const Schema::Column &c, const QString &number)
{
    // Tested before the missing-value draw, so every row keeps its project number even when other
    // cells go empty.
    if (c.name == Schema::kProjectNumber)
        return number;
    // Some values are missing, as in files people fill by hand.
    if (r.chance(4))
        return QVariant();
    switch (c.kind) {
    case Schema::Kind::Number:
        // Columns whose names hold one of these four substrings get two-decimal amounts from 0.00
        // to 20000.00, as between(0, 2000000) / 100.
        if (c.name.contains(QStringLiteral("经费")) || c.name.contains(QStringLiteral("支出"))
            || c.name.contains(QStringLiteral("配套")) || c.name.contains(QStringLiteral("效益")))
            return double(r.between(0, 2000000)) / 100.0;
        // Every other number column gets a whole count from 0 to 30, stored as a double so
        // insertRow binds it as REAL.
        return double(r.between(0, 30));
    case Schema::Kind::Year:
        // Years and months are returned as strings and are therefore bound as text.
        return QString::number(r.between(2008, 2026));
    case Schema::Kind::Month:
        return QString::number(r.between(1, 12));
    case Schema::Kind::Text:
        break;
    }
    // Text columns are matched by exact name, and the first match wins. A remaining name
    // containing "名称" gets 12 to 40 characters; anything else gets 2 to 12.
    const QString &n = c.name;
    if (kLongColumns.contains(n))
        return text(r, 200, 800);
    if (n == QStringLiteral("项目负责人") || n == QStringLiteral("人员姓名")
        || n == QStringLiteral("后续项目负责人"))
        return name(r);
    if (n == QStringLiteral("作者") || n == QStringLiteral("完成者"))
        return names(r);
    if (n == QStringLiteral("性别"))
        return r.chance(60) ? QStringLiteral("男") : QStringLiteral("女");
    if (n == QStringLiteral("技术职务"))
        return r.pick(kTitles);
    if (n == QStringLiteral("所在单位") || n == QStringLiteral("工作单位")
        || n == QStringLiteral("鉴定单位") || n == QStringLiteral("授奖单位")
        || n == QStringLiteral("项目主管部门"))
        return r.pick(Schema::institutions());
    if (n == QStringLiteral("研究领域"))
        return r.pick(kFields);
    if (n == QStringLiteral("单位性质"))
        return r.pick(kKinds);
    if (n == QStringLiteral("鉴定结论") || n == QStringLiteral("奖励等级"))
        return r.pick(kGrades);
    if (n == QStringLiteral("类别"))
        return r.pick(kPaperKinds);
    if (n == QStringLiteral("刊物级别"))
        return r.pick(kPaperLevels);
    if (n == QStringLiteral("刊物名称"))
        return r.pick(kJournals);
    if (n == QStringLiteral("后续项目编号") || n == QStringLiteral("专利号"))
        return QStringLiteral("%1%2").arg(r.between(2010, 2026)).arg(r.between(0, 999999), 6, 10, QLatin1Char('0'));
    if (n == QStringLiteral("系统初评") || n == QStringLiteral("综合评价"))
        return r.pick(QStringList{QStringLiteral("优"), QStringLiteral("良"), QStringLiteral("中"), QStringLiteral("差")});
    if (n == QStringLiteral("备注"))
        return r.chance(70) ? QVariant() : QVariant(text(r, 4, 30));
    if (n.contains(QStringLiteral("名称")))
        return text(r, 12, 40);
    Q_UNUSED(table);
    return text(r, 2, 12);
}

// Pairs a prepared INSERT with the table whose column order fixed its placeholders. generate()
// owns the statements and finalizes them.
struct Inserter {
    sqlite3_stmt *stmt = nullptr;
    const Schema::Table *table = nullptr;
};

bool insertRow(sqlite3 *db, Inserter &ins, Rng &r, const QString &number, QString *error)
{
    // Resetting lets the same statement run once per row. Every placeholder is bound again below,
    // so no value carries over from the previous row.
    sqlite3_reset(ins.stmt);
    int i = 1;
    for (const Schema::Column &c : ins.table->columns) {
        // value() draws from the Rng column by column, so the schema's column order shapes the
        // generated data.
        const QVariant v = value(r, *ins.table, c, number);
        if (v.isNull())
            sqlite3_bind_null(ins.stmt, i);
        else if (v.userType() == QMetaType::Double)
            sqlite3_bind_double(ins.stmt, i, v.toDouble());
        else {
            const QByteArray u = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because u is destroyed at the end of
            // this block.
            sqlite3_bind_text(ins.stmt, i, u.constData(), u.size(), SQLITE_TRANSIENT);
        }
        ++i;
    }
    // A one-row INSERT finishes with SQLITE_DONE; any other result is reported with the
    // connection's message.
    if (sqlite3_step(ins.stmt) != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    return true;
}


// Inserts one row given by column name; columns not named hold no value.
bool insertValues(sqlite3 *db, Inserter &ins, const QHash<QString, QVariant> &row, QString *error)
{
    sqlite3_reset(ins.stmt);
    int i = 1;
    for (const Schema::Column &c : ins.table->columns) {
        // QHash::value returns a null QVariant for a name the row lacks, and that is bound as
        // NULL. This is how fault 9 empties the leader's cell.
        const QVariant v = row.value(c.name);
        if (v.isNull())
            sqlite3_bind_null(ins.stmt, i);
        else if (v.userType() == QMetaType::Double || v.userType() == QMetaType::Int)
            sqlite3_bind_double(ins.stmt, i, v.toDouble());
        else {
            const QByteArray u = v.toString().toUtf8();
            sqlite3_bind_text(ins.stmt, i, u.constData(), u.size(), SQLITE_TRANSIENT);
        }
        ++i;
    }
    if (sqlite3_step(ins.stmt) != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    return true;
}

// A Chinese patent application number with its check digit: weights 2..9
// repeating over the twelve digits, the sum mod 11, 10 written X.
QString patentNumber(Rng &r, int year, int kind)
{
    // A four-digit year, the kind and seven zero-padded digits make twelve digits.
    QString digits = QStringLiteral("%1%2%3").arg(year).arg(kind).arg(r.between(0, 9999999), 7, 10,
                                                                        QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i)
        sum += digits.at(i).digitValue() * (2 + i % 8);
    // Example: year 2015, kind 1 and draw 0 give "201510000000". The weighted sum is 2·2 + 1·4 +
    // 5·5 + 1·6 = 39, and 39 % 11 = 6.
    const int check = sum % 11;
    const QString c = check == 10 ? QStringLiteral("X") : QString::number(check);
    // The three written forms for that example are "ZL201510000000.6", "201510000000.6" and
    // "2015100000006".
    switch (r.between(0, 2)) {
    case 0: return QStringLiteral("ZL") + digits + QLatin1Char('.') + c;
    case 1: return digits + QLatin1Char('.') + c;
    default: return digits + c;
    }
}

// n split into k parts at random (each part 0 or more).
QVector<int> split(Rng &r, int n, int k)
{
    // Each of the n units goes to a random part, so the parts always add up to n; k must be at
    // least 1. For example, split(r, 5, 2) might give {3, 2}.
    QVector<int> parts(k, 0);
    for (int i = 0; i < n; ++i)
        ++parts[r.between(0, k - 1)];
    return parts;
}

// Months counted from year 0, and back.
int monthIndex(int year, int month) { return year * 12 + month - 1; }
// For March 2015, monthIndex gives 2015·12 + 2 = 24182. Then 24182 / 12 = 2015 and 24182 % 12 + 1
// = 3.
QString yearOf(int index) { return QString::number(index / 12); }
QString monthOf(int index) { return QString::number(index % 12 + 1); }

// Rows are keyed by column name for insertValues. duplicateSummary makes generate() insert the
// same summary twice.
struct ConsistentProject {
    QHash<QString, QVariant> summary;
    QVector<QHash<QString, QVariant>> researchers, results, papers, followOns;
    bool duplicateSummary = false;
};

// The kinds of fault planted, one per faulty project.
constexpr int kFaultKinds = 14;

// A fault of -1, or any value outside 0..13, plants nothing. The Rng draws happen in a fixed
// order, so the seed alone decides the project.
ConsistentProject consistentProject(Rng &r, const QString &number, int fault)
{
    ConsistentProject p;
    auto &s = p.summary;
    const Schema::Table &st = Schema::summary();
    // Converts the UTF-8 column-name literals into QStrings.
    const auto S = [](const char *c) { return QString::fromUtf8(c); };
    const QString leader = name(r);
    s[S("项目编号")] = number;
    s[S("项目名称")] = text(r, 12, 40);
    s[S("项目负责人")] = leader;
    s[S("技术职务")] = r.pick(kTitles);
    s[S("研究领域")] = r.pick(kFields);
    s[S("所在单位")] = r.pick(Schema::institutions());
    s[S("单位性质")] = r.pick(kKinds);
    // The totals are the sums of their parts; a part that is none is
    // sometimes left empty, as on a form.
    const auto parts = [&](const QString &total, const QStringList &names, const QVector<int> &values) {
        // The total counts every part, including parts left out of the row. Only zero parts are
        // ever left out, 30% of the time, so an empty field still agrees with the sum.
        double sum = 0;
        for (int i = 0; i < names.size(); ++i) {
            sum += values.at(i);
            if (values.at(i) != 0 || !r.chance(30))
                s[names.at(i)] = double(values.at(i));
        }
        s[total] = sum;
    };
    // staff sets both the staff total and the number of researcher rows below, so the two agree.
    const int staff = r.between(3, 7);
    parts(S("实际参加人数"), {S("高级人数"), S("中级人数"), S("初级人数"), S("博士后人数"), S("博士生人数"), S("硕士生人数")},
          split(r, staff, 6));
    // Money in 万元 with two decimals: granted and matching funds within the expenditure.
    const int granted = r.between(500, 200000), matching = r.between(0, 100000);
    s[S("资助经费")] = granted / 100.0;
    s[S("单位配套")] = matching / 100.0;
    // Expenditure is never below granted plus matching funds; it exceeds them by up to 500.00.
    s[S("实际支出")] = (granted + matching + r.between(0, 50000)) / 100.0;

    const int start = monthIndex(r.between(2008, 2019), r.between(1, 12));
    const int plannedEnd = start + r.between(24, 48);
    // Example: start 24182 with 30 planned months gives a planned end of 24212; a draw of -6 gives
    // 24206. The end is never earlier than 12 months after the start.
    const int actualEnd = std::max(start + 12, plannedEnd + r.between(-6, 6));
    s[S("计划起始年")] = yearOf(start);
    s[S("计划起始月")] = monthOf(start);
    s[S("计划完成年")] = yearOf(plannedEnd);
    s[S("计划完成月")] = monthOf(plannedEnd);
    s[S("实际完成年")] = yearOf(actualEnd);
    s[S("实际完成月")] = monthOf(actualEnd);
    // Picks an inclusive month index between the start and the actual end. It dates publications,
    // appraisals, awards and patents.
    const auto during = [&] { return r.between(start, actualEnd); };

    // Researchers: the leader first.
    for (int i = 0; i < staff; ++i) {
        QHash<QString, QVariant> row;
        row[S("项目编号")] = number;
        // Row 0 always names the leader; faults 3, 9 and 11 break this link.
        row[S("人员姓名")] = i == 0 ? leader : name(r);
        row[S("性别")] = r.chance(60) ? S("男") : S("女");
        row[S("技术职务")] = r.pick(kTitles);
        row[S("工作单位")] = r.pick(Schema::institutions());
        p.researchers << row;
    }
    // Papers and books: the totals count their rows.
    int paperRows = 0, bookRows = 0;
    const int publications = r.between(4, 12);
    for (int i = 0; i < publications; ++i) {
        const bool paper = r.chance(75);
        (paper ? paperRows : bookRows)++;
        QHash<QString, QVariant> row;
        row[S("项目编号")] = number;
        row[S("论著名称")] = text(r, 12, 40);
        row[S("作者")] = names(r);
        row[S("类别")] = paper ? S("论文") : S("论著");
        row[S("刊物级别")] = r.pick(kPaperLevels);
        row[S("论著类型")] = S("中文");
        const int when = during();
        row[S("发表年")] = yearOf(when);
        row[S("发表月")] = monthOf(when);
        row[S("刊物名称")] = r.pick(kJournals);
        p.papers << row;
    }
    {
        // The paper total is spread over five levels that add back up to it. The indexed count
        // never exceeds paperRows.
        const QVector<int> kinds = split(r, paperRows, 5);
        int k = 0;
        for (const char *c : {"国际期刊", "国内期刊", "一般期刊", "国际会议", "全国会议"})
            s[S(c)] = double(kinds.at(k++));
        s[S("论文合计")] = double(paperRows);
        s[S("检索收录")] = double(r.between(0, paperRows));
        const QVector<int> books = split(r, bookRows, 2);
        s[S("已出版专著")] = double(books.at(0));
        s[S("拟出版专著")] = double(books.at(1));
        s[S("专著合计")] = double(bookRows);
    }
    // Results: appraisals, awards and patents within the project's time.
    int appraised = 0, awards = 0, patents = 0;
    const QStringList patentKinds{S("发明专利"), S("实用新型"), S("外观设计")};
    const int results = r.between(1, 5);
    for (int i = 0; i < results; ++i) {
        QHash<QString, QVariant> row;
        row[S("项目编号")] = number;
        row[S("成果名称")] = text(r, 12, 40);
        row[S("完成者")] = names(r);
        // The three draws are independent, so one result row may count toward several totals or
        // toward none.
        if (r.chance(60)) {
            ++appraised;
            const int when = during();
            row[S("鉴定单位")] = r.pick(Schema::institutions());
            row[S("鉴定年")] = yearOf(when);
            row[S("鉴定月")] = monthOf(when);
        }
        if (r.chance(40)) {
            ++awards;
            const int when = during();
            row[S("授奖单位")] = r.pick(Schema::institutions());
            row[S("奖励名称")] = text(r, 6, 16);
            row[S("奖励等级")] = r.pick(kGrades);
            row[S("奖励年")] = yearOf(when);
            row[S("奖励月")] = monthOf(when);
        }
        if (r.chance(40)) {
            ++patents;
            const int kind = r.between(1, 3);
            row[S("专利国别")] = r.chance(50) ? QVariant(S("中国")) : QVariant();
            row[S("专利类别")] = patentKinds.at(kind - 1);
            // The patent's year comes from a month within the project, and its kind matches the
            // category taken from patentKinds.
            row[S("专利号")] = patentNumber(r, during() / 12, kind);
        }
        p.results << row;
    }
    s[S("成果鉴定数")] = double(appraised);
    {
        // Patents are divided between granted and accepted, and the two add up to patents.
        const QVector<int> granted = split(r, patents, 2);
        s[S("专利授权")] = double(granted.at(0));
        s[S("专利受理")] = double(granted.at(1));
        s[S("专利合计")] = double(patents);
        const QVector<int> kinds = split(r, awards, 7);
        int k = 0;
        for (const char *c : {"国家自然奖", "国家进步奖", "国家发明奖", "省部自然奖", "省部进步奖", "国际奖", "其他奖"})
            s[S(c)] = double(kinds.at(k++));
        s[S("获奖合计")] = double(awards);
    }
    s[S("应用推广数")] = double(r.between(0, 10));
    s[S("推广效益")] = r.between(0, 100000) / 100.0;
    s[S("鉴定结论")] = r.pick(kGrades);
    parts(S("人才培养合计"), {S("博士后培养数"), S("博士培养数"), S("硕士培养数")},
          {r.between(0, 2), r.between(0, 4), r.between(0, 8)});
    for (const QString &c : kLongColumns)
        s[c] = text(r, 100, 250);
    s[S("系统初评")] = r.pick(QStringList{S("优"), S("良"), S("中")});
    s[S("综合评价")] = r.pick(QStringList{S("优"), S("良"), S("中")});
    // Follow-on rows come from value(), so apart from the project number they carry the plain
    // path's random and missing cells.
    for (int i = r.between(0, 4); i > 0; --i) {
        QHash<QString, QVariant> row;
        for (const Schema::Column &c : Schema::followOns().columns)
            row[c.name] = value(r, Schema::followOns(), c, number);
        p.followOns << row;
    }
    Q_UNUSED(st);

    // One planted fault.
    switch (fault) {
    // Makes the paper total one more than the paper rows.
    case 0: s[S("论文合计")] = s.value(S("论文合计")).toDouble() + 1; break;
    case 1: s[S("计划完成月")] = S("13"); break;
    // Puts the planned start year after the planned end year.
    case 2: s[S("计划起始年")] = QString::number(plannedEnd / 12 + 1); break;
    case 3: s[S("项目负责人")] = leader + S("某"); break;
    case 4: {
        QHash<QString, QVariant> row;
        row[S("项目编号")] = number;
        row[S("成果名称")] = text(r, 12, 40);
        row[S("专利类别")] = S("发明专利");
        QString n = patentNumber(r, 2015, 1);
        // Always changes the last character, so the check character no longer matches the digits.
        n[n.size() - 1] = n.endsWith(QLatin1Char('0')) ? QLatin1Char('1') : QLatin1Char('0');
        row[S("专利号")] = n;
        p.results << row;
        break;
    }
    // There are always 4 to 12 paper rows, so first() exists; this yields a duplicated paper row.
    case 5: p.papers << p.papers.first(); break;
    case 6: p.researchers.last()[S("项目编号")] = number + S("X"); break;
    case 7: s[S("专利合计")] = S("两项"); break;
    // There is always at least one result row.
    case 8: p.results.first()[S("奖励年")] = S("2099"); p.results.first()[S("奖励月")] = S("1"); break;
    case 9: s.remove(S("项目负责人")); break;
    case 10: p.duplicateSummary = true; break;
    // Leaves the staff total without researcher rows and the leader missing from them.
    case 11: p.researchers.clear(); break;
    // Writes longer text than the 100 to 250 characters used for these columns above.
    case 12: s[S("研究结论")] = text(r, 260, 300); break;
    // Makes the granted funds exceed the expenditure.
    case 13: s[S("资助经费")] = s.value(S("实际支出")).toDouble() + 1; break;
    default: break;
    }
    return p;
}

}  // namespace

bool generate(const QString &path, const Options &o, QString *error)
{
    // The old file and its journal are removed so the database starts empty.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    if (!Schema::makeEmptyDatabase(path, Schema::current(), error))
        return false;
    sqlite3 *raw = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(raw));
        sqlite3_close(raw);
        return false;
    }
    // From here on, the connection closes on every return. Returning before COMMIT leaves the
    // transaction uncommitted.
    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, sqlite3_close);
    // All inserts run in one transaction.
    if (sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(raw));
        return false;
    }

    QVector<Inserter> inserters;
    // The rest of generate() treats index 0 as the summary table and 1 to 4 as researchers,
    // results, papers and follow-ons, in that order.
    for (const Schema::Table *t : Schema::allTables()) {
        QStringList cols, marks;
        for (const Schema::Column &c : t->columns) {
            // One quoted column name and one "?" per column, in the order insertRow and
            // insertValues bind them.
            cols << QStringLiteral("\"%1\"").arg(c.name);
            marks << QStringLiteral("?");
        }
        const QByteArray sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                   .arg(t->name, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                                   .toUtf8();
        Inserter ins;
        ins.table = t;
        if (sqlite3_prepare_v2(raw, sql.constData(), -1, &ins.stmt, nullptr) != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(raw));
            for (Inserter &i : inserters)
                sqlite3_finalize(i.stmt);
            return false;
        }
        inserters << ins;
    }
    const auto finalize = [&] {
        for (Inserter &i : inserters)
            sqlite3_finalize(i.stmt);
    };

    Rng r(o.seed);
    // The projects are written in a shuffled order, as files merged over the
    // years hold them.
    QVector<int> order(o.projects);
    for (int i = 0; i < o.projects; ++i)
        order[i] = i;
    // Fisher–Yates shuffle. Project numbers stay firstNumber + i; only the insertion order
    // changes.
    for (int i = o.projects - 1; i > 0; --i)
        std::swap(order[i], order[int(r.next() % quint64(i + 1))]);

    // Inserts the summary, then each detail table in turn, once per row in its count.
    const auto project = [&](const QString &number, int researchers, int results, int papers,
                             int followOns) {
        if (!insertRow(raw, inserters[0], r, number, error))
            return false;
        const int counts[] = {researchers, results, papers, followOns};
        for (int t = 0; t < 4; ++t)
            for (int k = 0; k < counts[t]; ++k)
                if (!insertRow(raw, inserters[t + 1], r, number, error))
                    return false;
        return true;
    };

    for (int i : order) {
        const QString number = QString::number(o.firstNumber + i);
        if (o.consistent) {
            // With faultEvery 100, about one project in 100 is faulty; a value of 0 or below
            // plants no faults. A second draw picks the fault kind, from 0 to 13.
            const int fault = o.faultEvery > 0 && r.next() % quint64(o.faultEvery) == 0
                                  ? int(r.next() % kFaultKinds) : -1;
            const ConsistentProject p = consistentProject(r, number, fault);
            bool ok = insertValues(raw, inserters[0], p.summary, error)
                      && (!p.duplicateSummary || insertValues(raw, inserters[0], p.summary, error));
            const QVector<QHash<QString, QVariant>> *details[] = {&p.researchers, &p.results, &p.papers,
                                                                  &p.followOns};
            for (int t = 0; ok && t < 4; ++t)
                for (const auto &row : *details[t])
                    if (!(ok = insertValues(raw, inserters[t + 1], row, error)))
                        break;
            if (!ok) {
                finalize();
                return false;
            }
            continue;
        }
        // Plain mode: random rows of every table, or summaries only.
        const bool ok = o.summariesOnly
                            ? insertRow(raw, inserters[0], r, number, error)
                            : project(number, r.between(3, 7), r.between(1, 5), r.between(4, 12),
                                      r.between(0, 4));
        if (!ok) {
            finalize();
            return false;
        }
    }
    // One more summary with the highest number, so that number then appears twice.
    if (o.repeatHighest && o.projects > 0
        && !insertRow(raw, inserters[0], r, QString::number(o.firstNumber + o.projects - 1), error)) {
        finalize();
        return false;
    }
    if (!o.bigProject.isEmpty() && !project(o.bigProject, 7, 100, 300, 20)) {
        finalize();
        return false;
    }
    // Statements are finalized before COMMIT so the connection can close cleanly afterwards.
    finalize();
    if (sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(raw));
        return false;
    }
    return true;
}

// Truncates or creates the file; a length of 0 leaves it empty.
bool generateFile(const QString &path, qint64 length, quint64 seed, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = f.errorString();
        return false;
    }
    Rng r(seed);
    // 1 MiB, filled as 131072 eight-byte words.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < length;) {
        auto *w = reinterpret_cast<quint64 *>(block.data());
        for (int i = 0; i < block.size() / 8; ++i)
            w[i] = r.next();
        // The last block is cut short: for 2.5 MiB the writes are 1, 1 and 0.5 MiB. Every block is
        // refilled in full, so the bytes depend only on the seed.
        const qint64 n = std::min<qint64>(block.size(), length - done);
        // A short write counts as a failure.
        if (f.write(block.constData(), n) != n) {
            *error = f.errorString();
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace BenchData
