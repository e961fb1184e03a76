// The benchmark program: makes the test data and measures one case at a
// time, our code path against its anchor in the same run, on the same data.
//
//   lintora_bench generate <db> --projects N --seed S [--first NUMBER]
//                 [--summaries-only] [--repeat-highest] [--big-project NUMBER]
//                 [--consistent [--fault-every N]]
//   lintora_bench file <path> <bytes> <seed>
//   lintora_bench case <name> <work dir> <program dir> <runs>
//   lintora_bench startup ours|bare <program dir>   (a child of the startup case)
//
// A case prints one line, tab separated: case, size, our median ms, anchor
// median ms, ratio, our peak memory MB, our memory growth MB, target.

#include "generator.h"

#include "browse/browsers.h"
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
#include "store/selfcheck.h"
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
#include <QMainWindow>
#include <QProcess>
#include <QProgressBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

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

void report(const QString &name, const QString &size, const Measure &m, const QString &target)
{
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

// 1. Import of an upload file into a database already holding projects.
void caseImport(const QString &work, int runs)
{
    const QString base = work + QStringLiteral("/local5000.mdb");
    const QString upload = work + QStringLiteral("/upload5000.mdb");
    const QString local = work + QStringLiteral("/import-target.mdb");
    // The anchor copies the same columns in the same order.
    QString sql = QStringLiteral("ATTACH '%1' AS u;\nBEGIN;\n").arg(upload);
    for (const UploadStore::ImportTable &t : UploadStore::importTables()) {
        QStringList cols;
        for (const QString &c : t.columns)
            cols << Database::ident(c);
        sql += QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM u.%1 ORDER BY %3;\n")
                   .arg(Database::ident(t.table), cols.join(QLatin1Char(',')),
                        Database::ident(QStringLiteral("项目编号")));
    }
    sql += QStringLiteral("COMMIT;\n");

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
        copyFresh(base, local);
        timeAnchor(m, [&] { run(sqlite3Shell(), {QStringLiteral("-batch"), QStringLiteral("-bail"), local}, sql.toUtf8()); });
    }
    QFile::remove(local);
    report(QStringLiteral("1 import upload file"), QStringLiteral("5000+5000 projects"), m,
           QStringLiteral("ratio<=1.5"));
    // The same runs without taking and checking the file (its private copy,
    // and its integrity check, which reads the whole file before anything is
    // copied).
    copyOnly.anchor = m.anchor;
    copyOnly.peakKb = m.peakKb;
    copyOnly.growthKb = m.growthKb;
    report(QStringLiteral("1b import, copy only"), QStringLiteral("5000+5000 projects"), copyOnly,
           QStringLiteral("(without the file check)"));
}

// 2. The duplicate project-number check.
void caseDuplicates(const QString &work, int runs)
{
    const QString db = work + QStringLiteral("/summaries100k.mdb");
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
    report(QStringLiteral("2 duplicate check"), QStringLiteral("100000 summaries"), m,
           QStringLiteral("ratio<=2"));
}

// 3. Opening the summary browser until its first screen of rows is ready.
void caseBrowser(const QString &work, int runs)
{
    const QString db = work + QStringLiteral("/summaries100k.mdb");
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
    report(QStringLiteral("3 open summary browser"), QStringLiteral("100000 summaries"), m,
           QStringLiteral("ratio<=3, growth<50MB"));
}

// 4. MyFileCopy of a large file against cp.
void caseCopy(const QString &work, int runs)
{
    const QString src = work + QStringLiteral("/copy-source.bin");
    const QString dst = work + QStringLiteral("/copy-ours.bin");
    const QString dst2 = work + QStringLiteral("/copy-cp.bin");
    Measure m, synced;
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
        timeAnchor(m, [&] { run(QStringLiteral("cp"), {src, dst2}); });
        QFile::remove(dst2);
        // MyFileCopy ends with the copy on disk; so does cp followed by sync.
        timeAnchor(synced, [&] {
            run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cp \"$0\" \"$1\" && sync \"$1\""), src, dst2});
        });
        QFile::remove(dst2);
    }
    synced.ours = m.ours;
    synced.peakKb = m.peakKb;
    synced.growthKb = m.growthKb;
    report(QStringLiteral("4 MyFileCopy"), QStringLiteral("1 GiB"), m,
           QStringLiteral("ratio<=1.15, memory one block"));
    report(QStringLiteral("4b MyFileCopy vs cp+sync"), QStringLiteral("1 GiB"), synced,
           QStringLiteral("(same copy, durable anchor)"));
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

