// Faults of the surroundings: the database file missing, read-only (by its
// header, or made immutable), locked by another program holding a write
// transaction, its folder not writable, the destination of a copy missing or
// not writable, and the disk full (a file-size limit set in a child process,
// which is this program started with --drive). Each ends in a clear message;
// nothing stored is lost, nothing typed is lost, and nothing is reported as
// done that was not.

#include "browse/browserwindow.h"
#include "browse/recordmodel.h"
#include "common/datahome.h"
#include "common/dialoganswerer.h"
#include "common/files.h"
#include "common/fixture.h"
#include "common/otherprogram.h"
#include "common/sqltext.h"
#include "common/widgets.h"
#include "files/frmjswj.h"
#include "files/frmscwj.h"
#include "files/frmword.h"
#include "files/uploadfile.h"
#include "shell/windowregistry.h"
#include "store/database.h"
#include "store/recordset.h"
#include "store/uploadstore.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/resource.h>


namespace {
const char *kRows = R"SQL(
insert into 项目简表 (项目编号,项目名称,资助经费) values ('L-1','本地项目',8),('L-2','第二个',9);
insert into 研究人员 (项目编号,人员姓名) values ('L-1','本地人员'),('L-2','第二人');
insert into 研究成果 (项目编号,成果名称) values ('L-1','成果');
insert into 论文著 (项目编号,论著名称) values ('L-1','论文');
insert into 后续项目 (项目编号,获得经费) values ('L-1',1.5);
)SQL";


// A fault brought about from outside and taken back.
class Fault
{
public:
    Fault(const QString &kind, const QString &dbPath) : m_kind(kind), m_db(dbPath) {}
    ~Fault() { end(); }
    bool begin()
    {
        const QString folder = QFileInfo(m_db).absolutePath();
        if (m_kind == QLatin1String("missing")) {
            m_saved = m_db + QStringLiteral(".saved");
            return QFile::rename(m_db, m_saved);
        }
        if (m_kind == QLatin1String("read-only header"))
            return ProgramDir::setWriteVersion(m_db, 3);
        if (m_kind == QLatin1String("immutable file"))
            return m_undo = chattr(QStringLiteral("+i"), m_db);
        if (m_kind == QLatin1String("folder not writable"))
            return m_undo = chattr(QStringLiteral("+i"), folder);
        if (m_kind == QLatin1String("exclusive lock"))
            return m_other.begin(m_db, true, "insert into 项目简表 (项目编号) values ('OTHER');");
        if (m_kind == QLatin1String("write transaction"))
            return m_other.begin(m_db, false, "insert into 项目简表 (项目编号) values ('OTHER');");
        return false;
    }
    void end()
    {
        if (!m_saved.isEmpty()) {
            QFile::remove(m_db);
            QFile::rename(m_saved, m_db);
            m_saved.clear();
        }
        if (m_kind == QLatin1String("read-only header") && !m_ended)
            ProgramDir::setWriteVersion(m_db, 1);
        if (m_undo) {
            chattr(QStringLiteral("-i"), m_kind == QLatin1String("immutable file") ? m_db : QFileInfo(m_db).absolutePath());
            m_undo = false;
        }
        m_other.rollback();
        m_ended = true;
    }

private:
    QString m_kind, m_db, m_saved;
    bool m_undo = false;
    bool m_ended = false;
    OtherProgram m_other;
};

bool needsChattr(const QString &fault)
{
    return fault == QLatin1String("immutable file") || fault == QLatin1String("folder not writable");
}

bool chattrWorks(const QString &dir)
{
    const QString probe = QDir(dir).filePath(QStringLiteral("chattr-probe"));
    QFile f(probe);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.close();
    const bool ok = chattr(QStringLiteral("+i"), probe);
    if (ok)
        chattr(QStringLiteral("-i"), probe);
    QFile::remove(probe);
    return ok;
}

// ---- The child side: one operation under a file-size limit. ----

