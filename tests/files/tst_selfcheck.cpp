// The data self-check: a small database with one planted fault per rule and a
// clean project, the rules that stay silent when their inputs are missing,
// the patent numbers, and the window FrmSjzc through its widgets.

#include "common/dialoganswerer.h"
#include "common/files.h"
#include "common/officejobs.h"
#include "common/fixture.h"
#include "common/otherprogram.h"
#include "common/sqltext.h"
#include "common/widgets.h"
#include "browse/browserwindow.h"
#include "browse/recordmodel.h"
#include "files/frmsjzc.h"
#include "officesupport/recordingoffice.h"
#include "projects/frmbjxm.h"
#include "projects/summaryform.h"
#include "shell/appsetup.h"
#include "shell/mdifrmdsk.h"
#include "store/selfcheck.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <atomic>

namespace {

// The day the store-level checks take as today.
const QDate kToday(2026, 6, 15);

// A project whose values all add up: the summary's totals equal their parts
// and its counts the detail rows, dates in order and in the past, texts
// within the forms' lengths, the leader among the researchers, four patent
// numbers with right check digits in the forms people write them (with "ZL"
// and the dot, without either, "zl" in small letters, the older eight digits).
// Money that adds up only to the sixth decimal (0.1 + 0.2 against 0.3).
// Every copy has the same titles and patent numbers: they repeat across
// projects, which is no fault.
QString cleanProject(const QString &n)
{
    // Every insert repeats %1, and arg fills each of them with the project number. The totals
    // balance row by row. 实际参加人数 3 is 高级, 中级 and 初级 one each, and there are three researchers.
    // 论文合计 2 is 国际期刊 1 + 国内期刊 1, over two 论文 rows. 专著合计 1 is 已出版 1 + 拟出版 0, over one 论著 row. 专利合计
    // 4 is 授权 3 + 受理 1, over four patent numbers. 人才培养合计 3 is 博士 1 + 硕士 2. 成果鉴定数 1 matches 成果一,
    // the only appraised result. Dates run from 2018/3 to 2021/1, and '06' keeps a leading zero.
    return QStringLiteral(
               "insert into 项目简表 (项目编号, 项目名称, 项目负责人, 技术职务, 所在单位, 单位性质,"
               " 实际参加人数, 高级人数, 中级人数, 初级人数, 实际支出, 资助经费, 单位配套,"
               " 计划起始年, 计划起始月, 计划完成年, 计划完成月, 实际完成年, 实际完成月,"
               " 论文合计, 国际期刊, 国内期刊, 专著合计, 已出版专著, 拟出版专著, 专利合计, 专利授权, 专利受理,"
               " 获奖合计, 省部进步奖, 成果鉴定数, 鉴定结论, 人才培养合计, 博士培养数, 硕士培养数,"
               " 研究内容及方法, 研究结论)"
               " values ('%1', '清洁项目', '王伟', '教授', '北京大学', '高等院校', 3, 1, 1, 1, 0.3, 0.1, 0.2,"
               " '2018', '3', '2020', '12', '2021', '1', 2, 1, 1, 1, 1, 0, 4, 3, 1, 1, 1, 1, '国内领先', 3, 1, 2,"
               " '内容', '结论');"
               "insert into 研究人员 (项目编号, 人员姓名) values ('%1', '王伟'), ('%1', '李娜'), ('%1', '张强');"
               "insert into 论文著 (项目编号, 论著名称, 类别, 发表年, 发表月) values"
               " ('%1', '论文甲', '论文', '2019', '5'), ('%1', '论文乙', '论文', '2020', '1'),"
               " ('%1', '专著丙', '论著', '2020', '06');"
               "insert into 研究成果 (项目编号, 成果名称, 完成者, 鉴定单位, 鉴定年, 鉴定月, 专利国别, 专利类别, 专利号)"
               " values ('%1', '成果一', '', '中国科学院', '2020', '9', '中国', '发明专利', 'ZL201910123456.X');"
               "insert into 研究成果 (项目编号, 成果名称, 完成者, 授奖单位, 奖励名称, 奖励年, 奖励月, 专利类别, 专利号)"
               " values ('%1', '成果二', '', '教育部', '科技进步奖', '2021', '1', '实用新型', '2020201234568');"
               "insert into 研究成果 (项目编号, 成果名称, 完成者, 专利国别, 专利类别, 专利号)"
               " values ('%1', '成果三', '', 'CN', '外观设计', 'zl201830123450.9'),"
               " ('%1', '成果四', '', NULL, '发明', '98112345.7');"
               "insert into 后续项目 (项目编号, 后续项目名称, 获得经费) values ('%1', '后续甲', 50);")
        .arg(n);
}

// A text of n times the character c, in SQL.
QString repeated(int n, const QString &c)
{
    // zeroblob(n) gives n zero bytes, and hex() spells them as n pairs of "00". replace() turns
    // each pair into c, so n = 3 and c = 名 turn "000000" into 名名名. The long text is built inside
    // the database rather than written out in the test source.
    return QStringLiteral("replace(hex(zeroblob(%1)), '00', '%2')").arg(n).arg(c);
}

// A fault planted on a clean project: the SQL that plants it (%1 the
// project number) and the one finding it makes.
struct Planted {
    // Serves as the data-row name in plantedFault_data, and so as the name a failure is reported
    // under.
    QString name;
    // %1 stands for the project number at every place. The tests fill it with replace(), so every
    // occurrence is filled, including one inside a longer number such as '%1-X'.
    QString sql;
    // The rule id the finding must carry. everyRuleHasAPlantedFault also requires
    // SelfCheck::ruleIndex to know it.
    QString rule;
    QString table;
    // Run only after the fault is planted, so the id compared is the one the database actually
    // assigned. A project number goes in through arg.
    QString row;     // SQL giving the row id of the finding's row
    // Empty where the finding names no column, as for a project with no researchers.
    QString column;
    // The finding's exact note text; any %1 in it becomes the project number.
    QString note;
    // Left as the default for faults found on the planted project itself. It is "%1-X" for the
    // researcher under another number, and empty for the paper that has no number at all.
    QString number = QStringLiteral("%1");  // the finding's project number
};

// min(rowid) takes the first summary row of the number. This matters once the number is held twice
// and two rows share it: the expected finding then points at the earlier row.
QString summaryRow()
{
    return QStringLiteral("select min(rowid) from 项目简表 where 项目编号 = '%1'");
}

QString detailRow(const QString &table, const QString &column, const QString &value)
{
    // The three-argument arg fills only %1, %2 and %3, so %4 is left in the text. Being then the
    // lowest marker, %4 takes the project number when expected() calls arg once more. For example,
    // detailRow("论文著", "论著名称", "论文甲") becomes select rowid from 论文著 where 项目编号 = 'P0001' and 论著名称
    // = '论文甲'.
    return QStringLiteral("select rowid from %1 where 项目编号 = '%4' and %2 = '%3'").arg(table, column, value);
}

// Built on the first call and kept for the rest of the run. The data functions and the tests refer
// to entries by position, so an entry's index is its data-row value.
const QVector<Planted> &plantedFaults()
{
    const QString S = QStringLiteral("项目简表");
    // Each note carries the numbers its rule compares. Raising 国内期刊 to 2 makes the parts 1 + 2 = 3
    // against 论文合计 2. 资助经费 0.25 plus 单位配套 0.2 gives 0.45 against 实际支出 0.3. 249 研 plus CR and LF is
    // 251 characters against a limit of 250. The two-argument arg puts "%1" back in for the
    // project number.
    static const QVector<Planted> faults{
        {"leader missing", "update 项目简表 set 项目负责人 = null where 项目编号 = '%1';",
         "required", S, summaryRow(), "项目负责人", "项目负责人为空"},
        {"name of blanks", "update 项目简表 set 项目名称 = ' 　 ' where 项目编号 = '%1';",
         "required", S, summaryRow(), "项目名称", "项目名称为空"},
        {"name of 51 characters",
         QStringLiteral("update 项目简表 set 项目名称 = %1 where 项目编号 = '%2';").arg(repeated(51, "名"), "%1"),
         "too-long", S, summaryRow(), "项目名称", "项目名称 51 字，表单最多 50 字"},
        {"249 characters and a line break",
         QStringLiteral("update 项目简表 set 研究结论 = %1 || char(13, 10) where 项目编号 = '%2';").arg(repeated(249, "研"), "%1"),
         "too-long", S, summaryRow(), "研究结论", "研究结论 251 字，表单最多 250 字"},
        {"papers beside the total", "update 项目简表 set 国内期刊 = 2 where 项目编号 = '%1';",
         "total-papers", S, summaryRow(), "论文合计", "论文合计 2，各类论文之和 3"},
        {"books beside the total", "update 项目简表 set 拟出版专著 = 1 where 项目编号 = '%1';",
         "total-books", S, summaryRow(), "专著合计", "专著合计 1，已出版与拟出版专著之和 2"},
        {"patents beside the total", "update 项目简表 set 专利受理 = 2 where 项目编号 = '%1';",
         "total-patents", S, summaryRow(), "专利合计", "专利合计 4，专利授权与专利受理之和 5"},
        {"awards beside the total", "update 项目简表 set 国际奖 = 1 where 项目编号 = '%1';",
         "total-awards", S, summaryRow(), "获奖合计", "获奖合计 1，各类奖励之和 2"},
        {"training beside the total", "update 项目简表 set 硕士培养数 = 5 where 项目编号 = '%1';",
         "total-training", S, summaryRow(), "人才培养合计", "人才培养合计 3，博士后、博士、硕士培养数之和 6"},
        {"staff beside the total", "update 项目简表 set 高级人数 = 2 where 项目编号 = '%1';",
         "total-staff", S, summaryRow(), "实际参加人数",
         "实际参加人数 3，高级、中级、初级、博士后、博士生、硕士生人数之和 4"},
        {"funds over the expenditure", "update 项目简表 set 资助经费 = 0.25 where 项目编号 = '%1';",
         "funds", S, summaryRow(), "资助经费", "资助经费与单位配套之和 0.45，实际支出 0.3"},
        {"year of two digits", "update 项目简表 set 计划完成年 = '20' where 项目编号 = '%1';",
         "year", S, summaryRow(), "计划完成年", "计划完成年 “20”，应为四位数字的年份"},
        {"year in wide digits", "update 论文著 set 发表年 = '２０１９' where 项目编号 = '%1' and 论著名称 = '论文甲';",
         "year", "论文著", detailRow("论文著", "论著名称", "论文甲"), "发表年", "发表年 “２０１９”，应为四位数字的年份"},
        {"month 13", "update 项目简表 set 计划完成月 = '13' where 项目编号 = '%1';",
         "month", S, summaryRow(), "计划完成月", "计划完成月 “13”"},
        {"month 0 of an appraisal", "update 研究成果 set 鉴定月 = '0' where 项目编号 = '%1' and 成果名称 = '成果一';",
         "month", "研究成果", detailRow("研究成果", "成果名称", "成果一"), "鉴定月", "鉴定月 “0”"},
        {"planned end before the start", "update 项目简表 set 计划完成年 = '2017' where 项目编号 = '%1';",
         "plan-order", S, summaryRow(), "计划起始年", "计划起始 2018年3月，计划完成 2017年12月"},
        {"end before the start in the same year",
         "update 项目简表 set 实际完成年 = '2018', 实际完成月 = '1' where 项目编号 = '%1';",
         "end-before-start", S, summaryRow(), "实际完成年", "计划起始 2018年3月，实际完成 2018年1月"},
        {"end next year", "update 项目简表 set 实际完成年 = '2027' where 项目编号 = '%1';",
         "future", S, summaryRow(), "实际完成年", "实际完成 2027年1月，晚于今天（2026年6月）"},
        {"award next month", "update 研究成果 set 奖励年 = '2026', 奖励月 = '7' where 项目编号 = '%1' and 成果名称 = '成果二';",
         "future", "研究成果", detailRow("研究成果", "成果名称", "成果二"), "奖励年", "奖励 2026年7月，晚于今天（2026年6月）"},
        {"planned end next year", "update 项目简表 set 计划完成年 = '2027' where 项目编号 = '%1';",
         "future-planned", S, summaryRow(), "计划完成年", "计划完成 2027年12月，晚于今天（2026年6月）"},
        {"paper published later this year",
         "update 论文著 set 发表年 = '2026', 发表月 = '8' where 项目编号 = '%1' and 论著名称 = '论文乙';",
         "future-planned", "论文著", detailRow("论文著", "论著名称", "论文乙"), "发表年", "发表 2026年8月，晚于今天（2026年6月）"},
        {"words for a number", "update 项目简表 set 专利合计 = '四项' where 项目编号 = '%1';",
         "text-in-number", S, summaryRow(), "专利合计", "专利合计 “四项”"},
        {"bytes for a number", "update 项目简表 set 论文合计 = x'00ff' where 项目编号 = '%1';",
         "text-in-number", S, summaryRow(), "论文合计", "论文合计 （二进制数据，2 字节）"},
        {"words for funding", "update 后续项目 set 获得经费 = '五十万' where 项目编号 = '%1';",
         "text-in-number", "后续项目", detailRow("后续项目", "后续项目名称", "后续甲"), "获得经费", "获得经费 “五十万”"},
        // The number held twice: the project's other rules wait (its details
        // no longer add up to either row, yet only the repetition is listed).
        {"number held twice",
         "insert into 项目简表 select * from 项目简表 where 项目编号 = '%1';"
         "insert into 研究人员 (项目编号, 人员姓名) values ('%1', '赵六');",
         "repeated-number", S, summaryRow(), "项目编号", "项目编号“%1”有 2 条项目简表记录"},
        {"researcher of no project", "insert into 研究人员 (项目编号, 人员姓名) values ('%1-X', '赵六');",
         "no-summary", "研究人员", "select rowid from 研究人员 where 项目编号 = '%1-X'", "项目编号",
         "项目编号“%1-X”在项目简表中没有记录", "%1-X"},
        {"paper without a number", "insert into 论文著 (项目编号, 论著名称) values ('', '无编号论文');",
         "no-summary", "论文著", "select rowid from 论文著 where 论著名称 = '无编号论文'", "项目编号",
         "项目编号为空", ""},
        {"no researchers", "delete from 研究人员 where 项目编号 = '%1';",
         "no-researchers", S, summaryRow(), "", "研究人员表中没有项目编号“%1”的记录"},
        {"one paper more than counted", "insert into 论文著 (项目编号, 论著名称, 类别) values ('%1', '论文丁', '论文');",
         "count-papers", S, summaryRow(), "论文合计", "论文合计 2，论文著中类别为“论文”的 3 条"},
        {"the book listed as a textbook", "update 论文著 set 类别 = '教材' where 项目编号 = '%1' and 论著名称 = '专著丙';",
         "count-books", S, summaryRow(), "专著合计", "专著合计 1，论文著中类别为“论著”的 0 条"},
        {"one researcher more than counted", "insert into 研究人员 (项目编号, 人员姓名) values ('%1', '赵六');",
         "count-staff", S, summaryRow(), "实际参加人数", "实际参加人数 3，研究人员 4 人"},
        {"an appraisal not counted",
         "update 研究成果 set 鉴定单位 = '某研究所' where 项目编号 = '%1' and 成果名称 = '成果二';",
         "count-appraisals", S, summaryRow(), "成果鉴定数", "成果鉴定数 1，研究成果中有鉴定的 2 条"},
        {"leader not among the researchers", "update 项目简表 set 项目负责人 = '王伟伟' where 项目编号 = '%1';",
         "leader-missing", S, summaryRow(), "项目负责人", "项目负责人“王伟伟”，研究人员 3 人中没有此人"},
        {"paper before the start", "update 论文著 set 发表年 = '2017' where 项目编号 = '%1' and 论著名称 = '论文甲';",
         "before-start", "论文著", detailRow("论文著", "论著名称", "论文甲"), "发表年", "发表 2017年5月，计划起始 2018年3月"},
        {"appraisal a month before the start",
         "update 研究成果 set 鉴定年 = '2018', 鉴定月 = '2' where 项目编号 = '%1' and 成果名称 = '成果一';",
         "before-start", "研究成果", detailRow("研究成果", "成果名称", "成果一"), "鉴定年", "鉴定 2018年2月，计划起始 2018年3月"},
        {"the same title twice (a blank behind)",
         "update 论文著 set 论著名称 = '论文甲 ' where 项目编号 = '%1' and 论著名称 = '论文乙';",
         "repeated-paper", "论文著", "select max(rowid) from 论文著 where 项目编号 = '%1' and 论著名称 like '论文甲%'",
         "论著名称", "论著名称“论文甲”列出 2 次"},
        {"the same patent written another way",
         "update 研究成果 set 专利号 = '201910123456X', 专利类别 = '发明专利' where 项目编号 = '%1' and 成果名称 = '成果三';",
         "repeated-patent", "研究成果", detailRow("研究成果", "成果名称", "成果三"), "专利号",
         "专利号“ZL201910123456.X”列出 2 次"},
        {"patent number too short",
         "update 研究成果 set 专利号 = 'ZL20202012345' where 项目编号 = '%1' and 成果名称 = '成果二';",
         "patent-form", "研究成果", detailRow("研究成果", "成果名称", "成果二"), "专利号",
         "专利号 “ZL20202012345”，应为申请年（四位）、类型（一位）、流水号（七位）和校验位，可带“ZL”和校验位前的小数点"},
        {"wrong check digit",
         "update 研究成果 set 专利号 = 'ZL201910123456.3' where 项目编号 = '%1' and 成果名称 = '成果一';",
         "patent-check", "研究成果", detailRow("研究成果", "成果名称", "成果一"), "专利号",
         "专利号 ZL201910123456.3 的校验位是 3，按前 12 位数字应为 X"},
        {"utility model listed as an invention",
         "update 研究成果 set 专利类别 = '发明专利' where 项目编号 = '%1' and 成果名称 = '成果二';",
         "patent-kind", "研究成果", detailRow("研究成果", "成果名称", "成果二"), "专利类别",
         "专利号 2020201234568 的类型位是 2（实用新型），专利类别“发明专利”"},
    };
    return faults;
}

// The values of a finding as the tests compare them.
QString describe(const SelfCheck::Finding &f)
{
    // Joins rule id, table, project number, row id, column and note into one line. A finding then
    // compares as a single string, and a mismatch prints every field. expected() builds the same
    // shape from a Planted entry.
    return QStringLiteral("%1 | %2 | %3 | row %4 | %5 | %6")
        .arg(f.ruleInfo().id, f.table, f.number, QString::number(f.rowId), f.column, f.note);
}

// The database of dir given these rows.
bool filled(ProgramDir &dir, const QString &sql)
{
    // Only the success flag of the script counts; the text the call returns is dropped.
    bool ok = false;
    dir.sqlite(sql, &ok);
    return ok;
}

// The check of the database (of one project, if a number is given) as of
// kToday; false, and said, when it could not run.
bool check(const QString &dbPath, SelfCheck::Result *r, const QString &number = QString())
{
    // Today is pinned to kToday, so the future rules give the same findings on any day the tests
    // run. An empty number checks the whole database.
    SelfCheck::Options o;
    o.today = kToday;
    o.number = number;
    Failure failure;
    // A check that could not run leaves its message in the test log. The caller's QVERIFY then
    // fails on the false result.
    const bool done = SelfCheck::run(dbPath, o, r, &failure);
    if (!done)
        qWarning("self-check failed: %s", qPrintable(failure.message));
    return done;
}

// The rules of the findings, in their order.
QStringList ruleIds(const SelfCheck::Result &r)
{
    // Keeps the order of r.findings, so comparing these lists also checks the order of the rules.
    QStringList ids;
    for (const SelfCheck::Finding &f : r.findings)
        ids << f.ruleInfo().id;
    return ids;
}

// The expected finding of a planted fault on project number, as describe() gives it.
QString expected(const Planted &p, const QString &dbPath, const QString &number)
{
    // The row query runs against the planted database, with its remaining lowest marker filled by
    // arg. The returned text is used as the row id. The number and the note use replace() instead:
    // "%1-X" becomes "P0001-X" and an empty number stays empty.
    const QString row = ProgramDir::sqlite(dbPath, p.row.arg(number) + QLatin1Char(';'));
    return QStringLiteral("%1 | %2 | %3 | row %4 | %5 | %6")
        .arg(p.rule, p.table, QString(p.number).replace(QStringLiteral("%1"), number), row, p.column,
             QString(p.note).replace(QStringLiteral("%1"), number));
}

// The findings in their reported order, each in describe() form.
QStringList described(const SelfCheck::Result &r)
{
    QStringList l;
    for (const SelfCheck::Finding &f : r.findings)
        l << describe(f);
    return l;
}

// A main window over a database with a clean project and some faults.
struct Desk {
    // Holds the database the desk opens. Declared first, so it is destroyed last, after the desk
    // and its windows.
    ProgramDir dir;
    // Declared after dir, so it is destroyed before the directory goes.
    std::unique_ptr<MDIFrmDsk> desk;
    // Not owned here. It lives inside the desk's sub-window and is deleted with it, as
    // closedDuringTheCheck relies on.
    FrmSjzc *window = nullptr;

