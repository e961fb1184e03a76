// Crash safety: the operations that write run in a child process (this same
// program, started with --drive), which is killed with SIGKILL at a random
// point. Afterwards the database passes its integrity check and holds either
// the whole change or none of it, and a copy's chosen name holds either the
// earlier file or the whole copy, and what a killed copy left beside it is
// removed by the next copy into that folder.

#include "browse/recordmodel.h"
#include "common/datahome.h"
#include "common/dialoganswerer.h"
#include "common/files.h"
#include "common/fixture.h"
#include "common/sqltext.h"
#include "common/widgets.h"
#include "files/frmword.h"
#include "files/myfilecopy.h"
#include "files/uploadfile.h"
#include "files/wordreport.h"
#include "officesupport/recordingoffice.h"
#include "projects/frmbjxm.h"
#include "projects/summaryfields.h"
#include "projects/summaryform.h"
#include "store/database.h"
#include "store/recordset.h"
#include "store/uploadstore.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Kills per operation: each lands at a random point of a run whose length
// was measured first.
constexpr int kKills = 5;

// ---- The child side: one operation on the given files. ----

void announceReady()
{
    // The parent's startDriver treats this first line of output as the signal that setup is done.
    // The flush matters because stdout to a pipe is block-buffered, so without it the parent would
    // wait until the child exits.
    fputs("ready\n", stdout);
    fflush(stdout);
}

