/*
 * Builds the configurations of the four detail entry windows and hands each one to EntryForm
 * through its constructor. Helpers in the anonymous namespace make the Control and Check records.
 * textBox fills the placement fields, combo adds a fixed item list, and date yields a year and
 * month pair. Each configuration names its table from Schema and gives one caption per frame. It
 * also lists its controls by frame, row and side, gives its checks in the order they are tested,
 * and sets the add button's name and caption.
 */
#include "entrywindows.h"

#include "store/schema.h"

namespace {

using Control = EntryForm::Control;
using Check = EntryForm::Check;
using Kind = EntryForm::Control::Kind;
using Write = EntryForm::Control::Write;

// Copies each argument into a fresh Control and leaves kind and items at Control's defaults. write
// is Write::IfNotEmpty unless the caller passes another rule. FrmTjcg passes Always for its first
// three boxes, and FrmTjhx passes NumberIfNotEmpty for its funding box.
Control textBox(const QString &name, const QString &label, const QString &column, int frame, int row,
             int side, Write write = Write::IfNotEmpty)
{
    Control c;
    c.name = name;
    c.label = label;
    c.column = column;
    c.frame = frame;
    c.row = row;
    c.side = side;
    c.write = write;
    return c;
}

// Starts from textBox, so a combo gets the same placement fields. Because it takes no write
// argument, a combo always gets the default Write::IfNotEmpty. Only kind and the fixed item list
// are changed afterwards.
Control combo(const QString &name, const QString &label, const QString &column, const QStringList &items,
              int frame, int row, int side)
{
    Control c = textBox(name, label, column, frame, row, side);
    c.kind = Kind::Combo;
    c.items = items;
    return c;
}

// A date: the year box with its label, and the month box after "-".
QVector<Control> date(const QString &year, const QString &month, const QString &label,
                      const QString &yearColumn, const QString &monthColumn, int frame, int row, int side,
                      int labelBreak = 0)
{
    // Both halves share frame, row and side, so they sit in one cell. The year carries the label
    // and its labelBreak, while the month gets an empty label and is marked to follow the dash.
    // Both keep the default write rule.
    Control y = textBox(year, label, yearColumn, frame, row, side);
    y.narrow = true;
    y.labelBreak = labelBreak;
    Control m = textBox(month, QString(), monthColumn, frame, row, side);
    m.afterDash = true;
    return {y, m};
}

// The two control names go in year, month order, with one message for the pair.
Check dateLengths(const QString &year, const QString &month, const QString &message)
{
    return {Check::Kind::DateLengths, {year, month}, message};
}

// One message covers all the listed controls, so FrmTjcg's number and name share a single prompt.
Check notEmpty(const QStringList &controls, const QString &message)
{
    return {Check::Kind::NotEmpty, controls, message};
}

// Shared prompt for the number check of the three windows whose only required box is TxtXmbh.
const QString kNumberMissing = QStringLiteral("请输入项目编号，谢谢！");

}  // namespace

// Only this window sets unitBox, which names the CmbDw combo whose items come from
// Schema::institutions(). It is the only one of the four with addFocusesNumber false.
// redoKeepsNumber is false here, as in FrmTjlwz.
EntryForm::Config FrmTjry::configuration()
{
    Config c;
    c.className = QStringLiteral("FrmTjry");
    c.unitBox = QStringLiteral("CmbDw");
    c.caption = QStringLiteral("自然科学基础研究计划项目研究人员情况");
    c.table = Schema::researchers().name;
    c.frameCaptions = {c.caption};
    c.controls = {
        textBox(QStringLiteral("TxtXmbh"), QStringLiteral("结题项目编号："), QStringLiteral("项目编号"), 0, 0, 0),
        textBox(QStringLiteral("TxtRyxm"), QStringLiteral("人员姓名："), QStringLiteral("人员姓名"), 0, 1, 0),
        combo(QStringLiteral("CmbRyxb"), QStringLiteral("性别："), QStringLiteral("性别"),
              {QStringLiteral("男"), QStringLiteral("女")}, 0, 1, 1),
        textBox(QStringLiteral("TxtJszw"), QStringLiteral("技术职务："), QStringLiteral("技术职务"), 0, 2, 0),
        combo(QStringLiteral("CmbDw"), QStringLiteral("工作单位："), QStringLiteral("工作单位"),
              Schema::institutions(), 0, 3, 0),
        textBox(QStringLiteral("TxtBz"), QStringLiteral("备注："), QStringLiteral("备注"), 0, 3, 1),
    };
    c.checks = {notEmpty({QStringLiteral("TxtXmbh")}, kNumberMissing)};
    c.addName = QStringLiteral("CmdTjxry");
    c.addCaption = QStringLiteral("添加新人员");
    c.redoKeepsNumber = false;
    c.addFocusesNumber = false;
    return c;
}

