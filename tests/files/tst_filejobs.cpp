// The long work of the file windows (backup, upload file, import, clearing)
// runs off the GUI thread: the window keeps turning its event loop, shows
// what is happening, disables what would conflict, and can be cancelled or
// closed in the middle without anything being left half done.

#include "common/datahome.h"
#include "common/dialoganswerer.h"
#include "common/files.h"
#include "common/fixture.h"
#include "common/loopgaps.h"
#include "common/sqltext.h"
#include "common/widgets.h"
#include "bench/generator.h"
#include "browse/browsers.h"
#include "browse/browserwindow.h"
#include "browse/recordmodel.h"
#include "common/officejobs.h"
#include "files/frmjswj.h"
#include "files/frmscwj.h"
#include "files/frmword.h"
#include "files/uploadfile.h"
#include "office/officejob.h"
#include "officesupport/recordingoffice.h"
#include "shell/windowregistry.h"
#include "store/uploadstore.h"
#include "store/database.h"
#include "store/failure.h"
#include "store/filework.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QThread>
#include <QPushButton>
#include <QStorageInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

constexpr qint64 kGiB = qint64(1) << 30;

const char *kRows = R"SQL(
insert into 项目简表 (项目编号,项目名称,资助经费) values ('A-1','第一个项目',1.5),('B-2','第二个项目',NULL);
insert into 研究人员 (项目编号,人员姓名) values ('A-1','张三'),('B-2','李四');
insert into 研究成果 (项目编号,成果名称,完成者) values ('A-1','成果','');
insert into 论文著 (项目编号,论著名称) values ('B-2','论文');
insert into 后续项目 (项目编号,获得经费) values ('A-1',2);
)SQL";

// Grows a database file to length bytes without writing them: the engine
// goes by the page count in its header and never reads the zeros behind.
bool growSparse(const QString &path, qint64 length)
{
    return ::truncate(QFile::encodeName(path).constData(), off_t(length)) == 0;
}

bool roomFor(const QString &dir, qint64 bytes)
{
    const QStorageInfo storage(dir);
    return storage.isValid() && storage.bytesAvailable() > bytes;
}

// The first bytes of a file (its header and first pages).
QByteArray head(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(1 << 20) : QByteArray("<missing>");
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The database of dir given the rows above.
bool withRows(ProgramDir &dir)
{
    bool ok = false;
    dir.sqlite(QString::fromUtf8(kRows), &ok);
    return ok;
}

// The rows of the five tables in all.
qint64 rowsIn(const QString &db)
{
    qint64 n = 0;
    for (const QString &t : kFiveTables)
        n += ProgramDir::sqlite(db, QStringLiteral("select count(*) from \"%1\";").arg(t)).toLongLong();
    return n;
}

QStringList privateCopies()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("lintora-upload-*")}, QDir::AllEntries | QDir::Hidden);
}

// The column of a grid's model under this heading, -1 if none.
int columnNamed(const QAbstractItemModel *m, const QString &heading)
{
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == heading)
            return c;
    return -1;
}

// Which of these buttons of the window are enabled, in this order.
QStringList enabledOf(QWidget *w, const QStringList &names)
{
    QStringList enabled;
    for (const QString &name : names)
        if (button(w, name)->isEnabled())
            enabled << name;
    return enabled;
}

// Calls act every few milliseconds, from the event loop (so also while a
// click handler waits for its work), until it returns true.
class WhileWorking : public QObject
{
public:
    explicit WhileWorking(std::function<bool()> act) : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!m_done && m_act())
                m_done = true;
        });
        m_timer.start();
    }
    bool done() const { return m_done; }

private:
    std::function<bool()> m_act;
    QTimer m_timer;
    bool m_done = false;
};

// The widgets of a window's work, by objectName.
struct JobWidgets {
    QProgressBar *bar;
    QLabel *text;
    QPushButton *cancel;
};
JobWidgets jobWidgets(QWidget *w, const QString &row)
{
    return {w->findChild<QProgressBar *>(QStringLiteral("ProgressBar") + row),
            w->findChild<QLabel *>(QStringLiteral("ProgressText") + row),
            w->findChild<QPushButton *>(QStringLiteral("CmdCancel") + row)};
}

// Shows the window and finds the widgets of its work.
bool showWithJob(QWidget *w, const QString &row, JobWidgets *job)
{
    w->show();
    *job = jobWidgets(w, row);
    return QTest::qWaitForWindowExposed(w) && job->bar && job->text && job->cancel;
}

// What was seen of a window while its work ran.
struct Seen {
    bool barShown = false;
    QString text;
    QStringList enabledButtons;  // of the window's buttons other than the cancel button
};
Seen look(QWidget *w, const JobWidgets &job)
{
    Seen s;
    s.barShown = job.bar->isVisible() && job.cancel->isVisible() && job.text->isVisible();
    s.text = job.text->text();
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b != job.cancel && b->isEnabled())
            s.enabledButtons << b->objectName();
    return s;
}

// A window of the file services and the button that starts its copy.
struct CopyWindow {
    QString name;
    QString button;
    QString row;        // of ProgressBar<row>, ProgressText<row>, CmdCancel<row>
    QString text;       // what the work says it does
    QString cancelled;  // the notice after a cancel, %1 the chosen file
};
const CopyWindow kBackup{QStringLiteral("FrmWord"), QStringLiteral("Command3"), QStringLiteral("2"),
                         QStringLiteral("正在备份数据文件…"), QStringLiteral("备份已取消，没有写入文件“%1”。")};
const CopyWindow kUpload{QStringLiteral("FrmScwj"), QStringLiteral("Command1"), QStringLiteral("1"),
                         QStringLiteral("正在生成上传文件…"), QStringLiteral("上传文件的生成已取消，没有写入文件“%1”。")};
const CopyWindow &copyWindow(const QString &name) { return name == kBackup.name ? kBackup : kUpload; }

