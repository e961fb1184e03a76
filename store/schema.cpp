#include "schema.h"

namespace Schema {

const QString kProjectNumber = QStringLiteral("项目编号");

QStringList Table::columnNames() const
{
    QStringList names;
    names.reserve(columns.size());
    for (const Column &c : columns)
        names << c.name;
    return names;
}

const Column *Table::column(const QString &n) const
{
    for (const Column &c : columns)
        if (c.name == n)
            return &c;
    return nullptr;
}

bool Table::isNumber(const QString &n) const
{
    const Column *c = column(n);
    return c && c->kind == Kind::Number;
}

namespace {
constexpr Kind T = Kind::Text;
constexpr Kind N = Kind::Number;
constexpr Kind Y = Kind::Year;
constexpr Kind M = Kind::Month;
}  // namespace

const Table &summary()
{
    static const Table t{QStringLiteral("项目简表"), {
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
        {QStringLiteral("检索收录"), N},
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
    }};
    return t;
}

const Table &researchers()
{
    static const Table t{QStringLiteral("研究人员"), {
        {QStringLiteral("项目编号"), T}, {QStringLiteral("人员姓名"), T},
        {QStringLiteral("性别"), T}, {QStringLiteral("技术职务"), T},
        {QStringLiteral("工作单位"), T}, {QStringLiteral("备注"), T},
    }};
    return t;
}

const Table &results()
{
    static const Table t{QStringLiteral("研究成果"), {
        {QStringLiteral("项目编号"), T}, {QStringLiteral("成果名称"), T},
        {QStringLiteral("完成者"), T}, {QStringLiteral("鉴定单位"), T},
        {QStringLiteral("鉴定年"), Y}, {QStringLiteral("鉴定月"), M},
        {QStringLiteral("授奖单位"), T}, {QStringLiteral("奖励名称"), T},
        {QStringLiteral("奖励等级"), T}, {QStringLiteral("奖励年"), Y},
        {QStringLiteral("奖励月"), M}, {QStringLiteral("专利国别"), T},
        {QStringLiteral("专利类别"), T}, {QStringLiteral("专利号"), T},
    }};
    return t;
}

const Table &papers()
{
    static const Table t{QStringLiteral("论文著"), {
        {QStringLiteral("项目编号"), T}, {QStringLiteral("论著名称"), T},
        {QStringLiteral("作者"), T}, {QStringLiteral("类别"), T},
        {QStringLiteral("刊物级别"), T}, {QStringLiteral("论著类型"), T},
        {QStringLiteral("发表年"), Y}, {QStringLiteral("发表月"), M},
        {QStringLiteral("刊物名称"), T},
    }};
    return t;
}

const Table &followOns()
{
    static const Table t{QStringLiteral("后续项目"), {
        {QStringLiteral("项目编号"), T}, {QStringLiteral("后续项目名称"), T},
        {QStringLiteral("后续项目类别"), T}, {QStringLiteral("后续项目编号"), T},
        {QStringLiteral("后续项目负责人"), T}, {QStringLiteral("项目主管部门"), T},
        {QStringLiteral("获得经费"), N},
    }};
    return t;
}

const QVector<const Table *> &allTables()
{
    static const QVector<const Table *> all{&summary(), &researchers(), &results(),
                                            &papers(), &followOns()};
    return all;
}

const Table *table(const QString &name)
{
    for (const Table *t : allTables())
        if (t->name == name)
            return t;
    return nullptr;
}

const QStringList &institutions()
{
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