// Child entry point. argv[1] is "--drive", argv[2] the operation, argv[3] a database path and
// argv[4] an optional second path whose role depends on the operation. It returns 0 when the
// operation finished, 2 when it could not be set up and 3 when it failed; the parent accepts only
// 0 or a kill.
int drive(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString op = QString::fromLocal8Bit(argv[2]);
    const QString dbPath = QString::fromLocal8Bit(argv[3]);
    const QString other = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    Failure why;
    if (op == QLatin1String("import")) {
        // The upload is checked before "ready" is sent. A refusal therefore ends the child with 2
        // before the parent starts timing or killing.
        Database file(other, Database::Mode::ReadOnlyUntrusted);
        Failure refusal;
        if (!UploadStore::check(file, dbPath, &refusal)) {
            fprintf(stderr, "%s\n", qPrintable(refusal.message));
            return 2;
        }
        Database local(dbPath);
        // Announcing only after both databases are open keeps the measured time, and so the kill
        // window, to the import itself.
        announceReady();
        if (!UploadStore::import(local, file, {}, &why)) {
            fprintf(stderr, "%s\n", qPrintable(why.message));
            return 3;
        }
        return 0;
    }
    if (op == QLatin1String("clear")) {
        Database db(dbPath);
        announceReady();
        return UploadStore::clearAll(db, &why) ? 0 : 3;
    }
    if (op == QLatin1String("backup")) {
        announceReady();
        // Here dbPath is the source and other is the destination; nullptr means no progress bar.
        return UploadFile::copyDatabase(dbPath, other, nullptr, &why) ? 0 : 3;
    }
    if (op == QLatin1String("report")) {
        // The Word report over the earlier file at other, its office held
        // for good once it opens the report: the parent kills it there.
        Office::RecordingBackend office;
        // The backend's open hook never returns. The child stops at the point where the office
        // holds the report, and only the parent's SIGKILL ends it.
        office.onOpen = [] {
            announceReady();
            for (;;)
                ::pause();
        };
        Office::setBackend(&office);
        QWidget window;
        DialogAnswerer answer;
        // The answers are queued in the order the dialogs are expected to come: the project
        // number, the report's file name, then a yes to replacing the file already at that name.
        answer.push(DialogAnswerer::inputText(QStringLiteral("R-1")));
        answer.push(DialogAnswerer::chooseFile(other));
        answer.push(DialogAnswerer::button(QMessageBox::Yes));  // replace the existing file?
        WordReport::run(&window, AppPaths{QFileInfo(dbPath).absolutePath(), dbPath}, nullptr);
        // The event loop keeps the child alive until the parent kills it.
        return app.exec();
    }
    if (op == QLatin1String("stuck copy")) {
        // A copy that stops for good once its first block is written: the
        // parent kills it there, or lets it wait as a copy still running.
        QProgressBar bar;
        // The bar's first value change to 1 or more means a block has been written. Blocking
        // inside this slot halts the copy with its temporary file already present and partly
        // filled. Values below 1, such as a reset to 0, are ignored.
        QObject::connect(&bar, &QProgressBar::valueChanged, [](int value) {
            if (value < 1)
                return;
            announceReady();
            for (;;)
                ::pause();
        });
        // MyFileCopy is built as a temporary that does its work in the constructor. Reaching the
        // next line means the copy ended without stalling, which the parent sees as exit code 3.
        MyFileCopy(dbPath, other, &bar, &why);
        fprintf(stderr, "copy ended: %s\n", qPrintable(why.message));
        return 3;
    }
    if (op == QLatin1String("grid")) {
        // The browser's write-back: each row's changed cells are written when
        // the grid moves on to the next row.
        Database db(dbPath);
        RecordModel model;
        model.setEditable(true);
        // All rows of the table are loaded into an editable model. The column indexes below come
        // from that model.
        if (!model.load(&db, RecordSet::Query::all(QStringLiteral("项目简表"))))
            return 2;
        const int name = model.columnOf(QStringLiteral("项目名称"));
        const int money = model.columnOf(QStringLiteral("资助经费"));
        const int text = model.columnOf(QStringLiteral("研究结论"));
        announceReady();
        // Each row gets all three new values before submitPending writes them. For row id 7 that
        // is "N7", "7.5" and a text of 30007 'N's, exactly what the parent's query for torn rows
        // expects for a new row.
        for (int row = 0; row < model.rowCount(); ++row) {
            const qint64 id = model.rowId(row);
            model.setData(model.index(row, name), QStringLiteral("N%1").arg(id));
            model.setData(model.index(row, money), QString::number(id) + QStringLiteral(".5"));
            model.setData(model.index(row, text), QStringLiteral("N").repeated(30000 + int(id)));
            if (!model.submitPending()) {
                fprintf(stderr, "%s\n", qPrintable(model.lastError()));
                return 3;
            }
        }
        return 0;
    }
    if (op == QLatin1String("editor")) {
        // The summary editor replacing one project's row, again and again:
        // each round looks the project up, changes two fields and submits.
        FrmBjxm w(AppPaths{QFileInfo(dbPath).absolutePath(), dbPath});
        w.show();
        int conclusion = -1, money = -1;
        // The positions of the two fields in the editor's field list are found by column name; -1
        // means the field is absent, which the check below reports.
        for (int i = 0; i < SummaryFields::fields().size(); ++i) {
            if (SummaryFields::fields().at(i).column == QStringLiteral("研究结论"))
                conclusion = i;
            if (SummaryFields::fields().at(i).column == QStringLiteral("资助经费"))
                money = i;
        }
        // The editor's lookup box and buttons are found by object name, so renaming them in the
        // form makes this operation fail with exit code 2.
        auto *number = w.findChild<QLineEdit *>(QStringLiteral("TxtChaxun"));
        auto *lookUp = w.findChild<QPushButton *>(QStringLiteral("CmdChaxun"));
        auto *submit = w.findChild<QPushButton *>(QStringLiteral("cmdTijiao"));
        if (conclusion < 0 || money < 0 || !number || !lookUp || !submit) {
            fprintf(stderr, "editor not as expected: %d %d %d %d %d\n", conclusion, money, !number, !lookUp, !submit);
            return 2;
        }
        DialogAnswerer answer;
        announceReady();
        // Round k stores "Vk:" followed by 180+k copies of 改, and stores k as the money. The
        // parent's check ties the text length to the money, so any mix of two rounds is caught.
        // After all 60 rounds the money is 60.
        for (int k = 1; k <= 60; ++k) {
            number->setText(QStringLiteral("E-1"));
            lookUp->click();
            // The submit button is enabled only once the lookup has loaded the row, so a disabled
            // button means the lookup failed.
            if (!submit->isEnabled()) {
                fprintf(stderr, "round %d: the lookup did not load the row\n", k);
                return 3;
            }
            w.form()->setStoredText(conclusion, QStringLiteral("V%1:").arg(k) + QStringLiteral("改").repeated(180 + k));
            w.form()->setStoredText(money, QString::number(k));
            // The Ok answer is queued before each submit so that the success message box is
            // dismissed. After k rounds, exactly k messages have been seen.
            answer.push(DialogAnswerer::button(QMessageBox::Ok));
            submit->click();
            if (answer.seen().size() != k || answer.seen().constLast().text != QStringLiteral("该条项目信息已被成功修改！")) {
                fprintf(stderr, "round %d: %s\n", k, answer.seen().isEmpty() ? "no message" : qPrintable(answer.seen().constLast().text));
                return 3;
            }
        }
        return 0;
    }
    fprintf(stderr, "unknown operation\n");
    return 2;
}

// ---- The test side. ----

// The integrity check (which also rolls back what a killed writer left in
// its journal), then a digest of every value of the five tables.
QString stateOf(const QString &dbPath)
{
    // The result is either a hex digest or a message starting with "integrity" or "cannot", and
    // callers tell the two apart by that prefix. Running the integrity check first also makes
    // sqlite roll back a journal left by a killed writer before any rows are read.
    bool ok = false;
    const QString integrity = ProgramDir::sqlite(dbPath, QStringLiteral("PRAGMA integrity_check;"), &ok).trimmed();
    if (!ok || integrity != QLatin1String("ok"))
        return QStringLiteral("integrity check failed: ") + integrity.left(300);
    QCryptographicHash h(QCryptographicHash::Sha1);
    // Quote mode prints every value as an SQL literal, so NULLs, numbers and text stay distinct.
    // Ordering by rowid makes the output stable. The table's name goes into the hash too, so a row
    // that moved to another table changes the digest.
    for (const QString &t : kFiveTables) {
        const QString rows = ProgramDir::sqlite(
            dbPath, QStringLiteral(".mode quote\nselect * from \"%1\" order by rowid;").arg(t), &ok);
        if (!ok)
            return QStringLiteral("cannot read ") + t;
        h.addData(t.toUtf8());
        h.addData(rows.toUtf8());
    }
    return QString::fromLatin1(h.result().toHex());
}