    // Fills the database first, because the desk opens it when it is built. It then shows the
    // desk, triggers the menu command and fetches the window. Any step that fails returns false,
    // leaving window null or unset.
    bool open(const QString &sql)
    {
        if (!filled(dir, sql))
            return false;
        desk = std::make_unique<MDIFrmDsk>(dir.dir());
        desk->show();
        // The command of the menu "文件服务".
        auto *action = desk->findChild<QAction *>(QStringLiteral("sjzc"));
        if (!action)
            return false;
        action->trigger();
        // qobject_cast yields null if no window of that name is open or it is of another type.
        // open() then returns false.
        window = qobject_cast<FrmSjzc *>(desk->openWindow(QStringLiteral("FrmSjzc")));
        return window && QTest::qWaitForWindowExposed(desk.get());
    }
    // The findings list; its model has one row per finding in the current severity filter.
    QTableView *grid() const { return window->findChild<QTableView *>(QStringLiteral("DataGrid1")); }
    // The line under the list that gives counts, or says why the check did not finish.
    QString summary() const { return window->findChild<QLabel *>(QStringLiteral("Label1"))->text(); }
    // Starts the check and waits for its end.
    bool run()
    {
        // The spy is made before the click, so a checkEnded sent during the click itself is still
        // counted. wait returns true only if a signal came within 60 seconds.
        QSignalSpy ended(window, &FrmSjzc::checkEnded);
        click(window, QStringLiteral("CmdJc"));
        return ended.wait(60000);
    }
    // The display text of a cell. Column 0 is the project number, 1 the table, 2 the rule name, 3
    // the note.
    QString cell(int row, int column) const
    {
        return grid()->model()->index(row, column).data().toString();
    }
    int rows() const { return grid()->model()->rowCount(); }
    // Finds a row by rule name and project number; -1 when no listed row has both.
    int rowWith(const QString &problem, const QString &number) const
    {
        for (int r = 0; r < rows(); ++r)
            if (cell(r, 2) == problem && cell(r, 0) == number)
                return r;
        return -1;
    }
    // Column 3, the note, is the cell clicked.
    void doubleClick(int row)
    {
        QTableView *g = grid();
        const QModelIndex i = g->model()->index(row, 3);
        // The target row may be below the visible part. It has to be scrolled into view before its
        // rectangle gives a point on the viewport.
        g->scrollTo(i);
        const QRect rect = g->visualRect(i);
        // A single click selects the row before the double click acts on it.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The widget of the desk's active sub-window, or null when none is active. The tests use it to
    // see which window a double click brought forward.
    QWidget *active() const
    {
        QMdiSubWindow *sub = desk->mdiArea()->activeSubWindow();
        return sub ? sub->widget() : nullptr;
    }
};

// The headings of the list, and of the exported sheet.
const QStringList kHeadings{"项目编号", "表", "问题", "说明"};

// Three problems, two errors and a notice: the paper total of P0002, the
// count of researchers and a month 13 of P0001.
const QString kThreeProblems = QStringLiteral("update 项目简表 set 国内期刊 = 2 where 项目编号 = 'P0002';"
                                              "insert into 研究人员 (项目编号, 人员姓名) values ('P0001', '赵六');"
                                              "update 项目简表 set 计划完成月 = '13' where 项目编号 = 'P0001';");

// Maps a rule id to the name shown in column 2 and in the summary line, so the tests need not
// spell the names out.
QString ruleName(const char *id)
{
    return SelfCheck::rules().at(SelfCheck::ruleIndex(QString::fromLatin1(id))).name;
}

// The check started in the window cannot be done: one error, with this in
// its text, and nothing listed.
void runRefused(Desk &d, const QString &fragment)
{
    // The Ok answer is queued before the check starts, so the error box is closed as soon as it
    // appears.
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    // The QVERIFY macros here return only from this helper. Callers test QTest::currentTestFailed
    // afterwards before going on.
    QVERIFY(d.run());
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 1);
    checkError(answer.seen().at(0), fragment);
    // A refused check clears the list instead of keeping an earlier one.
    QCOMPARE(d.summary(), QStringLiteral("检查未能完成。"));
    QCOMPARE(d.rows(), 0);
}

}  // namespace

