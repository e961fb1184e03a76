// The benchmark program: makes the test data and measures one case at a
// time, our code path against its anchor in the same run, on the same data.
//
//   lintora_bench generate <db> --projects N --seed S [--first NUMBER]
//                 [--summaries-only] [--repeat-highest] [--big-project NUMBER]
//                 [--consistent [--fault-every N]]
//   lintora_bench generate-files <dir> <count> --projects N --seed S --first NUMBER
//   lintora_bench anchor-sql <upload file>
//   lintora_bench file <path> <bytes> <seed>
//   lintora_bench case <name> <work dir> <program dir> <runs> [<database file> <size text>]
//
// A case prints one line, tab separated: case, size, our median ms, anchor
// median ms, ratio, our peak memory MB, our memory growth MB, target.

#include "generator.h"

#include "browse/browsers.h"
#include "browse/frmcfbh.h"
#include "store/duplicatecheck.h"
#include "browse/recordmodel.h"
#include "browse/tableexport.h"
#include "files/frmsjzc.h"
#include "files/myfilecopy.h"
#include "files/wordreport.h"
#include "office/libreoffice.h"
#include "officesupport/officeprobe.h"
#include "shell/appsetup.h"
#include "shell/mdifrmdsk.h"
#include "store/database.h"
#include "store/receivingrun.h"
#include "store/selfcheck.h"
#include "store/runresults.h"
#include "store/schema.h"
#include "store/uploadstore.h"

#include "common/dialoganswerer.h"
#include "common/officejobs.h"

#include <QApplication>
#include <QDate>
#include <QHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QProgressBar>
#include <QWidget>
#include <QSqlQuery>
#include <QTableView>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <tuple>

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

// VmHWM and VmRSS of this process, in kB.
qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Sets the peak back to the present resident size (Linux: 5 > clear_refs).
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    const int n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

struct Measure {
    QVector<double> ours, anchor;
    qint64 peakKb = 0, growthKb = 0;
};

// Times f in ms, recording this process's memory peak and growth over it.
double timeOurs(Measure &m, const std::function<void()> &f)
{
    resetPeak();
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    f();
    const double ms = t.nsecsElapsed() / 1e6;
    const qint64 peak = statusKb("VmHWM:");
    m.peakKb = std::max(m.peakKb, peak);
    m.growthKb = std::max(m.growthKb, peak - before);
    m.ours << ms;
    return ms;
}

double timeAnchor(Measure &m, const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    const double ms = t.nsecsElapsed() / 1e6;
    m.anchor << ms;
    return ms;
}

// Runs a program to its end; fails the case when it fails.
void run(const QString &program, const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        err << program << " failed\n";
        err.flush();
        std::exit(2);
    }
}

void fail(const QString &what)
{
    err << what << "\n";
    err.flush();
    std::exit(2);
}

void copyFresh(const QString &from, const QString &to)
{
    QFile::remove(to);
    QFile::remove(to + QStringLiteral("-journal"));
    if (!QFile::copy(from, to))
        fail(QStringLiteral("cannot copy %1").arg(from));
}

// BENCH_SMOKE=1 (bench/run --smoke): every case once on tiny data, to show
// that it still runs; the sizes named in the table are not those of the data.
bool smoke()
{
    return qEnvironmentVariableIntValue("BENCH_SMOKE") == 1;
}

void report(const QString &name, const QString &sizeNamed, const Measure &m, const QString &target)
{
    const QString size = smoke() ? QStringLiteral("smoke data") : sizeNamed;
    const double ours = median(m.ours), anchor = median(m.anchor);
    out << name << '\t' << size << '\t' << QString::number(ours, 'f', 1) << '\t'
        << QString::number(anchor, 'f', 1) << '\t' << QString::number(ours / anchor, 'f', 2) << '\t'
        << QString::number(m.peakKb / 1024.0, 'f', 1) << '\t'
        << QString::number(m.growthKb / 1024.0, 'f', 1) << '\t' << target << '\n';
    out.flush();
}

QString sqlite3Shell()
{
    return QStringLiteral(LINTORA_SQLITE3_SHELL);
}