// QFile::copy does not overwrite an existing file, so the destination is removed first.
bool copyOver(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

struct Run {
    // Set only when the child was found still running and SIGKILL was sent.
    bool killedWhileRunning = false;  // the child had not finished when killed
    // Stays -1 when the child was killed or never started, because only a normal exit records a
    // code.
    int exitCode = -1;
    QString errorOutput;
};

QString self() { return QCoreApplication::applicationFilePath(); }

// Starts the operation and waits until the child has set up and begun it.
bool startDriver(QProcess &p, const QStringList &args)
{
    // The child is this same program started in driver mode, with the operation's arguments after
    // "--drive".
    p.start(self(), QStringList{QStringLiteral("--drive")} + args);
    if (!p.waitForStarted(30000))
        return false;
    // Each wait lasts up to 60 s. If the child exits or goes quiet before writing a line, this
    // returns false. The first line must be exactly "ready"; an error message printed instead also
    // counts as a failure.
    while (!p.canReadLine()) {
        if (!p.waitForReadyRead(60000))
            return false;
    }
    return p.readLine().trimmed() == "ready";
}

// Runs the operation to its end; elapsed gets the time from ready to end.
bool runWhole(const QStringList &args, qint64 *elapsed)
{
    QProcess p;
    if (!startDriver(p, args))
        return false;
    // Timing starts after "ready", so the measured length excludes process start-up and the
    // operation's setup.
    QElapsedTimer t;
    t.start();
    const bool done = p.waitForFinished(120000);
    *elapsed = t.elapsed();
    if (!done || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("driver failed: %s", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Starts the operation and sends SIGKILL after delayMs.
Run runAndKill(const QStringList &args, int delayMs)
{
    Run r;
    QProcess p;
    if (!startDriver(p, args)) {
        r.errorOutput = QStringLiteral("driver did not start");
        return r;
    }
    ::usleep(useconds_t(delayMs) * 1000);
    const qint64 pid = p.processId();
    // The kill is sent only if the child is still running. waitForFinished(0) polls without
    // blocking, so a child that ended during the delay keeps its own exit code.
    r.killedWhileRunning = p.state() == QProcess::Running && pid > 0 && !p.waitForFinished(0);
    if (r.killedWhileRunning)
        ::kill(pid_t(pid), SIGKILL);
    p.waitForFinished(30000);
    // A child killed by SIGKILL ends with CrashExit, so exitCode stays -1 for it.
    if (p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    r.errorOutput = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

int randomDelay(qint64 measuredMs)
{
    // Anywhere in the run, and now and then just past its end.
    return int(QRandomGenerator::global()->bounded(qMax<qint64>(2, measuredMs * 11 / 10)));
}
}  // namespace

// Each test copies a prepared file into place, runs the operation once to completion to learn its
// length and its outcome, then repeats it kKills times with a random kill. After each kill it
// checks that what is left is the state from before or the state from after.
class TestCrashSafety : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void killedWriteIsAllOrNothing_data();
    void killedWriteIsAllOrNothing();
    void killedGridWriteLeavesEachRowWhole();
    void killedEditorReplacementKeepsOneWholeRow();
    void killedCopyNeverLeavesAPartialFile_data();
    void killedCopyNeverLeavesAPartialFile();
    void nextCopyRemovesLeftoversOfEndedCopies_data();
    void nextCopyRemovesLeftoversOfEndedCopies();
    void killedReportKeepsTheEarlierFile();

private:
    // All prepared files live here and are removed when the test object is destroyed.
    QTemporaryDir m_tmp;
    // Its project numbers repeat, so importing it must merge several rows under each number.
    QString m_upload;   // a large upload file
    QString m_filled;   // a database holding many rows in every table
    // Sized so that copying it takes long enough to be killed partway through.
    QString m_blobs;    // a database of some tens of MB
};

void TestCrashSafety::initTestCase()
{
    // The file dialogs remember their folder in the user's data folder: a private one.
    static PrivateDataHome home;
    QVERIFY(m_tmp.isValid());
    bool ok = false;
    m_upload = m_tmp.filePath(QStringLiteral("上传 大.mdb"));
    QVERIFY(ProgramDir::makeDatabase(m_upload));
    // In one transaction: 30000 project rows and 30000 researcher rows whose numbers cycle through
    // 7000 values, plus 5000 rows in each of the three other tables. For example, i = 7001 gives
    // 'X-00001'.
    ProgramDir::sqlite(m_upload, QStringLiteral(
        "begin;"
        "with recursive n(i) as (select 1 union all select i+1 from n where i < 30000) "
        "insert into 项目简表 (项目编号, 项目名称, 资助经费, 计划起始年, 研究结论) "
        "select printf('X-%05d', i % 7000), '项目' || i, i * 0.25, '2020', hex(randomblob(60)) from n;"
        "with recursive n(i) as (select 1 union all select i+1 from n where i < 30000) "
        "insert into 研究人员 select printf('X-%05d', i % 7000), '人员' || i, '男', '教授', '单位', null from n;"
        "with recursive n(i) as (select 1 union all select i+1 from n where i < 5000) "
        "insert into 论文著 (项目编号, 论著名称, 发表年) select printf('X-%05d', i), '论文' || i, '2021' from n;"
        "with recursive n(i) as (select 1 union all select i+1 from n where i < 5000) "
        "insert into 研究成果 (项目编号, 成果名称) select printf('X-%05d', i), '成果' || i from n;"
        "with recursive n(i) as (select 1 union all select i+1 from n where i < 5000) "
        "insert into 后续项目 (项目编号, 获得经费) select printf('X-%05d', i), i from n;"
        "commit;"), &ok);
    // The statement's result is checked once, through ok, after the whole transaction.
    QVERIFY(ok);
    // The same rows as a local database, for the clearing.
    m_filled = m_tmp.filePath(QStringLiteral("filled.mdb"));
    // The copy is made after the rows are committed, so both files hold the same data.
    QVERIFY(QFile::copy(m_upload, m_filled));

    m_blobs = m_tmp.filePath(QStringLiteral("blobs.mdb"));
    QVERIFY(ProgramDir::makeDatabase(m_blobs));
    // 600 rows of 64 KiB random blobs give about 39 MB, which is what makes the backup run long.
    ProgramDir::sqlite(m_blobs, QStringLiteral(
        "with recursive n(i) as (select 1 union all select i+1 from n where i < 600) "
        "insert into 项目简表 (项目编号, 备注) select 'B-' || i, randomblob(65536) from n;"), &ok);
    QVERIFY(ok);
}

void TestCrashSafety::killedWriteIsAllOrNothing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("import of a large upload file") << QStringLiteral("import");
    QTest::newRow("clearing") << QStringLiteral("clear");
}

void TestCrashSafety::killedWriteIsAllOrNothing()
{
    QFETCH(QString, operation);
    const bool import = operation == QLatin1String("import");
    ProgramDir dir;
    QVERIFY(dir.isValid());
    // Each operation gets its own initial file. It is removed first because QFile::copy will not
    // overwrite a file left by an earlier run.
    const QString initial = m_tmp.filePath(QStringLiteral("initial-%1.mdb").arg(operation));
    QFile::remove(initial);
    // For the import, the local database starts with its own L-1 rows, so the import must add to
    // existing data. For clearing, it starts full.
    if (import) {
        QVERIFY(QFile::copy(dir.dbPath(), initial));
        ProgramDir::sqlite(initial, QStringLiteral(
            "insert into 项目简表 (项目编号, 项目名称) values ('L-1', '本地项目');"
            "insert into 研究人员 (项目编号, 人员姓名) values ('L-1', '本地人员');"));
    } else {
        QVERIFY(QFile::copy(m_filled, initial));
    }
    QStringList args{operation, dir.dbPath()};
    if (import)
        args << m_upload;

    // The state before, and after a run that is let finish.
    const QString before = stateOf(initial);
    // The state before must be a real digest; a failure message here means the prepared file
    // itself is unusable.
    QVERIFY2(!before.startsWith(QLatin1String("integrity")) && !before.startsWith(QLatin1String("cannot")), qPrintable(before));
    QVERIFY(copyOver(initial, dir.dbPath()));
    qint64 measured = 0;
    QVERIFY(runWhole(args, &measured));
    const QString after = stateOf(dir.dbPath());
    // If the full run changed nothing, "before or after" would prove nothing, so the two states
    // must differ.
    QVERIFY(after != before);

    int midway = 0;
    for (int k = 0; k < kKills; ++k) {
        // Every kill starts again from the same initial file, so each outcome is compared with the
        // same two states.
        QVERIFY(copyOver(initial, dir.dbPath()));
        const int delay = randomDelay(measured);
        const Run r = runAndKill(args, delay);
        // 0 means the child finished before the kill. 2 or 3 means the operation itself failed,
        // and its stderr is shown.
        QVERIFY2(r.exitCode == -1 || r.exitCode == 0, qPrintable(r.errorOutput));
        if (r.killedWhileRunning)
            ++midway;
        const QString state = stateOf(dir.dbPath());
        QVERIFY2(state == before || state == after,
                 qPrintable(QStringLiteral("killed after %1 ms of a %2 ms run: %3").arg(delay).arg(measured).arg(state)));
    }
    qInfo("%s: %d kills, %d while it ran (run of %lld ms)", qPrintable(operation), kKills, midway, measured);
}

void TestCrashSafety::killedGridWriteLeavesEachRowWhole()
{
    ProgramDir dir;
    QVERIFY(dir.isValid());
    const QString initial = m_tmp.filePath(QStringLiteral("grid.mdb"));
    QFile::remove(initial);
    QVERIFY(QFile::copy(dir.dbPath(), initial));
    bool ok = false;
    // 200 rows, where row i has name 'O'||i, money i and a text of 20000+i 'O's. The printf pads a
    // run of x's that replace then turns into O's.
    ProgramDir::sqlite(initial, QStringLiteral(
        "with recursive n(i) as (select 1 union all select i+1 from n where i < 200) "
        "insert into 项目简表 (项目编号, 项目名称, 资助经费, 研究结论) "
        "select 'G-' || i, 'O' || i, i, replace(printf('%.*c', 20000 + i, 'x'), 'x', 'O') from n;"), &ok);
    QVERIFY(ok);
    // A row is whole when all three cells are the old ones or all three the new.
    const QString torn = QStringLiteral(
        "select count(*) from 项目简表 where not ("
        "(项目名称 = 'O' || rowid and 资助经费 = rowid and 研究结论 = replace(printf('%.*c', 20000 + rowid, 'x'), 'x', 'O'))"
        " or (项目名称 = 'N' || rowid and 资助经费 = rowid + 0.5 and 研究结论 = replace(printf('%.*c', 30000 + rowid, 'x'), 'x', 'N')));");
    // Counts rows that already hold a new name. After a full run, all 200 must.
    const QString written = QStringLiteral("select count(*) from 项目简表 where 项目名称 like 'N%';");
    const QStringList args{QStringLiteral("grid"), dir.dbPath()};

    QVERIFY(copyOver(initial, dir.dbPath()));
    qint64 measured = 0;
    QVERIFY(runWhole(args, &measured));
    QCOMPARE(ProgramDir::sqlite(dir.dbPath(), torn).trimmed(), QStringLiteral("0"));
    QCOMPARE(ProgramDir::sqlite(dir.dbPath(), written).trimmed(), QStringLiteral("200"));

    int midway = 0;
    for (int k = 0; k < kKills; ++k) {
        QVERIFY(copyOver(initial, dir.dbPath()));
        const int delay = randomDelay(measured);
        const Run r = runAndKill(args, delay);
        QVERIFY2(r.exitCode == -1 || r.exitCode == 0, qPrintable(r.errorOutput));
        if (r.killedWhileRunning)
            ++midway;
        const QString context = QStringLiteral("killed after %1 ms of a %2 ms run").arg(delay).arg(measured);
        QVERIFY2(ProgramDir::sqlite(dir.dbPath(), QStringLiteral("PRAGMA integrity_check;")).trimmed() == QLatin1String("ok"),
                 qPrintable(context));
        QVERIFY2(ProgramDir::sqlite(dir.dbPath(), torn).trimmed() == QLatin1String("0"), qPrintable(context));
        // The row count stays 200, so a kill never drops or duplicates a row.
        QCOMPARE(ProgramDir::sqlite(dir.dbPath(), QStringLiteral("select count(*) from 项目简表;")).trimmed(),
                 QStringLiteral("200"));
    }
    qInfo("grid write-back: %d kills, %d while it ran (run of %lld ms)", kKills, midway, measured);
}

void TestCrashSafety::killedEditorReplacementKeepsOneWholeRow()
{
    ProgramDir dir;
    QVERIFY(dir.isValid());
    const QString initial = m_tmp.filePath(QStringLiteral("editor.mdb"));
    QFile::remove(initial);
    QVERIFY(QFile::copy(dir.dbPath(), initial));
    bool ok = false;
    // E-1 is the row the editor replaces. E-2 is a neighbour that the replacement must leave byte
    // for byte as it was.
    ProgramDir::sqlite(initial, QStringLiteral(
        "insert into 项目简表(项目编号, 项目名称, 项目负责人, 所在单位, 单位性质, 高级人数, 资助经费, 研究结论, 系统初评, 备注)"
        " values('E-1', '黄土高原研究', '张三', '西北农林科技大学', '其他', 3, 0, 'V0:', '合格', '保留');"
        "insert into 项目简表(项目编号, 项目名称) values('E-2', '别的项目');"), &ok);
    QVERIFY(ok);
    const QString otherRow = QStringLiteral(".mode quote\nselect * from 项目简表 where 项目编号 = 'E-2';");
    const QString otherBefore = ProgramDir::sqlite(initial, otherRow);
    // The one row of E-1 is one round's whole: its text and its number agree,
    // the text is complete, and the columns the editor keeps are kept.
    const QString whole = QStringLiteral(
        "select count(*) || '|' || sum(研究结论 = 'V' || cast(资助经费 as integer) || ':' || "
        "iif(资助经费 = 0, '', replace(printf('%.*c', 180 + 资助经费, 'x'), 'x', '改'))) || '|' || "
        "group_concat(系统初评 || 备注) from 项目简表 where 项目编号 = 'E-1';");
    const QStringList args{QStringLiteral("editor"), dir.dbPath()};

    QVERIFY(copyOver(initial, dir.dbPath()));
    qint64 measured = 0;
    QVERIFY(runWhole(args, &measured));
    QCOMPARE(ProgramDir::sqlite(dir.dbPath(), whole), QStringLiteral("1|1|合格保留"));
    // The last round writes 60; the sqlite shell prints the stored value as 60.0.
    QCOMPARE(ProgramDir::sqlite(dir.dbPath(), QStringLiteral("select 资助经费 from 项目简表 where 项目编号 = 'E-1';")),
             QStringLiteral("60.0"));

    int midway = 0;
    for (int k = 0; k < kKills; ++k) {
        QVERIFY(copyOver(initial, dir.dbPath()));
        const int delay = randomDelay(measured);
        const Run r = runAndKill(args, delay);
        QVERIFY2(r.exitCode == -1 || r.exitCode == 0, qPrintable(r.errorOutput));
        if (r.killedWhileRunning)
            ++midway;
        const QString context = QStringLiteral("killed after %1 ms of a %2 ms run").arg(delay).arg(measured);
        QVERIFY2(ProgramDir::sqlite(dir.dbPath(), QStringLiteral("PRAGMA integrity_check;")) == QLatin1String("ok"),
                 qPrintable(context));
        QVERIFY2(ProgramDir::sqlite(dir.dbPath(), whole) == QStringLiteral("1|1|合格保留"), qPrintable(context));
        // The neighbouring row must be identical to its value in the initial file after every
        // kill.
        QCOMPARE(ProgramDir::sqlite(dir.dbPath(), otherRow), otherBefore);
    }
    qInfo("editor replacement: %d kills, %d while it ran (run of %lld ms)", kKills, midway, measured);
}

void TestCrashSafety::killedCopyNeverLeavesAPartialFile_data()
{
    QTest::addColumn<bool>("earlierFile");
    QTest::newRow("new backup file") << false;
    QTest::newRow("backup over an earlier one") << true;
}

void TestCrashSafety::killedCopyNeverLeavesAPartialFile()
{
    QFETCH(bool, earlierFile);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString dest = QDir(out.path()).filePath(QStringLiteral("备份 文件.mdb"));
    // Hashes are taken once. The source must still match after each kill, and the destination must
    // match either the source or what was there before.
    const QByteArray source = fileHash(m_blobs);
    const QByteArray earlier = fileHash(m_upload);
    const QStringList args{QStringLiteral("backup"), m_blobs, dest};
    // Each round starts from the same destination: absent, or holding the upload file as the
    // earlier backup.
    auto setUp = [&] {
        QFile::remove(dest);
        if (earlierFile)
            QVERIFY(QFile::copy(m_upload, dest));
    };

    setUp();
    qint64 measured = 0;
    QVERIFY(runWhole(args, &measured));
    QCOMPARE(fileHash(dest), source);

    int midway = 0;
    for (int k = 0; k < kKills; ++k) {
        setUp();
        const int delay = randomDelay(measured);
        const Run r = runAndKill(args, delay);
        QVERIFY2(r.exitCode == -1 || r.exitCode == 0, qPrintable(r.errorOutput));
        if (r.killedWhileRunning)
            ++midway;
        const QByteArray now = fileHash(dest);
        // With no earlier file, the destination must still be absent; the comparison expects
        // fileHash to give "<missing>" for an absent file.
        const QByteArray expectedBefore = earlierFile ? earlier : QByteArray("<missing>");
        QVERIFY2(now == source || now == expectedBefore,
                 qPrintable(QStringLiteral("killed after %1 ms of a %2 ms copy").arg(delay).arg(measured)));
        // The database itself is untouched.
        QCOMPARE(fileHash(m_blobs), source);
        // Whatever else is left is named so that nobody takes it for a backup.
        for (const QString &name : QDir(out.path()).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(name == QFileInfo(dest).fileName() || name.contains(QLatin1String(".unfinished-")), qPrintable(name));
    }
    qInfo("backup: %d kills, %d while it ran (copy of %lld ms)", kKills, midway, measured);
}

void TestCrashSafety::nextCopyRemovesLeftoversOfEndedCopies_data()
{
    // entry picks the kind of item put beside the destination before the backup runs; removed says
    // whether that backup must delete it.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("removed");
    // Temporary files of copies whose writer is gone.
    QTest::newRow("copy killed in the middle") << "killed copy" << true;
    QTest::newRow("its process has ended") << "ended" << true;
    QTest::newRow("its number now runs another program") << "reused" << true;
    QTest::newRow("its number is this process, which copies nothing now") << "this process" << true;
    // A copy still being made, and whatever is not such a file, stay.
    QTest::newRow("copy still running in another process") << "running copy" << false;
    // A writer whose number means nothing here (another machine, another
    // process namespace) still holds its lock.
    QTest::newRow("locked by a writer whose number has ended here") << "locked" << false;
    QTest::newRow("not hidden") << "not hidden" << false;
    QTest::newRow("number that is no number") << "no number" << false;
    QTest::newRow("tag one digit short") << "short tag" << false;
    QTest::newRow("more after the tag") << "more after" << false;
    // Earlier versions kept a user's earlier report aside under
    // ".NAME.partial-…" while the office filled the new one: after a kill
    // that may be the only copy of it left.
    QTest::newRow("an earlier report an earlier version kept aside") << "kept aside" << false;
    QTest::newRow("link named like one") << "link" << false;
    QTest::newRow("folder named like one") << "folder" << false;
    QTest::newRow("pipe named like one") << "pipe" << false;
    QTest::newRow("in another folder") << "elsewhere" << false;
}

void TestCrashSafety::nextCopyRemovesLeftoversOfEndedCopies()
{
    QFETCH(QString, entry);
    QFETCH(bool, removed);
    ProgramDir dir;
    QVERIFY(dir.isValid());
    // A 300000-byte blob gives the backup some real data to copy.
    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号, 备注) values ('L-1', randomblob(300000));"));
    QTemporaryDir out, aside;
    QVERIFY(out.isValid() && aside.isValid());
    const QString dest = QDir(out.path()).filePath(QStringLiteral("备份.mdb"));

    // The number of a process that has ended.
    QProcess gone;
    // `true` exits at once, so its process number belongs to a process that has ended.
    gone.start(QStringLiteral("true"), QStringList());
    QVERIFY(gone.waitForStarted());
    const qint64 ended = gone.processId();
    QVERIFY(gone.waitForFinished());

    QProcess other;  // a copy still waiting, or another program
    // Returns the path of the single hidden ".*.unfinished-*" file in the folder. It returns empty
    // when there is none or more than one, and the check after setup then fails.
    const auto leftoverIn = [](const QString &folder) {
        const QStringList names = QDir(folder).entryList({QStringLiteral(".*.unfinished-*")}, QDir::Files | QDir::Hidden);
        return names.size() == 1 ? QDir(folder).filePath(names.first()) : QString();
    };
    const auto named = [&](const QString &folder, const QString &pattern, qint64 pid) {
        return QDir(folder).filePath(pattern.arg(pid));
    };
    const auto fill = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(QByteArray(70000, 'p')) == 70000;
    };
    QString leftover;
    int lockFd = -1;
    // The usual temporary-file name: a leading dot, the file's own name, ".unfinished-", a process
    // number and an eight-hex-digit tag. The cases that should stay vary exactly one part of this.
    const QString usual = QStringLiteral(".旧 报告.doc.unfinished-%1-0badc0de");
    if (entry == QLatin1String("killed copy")) {
        QProcess copy;
        // The stuck copy announces once its first block is written. Killing it then leaves its
        // temporary file behind, with the copy's own name.
        QVERIFY(startDriver(copy, {QStringLiteral("stuck copy"), m_blobs, dest}));
        ::kill(pid_t(copy.processId()), SIGKILL);
        QVERIFY(copy.waitForFinished());
        leftover = leftoverIn(out.path());
    } else if (entry == QLatin1String("running copy")) {
        // This copy is left paused during the backup and is stopped only after the backup returns,
        // so its temporary file belongs to a live writer.
        QVERIFY(startDriver(other, {QStringLiteral("stuck copy"), m_blobs, dest}));
        leftover = leftoverIn(out.path());
    } else if (entry == QLatin1String("locked")) {
        // The name carries the number of a process that has ended, yet this test holds an
        // exclusive flock on the file. The lock alone must keep the file in place.
        leftover = named(out.path(), usual, ended);
        QVERIFY(fill(leftover));
        lockFd = ::open(QFile::encodeName(leftover).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(lockFd >= 0);
        QCOMPARE(::flock(lockFd, LOCK_EX), 0);
    } else if (entry == QLatin1String("reused")) {
        // The name's number belongs to a live process that is not a copy, `sleep`. The file is
        // still expected to be removed.
        other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(other.waitForStarted());
        leftover = named(out.path(), usual, other.processId());
        QVERIFY(fill(leftover));
    } else if (entry == QLatin1String("ended") || entry == QLatin1String("this process")
               || entry == QLatin1String("elsewhere")) {
        // "this process" uses the test's own process number, which is doing no copy when the
        // backup starts. "elsewhere" puts a usual leftover in another folder, which the backup
        // must not touch.
        leftover = named(entry == QLatin1String("elsewhere") ? aside.path() : out.path(), usual,
                         entry == QLatin1String("this process") ? qint64(::getpid()) : ended);
        QVERIFY(fill(leftover));
    } else if (entry == QLatin1String("not hidden") || entry == QLatin1String("no number")
               || entry == QLatin1String("short tag") || entry == QLatin1String("more after")
               || entry == QLatin1String("kept aside")) {
        // Each pattern differs from the usual name in one way: no leading dot, a non-digit before
        // the number, a seven-digit tag, ".partial-" instead of ".unfinished-", or text after the
        // tag.
        const QString pattern = entry == QLatin1String("not hidden")   ? QStringLiteral("旧.doc.unfinished-%1-0badc0de")
                                : entry == QLatin1String("no number") ? QStringLiteral(".旧.doc.unfinished-x%1-0badc0de")
                                : entry == QLatin1String("short tag") ? QStringLiteral(".旧.doc.unfinished-%1-0badc0d")
                                : entry == QLatin1String("kept aside")
                                    ? QStringLiteral(".旧 报告.doc.partial-%1-0badc0de")
                                    : QStringLiteral(".旧.doc.unfinished-%1-0badc0de.mdb");
        leftover = named(out.path(), pattern, ended);
        QVERIFY(fill(leftover));
    } else if (entry == QLatin1String("link")) {
        // The link is named like a leftover but points at a real file in the other folder. The
        // link must stay, and its target must keep all 70000 bytes.
        const QString target = QDir(aside.path()).filePath(QStringLiteral("目标.mdb"));
        QVERIFY(fill(target));
        leftover = named(out.path(), usual, ended);
        QVERIFY(QFile::link(target, leftover));
    } else if (entry == QLatin1String("folder")) {
        leftover = named(out.path(), usual, ended);
        QVERIFY(QDir().mkdir(leftover));
    } else if (entry == QLatin1String("pipe")) {
        leftover = named(out.path(), usual, ended);
        // A named pipe with a leftover's name, which must be neither removed nor opened as a file.
        QCOMPARE(::mkfifo(QFile::encodeName(leftover).constData(), 0600), 0);
    }
    QVERIFY2(!leftover.isEmpty(), "the entry was not set up");
    struct stat st {};
    // lstat confirms the entry exists before the backup, and it checks a link itself rather than
    // what the link points to.
    QCOMPARE(::lstat(QFile::encodeName(leftover).constData(), &st), 0);

    // The next backup into that folder.
    FrmWord w(dir.paths());
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(dest));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, QStringLiteral("Command3"));
    // The other process is stopped only after the backup has returned. A paused copy was therefore
    // still running during the cleanup, and `sleep` still held the reused number.
    if (other.state() == QProcess::Running) {
        other.kill();
        other.waitForFinished();
    }
    // The lock is released only after the backup, so it was held throughout the cleanup.
    if (lockFd >= 0)
        ::close(lockFd);
    QCOMPARE(answer.pending(), 0);
    QCOMPARE(answer.seen().constLast().text, QStringLiteral("数据备份完成!"));
    // The backup itself must be complete, whatever the cleanup did.
    QCOMPARE(fileHash(dest), fileHash(dir.dbPath()));

    // lstat again, so that for a link only the link's own presence counts.
    const bool stays = ::lstat(QFile::encodeName(leftover).constData(), &st) == 0;
    QVERIFY2(stays == !removed, qPrintable(leftover));
    if (entry == QLatin1String("link"))
        QVERIFY(QFileInfo(QDir(aside.path()).filePath(QStringLiteral("目标.mdb"))).size() == 70000);
    // Beside the backup, only what was meant to stay.
    QStringList expected{QFileInfo(dest).fileName()};
    // The folder must hold the backup plus the leftover only when that leftover must stay and sits
    // in the same folder.
    if (!removed && QFileInfo(leftover).absolutePath() == QFileInfo(dest).absolutePath())
        expected << QFileInfo(leftover).fileName();
    expected.sort();
    QStringList present = QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    present.sort();
    QCOMPARE(present, expected);
}

void TestCrashSafety::killedReportKeepsTheEarlierFile()
{
    // The program killed while the office fills the report: the chosen name
    // still holds the earlier file (the report is made beside it and renamed
    // over it only when complete), and the next copy into that folder
    // removes what the killed report left, never the earlier file.
    ProgramDir dir;
    QVERIFY(dir.isValid());
    // R-1 is the project number that the report driver types into the input dialog.
    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号, 项目名称) values ('R-1', '报告');"));
    // The template must exist for the report to proceed; its contents are not a real document.
    QVERIFY(writeFile(dir.file(QStringLiteral("word.doc")), QByteArrayLiteral("the template, not a report")));
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString report = QDir(out.path()).filePath(QStringLiteral("报告 旧.doc"));
    const QByteArray earlier = QByteArrayLiteral("the user's earlier report");
    QVERIFY(writeFile(report, earlier));

    QProcess child;
    // "ready" arrives only once the office holds the report open, so the kill comes while the
    // report is being filled.
    QVERIFY(startDriver(child, {QStringLiteral("report"), dir.dbPath(), report}));
    // The office has the report open: the chosen name is as it was.
    QCOMPARE(readFile(report), earlier);
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(readFile(report), earlier);

    // The next backup into that folder.
    const QString backup = QDir(out.path()).filePath(QStringLiteral("备份.mdb"));
    FrmWord w(dir.paths());
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(backup));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, QStringLiteral("Command3"));
    QCOMPARE(answer.pending(), 0);
    QCOMPARE(answer.seen().constLast().text, QStringLiteral("数据备份完成!"));
    QCOMPARE(readFile(report), earlier);
    // After the backup, the folder holds only the earlier report and the backup; whatever the
    // killed report left beside them has been removed.
    QStringList present = QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    present.sort();
    QStringList expected{QFileInfo(report).fileName(), QFileInfo(backup).fileName()};
    expected.sort();
    QCOMPARE(present, expected);
}

int main(int argc, char **argv)
{
    // Driver mode needs at least an operation and a database path after "--drive"; any other
    // command line runs the tests.
    if (argc >= 4 && qstrcmp(argv[1], "--drive") == 0)
        return drive(argc, argv);
    QApplication app(argc, argv);
    TestCrashSafety test;
    // The source path is set before qExec so that test output can point back to this file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashsafety.moc"