// Test slots run in the order they are declared. Each slot builds its own ProgramDir, so no
// database carries over from one test to the next.
class TestSelfCheck : public QObject
{
    Q_OBJECT
private slots:
    // Applies the program's setup to the application once, before any window in these tests is
    // made.
    void initTestCase() { AppSetup::apply(*qApp); }
    void cleanProjectHasNoFindings();
    void plantedFault_data();
    void plantedFault();
    void allFaultsTogether();
    void everyRuleHasAPlantedFault();
    void missingInputsStaySilent_data();
    void missingInputsStaySilent();
    void patentNumbers_data();
    void patentNumbers();
    void checkDigit_data();
    void checkDigit();
    void oneProject();
    void onlyReads();
    void stoppedBeforeTheEnd();
    void windowListsTheFindings();
    void severityFilter_data();
    void severityFilter();
    void doubleClickOpensTheWindowOfTheValue_data();
    void doubleClickOpensTheWindowOfTheValue();
    void editorBusyWithAnotherProject();
    void rowGoneSinceTheCheck_data();
    void rowGoneSinceTheCheck();
    void exportWritesTheRowsShown();
    void stopButtonEndsTheCheck();
    void closedDuringTheCheck();
    void anotherProgramsChangeNotSeen();
    void lockedByAnotherProgram();
    void missingDatabaseIsSaid();
};