QWidget *makeWindow(const QString &name, const AppPaths &paths)
{
    if (name == QLatin1String("FrmWord"))
        return new FrmWord(paths);
    if (name == QLatin1String("FrmScwj"))
        return new FrmScwj(paths);
    return new FrmJswj(paths);
}

// The button that starts the window's work clicked, the file chosen and the
// notice at the end answered: the event loop, counted from the file
// dialog's close to the notice's showing, keeps turning while the work runs
// (LoopGaps::keptTurning).
void clickWatchingTheLoop(QWidget *w, const QString &startButton, const QString &file, const QString &notice)
{
    bool clicked = false;
    LoopGaps gaps([&] { return clicked && !QApplication::activeModalWidget(); });
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(file));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    clicked = true;
    click(w, startButton);
    clicked = false;
    gaps.stop();

    QCOMPARE(answer.pending(), 0);
    checkNotice(answer.seen().constLast(), notice);
    // The loop did turn while the work ran, and never stopped for long.
    QVERIFY2(gaps.keptTurning(), qPrintable(gaps.summary()));
}

// A window inside a main window's area, as in the program; the window and
// its frame go when closed.
struct InArea {
    QMdiArea area;
    QWidget *inner;
    QPointer<QWidget> w;
    QPointer<QMdiSubWindow> sub;

    explicit InArea(QWidget *window) : inner(window), w(window)
    {
        area.resize(1000, 700);
        inner->setAttribute(Qt::WA_DeleteOnClose);
        sub = area.addSubWindow(inner);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        area.show();
        sub->show();
    }

    // The window closed as soon as working() says its work runs, the work
    // started by a click on startButton with file chosen: the close waits
    // for the work to stop, then both go, and nothing but the file dialog
    // was shown.
    void closeWhileWorking(const JobWidgets &job, const QString &startButton, const QString &file,
                           const std::function<bool()> &working, const char *endedFirst)
    {
        bool closedAtOnce = true;
        WhileWorking closer([&] {
            if (!job.cancel->isVisible() || !working())
                return false;
            closedAtOnce = sub->close();
            return true;
        });
        DialogAnswerer answer;
        answer.push(DialogAnswerer::chooseFile(file));
        click(inner, startButton);
        QVERIFY2(closer.done(), endedFirst);
        QVERIFY(!closedAtOnce);  // held open until the work had stopped
        QTRY_VERIFY(!w);
        QTRY_VERIFY(!sub);
        QCOMPARE(answer.seen().size(), 1);
        QVERIFY(!answer.seen().at(0).unexpected);
    }
};

// An office whose opening of a file holds until released: its job runs as
// long as a test wants. Released and waited for at the end.
struct HeldOffice {
    Office::RecordingBackend office;
    std::atomic<bool> release{false};

    HeldOffice()
    {
        office.onOpen = [this] {
            while (!release) {
                Office::Job::alive();
                QThread::msleep(5);
            }
        };
        Office::setBackend(&office);
    }
    ~HeldOffice()
    {
        release = true;
        waitForOfficeJob(30000);
        Office::setBackend(nullptr);
    }
};

// --drive-end <window> <database> <destination>: the program ends (its last
// window closed) while the window copies the database; prints what it saw.
int driveProgramEnd(int argc, char **argv)
{
    QApplication app(argc, argv);
    const CopyWindow &cw = copyWindow(QString::fromLocal8Bit(argv[2]));
    const QString dbPath = QString::fromLocal8Bit(argv[3]);
    const QString dest = QString::fromLocal8Bit(argv[4]);
    std::unique_ptr<QWidget> w(makeWindow(cw.name, AppPaths{QFileInfo(dbPath).absolutePath(), dbPath}));
    w->show();
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(dest));
    const JobWidgets job = jobWidgets(w.get(), cw.row);
    bool quitDuringWork = false;
    WhileWorking ending([&] {
        if (!job.cancel->isVisible())
            return false;
        quitDuringWork = true;
        w->close();  // the user closes the program's window: the program ends
        QCoreApplication::quit();
        return true;
    });
    QTimer::singleShot(0, w.get(), [&] { QTest::mouseClick(button(w.get(), cw.button), Qt::LeftButton); });
    const int rc = app.exec();
    std::printf("exec %d quit-during-work %d dialogs %d\n", rc, int(quitDuringWork), int(answer.seen().size()));
    for (const SeenDialog &s : answer.seen())
        std::printf("dialog %s %s\n", qPrintable(s.kind), qPrintable(s.text));
    std::fflush(stdout);
    w.reset();
    return 0;
}

}  // namespace

class TestFileJobs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void backupKeepsTheWindowTurning();
    void cancelMidCopy_data();
    void cancelMidCopy();
    void closingMidCopy_data();
    void closingMidCopy();
    void programEndMidCopy_data();
    void programEndMidCopy();
    void clearingStopsBeforeItsCommit_data();
    void clearingStopsBeforeItsCommit();
    void importKeepsTheWindowTurning();
    void cancelMidImport();
    void cancelInsideTheSecondFileOfARun();
    void closingMidImport();
    void checkStopsInsideItsStatements_data();
    void checkStopsInsideItsStatements();
    void takingTheFileStops_data();
    void takingTheFileStops();
    void workOfTwoWindowsRunsOneAtATime();
    void saveDuringFileWorkIsRefusedAtOnce_data();
    void saveDuringFileWorkIsRefusedAtOnce();
    void backupAndClearingWaitForTheReport();
    void backupAndClearingFollowTheOfficeJob_data();
    void backupAndClearingFollowTheOfficeJob();
    void officeJobDuringABackup_data();
    void officeJobDuringABackup();