int drive(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString op = QString::fromLocal8Bit(argv[2]);
    const QString dbPath = QString::fromLocal8Bit(argv[3]);
    const QString other = QString::fromLocal8Bit(argv[4]);
    const rlim_t limit = rlim_t(QByteArray(argv[5]).toLongLong());
    // A write past the limit fails with EFBIG instead of ending the program,
    // as a write to a full disk fails with ENOSPC.
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit rl {limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
        return 4;
    Failure why;
    bool ok = false;
    if (op == QLatin1String("import")) {
        Database file(other, Database::Mode::ReadOnlyUntrusted);
        Failure refusal;
        if (!UploadStore::check(file, dbPath, &refusal)) {
            fprintf(stdout, "refused: %s\n", qPrintable(refusal.message));
            return 2;
        }
        Database local(dbPath);
        ok = UploadStore::import(local, file, {}, &why);
    } else if (op == QLatin1String("backup")) {
        ok = UploadFile::copyDatabase(dbPath, other, nullptr, &why);
    } else if (op == QLatin1String("record")) {
        // A new row of a megabyte, as a form writes it.
        Database db(dbPath);
        RecordSet rs(db);
        if (!rs.open(RecordSet::Query::all(QStringLiteral("项目简表"))))
            return 2;
        rs.addNew();
        rs.setText(QStringLiteral("项目编号"), QStringLiteral("BIG"));
        rs.setText(QStringLiteral("研究结论"), QStringLiteral("长").repeated(1024 * 1024));
        ok = rs.update();
        why = rs.lastFailure();
    }
    fprintf(stdout, "%s\n", ok ? "done" : qPrintable(QStringLiteral("failed: ") + why.message));
    if (!ok)
        fprintf(stdout, "code: %d\n", why.code);
    fflush(stdout);
    return ok ? 1 : 0;
}
}  // namespace

class TestEnvironment : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void faultOfTheDatabase_data();
    void faultOfTheDatabase();
    void copyDestinationNotWritable_data();
    void copyDestinationNotWritable();
    void diskFull_data();
    void diskFull();

private:
    QTemporaryDir m_tmp;
    QString m_upload;
};

void TestEnvironment::initTestCase()
{
    // The file dialogs remember their folder in the user's data folder: a private one.
    static PrivateDataHome home;
    QVERIFY(m_tmp.isValid());
    m_upload = m_tmp.filePath(QStringLiteral("上传.mdb"));
    QVERIFY(ProgramDir::makeDatabase(m_upload));
    bool ok = false;
    ProgramDir::sqlite(m_upload, QStringLiteral(
        "with recursive n(i) as (select 1 union all select i+1 from n where i < 2000) "
        "insert into 项目简表 (项目编号, 项目名称, 研究结论) select 'U-' || i, '上传项目', hex(randomblob(200)) from n;"
        "insert into 研究人员 (项目编号, 人员姓名) values ('U-1', '上传人员');"), &ok);
    QVERIFY(ok);
}

void TestEnvironment::faultOfTheDatabase_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("fragment");  // of the message; empty: the operation succeeds
    const struct {
        const char *fault, *fragment;
    } faults[] = {{"missing", "找不到数据库文件"},
                  {"read-only header", "只读"},
                  {"immutable file", "kavro.mdb"},
                  {"folder not writable", "kavro.mdb"},
                  {"exclusive lock", "正被其他程序使用"},
                  {"write transaction", "正被其他程序使用"}};
    for (const char *op : {"entry", "grid write-back", "import", "clearing", "backup", "upload file"}) {
        for (const auto &f : faults) {
            QString fragment = QString::fromUtf8(f.fragment);
            // The grid's connection was open when the file went: the engine
            // refuses to write to a moved file, and says the file is read-only.
            if (!qstrcmp(op, "grid write-back") && !qstrcmp(f.fault, "missing"))
                fragment = QStringLiteral("kavro.mdb");
            const bool copy = !qstrcmp(op, "backup") || !qstrcmp(op, "upload file");
            // A copy only reads the file: it is made from a read-only file
            // or folder, and while another program's write is not committed.
            if (copy && qstrcmp(f.fault, "missing") && qstrcmp(f.fault, "exclusive lock"))
                fragment.clear();
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(op), QLatin1String(f.fault))))
                << QString::fromLatin1(op) << QString::fromLatin1(f.fault) << fragment;
        }
    }
}