void TestSelfCheck::cleanProjectHasNoFindings()
{
    ProgramDir dir;
    QVERIFY(filled(dir, cleanProject(QStringLiteral("C0001"))));
    SelfCheck::Result r;
    QVERIFY(check(dir.dbPath(), &r));
    // summaries counts the summary rows the check read: one for C0001.
    QCOMPARE(r.summaries, 1);
    QCOMPARE(described(r), QStringList());
}

void TestSelfCheck::plantedFault_data()
{
    QTest::addColumn<int>("fault");
    // One data row per planted fault, in plantedFaults order, named by its name field.
    for (int i = 0; i < plantedFaults().size(); ++i)
        QTest::newRow(qPrintable(plantedFaults().at(i).name)) << i;
}

void TestSelfCheck::plantedFault()
{
    // A clean project beside a copy of it with the fault: the fault is
    // listed once, with its values; nothing else is.
    QFETCH(int, fault);
    const Planted &p = plantedFaults().at(fault);
    ProgramDir dir;
    // The faulty copy sits beside a clean one. A rule that fires on every project, or one that
    // confuses the two numbers, therefore shows up as an extra finding.
    QVERIFY(filled(dir, cleanProject(QStringLiteral("C0001")) + cleanProject(QStringLiteral("P0001"))
                            + QString(p.sql).replace(QStringLiteral("%1"), QStringLiteral("P0001"))));
    SelfCheck::Result r;
    QVERIFY(check(dir.dbPath(), &r));
    // Exactly one finding, equal field by field to the expected one, with the row id read from the
    // database.
    QCOMPARE(described(r), QStringList{expected(p, dir.dbPath(), QStringLiteral("P0001"))});
}

void TestSelfCheck::allFaultsTogether()
{
    // Every fault on a project of its own, in one database with the clean
    // project: each listed once, in project-number order; the clean project
    // never.
    ProgramDir dir;
    QString sql = cleanProject(QStringLiteral("C0001"));
    // Numbers the fault projects P00, P01 and so on, two digits wide. Every one sorts after C0001.
    const auto number = [](int i) { return QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')); };
    for (int i = 0; i < plantedFaults().size(); ++i)
        sql += cleanProject(number(i)) + QString(plantedFaults().at(i).sql).replace(QStringLiteral("%1"), number(i));
    QVERIFY(filled(dir, sql));
    SelfCheck::Result r;
    QVERIFY(check(dir.dbPath(), &r));
    // The clean project, one summary per fault, and the extra copy planted by "number held twice".
    QCOMPARE(r.summaries, 1 + int(plantedFaults().size()) + 1);  // one number is held twice
    QStringList want;
    for (int i = 0; i < plantedFaults().size(); ++i)
        want << expected(plantedFaults().at(i), dir.dbPath(), number(i));
    QStringList got = described(r);
    // Faults sit beside one another here, so a rule could reach across projects. The clean project
    // must still stay silent.
    for (const SelfCheck::Finding &f : r.findings)
        QVERIFY2(f.number != QLatin1String("C0001"), qPrintable(describe(f)));
    // Ordered by project number.
    for (int i = 1; i < r.findings.size(); ++i)
        QVERIFY(r.findings.at(i - 1).number <= r.findings.at(i).number);
    // Findings in the same project-number order may come in any order between themselves. The
    // comparison is therefore made on sorted lists.
    got.sort();
    want.sort();
    QCOMPARE(got, want);
}

void TestSelfCheck::everyRuleHasAPlantedFault()
{
    QStringList planted;
    for (const Planted &p : plantedFaults())
        planted << p.rule;
    // Each rule SelfCheck lists has at least one planted fault and a name to show.
    for (const SelfCheck::Rule &rule : SelfCheck::rules()) {
        QVERIFY2(planted.contains(rule.id), qPrintable(rule.id));
        QVERIFY(!rule.name.isEmpty());
    }
    // The reverse: no planted fault names a rule SelfCheck does not know.
    for (const QString &id : planted)
        QVERIFY2(SelfCheck::ruleIndex(id) >= 0, qPrintable(id));
}

void TestSelfCheck::missingInputsStaySilent_data()
{
    // A change to the project P0001 and the findings it makes: none, or only
    // the one its missing input is itself.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("rules");
    const QString u = QStringLiteral("update 项目简表 set %1 where 项目编号 = 'P0001';");
    QTest::newRow("no paper total") << u.arg("论文合计 = null") << QStringList();
    QTest::newRow("no paper parts") << u.arg("国际期刊 = null, 国内期刊 = null") << QStringList();
    // The empty text counts as no value: 国内期刊 '' is neither a part in words nor zero. So 论文合计 1 is
    // left only against the two papers listed (count-papers). There is no total-papers or
    // text-in-number finding.
    QTest::newRow("a part left as the empty text") << u.arg("国内期刊 = '', 论文合计 = 1")
                                                   << QStringList{"count-papers"};
    // While a part is text, the paper total is not compared with the parts. Only the text itself
    // is reported.
    QTest::newRow("a part in words: only the words") << u.arg("国内期刊 = '一篇'") << QStringList{"text-in-number"};
    QTest::newRow("a total in words: only the words") << u.arg("人才培养合计 = '三人'") << QStringList{"text-in-number"};
    QTest::newRow("no expenditure") << u.arg("实际支出 = null") << QStringList();
    QTest::newRow("no granted or matching funds") << u.arg("资助经费 = null, 单位配套 = null") << QStringList();
    QTest::newRow("no planned end") << u.arg("计划完成年 = null, 计划完成月 = null") << QStringList();
    // With no planned start there is nothing for the paper of 2017 to be earlier than.
    QTest::newRow("no planned start, a paper of 2017")
        << u.arg("计划起始年 = null") + "update 论文著 set 发表年 = '2017' where 项目编号 = 'P0001';" << QStringList();
    // Start and end both fall in 2018, and the start month is missing. Whether 2018/1 comes before
    // the start cannot be told, so nothing is reported.
    QTest::newRow("start without a month in the year of the end")
        << u.arg("计划起始月 = null, 实际完成年 = '2018', 实际完成月 = '1'") << QStringList();
    // A paper in 2018 with no month may or may not come before the start of 2018/3, so it stays
    // silent.
    QTest::newRow("paper in the start's year without a month")
        << "update 论文著 set 发表年 = '2018', 发表月 = null where 项目编号 = 'P0001' and 论著名称 = '论文甲';"
        << QStringList();
    // A year of blanks is taken as missing rather than as a malformed year.
    QTest::newRow("a year of blanks") << u.arg("计划完成年 = '  '") << QStringList();
    QTest::newRow("no papers listed") << "delete from 论文著 where 项目编号 = 'P0001';" << QStringList();
    QTest::newRow("no appraisal count") << u.arg("成果鉴定数 = null") << QStringList();
    QTest::newRow("no results listed") << "delete from 研究成果 where 项目编号 = 'P0001';" << QStringList();
    QTest::newRow("no staff total") << u.arg("实际参加人数 = null") << QStringList();
    // With no researchers the leader cannot be looked for. Only the absence of researchers is
    // reported.
    QTest::newRow("no researchers: that, and not the leader")
        << "delete from 研究人员 where 项目编号 = 'P0001';" << QStringList{"no-researchers"};
    // '王伟 ' with a trailing blank still matches the researcher 王伟.
    QTest::newRow("the leader with a blank behind") << u.arg("项目负责人 = '王伟 '") << QStringList();
    // Exactly at the limit of 250: no too-long finding.
    QTest::newRow("250 characters") << u.arg("研究结论 = " + repeated(250, "研")) << QStringList();
    // 备注 has no length limit in any form, so 3000 characters pass.
    QTest::newRow("a long remark, which no form limits") << u.arg("备注 = " + repeated(3000, "备")) << QStringList();
    QTest::newRow("no patent kind")
        << "update 研究成果 set 专利类别 = null where 项目编号 = 'P0001';" << QStringList();
    // A number under a foreign country is not checked against the Chinese patent number form.
    QTest::newRow("a foreign patent")
        << "update 研究成果 set 专利国别 = '美国', 专利号 = 'US1234567' where 项目编号 = 'P0001' and 成果名称 = '成果一';"
        << QStringList();
}

void TestSelfCheck::missingInputsStaySilent()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, rules);
    ProgramDir dir;
    QVERIFY(filled(dir, cleanProject(QStringLiteral("C0001")) + cleanProject(QStringLiteral("P0001")) + sql));
    SelfCheck::Result r;
    QVERIFY(check(dir.dbPath(), &r));
    QCOMPARE(ruleIds(r), rules);
}

