/*
 * Holds the static tables behind the summary form: the page captions, the frames that group
 * controls on a page, and the field list, whose order is the form's order. Each table is a
 * function-local static that is built on the first call and returned by reference, so every caller
 * shares one copy. A field names its frame by index, and a frame names its page by index. Small
 * builder helpers compose a field by value, setting the required flag, a length limit with its
 * message, and the date parts. indexOf, the two caption lookups and comboItems only read these
 * tables.
 */
#include "summaryfields.h"

namespace SummaryFields {

const QString kMissingRequired = QStringLiteral("请输入项目编号等基本信息！");

const QVector<Page> &pages()
{
    // Ten pages, whose positions are the page numbers that Frame::page uses. Only page 6 has an
    // editor caption, and pageCaption returns it for Variant::Editor.
    static const QVector<Page> p{
        {QStringLiteral("基本情况"), {}},
        {QStringLiteral("人员经费与期限"), {}},
        {QStringLiteral("论文论著"), {}},
        {QStringLiteral("专利与成果获奖"), {}},
        {QStringLiteral("效益与人才培养"), {}},
        {QStringLiteral("研究内容及方法"), {}},
        {QStringLiteral("研究的结论"), QStringLiteral("研究进展与结论")},
        {QStringLiteral("研究创新成果"), {}},
        {QStringLiteral("研究意义与应用"), {}},
        {QStringLiteral("项目评价与审核"), {}},
    };
    return p;
}

const QVector<Frame> &frames()
{
    static const QVector<Frame> f{
        /* 0 */ {0, {}, {}, {}, 1},
        /* 1 */ {1, QStringLiteral("实际参加人数"), {}, {}, 4},
        /* 2 */ {1, QStringLiteral("研究经费"), {}, QStringLiteral("（单位：万元）"), 3},
        /* 3 */ {1, QStringLiteral("研究期限（YYYY-MM）"), {}, {}, 3},
        /* 4 */ {2, QStringLiteral("发表研究论文（数量）"), {}, {}, 2},
        /* 5 */ {2, QStringLiteral("发表专著（数量）"), {}, {}, 3},
        /* 6 */ {3, QStringLiteral("发明专利（数量）"), {}, {}, 3},
        /* 7 */ {3, QStringLiteral("成果获奖（数量）"), {}, {}, 2},
        /* 8 */ {4, QStringLiteral("研究效益"), {}, {}, 3},
        /* 9 */ {4, QStringLiteral("人才培养（数量）"), {}, {}, 4},
        /* 10 */ {5, QStringLiteral("研究内容及方法（250字以内）"), {}, {}, 1},
        /* 11 */ {6, QStringLiteral("研究的结论（250字以内）"), QStringLiteral("研究进展与结论（250字以内）"), {}, 1},
        /* 12 */ {7, QStringLiteral("研究创新成果（250字以内）"), {}, {}, 1},
        /* 13 */ {8, QStringLiteral("研究意义与应用前景（250字以内）"), {}, {}, 1},
        /* 14 */ {9, QStringLiteral("所在单位学术委员会对项目完成质量、学术的评价（250字以内）"), {}, {}, 1},
        /* 15 */ {9, QStringLiteral("所在单位审核意见（250字以内）"), {}, {}, 1},
    };
    return f;
}

namespace {
using Schema::Kind;
// One- and two-letter aliases for the kinds and widgets, used only by the builders below.
constexpr Kind T = Kind::Text;
constexpr Kind N = Kind::Number;
constexpr Kind Y = Kind::Year;
constexpr Kind M = Kind::Month;
constexpr Widget L = Widget::Line;
constexpr Widget ML = Widget::Multi;
constexpr Widget C = Widget::Combo;

// Fills the Field aggregate in member order. The defaults are not required, no limit, no too-long
// message and not following a year. The default widget is a single line.
Field f(int frame, const char *name, const QString &label, const QString &column, Kind kind,
        Widget w = L)
{
    return {frame, QString::fromLatin1(name), label, column, kind, w, false, 0, {}, false};
}
// Takes and returns a copy, so the builders nest, as in limited(required(f(...)), 15, ...).
Field required(Field x)
{
    x.required = true;
    return x;
}
// limit counts in the measure of Values::formLength. tooLong is the message that firstFailedCheck
// returns when that count is over the limit.
Field limited(Field x, int limit, const QString &message)
{
    x.limit = limit;
    x.tooLong = message;
    return x;
}
Field date(int frame, const char *name, const QString &label, const QString &column, Kind kind)
{
    // A year gets limit 4 and a month gets limit 2, both with the same date message, so five
    // characters in a year box fail the length check.
    Field x = limited(f(frame, name, label, column, kind), kind == Y ? 4 : 2,
                      QStringLiteral("日期输入错误，请检查。"));
    // A month is marked followsPrevious, so buildFrame skips it in its loop and places it behind
    // the year just before it. Each month must therefore directly follow its year in fields().
    x.followsPrevious = kind == M;
    return x;
}
Field longText(int frame, const char *name, const QString &label, const QString &column,
               const QString &message)
{
    // A multi-line box limited to 250. Because its limit is above 0, SummaryForm gives it a live
    // count label.
    return limited(f(frame, name, label, column, T, ML), 250, message);
}
}  // namespace

const QVector<Field> &fields()
{
    // The order of this table is significant. firstFailedCheck reports the first failure in this
    // order, assignments emits columns in this order, and the form's first and last box of each
    // page are taken from it.
    static const QVector<Field> t{
        // 1 基本情况
        limited(required(f(0, "TxtXmbh", QStringLiteral("项目编号"), QStringLiteral("项目编号"), T)), 15,
                QStringLiteral("项目编号过长，请检查。")),
        limited(required(f(0, "Txtxmmc", QStringLiteral("项目名称"), QStringLiteral("项目名称"), T)), 50,
                QStringLiteral("项目名称过长，请检查。")),
        required(f(0, "TxtXmfzr", QStringLiteral("项目负责人"), QStringLiteral("项目负责人"), T)),
        f(0, "TxtJszw", QStringLiteral("技术职务"), QStringLiteral("技术职务"), T),
        f(0, "TxtYjly", QStringLiteral("研究领域"), QStringLiteral("研究领域"), T),
        required(f(0, "CmbSzdw", QStringLiteral("所在单位"), QStringLiteral("所在单位"), T, C)),
        f(0, "CmbDwxz", QStringLiteral("单位性质"), QStringLiteral("单位性质"), T, C),
        // 2 人员经费与期限
        f(1, "TxtRshj", QStringLiteral("合计"), QStringLiteral("实际参加人数"), N),
        f(1, "TxtGj", QStringLiteral("高级"), QStringLiteral("高级人数"), N),
        f(1, "TxtZj", QStringLiteral("中级"), QStringLiteral("中级人数"), N),
        f(1, "TxtCj", QStringLiteral("初级"), QStringLiteral("初级人数"), N),
        f(1, "TxtBsh", QStringLiteral("博士后"), QStringLiteral("博士后人数"), N),
        f(1, "TxtBss", QStringLiteral("博士生"), QStringLiteral("博士生人数"), N),
        f(1, "TxtSss", QStringLiteral("硕士生"), QStringLiteral("硕士生人数"), N),
        f(2, "TxtSjzc", QStringLiteral("实际支出金额："), QStringLiteral("实际支出"), N),
        f(2, "TxtZzze", QStringLiteral("其中：  资助总额："), QStringLiteral("资助经费"), N),
        f(2, "TxtDwpt", QStringLiteral("单位配套："), QStringLiteral("单位配套"), N),
        date(3, "TxtJhqsn", QStringLiteral("计划起始年月"), QStringLiteral("计划起始年"), Y),
        date(3, "TxtJhqsy", {}, QStringLiteral("计划起始月"), M),
        date(3, "TxtJhzzn", QStringLiteral("计划终止年月"), QStringLiteral("计划完成年"), Y),
        date(3, "TxtJhzzy", {}, QStringLiteral("计划完成月"), M),
        date(3, "TxtSjzzn", QStringLiteral("实际终止年月"), QStringLiteral("实际完成年"), Y),
        date(3, "TxtSjzzy", {}, QStringLiteral("实际完成月"), M),
        // 3 论文论著
        f(4, "TxtLwhj", QStringLiteral("合计"), QStringLiteral("论文合计"), N),
        f(4, "TxtGjqk", QStringLiteral("国际重要学术期刊"), QStringLiteral("国际期刊"), N),
        f(4, "TxtGnqk", QStringLiteral("国内核心学术期刊"), QStringLiteral("国内期刊"), N),
        f(4, "TxtYbqk", QStringLiteral("一般学术期刊"), QStringLiteral("一般期刊"), N),
        f(4, "TxtGjhy", QStringLiteral("国际学术会议"), QStringLiteral("国际会议"), N),
        f(4, "TxtQghy", QStringLiteral("全国性 学术会议"), QStringLiteral("全国会议"), N),
        f(4, "TxtJssl", QStringLiteral("SCI\\EI\\ISTP  检索收录数"), QStringLiteral("检索收录"), N),
        f(5, "TxtZzhj", QStringLiteral("合计"), QStringLiteral("专著合计"), N),
        f(5, "TxtYcb", QStringLiteral("已出版"), QStringLiteral("已出版专著"), N),
        f(5, "TxtNcb", QStringLiteral("拟出版"), QStringLiteral("拟出版专著"), N),
        // 4 专利与成果获奖
        f(6, "TxtZlhj", QStringLiteral("合计(项）："), QStringLiteral("专利合计"), N),
        f(6, "TxtZlsq", QStringLiteral("专利授权："), QStringLiteral("专利授权"), N),
        f(6, "TxtZlsl", QStringLiteral("专利受理："), QStringLiteral("专利受理"), N),
        f(7, "TxtHjhj", QStringLiteral("合计"), QStringLiteral("获奖合计"), N),
        f(7, "TxtGjzrj", QStringLiteral("国家级自然科学奖"), QStringLiteral("国家自然奖"), N),
        f(7, "TxtGjjbj", QStringLiteral("国家级科技进步奖"), QStringLiteral("国家进步奖"), N),
        f(7, "TxtGjfmj", QStringLiteral("国家级发明奖"), QStringLiteral("国家发明奖"), N),
        f(7, "TxtSbzrj", QStringLiteral("省部级自然科学奖"), QStringLiteral("省部自然奖"), N),
        f(7, "TxtSbjbj", QStringLiteral("省部级科技进步奖"), QStringLiteral("省部进步奖"), N),
        f(7, "TxtGjj", QStringLiteral("国际(学术)奖"), QStringLiteral("国际奖"), N),
        f(7, "TxtQtj", QStringLiteral("其他奖"), QStringLiteral("其他奖"), N),
        // 5 效益与人才培养
        f(8, "TxtYytg", QStringLiteral("应用推广（项）："), QStringLiteral("应用推广数"), N),
        f(8, "TxtTgxy", QStringLiteral("推广效益（万元）: "), QStringLiteral("推广效益"), N),
        f(8, "TxtCgjd", QStringLiteral("成果鉴定（项）："), QStringLiteral("成果鉴定数"), N),
        longText(8, "TxtJdjl", QStringLiteral("  鉴定结论： （250字以内）"), QStringLiteral("鉴定结论"),
                 QStringLiteral("鉴定结论过长，请检查。")),
        f(9, "TxtRchj", QStringLiteral("合计："), QStringLiteral("人才培养合计"), N),
        f(9, "TxtBshpy", QStringLiteral("博士后："), QStringLiteral("博士后培养数"), N),
        f(9, "TxtBspy", QStringLiteral("博士："), QStringLiteral("博士培养数"), N),
        f(9, "TxtSspy", QStringLiteral("硕士："), QStringLiteral("硕士培养数"), N),
        // 6 to 10: the long texts
        longText(10, "TxtYjnrjff", {}, QStringLiteral("研究内容及方法"),
                 QStringLiteral("研究内容及方法过长，请检查。")),
        longText(11, "TxtYjjl", {}, QStringLiteral("研究结论"), QStringLiteral("研究结论过长，请检查。")),
        longText(12, "TxtYjcxcg", {}, QStringLiteral("研究创新成果"),
                 QStringLiteral("研究创新成果过长，请检查。")),
        longText(13, "TxtYjyy", {}, QStringLiteral("研究意义与应用前景"),
                 QStringLiteral("研究意义与成果应用前景过长，请检查。")),
        longText(14, "TxtXmpj", {}, QStringLiteral("项目评价"),
                 QStringLiteral("所在单位对项目的评价过长，请检查。")),
        longText(15, "TxtDwsh", {}, QStringLiteral("单位审核"),
                 QStringLiteral("所在单位审核意见过长，请检查。")),
    };
    return t;
}

// A linear scan; the first matching entry wins, and a name not in the table gives -1.
int indexOf(const QString &objectName)
{
    const QVector<Field> &fs = fields();
    for (int i = 0; i < fs.size(); ++i)
        if (fs.at(i).objectName == objectName)
            return i;
    return -1;
}

QString pageCaption(int page, Variant v)
{
    const Page &p = pages().at(page);
    // The editor caption is used only for Variant::Editor when the page has one, and the entry
    // caption otherwise. page must be a valid index of pages().
    return v == Variant::Editor && !p.editorCaption.isEmpty() ? p.editorCaption : p.caption;
}

QString frameCaption(int frame, Variant v)
{
    const Frame &fr = frames().at(frame);
    // The same choice for frames: frame 11 is the only one with an editor caption. frame must be a
    // valid index of frames().
    return v == Variant::Editor && !fr.editorCaption.isEmpty() ? fr.editorCaption : fr.caption;
}

const QStringList &comboItems(const QString &objectName)
{
    // The kinds of institution for CmbDwxz. The list is static so that the returned reference
    // stays valid after the call.
    static const QStringList kinds{QStringLiteral("高等院校"), QStringLiteral("科研单位"),
                                   QStringLiteral("其他")};
    // Returned for every other object name, so a line or multi-line field gets an empty list
    // rather than a dangling reference.
    static const QStringList none;
    if (objectName == QLatin1String("CmbSzdw"))
        return Schema::institutions();
    if (objectName == QLatin1String("CmbDwxz"))
        return kinds;
    return none;
}

}  // namespace SummaryFields
