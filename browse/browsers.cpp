/*
 * Builds the configuration of each of the five record browsers and hands it to BrowserWindow's
 * constructor. A shared helper fills the class name, table, refresh caption and export statement
 * from the table's schema entry; each per-table function then adds its captions, title, padding
 * and refresh button name. Only the summary browser names the allow and deny buttons, overrides
 * the refresh caption and turns on the duplicate check.
 */
#include "browsers.h"

#include "store/recordset.h"
#include "store/schema.h"

namespace {
// What every browser shares: the refresh button's caption and the export of
// the whole table in project-number order.
BrowserWindow::Config common(const char *className, const Schema::Table &table)
{
    BrowserWindow::Config c;
    c.className = QString::fromLatin1(className);
    c.table = table.name;
    c.refreshCaption = QStringLiteral("刷新纪录");
    // The export statement is built from the table name alone, so each browser exports its own
    // table.
    c.exportSql = RecordSet::exportStatement(table.name);
    return c;
}

BrowserWindow::Config summaries()
{
    BrowserWindow::Config c = common("FrmXmzj", Schema::summary());
    c.caption = QStringLiteral("项目总结基本信息（简表统计）");
    c.barCaption = QStringLiteral("项目信息");
    c.title = QStringLiteral("项目总结基本信息表");
    // BrowserWindow puts this many spaces between the title and the export prompt in the top
    // label: 30 here, 8 to 11 in the other browsers.
    c.blanks = 30;
    c.allowButtonName = QStringLiteral("Command1");
    c.denyButtonName = QStringLiteral("Command2");
    c.refreshName = QStringLiteral("cmdChaXun");
    // Replaces the caption common() set, for this window only.
    c.refreshCaption = QStringLiteral("刷新记录");
    // Adds the second title row with the 核对 button, wired to checkDuplicates.
    c.duplicateCheck = true;
    return c;
}

BrowserWindow::Config researchers()
{
    BrowserWindow::Config c = common("FrmXmry", Schema::researchers());
    c.caption = QStringLiteral("自然科学基础研究计划项目研究人员情况统计表");
    c.barCaption = QStringLiteral("研究人员");
    c.title = QStringLiteral("自然科学基础研究计划项目研究人员情况统计表");
    c.blanks = 8;
    c.refreshName = QStringLiteral("CmdChaxun");
    return c;
}

BrowserWindow::Config results()
{
    BrowserWindow::Config c = common("FrmYjcg", Schema::results());
    c.caption = QStringLiteral("自然科学基础研究计划项目研究成果获得鉴定、获奖、专利授权情况统计表");
    c.barCaption = QStringLiteral("研究成果");
    c.title = QStringLiteral("研究成果获得鉴定、获奖、专利授权情况统计表");
    c.blanks = 8;
    c.refreshName = QStringLiteral("cmdChaXun");
    return c;
}

BrowserWindow::Config papers()
{
    BrowserWindow::Config c = common("FrmLwz", Schema::papers());
    c.caption = QStringLiteral("自然科学基础研究计划项目发表论文著作、出版专著情况统计表");
    c.barCaption = QStringLiteral("论文著作");
    c.title = QStringLiteral("项目发表论文著作、出版专著情况统计表");
    c.blanks = 11;
    c.refreshName = QStringLiteral("cmdChaXun");
    return c;
}

BrowserWindow::Config followOns()
{
    BrowserWindow::Config c = common("FrmHxxm", Schema::followOns());
    c.caption = QStringLiteral("自然科学基础研究成果推广应用和获得后续发展研究情况统计表");
    c.barCaption = QStringLiteral("推广应用");
    c.title = QStringLiteral("成果推广应用和获得后续发展研究情况统计表");
    c.blanks = 10;
    c.refreshName = QStringLiteral("CmdChaxun");
    return c;
}
}  // namespace

// The Config is built before the base constructor runs, and that constructor builds the window and
// loads the table at once.
FrmXmzj::FrmXmzj(const AppPaths &paths, QWidget *parent) : BrowserWindow(summaries(), paths, parent) {}

FrmXmry::FrmXmry(const AppPaths &paths, QWidget *parent) : BrowserWindow(researchers(), paths, parent) {}

FrmYjcg::FrmYjcg(const AppPaths &paths, QWidget *parent) : BrowserWindow(results(), paths, parent) {}

FrmLwz::FrmLwz(const AppPaths &paths, QWidget *parent) : BrowserWindow(papers(), paths, parent) {}

FrmHxxm::FrmHxxm(const AppPaths &paths, QWidget *parent) : BrowserWindow(followOns(), paths, parent) {}