private:
    // A large upload file (made once): its path, and its rows in all.
    QString largeUpload();
    qint64 m_uploadRows = 0;
    QString m_upload;
    // One twice as large (made once), whose import goes on well past the
    // moment the cancel button shows, so that a cancel or a close lands in
    // the middle of its rows rather than on its commit.
    QString longUpload();
    qint64 m_longUploadRows = 0;
    QString m_longUpload;
    // The generated upload file of that many projects at name, made once
    // into *path with its rows counted into *rows.
    QString generatedUpload(const QString &name, int projects, quint64 seed, QString *path, qint64 *rows);
    QTemporaryDir m_temp;  // the temporary folder of the program under test
    // A program directory whose database holds the rows above and is
    // length bytes long.
    bool bigDatabase(ProgramDir &dir, qint64 length);
    QTemporaryDir m_out;  // where the copies go
};

void TestFileJobs::initTestCase()
{
    // The file dialogs remember their folder in the user's data folder: a private one.
    static PrivateDataHome home;
    QVERIFY(m_out.isValid());
    // A temporary folder of this test's own, so that what the import leaves
    // there (its private copies) can be seen.
    QVERIFY(m_temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    QCOMPARE(QDir(QDir::tempPath()).canonicalPath(), QDir(m_temp.path()).canonicalPath());
}

QString TestFileJobs::generatedUpload(const QString &name, int projects, quint64 seed, QString *made, qint64 *rows)
{
    if (!made->isEmpty())
        return *made;
    const QString path = m_out.filePath(name);
    BenchData::Options options;
    options.projects = projects;
    options.seed = seed;
    options.firstNumber = 20300000;
    QString error;
    if (!BenchData::generate(path, options, &error)) {
        qWarning("%s", qPrintable(error));
        return QString();
    }
    *rows = rowsIn(path);
    *made = path;
    return path;
}

QString TestFileJobs::longUpload()
{
    // About 460,000 rows, 320 MB.
    return generatedUpload(QStringLiteral("更大的上传文件.mdb"), 24000, 3, &m_longUpload, &m_longUploadRows);
}

QString TestFileJobs::largeUpload()
{
    // About 230,000 rows, 160 MB.
    return generatedUpload(QStringLiteral("大的上传文件.mdb"), 12000, 2, &m_upload, &m_uploadRows);
}

bool TestFileJobs::bigDatabase(ProgramDir &dir, qint64 length)
{
    return withRows(dir) && dir.isValid() && growSparse(dir.dbPath(), length);
}

void TestFileJobs::backupKeepsTheWindowTurning()
{
    // A backup of a gigabyte: the event loop keeps turning while the copy
    // runs (see LoopGaps for the verdict).
    QTemporaryDir out;
    QVERIFY(out.isValid());
    if (!roomFor(out.path(), kGiB + kGiB / 2))
        QSKIP("less than 1.5 GiB free in the temporary folder for the copy of a gigabyte");
    ProgramDir dir;
    QVERIFY(bigDatabase(dir, kGiB));
    const QString dest = QDir(out.path()).filePath(QStringLiteral("备份 大.mdb"));

    FrmWord w(dir.paths());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QPushButton *backUp = button(&w, QStringLiteral("Command3"));
    clickWatchingTheLoop(&w, QStringLiteral("Command3"), dest, QStringLiteral("数据备份完成!"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(QFileInfo(dest).size(), kGiB);
    QCOMPARE(head(dest), head(dir.dbPath()));
    QCOMPARE(entries(out.path()), QStringList{QFileInfo(dest).fileName()});
    QVERIFY(backUp->isEnabled());
}

void TestFileJobs::cancelMidCopy_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("earlier");  // a file of the chosen name there before
    QTest::newRow("backup") << kBackup.name << false;
    QTest::newRow("backup over an earlier file") << kBackup.name << true;
    QTest::newRow("upload file") << kUpload.name << false;
    QTest::newRow("upload file over an earlier file") << kUpload.name << true;
}

void TestFileJobs::cancelMidCopy()
{
    // The cancel button beside the bar, pressed while the copy runs: nothing
    // under the chosen name (an earlier file there whole), no temporary file.
    QFETCH(QString, window);
    QFETCH(bool, earlier);
    const CopyWindow &cw = copyWindow(window);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    if (!roomFor(out.path(), 2 * kGiB))
        QSKIP("less than 2 GiB free in the temporary folder for the part of a copy made before its cancel");
    ProgramDir dir;
    QVERIFY(bigDatabase(dir, 4 * kGiB));  // long enough to be cancelled in the middle
    const QByteArray dbHead = head(dir.dbPath());
    const QString dest = QDir(out.path()).filePath(QStringLiteral("副本 %1.mdb").arg(window));
    const QByteArray before = earlier ? QByteArray(300000, 'e') : QByteArray("<missing>");
    if (earlier)
        QVERIFY(writeFile(dest, before));

    std::unique_ptr<QWidget> w(makeWindow(window, dir.paths()));
    JobWidgets job;
    QVERIFY(showWithJob(w.get(), cw.row, &job));
    QVERIFY(job.cancel->isHidden() && job.text->isHidden());
    const QStringList enabledBefore = look(w.get(), job).enabledButtons;

    Seen during;
    int barValue = -1, barMaximum = -1;
    WhileWorking canceller([&] {
        if (!job.cancel->isVisible() || job.bar->value() <= job.bar->minimum())
            return false;
        during = look(w.get(), job);
        barValue = job.bar->value();
        barMaximum = job.bar->maximum();
        QTest::mouseClick(job.cancel, Qt::LeftButton);
        return true;
    });
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(dest));
    if (earlier)
        answer.push(DialogAnswerer::button(QMessageBox::Yes));  // replace it?
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), cw.button);

    QVERIFY2(canceller.done(), "the cancel button never showed while the copy ran");
    QVERIFY(during.barShown);
    QCOMPARE(during.text, cw.text);
    QCOMPARE(during.enabledButtons, QStringList());  // every button that starts work disabled
    QVERIFY2(barValue > 0 && barValue < barMaximum, qPrintable(QStringLiteral("%1 of %2").arg(barValue).arg(barMaximum)));
    QCOMPARE(answer.pending(), 0);
    checkNotice(answer.seen().constLast(), cw.cancelled.arg(QDir::toNativeSeparators(dest)));
    QVERIFY(readFile(dest) == before);
    QCOMPARE(entries(out.path()), earlier ? QStringList{QFileInfo(dest).fileName()} : QStringList());
    QCOMPARE(head(dir.dbPath()), dbHead);
    // The window as before: its buttons back, the bar and its companions hidden.
    const Seen after = look(w.get(), job);
    QCOMPARE(after.enabledButtons, enabledBefore);
    QVERIFY(job.bar->isHidden() && job.text->isHidden() && job.cancel->isHidden());
}