QString sqlText(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The anchor's check of an upload file attached as `u`, the checks of
// UploadStore::check as SQL in the shell: the application id and the
// user_version printed (the shell cannot read them into a query; the case
// compares them with ours afterwards), then as one verdict: no triggers or
// views, the five tables as plain rowid tables, every column copied there
// with our declared type and no generated column, the file as long as the
// pages it counts (its length as the case found it), the full integrity
// check of `u`, and no infinite number in a number column. The verdict (1 or
// 0) is left in temp.verdict and printed; the inserts of anchorImportSql()
// take rows only when it is 1.
QString anchorCheckSql(const QString &path)
{
    QStringList conditions;
    conditions << QStringLiteral("(SELECT count(*) FROM u.sqlite_master WHERE type IN ('trigger','view')) = 0");
    QStringList infinite;
    for (const UploadStore::ImportTable &t : UploadStore::importTables()) {
        const Schema::Table *ours = Schema::table(t.table);
        conditions << QStringLiteral("EXISTS (SELECT 1 FROM pragma_table_list WHERE schema = 'u' AND name = %1 "
                                     "AND type = 'table' AND wr = 0)")
                          .arg(sqlText(t.table));
        QStringList typed, numbers;
        for (const QString &c : t.columns) {
            const bool number = ours && ours->isNumber(c);
            typed << QStringLiteral("(name = %1 AND upper(type) = '%2')")
                         .arg(sqlText(c), number ? QStringLiteral("REAL") : QStringLiteral("TEXT"));
            if (number)
                numbers << QStringLiteral("(typeof(%1) = 'real' AND abs(%1) = 9e999)").arg(Database::ident(c));
        }
        conditions << QStringLiteral("(SELECT count(*) FROM pragma_table_xinfo(%1, 'u') WHERE hidden <> 0) = 0")
                          .arg(sqlText(t.table))
                   << QStringLiteral("(SELECT count(*) FROM pragma_table_xinfo(%1, 'u') WHERE %2) = %3")
                          .arg(sqlText(t.table), typed.join(QStringLiteral(" OR ")))
                          .arg(t.columns.size());
        if (!numbers.isEmpty())
            infinite << QStringLiteral("NOT EXISTS (SELECT 1 FROM u.%1 WHERE %2)")
                            .arg(Database::ident(t.table), numbers.join(QStringLiteral(" OR ")));
    }
    conditions << QStringLiteral("(SELECT page_count FROM pragma_page_count('u')) * "
                                 "(SELECT page_size FROM pragma_page_size('u')) <= %1")
                      .arg(QFileInfo(path).size())
               << QStringLiteral("(SELECT group_concat(integrity_check, char(10)) "
                                 "FROM pragma_integrity_check(NULL, 'u')) = 'ok'")
               << infinite;
    return QStringLiteral("ATTACH %1 AS u;\nPRAGMA u.application_id;\nPRAGMA u.user_version;\n"
                          "CREATE TEMP TABLE verdict AS SELECT (%2) AS ok;\n"
                          "SELECT ok FROM temp.verdict;\n")
        .arg(sqlText(path), conditions.join(QStringLiteral("\n  AND ")));
}

// The anchor's import from the file attached as `u`: the same columns in the
// same order as ours, in one transaction; with checked, only when the
// verdict of anchorCheckSql() is 1.
QString anchorImportSql(bool checked)
{
    QString sql = QStringLiteral("BEGIN;\n");
    for (const UploadStore::ImportTable &t : UploadStore::importTables()) {
        QStringList cols;
        for (const QString &c : t.columns)
            cols << Database::ident(c);
        sql += QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM u.%1%3 ORDER BY %4, rowid;\n")
                   .arg(Database::ident(t.table), cols.join(QLatin1Char(',')),
                        checked ? QStringLiteral(" WHERE (SELECT ok FROM temp.verdict)") : QString(),
                        Database::ident(Schema::kProjectNumber));
    }
    return sql + QStringLiteral("COMMIT;\n");
}

// The whole anchor for one file: checked, imported, let go.
QString anchorFileSql(const QString &path)
{
    return anchorCheckSql(path) + anchorImportSql(true) + QStringLiteral("DROP TABLE temp.verdict;\nDETACH u;\n");
}

// Runs the shell on db with sql; its output.
QByteArray runShell(const QString &db, const QByteArray &sql)
{
    QProcess p;
    p.start(sqlite3Shell(), {QStringLiteral("-batch"), QStringLiteral("-bail"), db});
    p.write(sql);
    p.closeWriteChannel();
    QByteArray output;
    while (p.waitForReadyRead(-1))
        output += p.readAllStandardOutput();
    p.waitForFinished(-1);
    output += p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(p.readAllStandardError()));
    return output;
}

// Fails the case unless the shell's output says for each of `files` files
// our application id, our user_version and a verdict of 1.
void expectVerdicts(const QByteArray &output, int files)
{
    const QByteArray want =
        QStringLiteral("%1\n%2\n1\n").arg(Schema::kApplicationId).arg(Schema::kSchemaVersion).toUtf8().repeated(files);
    if (output != want)
        fail(QStringLiteral("anchor refused a file: %1").arg(QString::fromUtf8(output.left(200))));
}

// The rows of the five tables of the database at path.
qint64 rowsIn(const QString &path)
{
    Database d(path);
    qint64 n = 0;
    for (const UploadStore::ImportTable &t : UploadStore::importTables())
        n += d.scalar(QStringLiteral("select count(*) from %1").arg(Database::ident(t.table))).toLongLong();
    return n;
}