void TestSelfCheck::patentNumbers_data()
{
    // The number, country and kind of the result 成果四 of P0001, and the
    // rule it breaks ("" : none).
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("rule");
    QTest::newRow("with ZL and the dot") << "ZL201510000001.0" << "中国" << "发明专利" << "";
    QTest::newRow("with ZL, without the dot") << "ZL2015100000010" << "" << "发明" << "";
    QTest::newRow("small zl") << "zl201510000001.0" << "" << "发明" << "";
    QTest::newRow("blanks around") << " 201510000001.0 " << "CHINA" << "发明" << "";
    QTest::newRow("check digit X") << "201910123417.X" << "中华人民共和国" << "发明" << "";
    QTest::newRow("small x") << "201910123424x" << "cn" << "发明" << "";
    QTest::newRow("international invention") << "202080000013.2" << "中国" << "发明专利" << "";
    QTest::newRow("international, a utility model") << "202080000013.2" << "中国" << "实用新型" << "patent-kind";
    QTest::newRow("design listed as an invention") << "201730000123.X" << "" << "发明" << "patent-kind";
    QTest::newRow("eight digits") << "98112345.7" << "" << "发明" << "";
    QTest::newRow("eight digits, a design") << "98112345.7" << "" << "外观设计" << "patent-kind";
    QTest::newRow("eight digits, wrong check") << "98112345.3" << "" << "发明" << "patent-check";
    QTest::newRow("wrong check digit") << "201510000001.1" << "" << "发明" << "patent-check";
    QTest::newRow("X where a digit belongs") << "201510000001.X" << "" << "发明" << "patent-check";
    QTest::newRow("no check digit") << "201510000001." << "" << "发明" << "patent-form";
    QTest::newRow("twelve digits only") << "201510000001" << "" << "发明" << "patent-form";
    QTest::newRow("eleven digits") << "20151000000.1" << "" << "发明" << "patent-form";
    QTest::newRow("kind digit 5") << "201550000001.0" << "" << "发明" << "patent-form";
    QTest::newRow("a year to come") << "203010000001.0" << "" << "发明" << "patent-form";
    QTest::newRow("a year before the numbers") << "198010000001.0" << "" << "发明" << "patent-form";
    QTest::newRow("dot out of place") << "2015.100000010" << "" << "发明" << "patent-form";
    QTest::newRow("a publication number") << "CN101234567A" << "CN" << "发明" << "patent-form";
    QTest::newRow("wide digits") << "２０１５１０００００００１.０" << "" << "发明" << "patent-form";
    QTest::newRow("a blank inside") << "ZL 201510000001.0" << "" << "发明" << "patent-form";
    QTest::newRow("a foreign number") << "US7654321B2" << "美国" << "发明" << "";
    QTest::newRow("an unknown kind") << "201510000001.0" << "" << "专利" << "";
}

void TestSelfCheck::patentNumbers()
{
    QFETCH(QString, number);
    QFETCH(QString, country);
    QFETCH(QString, kind);
    QFETCH(QString, rule);
    ProgramDir dir;
    // 成果四 is the only result touched. An empty country is stored as null rather than as the empty
    // text, and sqlQuote quotes the other values.
    QVERIFY(filled(dir, cleanProject(QStringLiteral("P0001"))
                            + QStringLiteral("update 研究成果 set 专利号 = %1, 专利国别 = %2, 专利类别 = %3"
                                             " where 成果名称 = '成果四';")
                                  .arg(sqlQuote(number),
                                       country.isEmpty() ? QStringLiteral("null") : sqlQuote(country),
                                       sqlQuote(kind))));
    SelfCheck::Result r;
    QVERIFY(check(dir.dbPath(), &r));
    // Each row expects either no finding or one finding of the given rule.
    QCOMPARE(ruleIds(r), rule.isEmpty() ? QStringList() : QStringList{rule});
}

void TestSelfCheck::checkDigit_data()
{
    QTest::addColumn<QString>("digits");
    // '\0' is the value expected when no check digit can be computed.
    QTest::addColumn<char>("check");
    // Per the patent-form note, a twelve-digit body is year (four), kind (one) and serial (seven).
    // This body belongs to 成果一's ZL201910123456.X, whose check digit is X.
    QTest::newRow("ten: X") << "201910123456" << 'X';
    QTest::newRow("utility model") << "202020123456" << '8';
    QTest::newRow("zero") << "200310012345" << '0';
    QTest::newRow("eight digits") << "98112345" << '7';
    QTest::newRow("weights past 9 start again at 2") << "201320000010" << '6';
    // Only twelve-digit and eight-digit bodies give a digit. Ten digits, a letter or the empty
    // text give '\0'.
    QTest::newRow("ten digits") << "2019101234" << '\0';
    QTest::newRow("a letter") << "20191012345a" << '\0';
    QTest::newRow("empty") << "" << '\0';
}

void TestSelfCheck::checkDigit()
{
    QFETCH(QString, digits);
    QFETCH(char, check);
    // Calls patentCheckDigit directly, without a database.
    QCOMPARE(SelfCheck::patentCheckDigit(digits), check);
}

void TestSelfCheck::oneProject()
{
    // A number given: its summary and detail rows only; the details of other
    // numbers are not taken for rows without a summary.
    ProgramDir dir;
    QVERIFY(filled(dir, cleanProject(QStringLiteral("C0001")) + cleanProject(QStringLiteral("P0001"))
                            + cleanProject(QStringLiteral("P0002"))
                            + "update 项目简表 set 国内期刊 = 2 where 项目编号 in ('P0001', 'P0002');"
                              "insert into 研究人员 (项目编号, 人员姓名) values ('P0002', '赵六');"));
    SelfCheck::Result r;
    // Only P0002 is checked. P0001 carries the same paper fault but must not appear. 赵六 added to
    // P0002 makes four researchers against 实际参加人数 3.
    QVERIFY(check(dir.dbPath(), &r, QStringLiteral("P0002")));
    QCOMPARE(r.summaries, 1);
    QStringList got;
    for (const SelfCheck::Finding &f : r.findings)
        got << f.number + QLatin1Char(' ') + f.ruleInfo().id;
    // The summary's own rule comes before the count against the details.
    QCOMPARE(got, (QStringList{"P0002 total-papers", "P0002 count-staff"}));
    // A number with details only: they have no summary; nothing else is read.
    SelfCheck::Result orphan;
    // A number with no summary row: nothing is counted or found, and this is not an error.
    QVERIFY(check(dir.dbPath(), &orphan, QStringLiteral("P0001-X")));
    QCOMPARE(orphan.summaries, 0);
    QVERIFY(orphan.findings.isEmpty());
}

void TestSelfCheck::onlyReads()
{
    // The file is the same afterwards, byte for byte, and a file the engine
    // takes for read-only is checked all the same.
    ProgramDir dir;
    QVERIFY(filled(dir, cleanProject(QStringLiteral("C0001")) + cleanProject(QStringLiteral("P0001"))
                            + "update 项目简表 set 国内期刊 = 2 where 项目编号 = 'P0001';"));
    // SQLite treats a file whose header gives a write version above 2 as read-only. The check has
    // to read such a file without asking to write it.
    QVERIFY(ProgramDir::setWriteVersion(dir.dbPath(), 3));
    // The hash is taken after the header change, so only the check itself could alter it.
    const QByteArray before = fileHash(dir.dbPath());
    SelfCheck::Result r;
    QVERIFY(check(dir.dbPath(), &r));
    QCOMPARE(r.findings.size(), 1);
    QCOMPARE(fileHash(dir.dbPath()), before);
    // No rollback journal is left beside the file after the check.
    QVERIFY(!QFile::exists(dir.dbPath() + QStringLiteral("-journal")));
}

