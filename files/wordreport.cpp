#include "wordreport.h"

#include "myfilecopy.h"
#include "progressreveal.h"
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
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QRandomGenerator>

#include <functional>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WordReport {

namespace {

const QString kNoNumber = QStringLiteral("项目编号不能为空，请重新输入。");
const QString kCopyingStep = QStringLiteral("正在复制报告模板…");

// An earlier file under the chosen name, kept under a second name while the
// report is made (a hard link beside it, named as a copy's temporary file so
// that it goes should the program be killed, and locked meanwhile so that no
// copy takes it for a leftover): a report that does not come about puts it
// back in place of its copy of the template.
class EarlierFile
{
public:
    // path may be a link: what it leads to is what the copy replaces.
    explicit EarlierFile(const QString &path) : m_path(QFileInfo(path).canonicalFilePath())
    {
        if (m_path.isEmpty())
            m_path = path;
        const QByteArray name = QFile::encodeName(m_path);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return;  // nothing there, or no regular file: nothing to keep
        const QFileInfo fi(m_path);
        const QString keep = fi.absoluteDir().filePath(
            QStringLiteral(".%1.partial-%2-%3")
                .arg(fi.fileName())
                .arg(::getpid())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        const QByteArray keepName = QFile::encodeName(keep);
        if (::link(name.constData(), keepName.constData()) != 0)
            return;  // no second name on this file system: the copy replaces it
        m_fd = ::open(keepName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX | LOCK_NB);
        m_keep = keep;
    }
    ~EarlierFile()
    {
        if (!m_keep.isEmpty())
            ::unlink(QFile::encodeName(m_keep).constData());
        if (m_fd >= 0)
            ::close(m_fd);
    }
    EarlierFile(const EarlierFile &) = delete;
    EarlierFile &operator=(const EarlierFile &) = delete;

    // The report did not come about: when the chosen name still holds its
    // copy of the template, the earlier file takes its place again, or the
    // copy goes when there was none. A file put there since stays.
    void undo(const FileIdentity &copy)
    {
        if (!FileIdentity::of(m_path).sameFile(copy))
            return;
        if (m_keep.isEmpty()) {
            QFile::remove(m_path);
            return;
        }
        if (::rename(QFile::encodeName(m_keep).constData(), QFile::encodeName(m_path).constData()) == 0)
            m_keep.clear();
    }

private:
    QString m_path;
    QString m_keep;  // the second name of the earlier file, if kept
    int m_fd = -1;   // holds the lock on it
};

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

    const Dialogs::WindowGuard guard(parent);
    const QString number =
        Dialogs::input(parent, QStringLiteral("请输入所要生成Word报告的项目编号。"));
    if (guard.gone())
        return;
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
    // The office's part runs as an office job, off the window thread: it
    // copies the template to the chosen file, reads the project through a
    // connection of its own, fills the report and shows it. A report that
    // does not come about (a failure, or cancelled) leaves the chosen name
    // as it was: the copy is written under a temporary name and renamed only
    // when whole, its document is closed in the office, and, inside the job,
    // the finished copy goes again (an earlier file back in its place) when
    // the name still holds that copy.
    QPointer<QWidget> owner(parent);
    const QString dbPath = paths.dbPath;
    const std::function<void()> stopFollowing = followCopy(bar);
    const bool started = jobs.start(
        office,
        [templatePath, reportPath, dbPath, number](Office::Backend &o, Failure *failure) {
            Office::Job::step(kCopyingStep);
            const FileCopy::Progress told = [](qint64 done, qint64 total) {
                Office::Job::progress(done, total);
                return !Office::Job::cancelled();
            };
            EarlierFile earlier(reportPath);
            if (!MyFileCopy(templatePath, reportPath, told, failure))
                return false;  // the chosen name as it was
            const FileIdentity copy = FileIdentity::of(reportPath);
            if (ReportWriter::makeReport(o, reportPath, dbPath, number, failure))
                return true;
            earlier.undo(copy);
            return false;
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