// 1. Import of an upload file into a database already holding projects.
void caseImport(const QString &work, int runs)
{
    const QString base = work + QStringLiteral("/local5000.mdb");
    const QString upload = work + QStringLiteral("/upload5000.mdb");
    const QString local = work + QStringLiteral("/import-target.mdb");
    // The anchor checks the file as ours does and copies the same columns in
    // the same order; the unchecked anchor only copies.
    const QByteArray checked = anchorFileSql(upload).toUtf8();
    const QByteArray plain =
        (QStringLiteral("ATTACH %1 AS u;\n").arg(sqlText(upload)) + anchorImportSql(false)).toUtf8();
    const qint64 expected = rowsIn(base) + rowsIn(upload);

    Measure m, copyOnly;
    QProgressBar bar;
    for (int i = 0; i < runs; ++i) {
        copyFresh(base, local);
        timeOurs(m, [&] {
            QElapsedTimer t;
            Database db(local);
            if (!db.isOpen())
                fail(db.lastError());
            // As the import window takes the file: a private copy, checked.
            UploadStore::Received file(upload, local);
            if (file.refusal().isSet())
                fail(file.refusal().message);
            t.start();
            Failure failure;
            if (!file.importInto(db, [&](qint64 done, qint64 total) {
                    bar.setMaximum(int(total));
                    bar.setValue(int(done));
                    return true;
                }, &failure))
                fail(failure.message);
            copyOnly.ours << t.nsecsElapsed() / 1e6;
        });
        if (rowsIn(local) != expected)
            fail(QStringLiteral("import: rows missing"));
        copyFresh(base, local);
        QByteArray verdicts;
        timeAnchor(m, [&] { verdicts = runShell(local, checked); });
        expectVerdicts(verdicts, 1);
        if (rowsIn(local) != expected)
            fail(QStringLiteral("import anchor: rows missing"));
        copyFresh(base, local);
        timeAnchor(copyOnly, [&] { runShell(local, plain); });
    }
    QFile::remove(local);
    report(QStringLiteral("1 import upload file"), QStringLiteral("5000+5000 projects"), m,
           QStringLiteral("ratio<=1.3"));
    // The same runs without taking and checking the file (its private copy,
    // and its check, which reads the whole file before anything is copied),
    // against the shell copying without checking.
    copyOnly.peakKb = m.peakKb;
    copyOnly.growthKb = m.growthKb;
    report(QStringLiteral("1b import, copy only"), QStringLiteral("5000+5000 projects"), copyOnly,
           QStringLiteral("(neither checks the file)"));
}

// 1c. Many upload files imported in one run into a large database.
//
// Ours: the receiving window's run (UploadStore::ReceivingRun), driven on
// this thread as the window drives it off its own: per file the file taken
// and checked, its numbers looked up in the local database (the window's
// question, answered 追加 should it come), then imported, and its line
// added to the run's record that the results window shows. after is told
// each file imported. *takingMs and *importingMs add up the time the files
// were taken and checked, and imported and recorded.
class TimedDriver : public UploadStore::ReceivingRun::DirectDriver
{
public:
    TimedDriver(QProgressBar &bar, const std::function<void(int)> &after, double *takingMs, double *importingMs)
        : DirectDriver({}, [&bar](qint64 done, qint64 total) {
              bar.setMaximum(int(total));
              bar.setValue(int(done));
              return true;
          }),
          m_after(after), m_takingMs(takingMs), m_importingMs(importingMs)
    {
    }
    bool run(const Work &work, const std::function<void(const UploadStore::Steps &)> &body) override
    {
        QElapsedTimer t;
        t.start();
        DirectDriver::run(work, body);
        *(work.phase == Work::Taking ? m_takingMs : m_importingMs) += t.nsecsElapsed() / 1e6;
        if (work.phase == Work::Importing && m_after)
            m_after(work.file);
        return true;
    }

private:
    std::function<void(int)> m_after;
    double *m_takingMs;
    double *m_importingMs;
};

bool runOurs(const QStringList &files, const QString &localPath, QProgressBar &bar,
             const std::function<void(int)> &after, Failure *failure, double *takingMs, double *importingMs)
{
    UploadStore::ReceivingRun run(localPath, files);
    if (!run.results()->isValid()) {
        *failure = Failure(Failure::Other, run.results()->error());
        return false;
    }
    TimedDriver driver(bar, after, takingMs, importingMs);
    run.run(driver);
    // Every file is sound and new: each must have arrived.
    for (const UploadStore::FileOutcome &outcome : run.outcomes())
        if (outcome.result != UploadStore::FileOutcome::Imported) {
            *failure = Failure(Failure::Other, QStringLiteral("%1: %2").arg(outcome.path, outcome.reason));
            return false;
        }
    if (run.unrecorded().isSet()) {
        *failure = run.unrecorded();
        return false;
    }
    return true;
}