void TestFileJobs::closingMidCopy_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("backup") << kBackup.name;
    QTest::newRow("upload file") << kUpload.name;
}

void TestFileJobs::closingMidCopy()
{
    // The window, a child of the main window's area as in the program, is
    // closed while it copies: the copy is cancelled, the window closes once
    // it has ended, and nothing is written.
    QFETCH(QString, window);
    const CopyWindow &cw = copyWindow(window);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    if (!roomFor(out.path(), 2 * kGiB))
        QSKIP("less than 2 GiB free in the temporary folder for the part of a copy made before its close");
    ProgramDir dir;
    QVERIFY(bigDatabase(dir, 4 * kGiB));
    const QString dest = QDir(out.path()).filePath(QStringLiteral("关闭.mdb"));

    InArea a(makeWindow(window, dir.paths()));
    QVERIFY(QTest::qWaitForWindowExposed(&a.area));
    const JobWidgets job = jobWidgets(a.inner, cw.row);
    QVERIFY(job.bar && job.text && job.cancel);
    // Only the file dialog: no message about a copy that was cancelled by the close.
    a.closeWhileWorking(job, cw.button, dest, [] { return true; },
                        "the copy ended before the window could be closed in its middle");
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!QFile::exists(dest));
    QCOMPARE(entries(out.path()), QStringList());
}

void TestFileJobs::programEndMidCopy_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("backup") << kBackup.name;
    QTest::newRow("upload file") << kUpload.name;
}

void TestFileJobs::programEndMidCopy()
{
    // The program ends while a window copies: the copy is cancelled and
    // waited for, the program ends cleanly, and nothing is written.
    QFETCH(QString, window);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    if (!roomFor(out.path(), 2 * kGiB))
        QSKIP("less than 2 GiB free in the temporary folder for the part of a copy made before the end");
    ProgramDir dir;
    QVERIFY(bigDatabase(dir, 4 * kGiB));
    const QString dest = QDir(out.path()).filePath(QStringLiteral("结束.mdb"));
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--drive-end"), window, dir.dbPath(), dest, QStringLiteral("-platform"),
             QGuiApplication::platformName()});
    QVERIFY(p.waitForFinished(120000));
    const QString said = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(said.startsWith(QStringLiteral("exec 0 quit-during-work 1 dialogs 1\ndialog file")), qPrintable(said));
    QVERIFY(!QFile::exists(dest));
    QCOMPARE(entries(out.path()), QStringList());
}

void TestFileJobs::clearingStopsBeforeItsCommit_data()
{
    QTest::addColumn<qint64>("stopAt");  // the step whose report is answered "stop"
    for (qint64 step = 0; step <= 5; ++step)
        QTest::newRow(qPrintable(QStringLiteral("step %1").arg(step))) << step;
}

void TestFileJobs::clearingStopsBeforeItsCommit()
{
    // A clearing stopped at any of its steps before the commit deletes
    // nothing: the database file byte for byte as it was.
    QFETCH(qint64, stopAt);
    ProgramDir dir;
    QVERIFY(withRows(dir));
    const QByteArray before = fileHash(dir.dbPath());
    const QString rows = dumpTables(dir.dbPath());
    QVector<QPair<qint64, qint64>> told;
    Failure failure;
    {
        Database db(dir.dbPath());
        QVERIFY(!UploadStore::clearAll(db, [&](qint64 done, qint64 total) {
            told.append({done, total});
            return done != stopAt;
        }, &failure));
    }
    QCOMPARE(failure.code, int(Failure::Cancelled));
    QCOMPARE(failure.message, QStringLiteral("清空已取消，没有删除任何数据。"));
    QCOMPARE(told.constLast(), qMakePair(stopAt, qint64(6)));
    QCOMPARE(fileHash(dir.dbPath()), before);
    QCOMPARE(dumpTables(dir.dbPath()), rows);
    QVERIFY(!QFile::exists(dir.dbPath() + QStringLiteral("-journal")));
}