void TestSelfCheck::stoppedBeforeTheEnd()
{
    ProgramDir dir;
    QVERIFY(filled(dir, cleanProject(QStringLiteral("C0001"))));
    // The stop flag is already set when run starts, so the check stops before it completes.
    std::atomic<bool> cancel{true};
    SelfCheck::Options o;
    o.cancel = &cancel;
    SelfCheck::Result r;
    // A value set before the run, so the test can see that a stopped check resets the result
    // rather than leaving old counts.
    r.summaries = 7;
    Failure failure;
    QVERIFY(!SelfCheck::run(dir.dbPath(), o, &r, &failure));
    QVERIFY(failure.is(Failure::Cancelled));
    QCOMPARE(failure.message, QStringLiteral("检查已停止。"));
    // Stopped means nothing counted and nothing found. run returns false with a Cancelled failure.
    QCOMPARE(r.summaries, 0);
    QVERIFY(r.findings.isEmpty());
}

void TestSelfCheck::windowListsTheFindings()
{
    Desk d;
    QVERIFY(d.open(cleanProject(QStringLiteral("C0001")) + cleanProject(QStringLiteral("P0002"))
                   + cleanProject(QStringLiteral("P0001")) + kThreeProblems));
    QCOMPARE(d.window->windowTitle(), QStringLiteral("数据自查"));
    QCOMPARE(button(d.window, QStringLiteral("CmdJc"))->text(), QStringLiteral("开始检查"));
    QCOMPARE(d.grid()->model()->columnCount(), 4);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(d.grid()->model()->headerData(c, Qt::Horizontal).toString(), kHeadings.at(c));
    QVERIFY(d.run());
    // One problem a row, in project-number order (the month before the count
    // of P0001: the summary's own rules come first).
    QCOMPARE(d.rows(), 3);
    // The three findings of kThreeProblems; C0001 gives none.
    const QStringList want[] = {
        {"P0001", "项目简表", ruleName("month"), "计划完成月 “13”"},
        {"P0001", "项目简表", ruleName("count-staff"), "实际参加人数 3，研究人员 4 人"},
        {"P0002", "项目简表", ruleName("total-papers"), "论文合计 2，各类论文之和 3"},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            QCOMPARE(d.cell(r, c), want[r].at(c));
    // The summary line counts three projects and three problems. The rule names in it appear in
    // another order than the rows: total-papers first.
    QCOMPARE(d.summary(), QStringLiteral("共检查项目 3 个，发现问题 3 个（错误 2 个，提示 1 个）：%1 1 个，%2 1 个，%3 1 个。")
                              .arg(ruleName("total-papers"), ruleName("month"), ruleName("count-staff")));
    // One project: its number in the line.
    type(d.window, QStringLiteral("TxtXmbh"), QStringLiteral("P0002"));
    // A number typed in the line limits the next check to that project, and the summary line
    // begins with the number.
    QVERIFY(d.run());
    QCOMPARE(d.rows(), 1);
    QCOMPARE(d.summary(), QStringLiteral("项目编号“P0002”：共检查项目 1 个，发现问题 1 个（错误 1 个，提示 0 个）：%1 1 个。")
                              .arg(ruleName("total-papers")));
    // A clean project.
    type(d.window, QStringLiteral("TxtXmbh"), QStringLiteral("C0001"));
    // A clean project still counts as one checked project.
    QVERIFY(d.run());
    QCOMPARE(d.rows(), 0);
    QCOMPARE(d.summary(), QStringLiteral("项目编号“C0001”：共检查项目 1 个，未发现问题。"));
}

void TestSelfCheck::severityFilter_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("numbers");
    // Project numbers of the rows shown, in list order, for each choice of the severity box.
    QTest::newRow("every problem") << "全部" << QStringList{"P0001", "P0001", "P0002"};
    QTest::newRow("errors") << "错误" << QStringList{"P0001", "P0002"};
    QTest::newRow("notices") << "提示" << QStringList{"P0001"};
}

void TestSelfCheck::severityFilter()
{
    QFETCH(QString, shown);
    QFETCH(QStringList, numbers);
    Desk d;
    QVERIFY(d.open(cleanProject(QStringLiteral("P0002")) + cleanProject(QStringLiteral("P0001")) + kThreeProblems));
    QVERIFY(d.run());
    // The severity box offers 全部, 错误 and 提示, looked up here by text.
    auto *severity = d.window->findChild<QComboBox *>(QStringLiteral("CmbJb"));
    QVERIFY(severity);
    QCOMPARE(severity->count(), 3);
    severity->setCurrentIndex(severity->findText(shown));
    QCOMPARE(severity->currentText(), shown);
    QStringList got;
    for (int r = 0; r < d.rows(); ++r) {
        got << d.cell(r, 0);
        // The rule cell's tooltip begins with the severity word, so a filtered list can be checked
        // row by row.
        const QString tip = d.grid()->model()->index(r, 2).data(Qt::ToolTipRole).toString();
        if (shown != QStringLiteral("全部"))
            QVERIFY2(tip.startsWith(shown), qPrintable(tip));
    }
    QCOMPARE(got, numbers);
    // When a filter is set, the summary ends by counting the rows shown: "列表中显示错误 2 个。" for
    // errors.
    if (shown != QStringLiteral("全部"))
        QVERIFY(d.summary().endsWith(QStringLiteral("列表中显示%1 %2 个。").arg(shown).arg(numbers.size())));
}

void TestSelfCheck::doubleClickOpensTheWindowOfTheValue_data()
{
    // The fault planted on P0001, the problem double-clicked, the window that
    // opens and the table of the row shown ("" : the summary editor).
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("rowSql");
    QTest::addColumn<QString>("column");
    QTest::newRow("a total: the editor at its page")
        << "update 项目简表 set 国内期刊 = 2 where 项目编号 = 'P0001';" << "total-papers" << "P0001" << "FrmBjxm"
        << "" << "论文合计";
    QTest::newRow("a count: the editor") << "insert into 研究人员 (项目编号, 人员姓名) values ('P0001', '赵六');"
                                         << "count-staff" << "P0001" << "FrmBjxm" << "" << "实际参加人数";
    // Two summary rows share the number, so the editor, which looks projects up by number, is not
    // opened. The summaries' grid opens at the first row.
    QTest::newRow("a repeated number: the summaries' grid")
        << "insert into 项目简表 select * from 项目简表 where 项目编号 = 'P0001';" << "repeated-number" << "P0001"
        << "FrmXmzj" << "select min(rowid) from 项目简表 where 项目编号 = 'P0001'" << "项目编号";
    // The finding is on the second, copied row, which the grid must show. The editor could not
    // tell that row from the first.
    QTest::newRow("an empty leader of a repeated number: the grid")
        << "insert into 项目简表 select * from 项目简表 where 项目编号 = 'P0001';"
           "update 项目简表 set 项目负责人 = null where rowid = (select max(rowid) from 项目简表);"
        << "required" << "P0001" << "FrmXmzj" << "select max(rowid) from 项目简表" << "项目负责人";
    // The row queries name both the title and the number, so the expected id is that of P0001's
    // paper even though Q0001 has a paper of the same title.
    QTest::newRow("a paper: the grid at its row")
        << "update 论文著 set 发表年 = '2017' where 项目编号 = 'P0001' and 论著名称 = '论文乙';" << "before-start"
        << "P0001" << "FrmLwz" << "select rowid from 论文著 where 论著名称 = '论文乙' and 项目编号 = 'P0001'"
        << "发表年";
    QTest::newRow("a patent: the results' grid")
        << "update 研究成果 set 专利号 = 'ZL201910123456.3' where 项目编号 = 'P0001' and 成果名称 = '成果一';"
        << "patent-check" << "P0001" << "FrmYjcg"
        << "select rowid from 研究成果 where 成果名称 = '成果一' and 项目编号 = 'P0001'" << "专利号";
    // The number P0009 has no summary, so only its researchers' grid can show the row.
    QTest::newRow("a researcher of no project: the researchers' grid")
        << "insert into 研究人员 (项目编号, 人员姓名) values ('P0009', '赵六');" << "no-summary" << "P0009" << "FrmXmry"
        << "select rowid from 研究人员 where 项目编号 = 'P0009'" << "项目编号";
    QTest::newRow("funding in words: the follow-ons' grid")
        << "update 后续项目 set 获得经费 = '五十万' where 项目编号 = 'P0001';" << "text-in-number" << "P0001"
        << "FrmHxxm" << "select rowid from 后续项目 where 项目编号 = 'P0001'" << "获得经费";
}