void TestEnvironment::faultOfTheDatabase()
{
    QFETCH(QString, operation);
    QFETCH(QString, fault);
    QFETCH(QString, fragment);
    ProgramDir dir(QStringLiteral("程序 目录"));
    QVERIFY(dir.isValid());
    if (needsChattr(fault) && !chattrWorks(dir.dir()))
        QSKIP("chattr +i is not available here");
    dir.sqlite(QString::fromUtf8(kRows));
    const QString before = dumpTables(dir.dbPath());
    const QString copyPath = m_tmp.filePath(QStringLiteral("副本 %1.mdb").arg(QString(QTest::currentDataTag())));
    QFile::remove(copyPath);

    // Windows that hold input are opened, and given it, before the fault.
    WindowRegistry registry;
    registerDetailWindows(registry);
    registerBrowseWindows(registry);
    std::unique_ptr<QWidget> w;
    QLineEdit *numberBox = nullptr;
    QTableView *grid = nullptr;
    const QString typed = QStringLiteral("输入的内容'\";--");
    if (operation == QLatin1String("entry")) {
        w.reset(registry.create(QStringLiteral("FrmTjry"), dir.paths()));
        QVERIFY(w);
        w->show();
        child(w.get(), QStringLiteral("CmdTjxry"))->click();
        numberBox = child<QLineEdit>(w.get(), QStringLiteral("TxtXmbh"));
        QVERIFY(numberBox);
        numberBox->setText(typed);
        child<QLineEdit>(w.get(), QStringLiteral("TxtRyxm"))->setText(QStringLiteral("姓名"));
    } else if (operation == QLatin1String("grid write-back")) {
        w.reset(registry.create(QStringLiteral("FrmXmry"), dir.paths()));
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        grid = child<QTableView>(w.get(), QStringLiteral("DataGrid1"));
        child(w.get(), QStringLiteral("Command2"))->click();
        const QModelIndex i = grid->model()->index(0, 1);
        grid->setFocus();
        grid->setCurrentIndex(i);
        QTest::keyClick(grid, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(i));
        QVERIFY(editor);
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    } else if (operation == QLatin1String("import")) {
        w.reset(new FrmJswj(dir.paths()));
    } else if (operation == QLatin1String("upload file")) {
        w.reset(new FrmScwj(dir.paths()));
    } else {
        w.reset(new FrmWord(dir.paths()));
    }

    Fault f(fault, dir.dbPath());
    QVERIFY(f.begin());
    auto answer = std::make_unique<DialogAnswerer>();
    if (operation == QLatin1String("entry")) {
        answer->push(DialogAnswerer::button(QMessageBox::Ok));
        child(w.get(), QStringLiteral("CmdQrsr"))->click();
    } else if (operation == QLatin1String("grid write-back")) {
        // Asked whether to drop the change: "否" keeps it.
        answer->push(DialogAnswerer::button(QMessageBox::No));
        QTest::keyClick(grid, Qt::Key_Down);
        answer->waitUntilAnswered(15000);
    } else if (operation == QLatin1String("import")) {
        answer->push(DialogAnswerer::chooseFile(m_upload));
        answer->push(DialogAnswerer::button(QMessageBox::Ok));
        child(w.get(), QStringLiteral("Command1"))->click();
    } else if (operation == QLatin1String("clearing")) {
        answer->push(DialogAnswerer::button(QMessageBox::Yes));
        answer->push(DialogAnswerer::button(QMessageBox::Ok));
        child(w.get(), QStringLiteral("Command4"))->click();
    } else {
        answer->push(DialogAnswerer::chooseFile(copyPath));
        answer->push(DialogAnswerer::button(QMessageBox::Ok));
        child(w.get(), operation == QLatin1String("backup") ? QStringLiteral("Command3") : QStringLiteral("Command1"))->click();
    }
    QCOMPARE(answer->pending(), 0);
    const SeenDialog last = answer->seen().constLast();
    const QByteArray copied = fileHash(copyPath);
    f.end();
    const QVector<SeenDialog> seen = answer->seen();
    answer.reset();  // the retry below is answered on its own

    if (fragment.isEmpty()) {
        // The copy was made, and holds the committed rows only.
        QCOMPARE(last.icon, QMessageBox::NoIcon);
        QVERIFY(copied != QByteArray("<missing>"));
        QCOMPARE(dumpTables(copyPath), before);
    } else if (operation == QLatin1String("grid write-back")) {
        QVERIFY2(last.text.contains(fragment), qPrintable(last.text));
        QCOMPARE(last.buttons, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    } else {
        checkError(last, fragment);
        for (const SeenDialog &s : seen)
            QVERIFY2(!s.text.contains(QStringLiteral("成功")) && !s.text.contains(QStringLiteral("已导")) &&
                         !s.text.contains(QStringLiteral("完成")) && !s.text.contains(QStringLiteral("已经清空")),
                     qPrintable(s.text));
        if (operation == QLatin1String("backup") || operation == QLatin1String("upload file"))
            QCOMPARE(copied, QByteArray("<missing>"));
    }
    // Nothing stored was lost or changed.
    QCOMPARE(ProgramDir::sqlite(dir.dbPath(), QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
    QCOMPARE(dumpTables(dir.dbPath()), before);

    // Nothing typed was lost: once the fault is gone, the same input is stored.
    if (operation == QLatin1String("entry")) {
        QCOMPARE(numberBox->text(), typed);
        DialogAnswerer again;
        again.push(DialogAnswerer::button(QMessageBox::Ok));
        child(w.get(), QStringLiteral("CmdQrsr"))->click();
        QCOMPARE(again.seen().size(), 1);
        QCOMPARE(again.seen().at(0).icon, QMessageBox::NoIcon);
        QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 研究人员 where 项目编号 = '输入的内容''\";--';")),
                 QStringLiteral("1"));
    } else if (operation == QLatin1String("grid write-back")) {
        auto *browser = qobject_cast<BrowserWindow *>(w.get());
        QVERIFY(browser && browser->model()->hasPending());
        DialogAnswerer again;
        QVERIFY(browser->model()->submitPending());
        QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 研究人员 where 人员姓名 = '输入的内容''\";--';")),
                 QStringLiteral("1"));
    }
}

void TestEnvironment::copyDestinationNotWritable_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("where");
    for (const char *b : {"backup", "upload file"})
        for (const char *where : {"missing folder", "folder not writable", "earlier file immutable"})
            QTest::newRow(qPrintable(QStringLiteral("%1 into a %2").arg(QLatin1String(b), QLatin1String(where))))
                << QString::fromLatin1(b) << QString::fromLatin1(where);
}

