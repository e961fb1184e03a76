/*
 * Holds the program's five table definitions and turns a versioned Definition into SQL: create
 * statements for a new file, upgrade statements from an older version, and a consistency check.
 * Each table, column and index carries the first version that has it. at() filters a definition
 * down to an earlier version, and upgradeStatements walks the versions one at a time, adding
 * tables, columns, indexes, steps and a user_version stamp for each. The accessors such as
 * summary() and papers() look their table up by name in current(). current() is program() unless a
 * ReplacedDefinition has put another definition in its place through an atomic pointer.
 */
#include "schema.h"

#include "database.h"

namespace Schema {

const QString kProjectNumber = QStringLiteral("项目编号");

// Year and Month columns get TEXT as well; only Number becomes REAL.
QString Column::declaredType() const
{
    return kind == Kind::Number ? QStringLiteral("REAL") : QStringLiteral("TEXT");
}

QStringList Table::columnNames() const
{
    QStringList names;
    names.reserve(columns.size());
    for (const Column &c : columns)
        names << c.name;
    return names;
}

// The pointer points into this table's columns, so it stays valid only while the table lives and
// its columns are left unchanged.
const Column *Table::column(const QString &n) const
{
    for (const Column &c : columns)
        if (c.name == n)
            return &c;
    return nullptr;
}

// An unknown name gives false, the same answer as for a text column.
bool Table::isNumber(const QString &n) const
{
    const Column *c = column(n);
    return c && c->kind == Kind::Number;
}

// ---- The program's tables -----------------------------------------------
//
// Text, year and month columns are TEXT, number columns REAL; every column
// is nullable and nothing is unique (an import may bring repeated numbers).
// A column or table added by a later version names that version and goes at
// the end (see schema.h).

namespace {
constexpr Kind T = Kind::Text;
constexpr Kind N = Kind::Number;
constexpr Kind Y = Kind::Year;
constexpr Kind M = Kind::Month;

// Every table is read by its project number.
Index byProjectNumber(const QString &table)
{
    // The index name joins the table and column with an underscore, for example 研究人员_项目编号. Its
    // since keeps the default of 1, so every table has its index from the first version on.
    return {table + QStringLiteral("_") + kProjectNumber, {kProjectNumber}};
}

Table summaryTable()
{
    // The third value of a column is its since and the fourth is imported, so 检索收录 is a version-1
    // number column that the receiving import does not copy. The trailing 1 and text of each table
    // are its since and its records.
    return {QStringLiteral("项目简表"), {
        {QStringLiteral("项目编号"), T}, {QStringLiteral("项目名称"), T},
        {QStringLiteral("项目负责人"), T}, {QStringLiteral("技术职务"), T},
        {QStringLiteral("研究领域"), T}, {QStringLiteral("所在单位"), T},
        {QStringLiteral("单位性质"), T},
        {QStringLiteral("实际参加人数"), N}, {QStringLiteral("高级人数"), N},
        {QStringLiteral("中级人数"), N}, {QStringLiteral("初级人数"), N},
        {QStringLiteral("博士后人数"), N}, {QStringLiteral("博士生人数"), N},
        {QStringLiteral("硕士生人数"), N},
        {QStringLiteral("实际支出"), N}, {QStringLiteral("资助经费"), N},
        {QStringLiteral("单位配套"), N},
        {QStringLiteral("计划起始年"), Y}, {QStringLiteral("计划起始月"), M},
        {QStringLiteral("计划完成年"), Y}, {QStringLiteral("计划完成月"), M},
        {QStringLiteral("实际完成年"), Y}, {QStringLiteral("实际完成月"), M},
        {QStringLiteral("论文合计"), N}, {QStringLiteral("国际期刊"), N},
        {QStringLiteral("国内期刊"), N}, {QStringLiteral("一般期刊"), N},
        {QStringLiteral("国际会议"), N}, {QStringLiteral("全国会议"), N},
        {QStringLiteral("检索收录"), N, 1, false},
        {QStringLiteral("专著合计"), N}, {QStringLiteral("已出版专著"), N},
        {QStringLiteral("拟出版专著"), N},
        {QStringLiteral("专利合计"), N}, {QStringLiteral("专利授权"), N},
        {QStringLiteral("专利受理"), N},
        {QStringLiteral("获奖合计"), N}, {QStringLiteral("国家自然奖"), N},
        {QStringLiteral("国家进步奖"), N}, {QStringLiteral("国家发明奖"), N},
        {QStringLiteral("省部自然奖"), N}, {QStringLiteral("省部进步奖"), N},
        {QStringLiteral("国际奖"), N}, {QStringLiteral("其他奖"), N},
        {QStringLiteral("应用推广数"), N}, {QStringLiteral("推广效益"), N},
        {QStringLiteral("成果鉴定数"), N}, {QStringLiteral("鉴定结论"), T},
        {QStringLiteral("人才培养合计"), N}, {QStringLiteral("博士后培养数"), N},
        {QStringLiteral("博士培养数"), N}, {QStringLiteral("硕士培养数"), N},
        {QStringLiteral("研究内容及方法"), T}, {QStringLiteral("研究结论"), T},
        {QStringLiteral("研究创新成果"), T}, {QStringLiteral("研究意义与应用前景"), T},
        {QStringLiteral("项目评价"), T}, {QStringLiteral("单位审核"), T},
        {QStringLiteral("系统初评"), T}, {QStringLiteral("综合评价"), T},
        {QStringLiteral("备注"), T},
    }, {byProjectNumber(QStringLiteral("项目简表"))}, 1, QStringLiteral("项目基本信息")};
}

Table researchersTable()
{
    return {QStringLiteral("研究人员"), {
        {QStringLiteral("项目编号"), T}, {QStringLiteral("人员姓名"), T},
        {QStringLiteral("性别"), T}, {QStringLiteral("技术职务"), T},
        {QStringLiteral("工作单位"), T}, {QStringLiteral("备注"), T},
    }, {byProjectNumber(QStringLiteral("研究人员"))}, 1, QStringLiteral("项目研究人员信息")};
}

Table resultsTable()
{
    return {QStringLiteral("研究成果"), {
        {QStringLiteral("项目编号"), T}, {QStringLiteral("成果名称"), T},
        {QStringLiteral("完成者"), T}, {QStringLiteral("鉴定单位"), T},
        {QStringLiteral("鉴定年"), Y}, {QStringLiteral("鉴定月"), M},
        {QStringLiteral("授奖单位"), T}, {QStringLiteral("奖励名称"), T},
        {QStringLiteral("奖励等级"), T}, {QStringLiteral("奖励年"), Y},
        {QStringLiteral("奖励月"), M}, {QStringLiteral("专利国别"), T},
        {QStringLiteral("专利类别"), T}, {QStringLiteral("专利号"), T},
    }, {byProjectNumber(QStringLiteral("研究成果"))}, 1, QStringLiteral("项目成果信息")};
}

Table papersTable()
{
    // The version-2 columns come after all version-1 ones, as fault() requires. They are therefore
    // the same seven columns that an upgrade from 1 appends with ALTER TABLE.
    return {QStringLiteral("论文著"), {
        {QStringLiteral("项目编号"), T}, {QStringLiteral("论著名称"), T},
        {QStringLiteral("作者"), T}, {QStringLiteral("类别"), T},
        {QStringLiteral("刊物级别"), T}, {QStringLiteral("论著类型"), T},
        {QStringLiteral("发表年"), Y}, {QStringLiteral("发表月"), M},
        {QStringLiteral("刊物名称"), T},
        // Version 2: what identifies a paper or book, where it stands in its
        // journal, the funding it acknowledges, and the list it was read from.
        {QStringLiteral("DOI"), T, 2}, {QStringLiteral("标准号"), T, 2},  // 标准号: ISSN or ISBN
        {QStringLiteral("卷"), T, 2}, {QStringLiteral("期"), T, 2}, {QStringLiteral("页码"), T, 2},
        {QStringLiteral("资助说明"), T, 2}, {QStringLiteral("来源"), T, 2},
    }, {byProjectNumber(QStringLiteral("论文著"))}, 1, QStringLiteral("论文著作信息")};
}

Table followOnsTable()
{
    return {QStringLiteral("后续项目"), {
        {QStringLiteral("项目编号"), T}, {QStringLiteral("后续项目名称"), T},
        {QStringLiteral("后续项目类别"), T}, {QStringLiteral("后续项目编号"), T},
        {QStringLiteral("后续项目负责人"), T}, {QStringLiteral("项目主管部门"), T},
        {QStringLiteral("获得经费"), N},
    }, {byProjectNumber(QStringLiteral("后续项目"))}, 1, QStringLiteral("后续项目信息")};
}

}  // namespace

// ---- The definition ---------------------------------------------------------

Definition::Definition(int version, QVector<Table> tables, QStringList importOrder, QVector<Step> steps)
    : m_version(version), m_tables(std::move(tables)), m_importOrder(std::move(importOrder)), m_steps(std::move(steps))
{
}

// The pointers point into m_tables and stay valid only as long as this Definition lives.
QVector<const Table *> Definition::tables() const
{
    QVector<const Table *> out;
    out.reserve(m_tables.size());
    for (const Table &t : m_tables)
        out << &t;
    return out;
}

const Table *Definition::table(const QString &name) const
{
    for (const Table &t : m_tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

// A name that matches no table is dropped here without notice; fault() is what reports an import
// order that does not name every table exactly once.
QVector<const Table *> Definition::importOrder() const
{
    QVector<const Table *> out;
    for (const QString &name : m_importOrder)
        if (const Table *t = table(name))
            out << t;
    return out;
}

// This drops any table newer than version and, from the tables it keeps, any newer columns and
// indexes. It also keeps only the steps and import-order names up to version. For example, at(1)
// on program() keeps all five tables, but 论文著 keeps only its nine version-1 columns, from 项目编号 to
// 刊物名称, and there are no steps.
Definition Definition::at(int version) const
{
    QVector<Table> tables;
    for (const Table &t : m_tables) {
        if (t.since > version)
            continue;
        // The columns and indexes start empty and are filled below with those old enough, while
        // the table's since and records are carried over unchanged.
        Table then{t.name, {}, {}, t.since, t.records};
        for (const Column &c : t.columns)
            if (c.since <= version)
                then.columns << c;
        for (const Index &i : t.indexes)
            if (i.since <= version)
                then.indexes << i;
        tables << then;
    }
    QStringList order;
    for (const QString &name : m_importOrder) {
        const Table *t = table(name);
        if (t && t->since <= version)
            order << name;
    }
    QVector<Step> steps;
    for (const Step &s : m_steps)
        if (s.version <= version)
            steps << s;
    return Definition(version, tables, order, steps);
}

namespace {
// A name as the definition's statements write it: a name of Chinese letters
// and digits (joined by underscores) bare, as the files of every version have it in their schema
// text (which other tools show and which the tests read), any other quoted
// (an English word may be a keyword of the engine).
QString sqlName(const QString &name)
{
    // A name stays bare only if it is not empty, does not start with an underscore, and every
    // character is either a non-ASCII letter or digit or an underscore. So 项目编号 and 研究人员_项目编号 stay
    // bare, while DOI, or any name holding an ASCII letter or digit, goes through Database::ident.
    bool bare = !name.isEmpty() && name.front() != QLatin1Char('_');
    for (const QChar c : name)
        bare = bare && ((c.unicode() > 0x7f && c.isLetterOrNumber()) || c == QLatin1Char('_'));
    return bare ? name : Database::ident(name);
}

QString identList(const QStringList &names)
{
    QStringList out;
    out.reserve(names.size());
    for (const QString &n : names)
        out << sqlName(n);
    return out.join(QStringLiteral(", "));
}

QString columnDefinition(const Column &c)
{
    return sqlName(c.name) + QLatin1Char(' ') + c.declaredType();
}

QString createIndex(const Table &t, const Index &i)
{
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
        .arg(sqlName(i.name), sqlName(t.name), identList(i.columns));
}

// Columns newer than version are left out. So when a table first appears during an upgrade to v,
// it is made with only the columns up to v, and later versions add the rest with ALTER TABLE.
QString createTable(const Table &t, int version)
{
    QStringList columns;
    for (const Column &c : t.columns)
        if (c.since <= version)
            columns << columnDefinition(c);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(sqlName(t.name), columns.join(QStringLiteral(", ")));
}

QString stamp(int version)
{
    return QStringLiteral("PRAGMA user_version = %1").arg(version);
}
}  // namespace

QStringList Definition::createStatements() const
{
    QStringList out{QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId), stamp(m_version)};
    for (const Table &t : m_tables)
        out << createTable(t, m_version);
    for (const Table &t : m_tables)
        for (const Index &i : t.indexes)
            out << createIndex(t, i);
    return out;
}

QStringList Definition::upgradeStatements(int from) const
{
    QStringList out;
    for (int v = from + 1; v <= m_version; ++v) {
        for (const Table &t : m_tables) {
            if (t.since == v) {
                out << createTable(t, v);
            } else if (t.since < v) {
                for (const Column &c : t.columns)
                    if (c.since == v)
                        out << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                   .arg(sqlName(t.name), columnDefinition(c));
            }
        }
        for (const Table &t : m_tables)
            for (const Index &i : t.indexes)
                if (i.since == v)
                    out << createIndex(t, i);
        for (const Step &s : m_steps)
            if (s.version == v)
                out << s.statements;
        // Each version's statements end with their own stamp, so the list reads as a run of
        // single-version steps.
        out << stamp(v);
    }
    return out;
}

// The checks run in order and the first fault found is returned. lastTable starts at 1, so a table
// of version 0 is out of order. lastColumn starts at the table's since, so a column can never be
// older than its table. An index may name only columns that exist and are no newer than the index
// itself.
QString Definition::fault() const
{
    if (m_version < 1)
        return QStringLiteral("version %1 is not a version").arg(m_version);
    int lastTable = 1;
    QStringList names;
    for (const Table &t : m_tables) {
        if (t.since < lastTable || t.since > m_version)
            return QStringLiteral("table %1 of version %2 is out of order").arg(t.name).arg(t.since);
        lastTable = t.since;
        if (names.contains(t.name))
            return QStringLiteral("table %1 is defined twice").arg(t.name);
        names << t.name;
        int lastColumn = t.since;
        QStringList columns;
        for (const Column &c : t.columns) {
            if (c.since < lastColumn || c.since > m_version)
                return QStringLiteral("column %1.%2 of version %3 is out of order").arg(t.name, c.name).arg(c.since);
            if (columns.contains(c.name))
                return QStringLiteral("column %1.%2 is defined twice").arg(t.name, c.name);
            lastColumn = c.since;
            columns << c.name;
        }
        for (const Index &i : t.indexes) {
            if (i.since < t.since || i.since > m_version)
                return QStringLiteral("index %1 of version %2 is out of order").arg(i.name).arg(i.since);
            for (const QString &c : i.columns)
                if (!t.column(c) || t.column(c)->since > i.since)
                    return QStringLiteral("index %1 names column %2 its version lacks").arg(i.name, c);
        }
    }
    QStringList order = m_importOrder;
    order.sort();
    names.sort();
    // The check compares sorted copies, so any repeated or missing name makes the lists differ.
    // For example, an order naming 项目简表 twice and leaving out 后续项目 has the right length but does
    // not match.
    if (order != names)
        return QStringLiteral("the import order does not name every table once");
    // A step runs only inside the upgrade to its own version, and no file is ever upgraded into
    // version 1, so steps start at version 2.
    for (const Step &s : m_steps)
        if (s.version < 2 || s.version > m_version)
            return QStringLiteral("a step of version %1 is out of order").arg(s.version);
    return QString();
}

const Definition &program()
{
    // This is a function-local static: it is built once on the first call, with thread-safe
    // initialisation, and it has no steps.
    static const Definition definition(
        kSchemaVersion,
        {summaryTable(), researchersTable(), resultsTable(), papersTable(), followOnsTable()},
        // The import copies 论文著 before 研究成果.
        {QStringLiteral("项目简表"), QStringLiteral("研究人员"), QStringLiteral("论文著"), QStringLiteral("研究成果"),
         QStringLiteral("后续项目")});
    return definition;
}

namespace {
// A null value means program() is in use. Each ReplacedDefinition swaps its definition in and puts
// back what it found.
std::atomic<const Definition *> g_replacement{nullptr};

const Table &named(const QString &name)
{
    // In a debug build, a name missing from current() stops at the assertion. Otherwise the lookup
    // falls back to program()'s table, which exists for all five names used below.
    const Table *t = current().table(name);
    Q_ASSERT(t);
    return t ? *t : *program().table(name);
}
}  // namespace

const Definition &current()
{
    const Definition *replaced = g_replacement.load();
    return replaced ? *replaced : program();
}

// exchange returns the previous pointer, so replacements nested in scope restore one another in
// reverse order. The replacement must outlive this object.
ReplacedDefinition::ReplacedDefinition(const Definition &replacement) : m_earlier(g_replacement.exchange(&replacement))
{
}

ReplacedDefinition::~ReplacedDefinition()
{
    g_replacement.store(m_earlier);
}

// The reference points into current(), so a reference taken while a replacement is in place must
// not be used after that ReplacedDefinition is destroyed.
const Table &summary()
{
    return named(QStringLiteral("项目简表"));
}

const Table &researchers()
{
    return named(QStringLiteral("研究人员"));
}

const Table &results()
{
    return named(QStringLiteral("研究成果"));
}

const Table &papers()
{
    return named(QStringLiteral("论文著"));
}

const Table &followOns()
{
    return named(QStringLiteral("后续项目"));
}

QVector<const Table *> allTables()
{
    return current().tables();
}

const Table *table(const QString &name)
{
    return current().table(name);
}

// The kinds are joined with 、 and the last one is attached with 和. For example, three kinds A, B
// and C give A、B和C, one kind gives just that kind, and no kinds give an empty text.
QString recordKinds()
{
    QStringList kinds;
    for (const Table *t : allTables())
        if (!t->records.isEmpty())
            kinds << t->records;
    // takeLast is called only on a list that is not empty; with one kind, kinds is empty
    // afterwards, and only last is returned.
    const QString last = kinds.isEmpty() ? QString() : kinds.takeLast();
    return kinds.isEmpty() ? last : kinds.join(QStringLiteral("、")) + QStringLiteral("和") + last;
}

const QStringList &institutions()
{
    // The list is built once on the first call, and its order is exactly as written here, for both
    // forms.
    static const QStringList list{
        QStringLiteral("北京大学"),
        QStringLiteral("清华大学"),
        QStringLiteral("复旦大学"),
        QStringLiteral("南京大学"),
        QStringLiteral("浙江大学"),
        QStringLiteral("武汉大学"),
        QStringLiteral("中山大学"),
        QStringLiteral("中国科学院物理研究所"),
        QStringLiteral("中国科学院化学研究所"),
        QStringLiteral("中国农业科学院"),
        QStringLiteral("中国医学科学院"),
    };
    return list;
}

}  // namespace Schema