void TestFileJobs::importKeepsTheWindowTurning()
{
    // A large upload file taken, checked, listed and imported: the event
    // loop keeps turning in all that (see LoopGaps for the verdict).
    const QString upload = largeUpload();
    QVERIFY(!upload.isEmpty());
    ProgramDir dir;
    FrmJswj w(dir.paths());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    clickWatchingTheLoop(&w, QStringLiteral("Command1"), upload, QStringLiteral("已导入文件中的所有数据！"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rowsIn(dir.dbPath()), m_uploadRows);
    QCOMPARE(w.findChild<QAbstractItemView *>(QStringLiteral("DataGrid1"))->model()->rowCount(), 12000);
}

void TestFileJobs::cancelMidImport()
{
    // The cancel button pressed while the rows go into the local database:
    // nothing imported, the database file byte for byte as it was, no
    // private copy left behind.
    const QString upload = longUpload();
    QVERIFY(!upload.isEmpty());
    ProgramDir dir;
    QVERIFY(withRows(dir));
    const QByteArray before = fileHash(dir.dbPath());
    FrmJswj w(dir.paths());
    JobWidgets job;
    QVERIFY(showWithJob(&w, QStringLiteral("1"), &job));

    Seen during;
    WhileWorking canceller([&] {
        if (!job.cancel->isVisible() || job.text->text() != QStringLiteral("正在导入上传文件…")
            || job.bar->value() <= job.bar->minimum())
            return false;
        during = look(&w, job);
        QTest::mouseClick(job.cancel, Qt::LeftButton);
        return true;
    });
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(upload));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, QStringLiteral("Command1"));

    QVERIFY2(canceller.done(), "the cancel button never showed while the rows were imported");
    QVERIFY(during.barShown);
    QCOMPARE(during.enabledButtons, QStringList());
    QCOMPARE(answer.pending(), 0);
    checkNotice(answer.seen().constLast(), QStringLiteral("接收已取消，没有导入任何数据。"));
    QCOMPARE(fileHash(dir.dbPath()), before);
    QVERIFY(!QFile::exists(dir.dbPath() + QStringLiteral("-journal")));
    QVERIFY(button(&w, QStringLiteral("Command1"))->isEnabled());
    QVERIFY(job.bar->isHidden() && job.text->isHidden() && job.cancel->isHidden());
    // The listing of the file stays until the window lets it go.
    QCOMPARE(w.findChild<QAbstractItemView *>(QStringLiteral("DataGrid1"))->model()->rowCount(), 24000);
}

void TestFileJobs::cancelInsideTheSecondFileOfARun()
{
    // Three upload files in one run, the cancel button pressed while the
    // second one's rows go in (the bar tells the file and its rows): the
    // first file stays imported, nothing of the second arrives, the third is
    // never taken, and the results say so.
    const QString upload = longUpload();
    QVERIFY(!upload.isEmpty());
    ProgramDir dir;
    const QString small = m_out.filePath(QStringLiteral("小的上传文件.mdb"));
    const QString last = m_out.filePath(QStringLiteral("最后的上传文件.mdb"));
    for (const QString &path : {small, last}) {
        QVERIFY(ProgramDir::makeDatabase(path));
        bool ok = false;
        ProgramDir::sqlite(path, path == small ? QString::fromUtf8(kRows)
                                               : QStringLiteral("insert into 项目简表 (项目编号) values ('Z-9');"),
                           &ok);
        QVERIFY(ok);
    }
    FrmJswj w(dir.paths());
    JobWidgets job;
    QVERIFY(showWithJob(&w, QStringLiteral("1"), &job));
    qint64 barMaximum = 0;
    WhileWorking canceller([&] {
        if (!job.cancel->isVisible() || job.text->text() != QStringLiteral("文件 2/3：正在导入上传文件…")
            || job.bar->value() <= job.bar->minimum())
            return false;
        barMaximum = job.bar->maximum();
        QTest::mouseClick(job.cancel, Qt::LeftButton);
        return true;
    });
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFiles({small, upload, last}));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, QStringLiteral("Command1"));
    QVERIFY2(canceller.done(), "the cancel button never showed while the second file's rows were imported");
    QCOMPARE(barMaximum, m_longUploadRows);  // the rows of the file, not of the run
    QCOMPARE(answer.pending(), 0);
    checkNotice(answer.seen().constLast(), QStringLiteral("接收已取消：已导入的 1 个文件保留在数据库中，其余 2 个文件没有导入。"));
    QCOMPARE(rowsIn(dir.dbPath()), 7);  // the first file's rows, no more
    QCOMPARE(ProgramDir::sqlite(dir.dbPath(), QStringLiteral("select group_concat(项目编号) from 项目简表;")).trimmed(),
             QStringLiteral("A-1,B-2"));
    auto *results = w.findChild<QWidget *>(QStringLiteral("FrmDrjg"));
    QVERIFY(results);
    QAbstractItemModel *m = results->findChild<QAbstractItemView *>(QStringLiteral("DataGrid1"))->model();
    QCOMPARE(m->rowCount(), 3);
    const int resultColumn = columnNamed(m, QStringLiteral("结果"));
    const int reasonColumn = columnNamed(m, QStringLiteral("原因"));
    QVERIFY(resultColumn >= 0 && reasonColumn >= 0);
    QCOMPARE(m->index(0, resultColumn).data().toString(), QStringLiteral("已导入"));
    QCOMPARE(m->index(1, resultColumn).data().toString(), QStringLiteral("未导入"));
    QCOMPARE(m->index(1, reasonColumn).data().toString(), QStringLiteral("接收已取消，没有导入任何数据。"));
    QCOMPARE(m->index(2, resultColumn).data().toString(), QStringLiteral("未导入"));
    QVERIFY(button(&w, QStringLiteral("Command1"))->isEnabled());
}

void TestFileJobs::closingMidImport()
{
    // The window closed while it imports: the import stops and rolls back,
    // the window closes, and its private copy of the file goes with it.
    const QString upload = longUpload();
    QVERIFY(!upload.isEmpty());
    ProgramDir dir;
    const QByteArray before = fileHash(dir.dbPath());
    InArea a(new FrmJswj(dir.paths()));
    QVERIFY(QTest::qWaitForWindowExposed(&a.area));
    const JobWidgets job = jobWidgets(a.inner, QStringLiteral("1"));
    QVERIFY(job.bar && job.text && job.cancel);
    a.closeWhileWorking(job, QStringLiteral("Command1"), upload,
                        [&job] { return job.text->text() == QStringLiteral("正在导入上传文件…"); },
                        "the import ended before the window could be closed in its middle");
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(fileHash(dir.dbPath()), before);
    QCOMPARE(privateCopies(), QStringList());
}

void TestFileJobs::checkStopsInsideItsStatements_data()
{
    QTest::addColumn<double>("at");  // where in the check it is stopped, as a part of its reports
    QTest::newRow("first report") << 0.0;
    QTest::newRow("middle") << 0.5;
    QTest::newRow("last report") << 1.0;
}