void caseManyFiles(const QString &work, int runs)
{
    const QString base = work + QStringLiteral("/local50k.mdb");
    const QString local = work + QStringLiteral("/many-target.mdb");
    const QDir dir(work + QStringLiteral("/uploads1000"));
    QStringList files;
    for (const QString &name : dir.entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    if (files.isEmpty() || (!smoke() && files.size() != 1000))
        fail(QStringLiteral("many files: %1 upload files in %2").arg(files.size()).arg(dir.path()));
    QString sql;
    qint64 expected = rowsIn(base);
    for (const QString &f : std::as_const(files)) {
        sql += anchorFileSql(f);
        expected += rowsIn(f);
    }
    const QByteArray script = sql.toUtf8();

    Measure m;
    QProgressBar bar;
    qint64 afterFirstKb = 0, lastKb = 0;
    double taking = 0, importing = 0;
    for (int i = 0; i < runs; ++i) {
        copyFresh(base, local);
        timeOurs(m, [&] {
            Failure failure;
            taking = importing = 0;
            if (!runOurs(files, local, bar, [&](int k) {
                    // Memory after the first file and after the last: the
                    // run must not grow with the number of files.
                    if (k == 0)
                        afterFirstKb = statusKb("VmRSS:");
                    else if (k == files.size() - 1)
                        lastKb = statusKb("VmRSS:");
                }, &failure, &taking, &importing))
                fail(failure.message);
        });
        err << "many files run " << i << ": taking and checking " << qRound(taking) << " ms, importing and recording "
            << qRound(importing) << " ms; resident after the first file " << afterFirstKb / 1024
            << " MB, after the last " << lastKb / 1024 << " MB\n";
        err.flush();
        if (rowsIn(local) != expected)
            fail(QStringLiteral("many files: rows missing"));
        copyFresh(base, local);
        QByteArray verdicts;
        timeAnchor(m, [&] { verdicts = runShell(local, script); });
        expectVerdicts(verdicts, int(files.size()));
        if (rowsIn(local) != expected)
            fail(QStringLiteral("many files anchor: rows missing"));
    }
    QFile::remove(local);
    report(QStringLiteral("1c many upload files"), QStringLiteral("1000x20 into 50000"), m,
           QStringLiteral("ratio<=1.3, memory one file"));
}

// 2. The duplicate project-number check.
void caseDuplicates(const QString &work, int runs, const QString &file, const QString &size)
{
    const QString db = work + QLatin1Char('/') + file;
    const QString sql = QStringLiteral(
        "SELECT 项目编号 FROM 项目简表 GROUP BY 项目编号 HAVING COUNT(*) > 1 ORDER BY 项目编号 LIMIT 1;");
    Measure m;
    for (int i = 0; i < runs; ++i) {
        timeOurs(m, [&] {
            Database d(db);
            QString number;
            if (DuplicateCheck::lowestRepeatedNumber(d, &number) != DuplicateCheck::Result::Found)
                fail(QStringLiteral("duplicate check: no number found ") + d.lastError());
        });
        timeAnchor(m, [&] { run(sqlite3Shell(), {QStringLiteral("-batch"), db, sql}); });
    }
    report(QStringLiteral("2 duplicate check"), size, m,
           QStringLiteral("ratio<=2"));
}

// 3. Opening the summary browser until its first screen of rows is ready.
void caseBrowser(const QString &work, int runs, const QString &file, const QString &size)
{
    const QString db = work + QLatin1Char('/') + file;
    const QString sql = QStringLiteral("SELECT * FROM 项目简表 ORDER BY 项目编号 LIMIT 50;");
    AppPaths paths;
    paths.proPath = work;
    paths.dbPath = db;
    Measure m, warmUp;
    // In the program the main window has loaded the fonts before any browser
    // opens: one run that is not counted does that here.
    for (int i = -1; i < runs; ++i) {
        Measure &into = i < 0 ? warmUp : m;
        timeOurs(into, [&] {
            FrmXmzj w(paths);
            w.show();
            QCoreApplication::processEvents();
            // The first screen: the visible rows' cells have been read.
            QTableView *grid = w.grid();
            const int rows = std::min(50, w.model()->rowCount());
            if (rows < 50)
                fail(QStringLiteral("browser shows %1 rows").arg(rows));
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < w.model()->columnCount(); ++c)
                    w.model()->data(w.model()->index(r, c));
            grid->viewport()->repaint();
        });
        timeAnchor(into, [&] { run(sqlite3Shell(), {QStringLiteral("-batch"), db, sql}); });
    }
    report(QStringLiteral("3 open summary browser"), size, m,
           QStringLiteral("ratio<=3, growth<50MB"));
}

// 9. Opening "重复项目编号一览" until its list and the first number's rows
// side by side are shown: on the 100,000 summaries with one repeated number,
// and on a copy in which every fifth summary repeats the number before it
// (20,000 repeated numbers). Anchor: the sqlite3 shell listing the same
// numbers and selecting the first one's rows.
void caseRepeated(const QString &work, int runs)
{
    const QString one = work + QStringLiteral("/summaries100k.mdb");
    const QString many = work + QStringLiteral("/repeated100k.mdb");
    if (!QFile::exists(many)) {
        if (!QFile::copy(one, many))
            fail(QStringLiteral("cannot copy ") + one);
        run(sqlite3Shell(), {QStringLiteral("-batch"), QStringLiteral("-bail"), many},
            "update 项目简表 set 项目编号 = (select p.项目编号 from 项目简表 p where p.rowid = 项目简表.rowid - 1)"
            " where rowid % 5 = 0;");
    }
    const QString sql = QStringLiteral(
        "SELECT 项目编号, COUNT(*) FROM 项目简表 WHERE 项目编号 IS NOT NULL GROUP BY 项目编号 HAVING COUNT(*) > 1"
        " ORDER BY 项目编号;"
        "SELECT * FROM 项目简表 WHERE 项目编号 = (SELECT 项目编号 FROM 项目简表 WHERE 项目编号 IS NOT NULL"
        " GROUP BY 项目编号 HAVING COUNT(*) > 1 ORDER BY 项目编号 LIMIT 1) ORDER BY rowid;");
    // 20,000 repeated numbers in the copy of the 100,000 summaries; fewer in
    // the smoke run's data.
    const int manyRepeated = smoke() ? int(Database(many)
                                               .scalar(QStringLiteral(
                                                   "select count(*) from (select 1 from 项目简表 where 项目编号 is not null"
                                                   " group by 项目编号 having count(*) > 1)"))
                                               .toLongLong())
                                     : 20000;
    for (const auto &[db, size, repeated] : {std::make_tuple(one, QStringLiteral("100000 summaries, 1 repeated"), 1),
                                            std::make_tuple(many, QStringLiteral("100000 summaries, 20000 rep."), manyRepeated)}) {
        AppPaths paths;
        paths.proPath = work;
        paths.dbPath = db;
        Measure m, warmUp;
        for (int i = -1; i < runs; ++i) {
            Measure &into = i < 0 ? warmUp : m;
            timeOurs(into, [&, db = db, repeated = repeated] {
                FrmCfbh w(paths);
                w.show();
                QCoreApplication::processEvents();
                if (w.numbers().size() != repeated || w.shownRows().size() != 2)
                    fail(QStringLiteral("repeated numbers: %1 listed, %2 rows shown")
                             .arg(w.numbers().size())
                             .arg(w.shownRows().size()));
                for (QTableView *grid : w.findChildren<QTableView *>())
                    grid->viewport()->repaint();
            });
            timeAnchor(into, [&, db = db] { run(sqlite3Shell(), {QStringLiteral("-batch"), db}, sql.toUtf8()); });
        }
        report(QStringLiteral("9 open repeated numbers"), size, m, QStringLiteral("ours<1000ms"));
    }
}

