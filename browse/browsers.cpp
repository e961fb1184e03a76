#include "browsers.h"

namespace {
// Each window's texts: caption, table, bar caption, title and its blanks,
// which of Command1/Command2 allows, the refresh button, the export text.
BrowserWindow::Config config(const char *cls, const QString &caption, const QString &table,
                             const QString &bar, const QString &title, int blanks, bool allowIsCommand1,
                             const char *refreshName, const QString &refreshCaption,
                             const QString &exportSql, bool duplicateCheck = false)
{
    BrowserWindow::Config c;
    c.className = QString::fromLatin1(cls);
    c.caption = caption;
    c.table = table;
    c.barCaption = bar;
    c.title = title;
    c.blanks = blanks;
    c.allowIsCommand1 = allowIsCommand1;
    c.refreshName = QString::fromLatin1(refreshName);
    c.refreshCaption = refreshCaption;
    c.exportSql = exportSql;
    c.duplicateCheck = duplicateCheck;
    return c;
}
}  // namespace

FrmXmzj::FrmXmzj(const AppPaths &paths, QWidget *parent)
    : BrowserWindow(config("FrmXmzj", QStringLiteral("项目总结基本信息（简表统计）"), QStringLiteral("项目简表"),
                           QStringLiteral("项目信息"), QStringLiteral("项目总结基本信息表"), 30, true,
                           "cmdChaXun", QStringLiteral("刷新记录"),
                           QStringLiteral("select * from 项目简表  order by 项目编号"), true),
                    paths, parent)
{
}

FrmXmry::FrmXmry(const AppPaths &paths, QWidget *parent)
    : BrowserWindow(config("FrmXmry", QStringLiteral("自然科学基础研究计划项目研究人员情况统计表"),
                           QStringLiteral("研究人员"), QStringLiteral("研究人员"),
                           QStringLiteral("自然科学基础研究计划项目研究人员情况统计表"), 8, false, "CmdChaxun",
                           QStringLiteral("刷新纪录"), QStringLiteral("select * from 研究人员 order by 项目编号")),
                    paths, parent)
{
}

FrmYjcg::FrmYjcg(const AppPaths &paths, QWidget *parent)
    : BrowserWindow(config("FrmYjcg",
                           QStringLiteral("自然科学基础研究计划项目研究成果获得鉴定、获奖、专利授权情况统计表"),
                           QStringLiteral("研究成果"), QStringLiteral("研究成果"),
                           QStringLiteral("研究成果获得鉴定、获奖、专利授权情况统计表"), 8, false, "cmdChaXun",
                           QStringLiteral("刷新纪录"), QStringLiteral("select * from 研究成果  order by 项目编号")),
                    paths, parent)
{
}

FrmLwz::FrmLwz(const AppPaths &paths, QWidget *parent)
    : BrowserWindow(config("FrmLwz", QStringLiteral("自然科学基础研究计划项目发表论文著作、出版专著情况统计表"),
                           QStringLiteral("论文著"), QStringLiteral("论文著作"),
                           QStringLiteral("项目发表论文著作、出版专著情况统计表"), 11, false, "cmdChaXun",
                           QStringLiteral("刷新纪录"), QStringLiteral("select * from 论文著  order by 项目编号")),
                    paths, parent)
{
}

FrmHxxm::FrmHxxm(const AppPaths &paths, QWidget *parent)
    : BrowserWindow(config("FrmHxxm", QStringLiteral("自然科学基础研究成果推广应用和获得后续发展研究情况统计表"),
                           QStringLiteral("后续项目"), QStringLiteral("推广应用"),
                           QStringLiteral("成果推广应用和获得后续发展研究情况统计表"), 10, false, "CmdChaxun",
                           QStringLiteral("刷新纪录"), QStringLiteral("select * from 后续项目  order by 项目编号")),
                    paths, parent)
{
}