void TestFileJobs::checkStopsInsideItsStatements()
{
    // The check of a large file reads every page in long statements; it is
    // asked between the engine's steps and stops there.
    QFETCH(double, at);
    const QString upload = largeUpload();
    QVERIFY(!upload.isEmpty());
    ProgramDir dir;
    qint64 reports = 0;
    {
        Database file(upload, Database::Mode::ReadOnlyUntrusted);
        Failure failure;
        QVERIFY2(UploadStore::check(file, dir.dbPath(), [&](qint64, qint64) {
            ++reports;
            return true;
        }, &failure), qPrintable(failure.message));
    }
    QVERIFY2(reports > 100, qPrintable(QString::number(reports)));  // asked all along, not once
    const qint64 stopAt = qMax<qint64>(1, qint64(at * double(reports)));
    Database file(upload, Database::Mode::ReadOnlyUntrusted);
    qint64 asked = 0;
    Failure failure;
    QVERIFY(!UploadStore::check(file, dir.dbPath(), [&](qint64, qint64) { return ++asked < stopAt; }, &failure));
    QCOMPARE(failure.code, int(Failure::Cancelled));
    QCOMPARE(failure.message, QStringLiteral("接收已取消，没有导入任何数据。"));
    QCOMPARE(asked, stopAt);  // not asked again once stopped
    // The connection goes on working after the stop.
    QCOMPARE(file.scalar(QStringLiteral("select count(*) from 项目简表")).toInt(), 12000);
}

void TestFileJobs::takingTheFileStops_data()
{
    QTest::addColumn<int>("stopAt");  // the report answered "stop"
    QTest::newRow("before the first byte") << 0;
    QTest::newRow("after the first chunk") << 1;
    QTest::newRow("in the middle of the copy") << 50;
}

void TestFileJobs::takingTheFileStops()
{
    // The private copy of the file stopped while it is made: refused as
    // cancelled, and no copy left in the temporary folder.
    QFETCH(int, stopAt);
    const QString upload = largeUpload();
    QVERIFY(!upload.isEmpty());
    ProgramDir dir;
    int told = 0;
    qint64 lastDone = -1, lastTotal = -1;
    {
        UploadStore::Received received(upload, dir.dbPath(), [&](qint64 done, qint64 total) {
            lastDone = done;
            lastTotal = total;
            return told++ != stopAt;
        });
        QCOMPARE(received.refusal().code, int(Failure::Cancelled));
        QCOMPARE(received.refusal().message, QStringLiteral("接收已取消，没有导入任何数据。"));
        Failure failure;
        QVERIFY(!received.importInto(*std::make_unique<Database>(dir.dbPath()), {}, &failure));
    }
    QCOMPARE(told, stopAt + 1);
    QCOMPARE(lastTotal, QFileInfo(upload).size());  // the bytes of the file in all
    QCOMPARE(lastDone, stopAt == 0 ? 0 : qint64(stopAt) * 1024 * 1024);
    QCOMPARE(rowsIn(dir.dbPath()), 0);
    QCOMPARE(privateCopies(), QStringList());
}

void TestFileJobs::workOfTwoWindowsRunsOneAtATime()
{
    // An import started while a backup runs in another window waits for it,
    // saying so; it runs once the backup has stopped.
    QTemporaryDir out;
    QVERIFY(out.isValid());
    if (!roomFor(out.path(), 2 * kGiB))
        QSKIP("less than 2 GiB free in the temporary folder for the part of a copy made before its cancel");
    const QString upload = largeUpload();
    QVERIFY(!upload.isEmpty());
    ProgramDir dir;
    QVERIFY(bigDatabase(dir, 4 * kGiB));
    const QString dest = QDir(out.path()).filePath(QStringLiteral("备份.mdb"));
    FrmWord backup(dir.paths());
    FrmJswj import(dir.paths());
    backup.show();
    import.show();
    const JobWidgets backupJob = jobWidgets(&backup, QStringLiteral("2"));
    const JobWidgets importJob = jobWidgets(&import, QStringLiteral("1"));

    enum { Backup, Import, Waiting, Done } stage = Backup;
    QString waitingText;
    bool backupRunningWhileImportWaited = false;
    WhileWorking driver([&] {
        switch (stage) {
        case Backup:
            if (!backupJob.cancel->isVisible())
                return false;
            stage = Import;
            // The second window's button, from the event loop that turns
            // while the backup runs.
            QTest::mouseClick(button(&import, QStringLiteral("Command1")), Qt::LeftButton);
            return true;  // (the click returns once the import has ended)
        default:
            return false;
        }
    });
    WhileWorking watcher([&] {
        if (stage != Import || !importJob.cancel->isVisible())
            return false;
        waitingText = importJob.text->text();
        backupRunningWhileImportWaited = backupJob.cancel->isVisible() && backupJob.cancel->isEnabled();
        stage = Waiting;
        QTest::mouseClick(backupJob.cancel, Qt::LeftButton);
        return true;
    });
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(dest));    // the backup's save dialog
    answer.push(DialogAnswerer::chooseFile(upload));  // the import's open dialog
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&backup, QStringLiteral("Command3"));

    QVERIFY(driver.done() && watcher.done());
    QCOMPARE(waitingText, QStringLiteral("正在等待另一项文件操作结束…"));
    QVERIFY(backupRunningWhileImportWaited);
    QCOMPARE(answer.pending(), 0);
    QCOMPARE(answer.seen().size(), 4);
    // The import ends first (its handler runs inside the backup's), then the
    // backup says it was cancelled.
    checkNotice(answer.seen().at(2), QStringLiteral("已导入文件中的所有数据！"));
    checkNotice(answer.seen().at(3), QStringLiteral("备份已取消，没有写入文件“%1”。").arg(QDir::toNativeSeparators(dest)));
    QVERIFY(!QFile::exists(dest));
    QCOMPARE(rowsIn(dir.dbPath()), m_uploadRows + 7);
}