void TestEnvironment::copyDestinationNotWritable()
{
    QFETCH(QString, button);
    QFETCH(QString, where);
    ProgramDir dir;
    QVERIFY(dir.isValid());
    dir.sqlite(QString::fromUtf8(kRows));
    const QByteArray db = fileHash(dir.dbPath());
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QString dest;
    QString folder = out.path();
    QByteArray earlier("<missing>");
    bool undoFolder = false, undoFile = false;
    if (where == QLatin1String("missing folder")) {
        dest = QDir(out.path()).filePath(QStringLiteral("没有的文件夹/备份.mdb"));
    } else {
        if (!chattrWorks(out.path()))
            QSKIP("chattr +i is not available here");
        dest = QDir(out.path()).filePath(QStringLiteral("备份.mdb"));
        if (where == QLatin1String("earlier file immutable")) {
            QVERIFY(QFile::copy(m_upload, dest));
            earlier = fileHash(dest);
            QVERIFY(undoFile = chattr(QStringLiteral("+i"), dest));
        }
        QVERIFY(undoFolder = chattr(QStringLiteral("+i"), folder));
    }
    std::unique_ptr<QWidget> w;
    if (button == QLatin1String("backup"))
        w.reset(new FrmWord(dir.paths()));
    else
        w.reset(new FrmScwj(dir.paths()));
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(dest));
    if (where == QLatin1String("earlier file immutable"))
        answer.push(DialogAnswerer::button(QMessageBox::Yes));  // replace it?
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    child(w.get(), button == QLatin1String("backup") ? QStringLiteral("Command3") : QStringLiteral("Command1"))->click();
    const QVector<SeenDialog> seen = answer.seen();
    const QByteArray after = fileHash(dest);
    if (undoFolder)
        chattr(QStringLiteral("-i"), folder);
    if (undoFile)
        chattr(QStringLiteral("-i"), dest);
    QCOMPARE(answer.pending(), 0);
    checkError(seen.constLast(), button == QLatin1String("backup") ? QStringLiteral("数据文件没有备份")
                                                                   : QStringLiteral("上传文件没有生成"));
    QVERIFY2(seen.constLast().text.contains(QDir::toNativeSeparators(dest)), qPrintable(seen.constLast().text));
    QCOMPARE(after, earlier);
    QCOMPARE(fileHash(dir.dbPath()), db);
    // Nothing half-written is left beside it.
    if (QFileInfo(folder).isDir())
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), earlier == "<missing>" ? 0 : 1);
}

