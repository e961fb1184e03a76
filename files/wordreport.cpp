#include "wordreport.h"

#include "myfilecopy.h"
#include "office/officedocuments.h"
#include "office/officejob.h"
#include "office/reportwriter.h"
#include "shell/dialogs.h"
#include "browse/officeprogress.h"
#include "store/database.h"
#include "store/fileidentity.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "store/userfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace WordReport {

namespace {

const QString kNoNumber = QStringLiteral("项目编号不能为空，请重新输入。");

// The copy of the template made for a report that did not come about goes
// again, when it is still that copy.
void removeCopy(const QString &path, const FileIdentity &copy)
{
    if (FileIdentity::of(path).sameFile(copy))
        QFile::remove(path);
}

}  // namespace

void run(QWidget *parent, const AppPaths &paths, QProgressBar *bar)
{
    Office::Jobs &jobs = Office::Jobs::instance();
    if (jobs.isBusy()) {
        Dialogs::error(parent, OfficeProgress::kBusy);
        return;
    }
    // Nothing is asked that could not be used: without an office that can
    // start, the report cannot come about.
    Office::Backend &office = Office::backend();
    Failure missing;
    if (!office.canStart(&missing)) {
        Dialogs::error(parent, missing.message);
        return;
    }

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

    {
        RecordSet summary(db);
        if (!summary.open(RecordSet::Query::forNumber(Schema::summary().name, number))) {
            Dialogs::error(parent, summary.lastError());
            return;
        }
        if (summary.count() != 1) {
            Dialogs::notice(parent, ReportWriter::kNotOneProject);
            return;
        }
    }

    const QString templatePath = QDir(paths.proPath).filePath(QStringLiteral("word.doc"));
    if (!QFileInfo(templatePath).isFile()) {
        Dialogs::error(parent, QStringLiteral("找不到Word报告模板文件：%1")
                                   .arg(QDir::toNativeSeparators(templatePath)));
        return;
    }

    const QString reportPath = Dialogs::saveFileName(
        parent, QString(), QStringLiteral("Word文件(*.doc);;所有文件(*.*)"), number + QStringLiteral(".doc"));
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
    const FileIdentity copy = FileIdentity::of(reportPath);

    // The office's part runs as an office job: it reads the project through
    // a connection of its own, fills the report and shows it. A report that
    // does not come about (a failure, or cancelled) leaves nothing: its
    // document is closed in the office and the copy of the template goes.
    QPointer<QWidget> owner(parent);
    const QString dbPath = paths.dbPath;
    const bool started = jobs.start(
        office,
        [reportPath, dbPath, number](Office::Backend &o, Failure *failure) {
            return ReportWriter::makeReport(o, reportPath, dbPath, number, failure);
        },
        [owner, reportPath, copy](const Failure &failure) {
            if (!failure.isSet())
                return;
            removeCopy(reportPath, copy);
            if (!failure.is(Failure::Cancelled))
                Dialogs::error(owner, failure.message);
        });
    if (!started) {
        removeCopy(reportPath, copy);
        Dialogs::error(parent, OfficeProgress::kBusy);
        return;
    }
    OfficeProgress::show(parent, QStringLiteral("生成Word报告"));
}

}  // namespace WordReport