void TestSelfCheck::doubleClickOpensTheWindowOfTheValue()
{
    QFETCH(QString, sql);
    QFETCH(QString, rule);
    QFETCH(QString, number);
    QFETCH(QString, window);
    QFETCH(QString, rowSql);
    QFETCH(QString, column);
    Desk d;
    // Many summaries before it, so that the row is far down the grid.
    QString many;
    // Sixty clean projects A000 to A059 come before P0001. In the grid that opens, the target row
    // lies past their rows, and the window has to scroll there. They add no findings.
    for (int i = 0; i < 60; ++i)
        many += cleanProject(QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')));
    // Q0001 follows P0001, so P0001's rows are not the last ones in their tables either.
    QVERIFY(d.open(many + cleanProject(QStringLiteral("P0001")) + cleanProject(QStringLiteral("Q0001")) + sql));
    QVERIFY(d.run());
    // rowWith matches the displayed rule name, so the rule id is first turned into that name.
    const int row = d.rowWith(ruleName(qPrintable(rule)), number);
    QVERIFY2(row >= 0, qPrintable(d.summary()));
    DialogAnswerer answer;
    d.doubleClick(row);
    // Waits for the target window to become the active sub-window; the double click may open it
    // later.
    QTRY_VERIFY(d.active() && d.active()->objectName() == window);
    // No dialog may appear on the way; if one did, its text is printed.
    QVERIFY2(answer.seen().isEmpty(), qPrintable(answer.seen().value(0).text));
    QWidget *w = d.active();
    if (window == QLatin1String("FrmBjxm")) {
        // Looked up, ready to edit, at the page of the value.
        QCOMPARE(shown(w, QStringLiteral("TxtChaxun")), number);
        QCOMPARE(shown(w, QStringLiteral("TxtXmbh")), number);
        QVERIFY(button(w, QStringLiteral("cmdTijiao"))->isEnabled());
        auto *editor = qobject_cast<FrmBjxm *>(w);
        QVERIFY(editor);
        // The editor opens at the page holding the value: 论文合计 on 论文论著, 实际参加人数 on 人员经费与期限.
        QCOMPARE(editor->form()->tabText(editor->form()->currentIndex()),
                 column == QStringLiteral("论文合计") ? QStringLiteral("论文论著") : QStringLiteral("人员经费与期限"));
    } else {
        auto *browser = qobject_cast<BrowserWindow *>(w);
        QVERIFY(browser);
        // The expected row id is read from the database now, not assumed from the order of
        // inserts.
        const qint64 want = d.dir.sqlite(rowSql + QLatin1Char(';')).toLongLong();
        const QModelIndex current = browser->grid()->currentIndex();
        QVERIFY(current.isValid());
        // The grid's current cell must be that row and that column.
        QCOMPARE(browser->model()->rowId(current.row()), want);
        QCOMPARE(browser->model()->columnName(current.column()), column);
    }
}

void TestSelfCheck::editorBusyWithAnotherProject()
{
    // The editor holding changes to another project keeps them; it says why
    // the project double-clicked is not opened.
    Desk d;
    QVERIFY(d.open(cleanProject(QStringLiteral("P0001")) + cleanProject(QStringLiteral("P0002"))
                   + "update 项目简表 set 国内期刊 = 2 where 项目编号 = 'P0001';"));
    // The editor is opened and P0002 looked up in it. 项目名称 is then changed without submitting,
    // leaving unsubmitted changes.
    QWidget *editor = d.desk->showWindow(QStringLiteral("FrmBjxm"));
    type(editor, QStringLiteral("TxtChaxun"), QStringLiteral("P0002"));
    click(editor, QStringLiteral("CmdChaxun"));
    type(editor, QStringLiteral("Txtxmmc"), QStringLiteral("改过的名称"));
    // The self-check window is brought forward again, so the double click happens there.
    d.desk->showWindow(QStringLiteral("FrmSjzc"));
    QVERIFY(d.run());
    QCOMPARE(d.rows(), 1);
    DialogAnswerer answer;
    // The notice is queued to be answered with Ok.
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    d.doubleClick(0);
    QVERIFY(answer.waitUntilAnswered());
    checkNotice(answer.seen().at(0),
                QStringLiteral("编辑窗口中正在修改项目“P0002”，请先提交修改或放弃修改，再打开项目“P0001”。"));
    // After the notice the editor still holds P0002 and the unsubmitted name.
    QCOMPARE(shown(editor, QStringLiteral("Txtxmmc")), QStringLiteral("改过的名称"));
    QCOMPARE(shown(editor, QStringLiteral("TxtChaxun")), QStringLiteral("P0002"));
}

void TestSelfCheck::rowGoneSinceTheCheck_data()
{
    // The row of a finding deleted by another program after the check: the
    // window that opens says so, and nothing else is shown or changed.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("gone");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("message");
    // The paper's row is deleted after the check, while the list still names it.
    QTest::newRow("a paper")
        << "update 论文著 set 发表年 = '2017' where 项目编号 = 'P0001' and 论著名称 = '论文乙';"
        << "delete from 论文著 where 论著名称 = '论文乙' and 项目编号 = 'P0001';" << "FrmLwz"
        << "要找的记录已不在“论文著”中（可能已在别处被删除），请重新检查。";
    // Deleted, and its id taken by a new row of another project (SQLite hands
    // the highest id out again; another program may name any id): that row
    // is not the one reported.
    QTest::newRow("a paper's id taken by another project's paper")
        << "update 论文著 set 发表年 = '2017' where 项目编号 = 'P0001' and 论著名称 = '论文乙';"
        << "create temp table gone as select rowid as id from 论文著 where 论著名称 = '论文乙' and 项目编号 = 'P0001';"
           "delete from 论文著 where rowid = (select id from gone);"
           "insert into 论文著 (rowid, 项目编号, 论著名称, 发表年) select id, 'P0002', '他人的论文', '2017' from gone;"
        << "FrmLwz" << "要找的记录已不在“论文著”中（可能已在别处被删除），请重新检查。";
    // The same id reuse in the follow-on projects table.
    QTest::newRow("a follow-on project's id taken by another project's row")
        << "update 后续项目 set 获得经费 = '若干' where 项目编号 = 'P0001';"
        << "create temp table gone as select rowid as id from 后续项目 where 项目编号 = 'P0001';"
           "delete from 后续项目 where rowid = (select id from gone);"
           "insert into 后续项目 (rowid, 项目编号, 获得经费) select id, 'P0002', '若干' from gone;"
        << "FrmHxxm" << "要找的记录已不在“后续项目”中（可能已在别处被删除），请重新检查。";
    // The summary is gone, and the editor's own lookup reports that it found no record or several.
    QTest::newRow("a summary") << "update 项目简表 set 国内期刊 = 2 where 项目编号 = 'P0001';"
                               << "delete from 项目简表 where 项目编号 = 'P0001';" << "FrmBjxm"
                               << "不存在记录或存在多条记录，请输入正确的项目编号！";
}

void TestSelfCheck::rowGoneSinceTheCheck()
{
    QFETCH(QString, fault);
    QFETCH(QString, gone);
    QFETCH(QString, window);
    QFETCH(QString, message);
    Desk d;
    QVERIFY(d.open(cleanProject(QStringLiteral("P0001")) + cleanProject(QStringLiteral("P0002")) + fault));
    QVERIFY(d.run());
    QCOMPARE(d.rows(), 1);
    bool ok = false;
    // The removal runs through the test helper's sqlite call while the desk's windows are open.
    d.dir.sqlite(gone, &ok);
    QVERIFY(ok);
    // From here on the file must not change. Opening a window at a missing row must not write
    // anything.
    const QByteArray before = fileHash(d.dir.dbPath());
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    d.doubleClick(0);
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(answer.seen().at(0).text, message);
    // The target window still opens; only the row in it is missing.
    QVERIFY(d.desk->openWindow(window));
    QCOMPARE(fileHash(d.dir.dbPath()), before);
}

void TestSelfCheck::exportWritesTheRowsShown()
{
    // A recording backend takes the place of a real office program. Each workbook the export makes
    // is kept in office.workbooks for the test to read.
    Office::RecordingBackend office;
    Office::setBackend(&office);
    Desk d;
    // The name with an apostrophe and the total '=1+1 '四项'' make findings whose text has to reach
    // the sheet unchanged. An apostrophe or a leading = must not be read as anything else.
    QVERIFY(d.open(cleanProject(QStringLiteral("P0002")) + cleanProject(QStringLiteral("P0001"))
                   + "update 项目简表 set 国内期刊 = 2 where 项目编号 = 'P0002';"
                     "insert into 研究人员 (项目编号, 人员姓名) values ('P0001', '赵六');"
                     "update 项目简表 set 项目名称 = '名称''含撇号' where 项目编号 = 'P0001';"
                     "update 项目简表 set 专利合计 = '=1+1 ''四项''' where 项目编号 = 'P0001';"));
    // A file named Excel.xls is written into the program directory before the export runs.
    QVERIFY(writeFile(d.dir.file("Excel.xls"), "workbook"));
    QVERIFY(d.run());
    QCOMPARE(d.rows(), 3);
    // Only the errors.
    auto *severity = d.window->findChild<QComboBox *>(QStringLiteral("CmbJb"));
    // Of the three problems only two are errors. The export must write these two rows, not all
    // three found.
    severity->setCurrentIndex(severity->findText(QStringLiteral("错误")));
    QCOMPARE(d.rows(), 2);
    DialogAnswerer answer;
    click(d.window, QStringLiteral("CmdDc"));
    QVERIFY(waitForOfficeJob());
    // An export that works shows no dialog; if one appears, its text is printed.
    QVERIFY2(answer.seen().isEmpty(), qPrintable(answer.seen().value(0).text));
    QCOMPARE(office.workbooks.size(), 1);
    const auto &book = *office.workbooks.at(0);
    QVERIFY(book.shown);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(book.cell(1, c + 1), kHeadings.at(c));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            QCOMPARE(book.cell(r + 2, c + 1), d.cell(r, c));
    // The note keeps the leading = and the apostrophes as plain text.
    QCOMPARE(book.cell(2, 4), QStringLiteral("专利合计 “=1+1 '四项'”"));
    // Row 4 is past the heading and the two rows shown, and column 5 is past the four headings.
    // Neither may hold anything.
    QVERIFY(!book.hasCell(4, 1));
    QVERIFY(!book.hasCell(1, 5));
    // Nothing shown, nothing to export: said, and no workbook.
    type(d.window, QStringLiteral("TxtXmbh"), QStringLiteral("P0009"));
    // P0009 has no summary, so the check lists nothing.
    QVERIFY(d.run());
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(d.window, QStringLiteral("CmdDc"));
    QVERIFY(answer.waitUntilAnswered());
    checkNotice(answer.seen().at(0), QStringLiteral("列表中没有问题，没有可导出的内容。"));
    // The refused export makes no second workbook.
    QCOMPARE(office.workbooks.size(), 1);
    // The real backend is restored so later tests do not record into this one.
    Office::setBackend(nullptr);
}

// Enough rows that a check is still under way when the test acts.
QString manyProjects()
{
    // Twenty thousand summaries, N000001 to N020000, each with 论文合计 1 against 国际期刊 2. The papers
    // take numbers i % 20000, so N000001 to N019999 get five each: N000001 gets papers 1, 20001,
    // 40001, 60001 and 80001. N000000 gets five papers but has no summary, and N020000 gets none.
    // No researchers are inserted.
    return QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000)"
        " insert into 项目简表 (项目编号, 项目名称, 项目负责人, 所在单位, 论文合计, 国际期刊)"
        " select printf('N%06d', i), '项目', '某人', '某单位', 1, 2 from n;"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000)"
        " insert into 论文著 (项目编号, 论著名称, 类别, 发表年) select printf('N%06d', i % 20000), 'T' || i, '论文', '2019' from n;");
}