void TestFileJobs::saveDuringFileWorkIsRefusedAtOnce_data()
{
    QTest::addColumn<QString>("window");     // the window whose work holds the database
    QTest::addColumn<QString>("cancelled");  // its notice once cancelled, %1 the chosen file
    QTest::newRow("backup") << kBackup.name << kBackup.cancelled;
    QTest::newRow("upload file") << kUpload.name << kUpload.cancelled;
    QTest::newRow("import") << QStringLiteral("FrmJswj") << QStringLiteral("接收已取消，没有导入任何数据。");
}

void TestFileJobs::saveDuringFileWorkIsRefusedAtOnce()
{
    // A row of a grid in another window saved while this program's own
    // backup, upload file or import holds the database: refused at once,
    // saying that file work runs (not waiting for the lock and then blaming
    // another program), while the work still runs; the change stays in the
    // grid, and once the work has ended the same row is saved.
    QFETCH(QString, window);
    QFETCH(QString, cancelled);
    const bool import = window == QLatin1String("FrmJswj");
    QTemporaryDir out;
    QVERIFY(out.isValid());
    ProgramDir dir;
    QString chosen = QDir(out.path()).filePath(QStringLiteral("副本.mdb"));
    if (import) {
        chosen = longUpload();
        QVERIFY(!chosen.isEmpty());
        QVERIFY(withRows(dir));
    } else {
        if (!roomFor(out.path(), 2 * kGiB))
            QSKIP("less than 2 GiB free in the temporary folder for the part of a copy made before its cancel");
        QVERIFY(bigDatabase(dir, 4 * kGiB));
    }
    bool ok = false;
    dir.sqlite(QStringLiteral("insert into 论文著 (项目编号,论著名称) values ('C-3','另一篇');"), &ok);
    QVERIFY(ok);

    std::unique_ptr<QWidget> work(makeWindow(window, dir.paths()));
    JobWidgets job;
    QVERIFY(showWithJob(work.get(), window == kBackup.name ? QStringLiteral("2") : QStringLiteral("1"), &job));
    WindowRegistry registry;
    registerBrowseWindows(registry);
    std::unique_ptr<BrowserWindow> papers(qobject_cast<BrowserWindow *>(registry.create(QStringLiteral("FrmLwz"), dir.paths())));
    QVERIFY(papers);
    papers->show();
    QVERIFY(QTest::qWaitForWindowExposed(papers.get()));
    QTableView *grid = papers->findChild<QTableView *>(QStringLiteral("DataGrid1"));
    QVERIFY(grid);
    click(papers.get(), QStringLiteral("Command2"));  // editing allowed
    const int nameColumn = columnNamed(grid->model(), QStringLiteral("论著名称"));
    QVERIFY(nameColumn >= 0);
    const QModelIndex cell = grid->model()->index(0, nameColumn);
    const QString stored = cell.data().toString();
    QVERIFY(stored == QStringLiteral("论文") || stored == QStringLiteral("另一篇"));

    enum { Waiting, Saving, Saved } stage = Waiting;
    bool workRanOn = false;
    QString told;
    QString shownAfter;
    bool pendingAfter = false;
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(chosen));
    answer.push(DialogAnswerer::button(QMessageBox::No));  // the grid: keep the change, back to its row
    answer.push(DialogAnswerer::button(QMessageBox::Ok));  // the work's notice of its cancel
    WhileWorking saver([&] {
        if (stage != Waiting || !job.cancel->isVisible()
            || (import && job.text->text() != QStringLiteral("正在导入上传文件…")))
            return false;
        stage = Saving;
        grid->setFocus();
        grid->setCurrentIndex(cell);
        QTest::keyClick(grid, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(cell));
        if (!editor)
            return true;
        editor->setText(QStringLiteral("改过的论著"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(grid, Qt::Key_Down);  // leaving the row saves it
        // What was told is checked below, once the work is over.
        (void)QTest::qWaitFor([&] { return answer.seen().size() >= 2; }, 20000);
        workRanOn = job.cancel->isVisible() && job.cancel->isEnabled();
        if (answer.seen().size() >= 2)
            told = answer.seen().at(1).text;
        shownAfter = cell.data().toString();
        pendingAfter = papers->model()->hasPending();
        stage = Saved;
        QTest::mouseClick(job.cancel, Qt::LeftButton);
        return true;
    });
    click(work.get(), window == kBackup.name ? kBackup.button : QStringLiteral("Command1"));

    QVERIFY2(saver.done() && stage == Saved, "the work ended before the grid could be saved in its middle");
    QVERIFY2(told.startsWith(FileWork::busyMessage(dir.dbPath())), qPrintable(told));
    QVERIFY2(workRanOn, "told only after the work had ended");
    QCOMPARE(shownAfter, QStringLiteral("改过的论著"));
    QVERIFY(pendingAfter);
    QCOMPARE(answer.pending(), 0);
    QCOMPARE(answer.seen().size(), 3);
    checkNotice(answer.seen().at(2), cancelled.arg(QDir::toNativeSeparators(chosen)));
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 论文著 where 论著名称 = '改过的论著';")), QStringLiteral("0"));
    // The work has ended: leaving the row again saves it.
    QCOMPARE(grid->currentIndex().row(), 0);
    QTest::keyClick(grid, Qt::Key_Down);
    QTRY_VERIFY(!papers->model()->hasPending());
    QCOMPARE(answer.seen().size(), 3);
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 论文著 where 论著名称 = '改过的论著';")), QStringLiteral("1"));
}

void TestFileJobs::backupAndClearingWaitForTheReport()
{
    // While the Word report asks for its project number, the backup and the
    // clearing of the same window cannot be started; afterwards they can.
    ProgramDir dir;
    Office::RecordingBackend office;
    Office::setBackend(&office);
    FrmWord w(dir.paths());
    w.show();
    QStringList enabledDuring;
    DialogAnswerer answer;
    answer.push([&](QWidget *dialog) {
        enabledDuring = enabledOf(&w, {QStringLiteral("Command3"), QStringLiteral("Command4")});
        DialogAnswerer::inputText(QString())(dialog);
    });
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, QStringLiteral("Command1"));
    Office::setBackend(nullptr);
    QCOMPARE(answer.pending(), 0);
    QCOMPARE(answer.seen().at(0).kind, QStringLiteral("input"));
    checkNotice(answer.seen().at(1), QStringLiteral("项目编号不能为空，请重新输入。"));
    QCOMPARE(enabledDuring, QStringList());
    QVERIFY(button(&w, QStringLiteral("Command3"))->isEnabled());
    QVERIFY(button(&w, QStringLiteral("Command4"))->isEnabled());
}