// 4. MyFileCopy of a large file against cp followed by sync of the copy:
// MyFileCopy ends with the copy on disk (it syncs the copy before it counts
// as made), and so does the anchor. Row 4b sets the same copy against plain
// cp, which leaves the data in the page cache.
void caseCopy(const QString &work, int runs)
{
    const QString src = work + QStringLiteral("/copy-source.bin");
    const QString dst = work + QStringLiteral("/copy-ours.bin");
    const QString dst2 = work + QStringLiteral("/copy-cp.bin");
    Measure m, plain;
    QProgressBar bar;
    for (int i = 0; i < runs; ++i) {
        QFile::remove(dst);
        timeOurs(m, [&] {
            Failure failure;
            if (!MyFileCopy(src, dst, &bar, &failure))
                fail(failure.message);
        });
        QFile::remove(dst);
        QFile::remove(dst2);
        timeAnchor(m, [&] {
            run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cp \"$0\" \"$1\" && sync \"$1\""), src, dst2});
        });
        QFile::remove(dst2);
        timeAnchor(plain, [&] { run(QStringLiteral("cp"), {src, dst2}); });
        QFile::remove(dst2);
    }
    plain.ours = m.ours;
    plain.peakKb = m.peakKb;
    plain.growthKb = m.growthKb;
    report(QStringLiteral("4 MyFileCopy"), QStringLiteral("1 GiB"), m,
           QStringLiteral("ratio<=1.05, memory one block"));
    report(QStringLiteral("4b MyFileCopy vs plain cp"), QStringLiteral("1 GiB"), plain,
           QStringLiteral("(anchor leaves the copy in the page cache)"));
}

bool startOffice()
{
    Failure error;
    if (!Office::LibreOffice::available() || !Office::programOffice().start(&error)) {
        err << "office not available: " << error.message << "\n";
        err.flush();
        return false;
    }
    return true;
}

// 5. Spreadsheet export of the summaries, against LibreOffice converting a
// CSV of the same cells to .xls in the same office.
void caseExport(const QString &work, const QString &programDir, int runs)
{
    if (!startOffice())
        return;
    const QString dir = work + QStringLiteral("/export");
    QDir().mkpath(dir);
    const QString db = dir + QStringLiteral("/kavro.mdb");
    copyFresh(work + QStringLiteral("/local5000.mdb"), db);
    copyFresh(programDir + QStringLiteral("/Excel.xls"), dir + QStringLiteral("/Excel.xls"));
    const QString sql = QStringLiteral("select * from 项目简表  order by 项目编号");

    // The same cells as CSV (every field quoted, line breaks as line feeds).
    const QString csv = dir + QStringLiteral("/cells.csv");
    {
        Database d(db);
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(csv);
        QByteArray text;
        const QStringList cols = d.columns(QStringLiteral("项目简表"));
        const auto field = [](QString s) {
            return QStringLiteral("\"%1\"").arg(s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                                    .replace(QLatin1Char('"'), QStringLiteral("\"\"")));
        };
        QStringList header;
        for (const QString &c : cols)
            header << field(c);
        text += header.join(QLatin1Char(',')).toUtf8() + '\n';
        d.select(sql, {}, [&](const QSqlQuery &q) {
            QStringList row;
            for (int i = 0; i < cols.size(); ++i)
                row << field(q.value(i).isNull() ? QString() : q.value(i).toString());
            text += row.join(QLatin1Char(',')).toUtf8() + '\n';
        });
        f.write(text);
    }
    const QString xls = dir + QStringLiteral("/cells.xls");
    Measure m;
    for (int i = 0; i < runs; ++i) {
        timeOurs(m, [&] {
            DialogAnswerer answer;  // any failure message is answered and counted
            TableExport::run(nullptr, AppPaths{dir, db, QString()}, sql, QStringLiteral("项目简表"));
            if (!waitForOfficeJob())
                fail(QStringLiteral("export: no end"));
            if (!answer.seen().isEmpty())
                fail(QStringLiteral("export: ") + answer.seen().first().text);
        });
        timeAnchor(m, [&] {
            QString error;
            Failure opened;
            if (!Office::programOffice().newWorkbook(csv, QStringLiteral("项目简表"), &opened))
                fail(QStringLiteral("csv to xls: ") + opened.message);
            if (!Office::LibreOfficeProbe::storeLastLoaded(Office::programOffice(), xls, &error))
                fail(QStringLiteral("csv to xls: ") + error);
        });
    }
    report(QStringLiteral("5 spreadsheet export"), QStringLiteral("5000 summaries"), m,
           QStringLiteral("ratio<=1.5"));
}