// Three frame captions for frames 0, 1 and 2, of which only frame 0 is titled. The number, name
// and main-author boxes use Write::Always, and every other box keeps IfNotEmpty.
EntryForm::Config FrmTjcg::configuration()
{
    Config c;
    c.className = QStringLiteral("FrmTjcg");
    c.caption = QStringLiteral("自然科学基础研究计划项目研究成果获得鉴定、获奖、专利授权情况");
    c.table = Schema::results().name;
    // The result and its appraisal, the award, the patent.
    c.frameCaptions = {c.caption, QString(), QString()};
    c.controls = {
        textBox(QStringLiteral("TxtXmbh"), QStringLiteral("项目编号："), QStringLiteral("项目编号"), 0, 0, 0,
             Write::Always),
        textBox(QStringLiteral("TxtCgmc"), QStringLiteral("成果名称："), QStringLiteral("成果名称"), 0, 1, 0,
             Write::Always),
        textBox(QStringLiteral("TxtZywcz"), QStringLiteral("主要完成者："), QStringLiteral("完成者"), 0, 1, 1,
             Write::Always),
        textBox(QStringLiteral("TxtJddw"), QStringLiteral("鉴定单位："), QStringLiteral("鉴定单位"), 0, 2, 0),
    };
    c.controls += date(QStringLiteral("TxtJdn"), QStringLiteral("TxtJdy"), QStringLiteral("鉴定日期（YYYY-MM）："),
                       QStringLiteral("鉴定年"), QStringLiteral("鉴定月"), 0, 2, 1);
    c.controls += {
        textBox(QStringLiteral("TxtSjdw"), QStringLiteral("授奖单位："), QStringLiteral("授奖单位"), 1, 0, 0),
        textBox(QStringLiteral("TxtJlmc"), QStringLiteral("奖励名称："), QStringLiteral("奖励名称"), 1, 0, 1),
        textBox(QStringLiteral("TxtJldj"), QStringLiteral("奖励等级："), QStringLiteral("奖励等级"), 1, 1, 0),
    };
    // The award date fills frame 1's fourth cell (row 1, side 1). The award frame therefore holds
    // four cells, while the patent frame holds three.
    c.controls += date(QStringLiteral("TxtJln"), QStringLiteral("TxtJly"), QStringLiteral("奖励日期(YYYY-MM)："),
                       QStringLiteral("奖励年"), QStringLiteral("奖励月"), 1, 1, 1);
    c.controls += {
        textBox(QStringLiteral("TxtZlgb"), QStringLiteral("专利国别："), QStringLiteral("专利国别"), 2, 0, 0),
        textBox(QStringLiteral("TxtZllb"), QStringLiteral("专利类别："), QStringLiteral("专利类别"), 2, 0, 1),
        textBox(QStringLiteral("TxtZlh"), QStringLiteral("专利号："), QStringLiteral("专利号"), 2, 1, 0),
    };
    // The dates are checked before the number and the name.
    c.checks = {
        dateLengths(QStringLiteral("TxtJdn"), QStringLiteral("TxtJdy"), QStringLiteral("鉴定日期不合格，请检查。")),
        dateLengths(QStringLiteral("TxtJln"), QStringLiteral("TxtJly"), QStringLiteral("奖励日期不合格，请检查。")),
        notEmpty({QStringLiteral("TxtXmbh"), QStringLiteral("TxtCgmc")},
                 QStringLiteral("请输入项目编号与成果名称，谢谢！")),
    };
    c.addName = QStringLiteral("CmdTjxcg");
    c.addCaption = QStringLiteral("添加新成果");
    c.redoKeepsNumber = true;
    c.addFocusesNumber = true;
    return c;
}