// 6. The Word report of a large project, against loading and storing the
// template in the same office.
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
    Measure m, showFilled;
    QProgressBar bar;
    for (int i = 0; i < runs; ++i) {
        const QString out = dir + QStringLiteral("/report%1.doc").arg(i);
        QFile::remove(out);
        timeOurs(m, [&] {
            DialogAnswerer answer;
            answer.push(DialogAnswerer::inputText(QStringLiteral("29999999")));
            answer.push(DialogAnswerer::chooseFile(out));
            WordReport::run(nullptr, paths, &bar);
            if (!waitForOfficeJob())
                fail(QStringLiteral("report: no end"));
            if (answer.seen().size() != 2 || answer.pending() != 0)
                fail(QStringLiteral("report: unexpected dialog ") + answer.seen().last().text);
        });
        const QString copy = dir + QStringLiteral("/template%1.doc").arg(i);
        copyFresh(dir + QStringLiteral("/word.doc"), copy);
        // The filled report as the user sees it, kept for the second anchor.
        const QString filled = dir + QStringLiteral("/filled%1.doc").arg(i);
        QString error;
        if (!Office::LibreOfficeProbe::storeLastLoaded(Office::programOffice(), filled, &error))
            fail(QStringLiteral("store report: ") + error);
        Failure opened;
        timeAnchor(m, [&] {
            if (!Office::programOffice().openDocument(copy, &opened))
                fail(QStringLiteral("load: ") + opened.message);
            if (!Office::LibreOfficeProbe::storeLastLoaded(
                    Office::programOffice(), dir + QStringLiteral("/stored%1.doc").arg(i), &error))
                fail(QStringLiteral("load and store: ") + error);
        });
        std::unique_ptr<Office::WordDocument> shown;
        timeAnchor(showFilled, [&] {
            shown = Office::programOffice().openDocument(filled, &opened);
            if (!shown || !shown->show())
                fail(QStringLiteral("load and show: ") + (shown ? shown->lastError() : opened.message));
        });
        shown->discard();
    }
    showFilled.ours = m.ours;
    showFilled.peakKb = m.peakKb;
    showFilled.growthKb = m.growthKb;
    report(QStringLiteral("6 Word report"), QStringLiteral("7/100/300/20 rows"), m,
           QStringLiteral("ratio<=3"));
    report(QStringLiteral("6b report vs opening it"), QStringLiteral("7/100/300/20 rows"), showFilled,
           QStringLiteral("(anchor: office opens the filled report and shows it)"));
}

// 7. Start-up until the main window with the welcome page is shown, against
// a bare main window from the same program.
int startupChild(const QString &which, const QString &programDir, int argc, char **argv)
{
    QApplication app(argc, argv);
    std::unique_ptr<QMainWindow> w;
    if (which == QLatin1String("ours")) {
        AppSetup::apply(app);
        w.reset(new MDIFrmDsk(programDir));
    } else {
        w.reset(new QMainWindow);
    }
    w->show();
    QTimer::singleShot(0, [&] {
        w->repaint();
        out << statusKb("VmHWM:") << '\n';
        out.flush();
        app.quit();
    });
    return app.exec();
}

void caseStartup(const QString &programDir, int runs)
{
    Measure m;
    const QString self = QCoreApplication::applicationFilePath();
    const auto child = [&](const QString &which) {
        QProcess p;
        p.start(self, {QStringLiteral("startup"), which, programDir});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            fail(QStringLiteral("startup child failed"));
        return p.readAllStandardOutput().trimmed().toLongLong();
    };
    for (int i = 0; i < runs; ++i) {
        qint64 kb = 0;
        QElapsedTimer t;
        t.start();
        kb = child(QStringLiteral("ours"));
        m.ours << t.nsecsElapsed() / 1e6;
        m.peakKb = std::max(m.peakKb, kb);
        timeAnchor(m, [&] { child(QStringLiteral("bare")); });
    }
    m.growthKb = 0;
    report(QStringLiteral("7 start-up"), QStringLiteral("welcome page"), m, QStringLiteral("ratio<=1.5"));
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
        timeAnchor(m, [&] {
            QProcess p;
            p.start(sqlite3Shell(), {QStringLiteral("-batch"), QStringLiteral("-bail"), paths.dbPath});
            p.write(sql);
            p.closeWriteChannel();
            QByteArray out;
            while (p.waitForReadyRead(-1))
                out += p.readAllStandardOutput();
            p.waitForFinished(-1);
            out += p.readAllStandardOutput();
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                fail(QStringLiteral("anchor failed: ") + QString::fromUtf8(p.readAllStandardError()));
            anchor = anchorCounts(out);
        });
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
    int total = 0;
    for (int n : std::as_const(ours))
        total += n;
    report(name, size + QStringLiteral(", %1 found").arg(total), m, QStringLiteral("<2000ms, ratio<=1.5"));
}

int usage()
{
    err << "usage: lintora_bench generate|file|case|startup ...\n";
    err.flush();
    return 2;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 2)
        return usage();
    const QString command = QString::fromLocal8Bit(argv[1]);
    if (command == QLatin1String("startup") && argc >= 4)
        return startupChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), argc, argv);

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
        if (!BenchData::generate(a[2], QStringLiteral(LINTORA_SOURCE_DIR "/data/schema.sql"), o, &error)) {
            err << error << "\n";
            return 1;
        }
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
    if (command == QLatin1String("case") && a.size() == 6) {
        const QString name = a[2], work = a[3], programDir = a[4];
        const int runs = std::max(1, a[5].toInt());
        if (name == QLatin1String("import")) caseImport(work, runs);
        else if (name == QLatin1String("duplicates")) caseDuplicates(work, runs);
        else if (name == QLatin1String("browser")) caseBrowser(work, runs);
        else if (name == QLatin1String("copy")) caseCopy(work, runs);
        else if (name == QLatin1String("export")) caseExport(work, programDir, runs);
        else if (name == QLatin1String("report")) caseReport(work, programDir, runs);
        else if (name == QLatin1String("startup")) caseStartup(programDir, runs);
        else if (name == QLatin1String("selfcheck"))
            caseSelfCheck(work, QStringLiteral("checked100k.mdb"), QStringLiteral("8 data self-check"),
                          QStringLiteral("100000 projects"), runs);
        else if (name == QLatin1String("selfcheck-faulty"))
            caseSelfCheck(work, QStringLiteral("faulty100k.mdb"), QStringLiteral("8b self-check, all faulty"),
                          QStringLiteral("100000 projects"), runs);
        else return usage();
        return 0;
    }
    return usage();
}
