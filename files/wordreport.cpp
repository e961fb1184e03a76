#include "wordreport.h"

#include "myfilecopy.h"
#include "office/reportwriter.h"
#include "shell/dialogs.h"
#include "store/database.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "store/userfiles.h"

#include <QDir>
#include <QFileInfo>

namespace WordReport {

namespace {

const QString kNoNumber = QStringLiteral("项目编号不能为空，请重新输入。");
const QString kNotOneProject =
    QStringLiteral("该编号的项目信息不存在，或是存在多个符合条件的项目，请再次确认！");

}  // namespace

void run(QWidget *parent, const AppPaths &paths, QProgressBar *bar)
{
    Database db(paths.dbPath);
    if (!db.isOpen()) {
        Dialogs::error(parent, db.lastError());
        return;
    }

    const QString number =
        Dialogs::input(parent, QStringLiteral("请输入所要生成Word报告的项目编号。"));
    if (number.isEmpty()) {
        Dialogs::notice(parent, kNoNumber);
        return;
    }

    RecordSet summary(db);
    if (!summary.open(RecordSet::Query::forNumber(Schema::summary().name, number))) {
        Dialogs::error(parent, summary.lastError());
        return;
    }
    if (summary.count() != 1) {
        Dialogs::notice(parent, kNotOneProject);
        return;
    }
    summary.moveFirst();

    const QString templatePath = QDir(paths.proPath).filePath(QStringLiteral("word.doc"));
    if (!QFileInfo(templatePath).isFile()) {
        Dialogs::error(parent, QStringLiteral("找不到Word报告模板文件：%1")
                                   .arg(QDir::toNativeSeparators(templatePath)));
        return;
    }

    const QString reportPath = Dialogs::saveFileName(
        parent, QString(), QStringLiteral("Word文件(*.doc);;所有文件(*.*)"));
    if (reportPath.isEmpty())
        return;  // cancelled: nothing to make

    // Never over the template, the database or the program, nor into a pipe
    // or a device.
    const QString refusal = UserFiles::writeRefusal(reportPath, {paths.dbPath, paths.proPath});
    if (!refusal.isEmpty()) {
        Dialogs::error(parent, refusal);
        return;
    }
    Failure copyFailure;
    if (!MyFileCopy(templatePath, reportPath, bar, &copyFailure)) {
        Dialogs::error(parent, copyFailure.message);
        return;
    }

    // The detail sections; one that cannot be opened is left out.
    RecordSet researchers(db), results(db), papers(db), followOns(db);
    const auto openDetail = [&](RecordSet &rs, const Schema::Table &table) -> RecordSet * {
        return rs.open(RecordSet::Query::forNumber(table.name, number)) ? &rs : nullptr;
    };
    ReportWriter::Sources sources;
    sources.summary = &summary;
    sources.researchers = openDetail(researchers, Schema::researchers());
    sources.results = openDetail(results, Schema::results());
    sources.papers = openDetail(papers, Schema::papers());
    sources.followOns = openDetail(followOns, Schema::followOns());

    QString failure;
    {
        Dialogs::BusyCursor busy;
        ReportWriter::showReport(reportPath, sources, &failure);
    }
    if (!failure.isEmpty())
        Dialogs::error(parent, failure);
}

}  // namespace WordReport