void TestEnvironment::diskFull_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<qint64>("room");  // bytes a file may grow past the database's size
    QTest::addColumn<bool>("copy");    // a file copy: the message names the file and the system's reason
    QTest::newRow("import, no room") << QStringLiteral("import") << qint64(0) << false;
    QTest::newRow("import, room for part of it") << QStringLiteral("import") << qint64(200 * 1024) << false;
    QTest::newRow("new row of a megabyte") << QStringLiteral("record") << qint64(64 * 1024) << false;
    QTest::newRow("backup, room for part of it") << QStringLiteral("backup") << qint64(-100 * 1024) << true;
    QTest::newRow("backup, room for less than a block") << QStringLiteral("backup") << qint64(-1) << true;
}

void TestEnvironment::diskFull()
{
    QFETCH(QString, operation);
    QFETCH(qint64, room);
    QFETCH(bool, copy);
    ProgramDir dir;
    QVERIFY(dir.isValid());
    dir.sqlite(QString::fromUtf8(kRows));
    // A database of some size, so that a copy of it needs several blocks.
    dir.sqlite(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i < 100) "
                              "insert into 研究人员 (项目编号, 备注) select 'P-' || i, hex(randomblob(2000)) from n;"));
    const QString before = dumpTables(dir.dbPath());
    const qint64 size = QFileInfo(dir.dbPath()).size();
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString dest = QDir(out.path()).filePath(QStringLiteral("备份.mdb"));
    QVERIFY(QFile::copy(m_upload, dest));  // an earlier backup
    const QByteArray earlier = fileHash(dest);

    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--drive"), operation, dir.dbPath(), operation == QLatin1String("import") ? m_upload : dest,
             QString::number(room == -1 ? 1000 : size + room)});
    QVERIFY(p.waitForFinished(60000));
    const QString said = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    QVERIFY2(p.exitStatus() == QProcess::NormalExit, qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
    QVERIFY2(p.exitCode() == 0 && said.startsWith(QLatin1String("failed: ")), qPrintable(said));
    // A clear message naming what could not be written.
    QVERIFY2(said.contains(QStringLiteral("数据库文件")) || said.contains(QStringLiteral("文件")), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("未知错误")) && !said.contains(QLatin1String("Unknown error")), qPrintable(said));
    if (copy) {
        // The file that could not be written, and why, as the system says it
        // (a file-size limit is what a full disk is here: "File too large").
        QVERIFY2(said.contains(QDir::toNativeSeparators(dest)), qPrintable(said));
        QVERIFY2(said.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(said));
    }
    // The code a caller decides on: a copy's failure is one of the file
    // system; a statement the engine could not write keeps the engine's code
    // (a full disk, or the write error a file-size limit makes).
    const QRegularExpressionMatch code = QRegularExpression(QStringLiteral("\\ncode: (\\d+)$")).match(said);
    QVERIFY2(code.hasMatch(), qPrintable(said));
    if (copy)
        QCOMPARE(code.captured(1).toInt(), int(Failure::FileSystem));
    else
        QVERIFY2(code.captured(1).toInt() == SQLITE_FULL || code.captured(1).toInt() == SQLITE_IOERR, qPrintable(said));
    QCOMPARE(ProgramDir::sqlite(dir.dbPath(), QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
    QCOMPARE(dumpTables(dir.dbPath()), before);
    QCOMPARE(fileHash(dest), earlier);  // the earlier backup stays whole
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("备份.mdb")});
}

int main(int argc, char **argv)
{
    if (argc >= 6 && qstrcmp(argv[1], "--drive") == 0)
        return drive(argc, argv);
    QApplication app(argc, argv);
    TestEnvironment test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_environment.moc"