// 6. The Word report of a large project, against the same office opening
// the filled report (made once by our report before the timed runs) and
// showing it: the office's own cost of laying out and showing that document.
// Row 6b sets the same runs against the office loading the template and
// storing it, which lays nothing out.
void caseReport(const QString &work, const QString &programDir, int runs)
{
    if (!startOffice())
        return;
    const QString dir = work + QStringLiteral("/report");
    QDir().mkpath(dir);
    AppPaths paths;
    paths.proPath = dir;
    paths.dbPath = dir + QStringLiteral("/kavro.mdb");
    copyFresh(work + QStringLiteral("/report.mdb"), paths.dbPath);
    copyFresh(programDir + QStringLiteral("/word.doc"), dir + QStringLiteral("/word.doc"));
    Measure m, untimed, templ;
    // The report is asked for from a window, as FrmWord asks for it: a
    // report whose window has gone asks nothing more.
    QWidget window;
    QProgressBar bar(&window);
    const auto ours = [&](Measure &into, const QString &out) {
        QFile::remove(out);
        timeOurs(into, [&] {
            DialogAnswerer answer;
            answer.push(DialogAnswerer::inputText(QStringLiteral("29999999")));
            answer.push(DialogAnswerer::chooseFile(out));
            WordReport::run(&window, paths, &bar);
            if (!waitForOfficeJob())
                fail(QStringLiteral("report: no end"));
            if (answer.seen().size() != 2 || answer.pending() != 0)
                fail(QStringLiteral("report: unexpected dialog ") + answer.seen().last().text);
        });
    };
    // The filled report as the user sees it, made once by ours.
    const QString filled = dir + QStringLiteral("/filled.doc");
    ours(untimed, dir + QStringLiteral("/report-first.doc"));
    QString error;
    if (!Office::LibreOfficeProbe::storeLastLoaded(Office::programOffice(), filled, &error))
        fail(QStringLiteral("store report: ") + error);
    for (int i = 0; i < runs; ++i) {
        ours(m, dir + QStringLiteral("/report%1.doc").arg(i));
        Failure opened;
        std::unique_ptr<Office::WordDocument> shown;
        timeAnchor(m, [&] {
            shown = Office::programOffice().openDocument(filled, &opened);
            if (!shown || !shown->show())
                fail(QStringLiteral("load and show: ") + (shown ? shown->lastError() : opened.message));
        });
        shown->discard();
        const QString copy = dir + QStringLiteral("/template%1.doc").arg(i);
        copyFresh(dir + QStringLiteral("/word.doc"), copy);
        timeAnchor(templ, [&] {
            if (!Office::programOffice().openDocument(copy, &opened))
                fail(QStringLiteral("load: ") + opened.message);
            if (!Office::LibreOfficeProbe::storeLastLoaded(
                    Office::programOffice(), dir + QStringLiteral("/stored%1.doc").arg(i), &error))
                fail(QStringLiteral("load and store: ") + error);
        });
    }
    templ.ours = m.ours;
    templ.peakKb = m.peakKb;
    templ.growthKb = m.growthKb;
    report(QStringLiteral("6 Word report"), QStringLiteral("7/100/300/20 rows"), m,
           QStringLiteral("ratio<=1.2 (anchor: office opens the filled report, shows it)"));
    report(QStringLiteral("6b report vs template"), QStringLiteral("7/100/300/20 rows"), templ,
           QStringLiteral("(anchor: office loads the template, stores it)"));
}