// Starts with one frame caption and appends a second just before the frame 1 controls are added.
// This keeps the caption list at one entry per frame in use.
EntryForm::Config FrmTjlwz::configuration()
{
    Config c;
    c.className = QStringLiteral("FrmTjlwz");
    c.caption = QStringLiteral("自然科学基础研究计划项目发表论文著作、出版专著情况");
    c.table = Schema::papers().name;
    c.frameCaptions = {c.caption};
    c.controls = {
        textBox(QStringLiteral("TxtXmbh"), QStringLiteral("结题项目编号："), QStringLiteral("项目编号"), 0, 0, 0),
        textBox(QStringLiteral("TxtLzmc"), QStringLiteral("论文著作名称："), QStringLiteral("论著名称"), 0, 0, 1),
        textBox(QStringLiteral("TxtZyzz"), QStringLiteral("主要作者："), QStringLiteral("作者"), 0, 1, 0),
        combo(QStringLiteral("CmbLb"), QStringLiteral("类别："), QStringLiteral("类别"),
              {QStringLiteral("论文"), QStringLiteral("论著")}, 0, 1, 1),
        combo(QStringLiteral("CmbKwjb"), QStringLiteral("刊物级别："), QStringLiteral("刊物级别"),
              {QStringLiteral("国际检索"), QStringLiteral("源期刊"), QStringLiteral("国内核心期刊"),
               QStringLiteral("一般期刊"), QStringLiteral("论文集"), QStringLiteral("其他")},
              0, 2, 0),
        combo(QStringLiteral("CmbLzlx"), QStringLiteral("论著类型："), QStringLiteral("论著类型"),
              {QStringLiteral("外文"), QStringLiteral("中文"), QStringLiteral("教材"), QStringLiteral("科普"),
               QStringLiteral("其他")},
              0, 2, 1),
    };
    // "发表时间：" over "（YYYY-MM）".
    c.controls += date(QStringLiteral("TxtFbn"), QStringLiteral("TxtFby"), QStringLiteral("发表时间：（YYYY-MM）"),
                       QStringLiteral("发表年"), QStringLiteral("发表月"), 0, 3, 0, 5);
    // Built on its own because textBox has no labelBreak parameter. The value 5 splits the label
    // after its first five characters, as in the date above.
    Control journal = textBox(QStringLiteral("TxtKwmc"), QStringLiteral("刊物名称、卷期或出版社："),
                           QStringLiteral("刊物名称"), 0, 3, 1);
    journal.labelBreak = 5;  // "刊物名称、" over "卷期或出版社："
    c.controls += journal;
    // What identifies the paper or book, and the funding it acknowledges.
    c.frameCaptions << QStringLiteral("论文著作标识与资助情况");
    c.controls += {
        textBox(QStringLiteral("TxtDoi"), QStringLiteral("DOI："), QStringLiteral("DOI"), 1, 0, 0),
        textBox(QStringLiteral("TxtBzh"), QStringLiteral("ISSN或ISBN："), QStringLiteral("标准号"), 1, 0, 1),
        textBox(QStringLiteral("TxtJuan"), QStringLiteral("卷："), QStringLiteral("卷"), 1, 1, 0),
        textBox(QStringLiteral("TxtQi"), QStringLiteral("期："), QStringLiteral("期"), 1, 1, 1),
        textBox(QStringLiteral("TxtYm"), QStringLiteral("页码："), QStringLiteral("页码"), 1, 2, 0),
        textBox(QStringLiteral("TxtZzsm"), QStringLiteral("资助说明："), QStringLiteral("资助说明"), 1, 2, 1),
    };
    // The date is checked before the number.
    c.checks = {
        dateLengths(QStringLiteral("TxtFbn"), QStringLiteral("TxtFby"), QStringLiteral("发表时间不合格，请检查。")),
        notEmpty({QStringLiteral("TxtXmbh")}, kNumberMissing),
    };
    c.addName = QStringLiteral("CmdTjxlwz");
    c.addCaption = QStringLiteral("添加论文著作");
    c.redoKeepsNumber = false;
    c.addFocusesNumber = true;
    return c;
}

// All seven boxes sit in frame 0. Side 0 holds the number and three follow-on fields in rows 0 to
// 3, and side 1 holds the leader, department and funding in rows 1 to 3. Only the funding box uses
// Write::NumberIfNotEmpty.
EntryForm::Config FrmTjhx::configuration()
{
    Config c;
    c.className = QStringLiteral("FrmTjhx");
    c.caption = QStringLiteral("自然科学基础研究成果推广应用和获得后续发展研究情况");
    c.table = Schema::followOns().name;
    c.frameCaptions = {c.caption};
    c.controls = {
        textBox(QStringLiteral("TxtXmbh"), QStringLiteral("结题项目编号："), QStringLiteral("项目编号"), 0, 0, 0),
        textBox(QStringLiteral("TxtHxmc"), QStringLiteral("后续项目名称："), QStringLiteral("后续项目名称"), 0, 1, 0),
        textBox(QStringLiteral("TxtHxlb"), QStringLiteral("后续项目类别："), QStringLiteral("后续项目类别"), 0, 2, 0),
        textBox(QStringLiteral("TxtHxbh"), QStringLiteral("后续项目编号："), QStringLiteral("后续项目编号"), 0, 3, 0),
        textBox(QStringLiteral("TxtHxfzr"), QStringLiteral("项目负责人："), QStringLiteral("后续项目负责人"), 0, 1, 1),
        textBox(QStringLiteral("TxtHxzgbm"), QStringLiteral("项目主管部门："), QStringLiteral("项目主管部门"), 0, 2, 1),
        textBox(QStringLiteral("TxtHxjf"), QStringLiteral("获得经费(万元) ："), QStringLiteral("获得经费"), 0, 3, 1,
             Write::NumberIfNotEmpty),
    };
    c.checks = {notEmpty({QStringLiteral("TxtXmbh")}, kNumberMissing)};
    c.addName = QStringLiteral("CmdTjxhx");
    c.addCaption = QStringLiteral("添加后续项目");
    c.redoKeepsNumber = true;
    c.addFocusesNumber = true;
    return c;
}

// Each constructor builds its configuration anew through the static configuration() and passes it
// to EntryForm.
FrmTjry::FrmTjry(const AppPaths &paths, QWidget *parent) : EntryForm(configuration(), paths, parent) {}
FrmTjcg::FrmTjcg(const AppPaths &paths, QWidget *parent) : EntryForm(configuration(), paths, parent) {}
FrmTjlwz::FrmTjlwz(const AppPaths &paths, QWidget *parent) : EntryForm(configuration(), paths, parent) {}
FrmTjhx::FrmTjhx(const AppPaths &paths, QWidget *parent) : EntryForm(configuration(), paths, parent) {}