void TestSelfCheck::stopButtonEndsTheCheck()
{
    // A database large enough that the check is under way when "停止检查" is
    // pressed: it ends without a list, and the window can check again.
    Desk d;
    QVERIFY(d.open(manyProjects()));
    // The spy is made before the click, so the end of the stopped check is not missed.
    QSignalSpy ended(d.window, &FrmSjzc::checkEnded);
    click(d.window, QStringLiteral("CmdJc"));
    // Right after the click the check is still running. Stop is enabled, start and export are not,
    // and the progress bar shows.
    QVERIFY(d.window->isChecking());
    QVERIFY(button(d.window, QStringLiteral("CmdTz"))->isEnabled());
    QVERIFY(!button(d.window, QStringLiteral("CmdJc"))->isEnabled());
    QVERIFY(!button(d.window, QStringLiteral("CmdDc"))->isEnabled());
    QVERIFY(d.window->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"))->isVisible());
    click(d.window, QStringLiteral("CmdTz"));
    QVERIFY(ended.wait(60000));
    // A stopped check lists nothing and says it did not finish. The stop button and the progress
    // bar go back to their idle state.
    QCOMPARE(d.summary(), QStringLiteral("检查已停止，没有完成，未列出问题。"));
    QCOMPARE(d.rows(), 0);
    QVERIFY(!button(d.window, QStringLiteral("CmdTz"))->isEnabled());
    QVERIFY(!d.window->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"))->isVisible());
    // Checked again, to its end.
    type(d.window, QStringLiteral("TxtXmbh"), QStringLiteral("N000001"));
    // N000001 gives three rows. 论文合计 1 differs from 国际期刊 2 and from its five papers, and it has no
    // researchers.
    QVERIFY(d.run());
    // 论文合计 1: against 国际期刊 2, and against its five papers; no researchers.
    QCOMPARE(d.rows(), 3);
}

void TestSelfCheck::closedDuringTheCheck()
{
    // The window closed while its check runs: the check is stopped, the
    // window goes, the program goes on.
    Desk d;
    QVERIFY(d.open(manyProjects()));
    click(d.window, QStringLiteral("CmdJc"));
    QVERIFY(d.window->isChecking());
    // The QPointer becomes null once the window is deleted, so the test can wait for that without
    // touching a dangling pointer.
    QPointer<FrmSjzc> window = d.window;
    // Closes the sub-window holding FrmSjzc, not the window itself; close() must not be refused
    // while the check runs.
    QVERIFY(window->parentWidget()->close());
    // The window must actually be deleted, not just hidden.
    QTRY_VERIFY(!window);
    // The desk no longer lists a FrmSjzc window.
    QVERIFY(!d.desk->openWindow(QStringLiteral("FrmSjzc")));
    // Opened anew, it checks.
    d.desk->findChild<QAction *>(QStringLiteral("sjzc"))->trigger();
    // A new window comes from the same menu command and is checked like the first one.
    d.window = qobject_cast<FrmSjzc *>(d.desk->openWindow(QStringLiteral("FrmSjzc")));
    QVERIFY(d.window);
    type(d.window, QStringLiteral("TxtXmbh"), QStringLiteral("N000002"));
    QVERIFY(d.run());
    QCOMPARE(d.rows(), 3);
}

void TestSelfCheck::anotherProgramsChangeNotSeen()
{
    // Another program in the middle of a change: the check reads the file
    // as it is stored, and does not wait for the change.
    Desk d;
    QVERIFY(d.open(cleanProject(QStringLiteral("P0001"))));
    OtherProgram other;
    // The other program begins the same paper-total change without finishing it. The second
    // argument, false here, is the only difference from lockedByAnotherProgram.
    QVERIFY(other.begin(d.dir.dbPath(), false, "update 项目简表 set 国内期刊 = 2 where 项目编号 = 'P0001';"));
    DialogAnswerer answer;
    QVERIFY(d.run());
    QVERIFY(answer.seen().isEmpty());
    // The uncommitted change is not seen: the project still passes, and no dialog was shown.
    QCOMPARE(d.rows(), 0);
    QCOMPARE(d.summary(), QStringLiteral("共检查项目 1 个，未发现问题。"));
}

void TestSelfCheck::lockedByAnotherProgram()
{
    // Another program holding the file for itself: said, and nothing listed.
    Desk d;
    QVERIFY(d.open(cleanProject(QStringLiteral("P0001"))));
    OtherProgram other;
    // The same change, with the second argument true.
    QVERIFY(other.begin(d.dir.dbPath(), true, "update 项目简表 set 国内期刊 = 2 where 项目编号 = 'P0001';"));
    runRefused(d, QStringLiteral("正被其他程序使用"));
    // runRefused may fail in a QVERIFY that only returns from itself. This stops the test before
    // it goes on over a failed state.
    if (QTest::currentTestFailed())
        return;
    // Once the other program is done, the check runs.
    other.rollback();
    // After rollback the file has its stored content again, and the check runs and finds nothing.
    QVERIFY(d.run());
    QCOMPARE(d.summary(), QStringLiteral("共检查项目 1 个，未发现问题。"));
}

void TestSelfCheck::missingDatabaseIsSaid()
{
    Desk d;
    QVERIFY(d.open(cleanProject(QStringLiteral("P0001"))));
    // The file is removed after the desk has opened, so the check itself meets the missing file.
    QVERIFY(QFile::remove(d.dir.dbPath()));
    runRefused(d, QStringLiteral("找不到数据库文件"));
    if (QTest::currentTestFailed())
        return;
    // The refused check does not create the database file again.
    QVERIFY(!QFile::exists(d.dir.dbPath()));
}

// Makes the application object and runs the private slots in their declared order, initTestCase
// first. The moc include below is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestSelfCheck)
#include "tst_selfcheck.moc"