void TestFileJobs::backupAndClearingFollowTheOfficeJob_data()
{
    QTest::addColumn<QString>("starter");  // what starts the office job
    QTest::newRow("this window's report") << QStringLiteral("report");
    QTest::newRow("another window's export") << QStringLiteral("export");
}

void TestFileJobs::backupAndClearingFollowTheOfficeJob()
{
    // While an office job runs (it reads the database on the office's
    // thread), neither the backup nor the clearing nor another report can be
    // started from this window; once the job has ended, all of them can.
    QFETCH(QString, starter);
    ProgramDir dir;
    QVERIFY(withRows(dir));
    QVERIFY(writeFile(dir.file(QStringLiteral("word.doc")), "template"));
    QVERIFY(writeFile(dir.file(QStringLiteral("Excel.xls")), "workbook"));
    HeldOffice held;
    FrmWord w(dir.paths());
    w.show();
    std::unique_ptr<FrmXmzj> browser;
    DialogAnswerer answer;
    if (starter == QLatin1String("report")) {
        answer.push(DialogAnswerer::inputText(QStringLiteral("A-1")));
        answer.push(DialogAnswerer::chooseFile(dir.file(QStringLiteral("报告.doc"))));
        click(&w, QStringLiteral("Command1"));
    } else {
        browser = std::make_unique<FrmXmzj>(dir.paths());
        browser->show();
        click(browser.get(), QStringLiteral("Command5"));
    }
    QVERIFY(Office::Jobs::instance().isBusy());
    const QStringList all{QStringLiteral("Command1"), QStringLiteral("Command3"), QStringLiteral("Command4")};
    const QStringList enabledDuring = enabledOf(&w, all);
    held.release = true;
    QVERIFY(waitForOfficeJob());
    QCOMPARE(enabledDuring, QStringList());
    QCOMPARE(answer.pending(), 0);
    QCOMPARE(enabledOf(&w, all), all);
    QCOMPARE(held.office.documents.size() + held.office.workbooks.size(), 1);
}

void TestFileJobs::officeJobDuringABackup_data()
{
    QTest::addColumn<bool>("officeEndsFirst");  // the export ends while the backup runs
    QTest::newRow("export ends during the backup") << true;
    QTest::newRow("export outlasts the backup") << false;
}

void TestFileJobs::officeJobDuringABackup()
{
    // An export started in another window while this window backs up: the
    // report button stays disabled while the backup runs, whenever the
    // export ends; the backup and the clearing stay disabled while the
    // export runs, whenever the backup ends; and with both ended every
    // button works again.
    QFETCH(bool, officeEndsFirst);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    if (!roomFor(out.path(), 2 * kGiB))
        QSKIP("less than 2 GiB free in the temporary folder for the part of a copy made before its cancel");
    ProgramDir dir;
    QVERIFY(bigDatabase(dir, 4 * kGiB));
    QVERIFY(writeFile(dir.file(QStringLiteral("Excel.xls")), "workbook"));
    HeldOffice held;
    FrmWord w(dir.paths());
    FrmXmzj browser(dir.paths());
    w.show();
    browser.show();
    const JobWidgets backup = jobWidgets(&w, QStringLiteral("2"));
    const auto enabled = [&w] {
        return enabledOf(&w, {QStringLiteral("Command1"), QStringLiteral("Command3"), QStringLiteral("Command4")});
    };
    enum { Backup, Exporting, Done } stage = Backup;
    QStringList enabledAfterExport;
    bool exportEnded = false;
    WhileWorking driver([&] {
        if (stage != Backup || !backup.cancel->isVisible())
            return false;
        stage = Exporting;
        click(&browser, QStringLiteral("Command5"));
        if (officeEndsFirst) {
            held.release = true;
            exportEnded = waitForOfficeJob(30000);
            enabledAfterExport = enabled();
        }
        stage = Done;
        QTest::mouseClick(backup.cancel, Qt::LeftButton);
        return true;
    });
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(QDir(out.path()).filePath(QStringLiteral("备份.mdb"))));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));  // the backup's cancel notice
    click(&w, QStringLiteral("Command3"));
    QVERIFY2(driver.done() && stage == Done, "the backup ended before the export could start in its middle");
    QCOMPARE(answer.pending(), 0);
    if (officeEndsFirst) {
        QVERIFY(exportEnded);
        QCOMPARE(enabledAfterExport, QStringList());  // the backup still ran
    } else {
        QVERIFY(Office::Jobs::instance().isBusy());
        QCOMPARE(enabled(), QStringList());  // the export still runs
        held.release = true;
        QVERIFY(waitForOfficeJob());
    }
    QCOMPARE(enabled(), (QStringList{"Command1", "Command3", "Command4"}));
    QCOMPARE(held.office.workbooks.size(), 1);
}

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--drive-end") == 0)
        return driveProgramEnd(argc, argv);
    QApplication app(argc, argv);
    TestFileJobs test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filejobs.moc"
