#include "wordreport.h"

#include "myfilecopy.h"
#include "progressreveal.h"
#include "office/officedocuments.h"
#include "office/officejob.h"
#include "office/reportwriter.h"
#include "shell/dialogs.h"
#include "browse/officeprogress.h"
#include "store/database.h"
#include "store/filereplacement.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "store/userfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>

#include <functional>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WordReport {

namespace {

const QString kNoNumber = QStringLiteral("项目编号不能为空，请重新输入。");
const QString kCopyingStep = QStringLiteral("正在复制报告模板…");

// The window's bar follows the copy of the template as a copy on the window
// thread moves it: from its minimum, one step a block, shown once the copy
// has run for half a second and hidden again when the copy ends. Returns
// what stops the following (for a job that did not start).
std::function<void()> followCopy(QProgressBar *bar)
{
    if (!bar)
        return [] {};
    struct Follow {
        QElapsedTimer clock;
        bool wasHidden = false;
        bool revealed = false;
        bool ended = false;
        QMetaObject::Connection progressed, busy;
    };
    const auto f = std::make_shared<Follow>();
    const QPointer<QProgressBar> guard(bar);
    f->clock.start();
    f->wasHidden = bar->isHidden();
    bar->setValue(bar->minimum());
    const auto end = [f, guard] {
        if (f->ended)
            return;
        f->ended = true;
        QObject::disconnect(f->progressed);
        QObject::disconnect(f->busy);
        if (guard && f->revealed && f->wasHidden)
            guard->hide();
    };
    Office::Jobs &jobs = Office::Jobs::instance();
    // Connected before the job starts: its first steps are told across
    // threads as they happen.
    f->progressed = QObject::connect(
        &jobs, &Office::Jobs::progressed, bar, [f, guard, end](const QString &step, qint64 done, qint64 total) {
            if (f->ended || !guard)
                return;
            if (step != kCopyingStep) {
                end();
                return;
            }
            if (total > 0) {
                guard->setMaximum(int(qMin<qint64>(total, std::numeric_limits<int>::max())));
                guard->setValue(int(qBound(qint64(guard->minimum()), done, qint64(guard->maximum()))));
            }
            if (!f->revealed && f->clock.elapsed() >= ProgressReveal::kDefaultDelayMs) {
                f->revealed = true;
                guard->show();
            }
        });
    f->busy = QObject::connect(&jobs, &Office::Jobs::busyChanged, bar, [end](bool busy) {
        if (!busy)
            end();
    });
    return end;
}

// Asks for the number of the project to report on; empty, the user told why
// where there is something to tell, unless it names exactly one project.
QString askProjectNumber(QWidget *parent, Database &db)
{
    const Dialogs::WindowGuard guard(parent);
    const QString number =
        Dialogs::input(parent, QStringLiteral("请输入所要生成Word报告的项目编号。"));
    if (guard.gone())
        return QString();
    if (number.isEmpty()) {
        Dialogs::notice(parent, kNoNumber);
        return QString();
    }
    RecordSet summary(db);
    if (!summary.open(RecordSet::Query::forNumber(Schema::summary().name, number))) {
        Dialogs::error(parent, summary.lastError());
        return QString();
    }
    if (summary.count() != 1) {
        Dialogs::notice(parent, ReportWriter::kNotOneProject);
        return QString();
    }
    return number;
}

// The office job's work: the template copied to a temporary file beside the
// report's name, filled and stored there, then put under the name.
bool copyTemplateAndFill(Office::Backend &o, const QString &templatePath, const QString &reportPath,
                         const QString &dbPath, const QString &number, mode_t reportMode, Failure *failure)
{
    Office::Job::step(kCopyingStep);
    const FileCopy::Progress told = [](qint64 done, qint64 total) {
        Office::Job::progress(done, total);
        return !Office::Job::cancelled();
    };
    int templateFd = -1;
    FileCopy::Source source;
    const bool opened = FileCopy::openSource(templatePath, &templateFd, &source, failure);
    const struct CloseTemplate {
        int &fd;
        ~CloseTemplate()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closeTemplate{templateFd};
    if (!opened)
        return false;
    const QString refusal = FileCopy::destinationRefusal(templatePath, reportPath);
    if (!refusal.isEmpty())
        return Failure::set(failure, Failure::FileSystem, refusal);
    FileReplacement report(reportPath);
    if (!report.begin(reportMode, failure) || !FileCopy::copyInto(source, report, told, failure))
        return false;  // the chosen name as it was
    return ReportWriter::makeReport(o, report, dbPath, number, failure);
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

    const QString number = askProjectNumber(parent, db);
    if (number.isEmpty())
        return;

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
    // The office's part runs as an office job, off the window thread: it
    // copies the template to a temporary file beside the chosen name, reads
    // the project through a connection of its own, fills the report and
    // stores it there, and only then renames it over the chosen name and
    // shows it (see FileReplacement). A report that does not come about (a
    // failure, cancelled, or the program killed) leaves the chosen name as
    // it was, on every file system. The report holds the project's data: a
    // new file gets the database's mode, a replaced one keeps its own.
    QPointer<QWidget> owner(parent);
    const QString dbPath = paths.dbPath;
    struct stat dbStat {};
    const mode_t reportMode = ::stat(QFile::encodeName(dbPath).constData(), &dbStat) == 0 ? (dbStat.st_mode & 0777) : 0600;
    const std::function<void()> stopFollowing = followCopy(bar);
    const bool started = jobs.start(
        office,
        [templatePath, reportPath, dbPath, number, reportMode](Office::Backend &o, Failure *failure) {
            return copyTemplateAndFill(o, templatePath, reportPath, dbPath, number, reportMode, failure);
        },
        [owner](const Failure &failure) {
            if (failure.isSet() && !failure.is(Failure::Cancelled))
                Dialogs::error(owner, failure.message);
        });
    if (!started) {
        stopFollowing();
        Dialogs::error(parent, OfficeProgress::kBusy);
        return;
    }
    OfficeProgress::show(parent, QStringLiteral("生成Word报告"));
}

}  // namespace WordReport