// 7. Start-up until the main window with the welcome page is shown
// (bench/startup_ours.cpp, the program's start linked as the program is).
// The anchor is a program of its own (bench/startup_anchor.cpp): a bare
// QMainWindow showing one Chinese label in the program's face, which loads
// and shapes that face as any Chinese window must. Row 7b times ours until
// the welcome page has settled: its texts in their own faces, shown with
// the picture, drawn.
void caseStartup(const QString &programDir, int runs)
{
    Measure m;
    Measure settled;
    // Both sides are small programs of their own, so that neither pays for
    // loading the libraries of this benchmark program.
    const QString self = QCoreApplication::applicationDirPath() + QStringLiteral("/lintora_startup_ours");
    const QString anchor = QCoreApplication::applicationDirPath() + QStringLiteral("/lintora_startup_anchor");
    const auto child = [&](const QString &program, const QStringList &args) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(-1);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            fail(QStringLiteral("startup child failed: ") + program);
        return p.readAllStandardOutput().trimmed().toLongLong();
    };
    // A start takes a fifth of a second and the load of a shared machine
    // moves single starts by half: four times the runs for each median.
    for (int i = 0; i < runs * 4; ++i) {
        QElapsedTimer t;
        t.start();
        const qint64 kb = child(self, {programDir});
        m.ours << t.nsecsElapsed() / 1e6;
        m.peakKb = std::max(m.peakKb, kb);
        timeAnchor(m, [&] { child(anchor, {}); });
        t.start();
        const qint64 settledKb = child(self, {programDir, QStringLiteral("settled")});
        settled.ours << t.nsecsElapsed() / 1e6;
        settled.peakKb = std::max(settled.peakKb, settledKb);
    }
    m.growthKb = 0;
    settled.anchor = m.anchor;
    settled.growthKb = 0;
    report(QStringLiteral("7 start-up"), QStringLiteral("welcome page"), m,
           QStringLiteral("ratio<=1.3 (anchor: bare window, one Chinese label)"));
    report(QStringLiteral("7b start-up, settled"), QStringLiteral("welcome page"), settled,
           QStringLiteral("(welcome page's faces and picture shown)"));
}

// 8. The data self-check over 100,000 projects with their detail rows, run
// as the user runs it: "开始检查" in FrmSjzc until the list is shown (the
// check on its threads, the window showing progress). Against the same rules
// as plain SQL in the shell, one statement per rule (bench/selfcheck_anchor.sql).
// Both list the rows that break each rule; their counts per rule are
// compared, and a difference fails the case.
QHash<QString, int> anchorCounts(const QByteArray &out)
{
    QHash<QString, int> counts;
    for (const QByteArray &line : out.split('\n'))
        if (!line.isEmpty())
            ++counts[QString::fromUtf8(line.left(line.indexOf('|')))];
    return counts;
}

void caseSelfCheck(const QString &work, const QString &file, const QString &name, const QString &size, int runs)
{
    AppPaths paths;
    paths.proPath = work;
    paths.dbPath = work + QLatin1Char('/') + file;
    const QDate today = QDate::currentDate();
    QFile f(QStringLiteral(LINTORA_SOURCE_DIR "/bench/selfcheck_anchor.sql"));
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the anchor's SQL"));
    const QByteArray sql = QString::fromUtf8(f.readAll())
                               .replace(QStringLiteral("{B}"), QStringLiteral("' \u3000'||char(9,10,13)"))
                               .replace(QStringLiteral("{YEAR}"), QString::number(today.year()))
                               .replace(QStringLiteral("{MONTH}"), QString::number(today.month()))
                               .toUtf8();
    // The rules by the names the list shows.
    QHash<QString, QString> idOf;
    for (const SelfCheck::Rule &r : SelfCheck::rules())
        idOf.insert(r.name, r.id);
    // BENCH_OURS_ONLY=1 (bench/scale): without the anchor.
    const bool oursOnly = qEnvironmentVariableIntValue("BENCH_OURS_ONLY") == 1;
    Measure m;
    QHash<QString, int> ours, anchor;
    FrmSjzc window(paths);
    window.show();
    QCoreApplication::processEvents();
    auto *grid = window.findChild<QTableView *>(QStringLiteral("DataGrid1"));
    auto *start = window.findChild<QPushButton *>(QStringLiteral("CmdJc"));
    if (!grid || !start)
        fail(QStringLiteral("FrmSjzc without its grid or button"));
    for (int i = 0; i < runs; ++i) {
        timeOurs(m, [&] {
            QEventLoop loop;
            QObject::connect(&window, &FrmSjzc::checkEnded, &loop, &QEventLoop::quit);
            start->click();
            if (window.isChecking())
                loop.exec();
        });
        ours.clear();
        const QAbstractItemModel *model = grid->model();
        for (int r = 0; r < model->rowCount(); ++r)
            ++ours[idOf.value(model->index(r, 2).data().toString())];
        if (model->rowCount() == 0 && !window.findChild<QLabel *>(QStringLiteral("Label1"))->text().contains(
                                          QStringLiteral("未发现问题")))
            fail(QStringLiteral("self-check: ") + window.findChild<QLabel *>(QStringLiteral("Label1"))->text());
        if (oursOnly)
            continue;
        timeAnchor(m, [&] { anchor = anchorCounts(runShell(paths.dbPath, sql)); });
    }
    int total = 0;
    for (int n : std::as_const(ours))
        total += n;
    if (oursOnly) {
        // The scale runs: our time alone (the anchor takes minutes there).
        m.anchor << 0;
        report(name, size + QStringLiteral(", %1 found").arg(total), m, QStringLiteral("(ours only)"));
        return;
    }
    bool same = true;
    QStringList ids = ours.keys() + anchor.keys();
    ids.removeDuplicates();
    ids.sort();
    for (const QString &id : std::as_const(ids))
        if (ours.value(id) != anchor.value(id)) {
            err << "self-check: rule " << id << ": ours " << ours.value(id) << ", anchor " << anchor.value(id) << "\n";
            same = false;
        }
    err.flush();
    if (!same)
        fail(QStringLiteral("self-check: the findings differ from the anchor's"));
    report(name, size + QStringLiteral(", %1 found").arg(total), m, QStringLiteral("<2000ms, ratio<=1.5"));
}

int usage()
{
    err << "usage: lintora_bench generate|generate-files|file|case ...\n";
    err.flush();
    return 2;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 2)
        return usage();
    const QString command = QString::fromLocal8Bit(argv[1]);

    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (command == QLatin1String("generate") && a.size() >= 3) {
        BenchData::Options o;
        for (int i = 3; i < a.size(); ++i) {
            const QString &k = a[i];
            const QString v = a.value(i + 1);
            if (k == QLatin1String("--projects")) { o.projects = v.toInt(); ++i; }
            else if (k == QLatin1String("--seed")) { o.seed = v.toULongLong(); ++i; }
            else if (k == QLatin1String("--first")) { o.firstNumber = v.toLongLong(); ++i; }
            else if (k == QLatin1String("--big-project")) { o.bigProject = v; ++i; }
            else if (k == QLatin1String("--summaries-only")) o.summariesOnly = true;
            else if (k == QLatin1String("--repeat-highest")) o.repeatHighest = true;
            else if (k == QLatin1String("--consistent")) o.consistent = true;
            else if (k == QLatin1String("--fault-every")) { o.faultEvery = v.toInt(); ++i; }
            else return usage();
        }
        QString error;
        if (!BenchData::generate(a[2], o, &error)) {
            err << error << "\n";
            return 1;
        }
        return 0;
    }
    // generate-files <dir> <count> <generator options>: count files, file k
    // (from 0) made with the seed plus k and the first number plus k times
    // the projects, so that no two files share a number.
    if (command == QLatin1String("generate-files") && a.size() >= 4) {
        BenchData::Options o;
        for (int i = 4; i < a.size(); ++i) {
            const QString &k = a[i];
            const QString v = a.value(i + 1);
            if (k == QLatin1String("--projects")) { o.projects = v.toInt(); ++i; }
            else if (k == QLatin1String("--seed")) { o.seed = v.toULongLong(); ++i; }
            else if (k == QLatin1String("--first")) { o.firstNumber = v.toLongLong(); ++i; }
            else return usage();
        }
        const int count = a[3].toInt();
        QDir().mkpath(a[2]);
        const BenchData::Options first = o;
        for (int k = 0; k < count; ++k) {
            o.seed = first.seed + quint64(k);
            o.firstNumber = first.firstNumber + qint64(k) * first.projects;
            QString error;
            const QString path = QStringLiteral("%1/upload%2.mdb").arg(a[2]).arg(k, 4, 10, QLatin1Char('0'));
            if (!BenchData::generate(path, o, &error)) {
                err << error << "\n";
                return 1;
            }
        }
        return 0;
    }
    // anchor-sql <upload file>: the shell's check and import of one file, as
    // the import cases run it (to try it on a file by hand).
    if (command == QLatin1String("anchor-sql") && a.size() == 3) {
        out << anchorFileSql(a[2]);
        out.flush();
        return 0;
    }
    if (command == QLatin1String("file") && a.size() == 5) {
        QString error;
        if (!BenchData::generateFile(a[2], a[3].toLongLong(), a[4].toULongLong(), &error)) {
            err << error << "\n";
            return 1;
        }
        return 0;
    }
    // case <name> <work> <program dir> <runs> [<database file> <size text>]:
    // the duplicate check, the summary browser and the self-check on
    // another database of the work folder (the scale runs).
    if (command == QLatin1String("case") && (a.size() == 6 || a.size() == 8)) {
        const QString name = a[2], work = a[3], programDir = a[4];
        const int runs = std::max(1, a[5].toInt());
        const QString file = a.value(6), size = a.value(7);
        if (name == QLatin1String("import")) caseImport(work, runs);
        else if (name == QLatin1String("many")) caseManyFiles(work, runs);
        else if (name == QLatin1String("duplicates"))
            caseDuplicates(work, runs, file.isEmpty() ? QStringLiteral("summaries100k.mdb") : file,
                           size.isEmpty() ? QStringLiteral("100000 summaries") : size);
        else if (name == QLatin1String("browser"))
            caseBrowser(work, runs, file.isEmpty() ? QStringLiteral("summaries100k.mdb") : file,
                        size.isEmpty() ? QStringLiteral("100000 summaries") : size);
        else if (name == QLatin1String("repeated")) caseRepeated(work, runs);
        else if (name == QLatin1String("copy")) caseCopy(work, runs);
        else if (name == QLatin1String("export")) caseExport(work, programDir, runs);
        else if (name == QLatin1String("report")) caseReport(work, programDir, runs);
        else if (name == QLatin1String("startup")) caseStartup(programDir, runs);
        else if (name == QLatin1String("selfcheck"))
            caseSelfCheck(work, file.isEmpty() ? QStringLiteral("checked100k.mdb") : file,
                          QStringLiteral("8 data self-check"),
                          size.isEmpty() ? QStringLiteral("100000 projects") : size, runs);
        else if (name == QLatin1String("selfcheck-faulty"))
            caseSelfCheck(work, QStringLiteral("faulty100k.mdb"), QStringLiteral("8b self-check, all faulty"),
                          QStringLiteral("100000 projects"), runs);
        else return usage();
        return 0;
    }
    return usage();
}
