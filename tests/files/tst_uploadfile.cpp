// The upload file, its import, the backup and the clearing, through the
// windows' own buttons and dialogs.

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
#include "officesupport/recordingoffice.h"
#include "shell/windowregistry.h"
#include "store/database.h"
#include "store/failure.h"
#include "store/schema.h"
#include "store/uploadstore.h"

#include <sqlite3.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <memory>

namespace {
// The two filters that every open and save dialog here must offer. checkFileDialog compares them
// as an exact list, so both the texts and the order count: the .mdb filter first, then all files.
const QString kFilterMdb = QStringLiteral("Access文件(*.mdb)");
const QString kFilterAll = QStringLiteral("所有文件(*.*)");
// The order in which UploadStore::importTables must list its tables. 论文著 comes before 研究成果, so
// 研究成果 is the fourth table imported, and failureInFourthTableImportsNothing relies on that. Loops
// that count or compare rows also walk every table through this list.
const QStringList kImportOrder{QStringLiteral("项目简表"), QStringLiteral("研究人员"), QStringLiteral("论文著"),
                               QStringLiteral("研究成果"), QStringLiteral("后续项目")};
// The clearing order differs from the import order: 研究成果 comes before 论文著, so 论文著 is the fourth
// table cleared. clearingFailureDeletesNothing drops that table to make the fourth delete fail
// after three have run.
const QStringList kClearOrder{QStringLiteral("项目简表"), QStringLiteral("研究人员"), QStringLiteral("研究成果"),
                              QStringLiteral("论文著"), QStringLiteral("后续项目")};

// Rows of every kind of value: numbers whole and fractional, a very large
// one, texts with line breaks and quotes, the empty text, nulls, repeated and
// missing project numbers, and rows stored out of number order.
const char *kRows = R"SQL(
insert into 项目简表 (项目编号,项目名称,项目负责人,实际参加人数,资助经费,计划起始年,检索收录,研究内容及方法,系统初评,综合评价,备注) values
 ('B-002','第二个项目','李四',5,12.5,'2019',7,'第一行'||char(13,10)||'第二行','良','优秀','备注二'),
 ('A-001','第一个项目','张三',3,0,'2018',2,'',NULL,'合格',''),
 ('B-002','重复编号','王五',NULL,1e300,'abcd',NULL,'它''s',NULL,NULL,NULL);
insert into 研究人员 values ('B-002','赵六','男','教授','单位甲',NULL),('A-001','钱七','女','讲师','',''),(NULL,'无编号',NULL,NULL,NULL,NULL);
insert into 研究成果 (项目编号,成果名称,完成者,鉴定年,鉴定月,专利号) values ('C-3','成果二','张三','20','1','ZL-1'),('A-001','成果一','','2020','12',NULL);
insert into 论文著 (项目编号,论著名称,作者,类别,发表年,发表月,刊物名称) values ('B-002','论文甲','张三','论文','2021','3','学报'),('A-001','专著乙','李四','论著','2019','11','出版社');
insert into 后续项目 (项目编号,后续项目名称,获得经费) values ('B-002','后续二',NULL),('A-001','后续一',30.25);
)SQL";

// One row per table already in the receiving database.
const char *kLocalRows = R"SQL(
insert into 项目简表 (项目编号,项目名称,资助经费) values ('L-1','本地项目',8);
insert into 研究人员 (项目编号,人员姓名) values ('L-1','本地人员');
insert into 研究成果 (项目编号,成果名称,完成者) values ('L-1','本地成果','');
insert into 论文著 (项目编号,论著名称) values ('L-1','本地论文');
insert into 后续项目 (项目编号,获得经费) values ('L-1',1.5);
)SQL";

// Wraps each name in double quotes and joins them with commas, so names in CJK characters pass as
// SQL identifiers. For example, {项目编号, 项目名称} gives "项目编号","项目名称".
QString quotedColumns(const QStringList &columns)
{
    QStringList out;
    for (const QString &c : columns)
        out << QLatin1Char('"') + c + QLatin1Char('"');
    return out.join(QLatin1Char(','));
}

// Every value of the columns, type and all, in the given order.
QString rows(const QString &db, const QString &table, const QStringList &columns, const QString &order)
{
    // The shell's quote mode prints every value as an SQL literal: text in single quotes, blobs as
    // X'..', NULL as NULL, numbers bare. Comparing two outputs therefore compares storage classes
    // too, so 12.5 and '12.5' differ. The order is passed in as text because sender and receiver
    // are sorted differently.
    return ProgramDir::sqlite(db, QStringLiteral(".mode quote\nselect %1 from \"%2\" order by %3;")
                                      .arg(quotedColumns(columns), table, order));
}

// QString::toInt gives 0 for output that is not a number, so a table the shell cannot read counts
// as 0 rather than stopping the test.
int count(const QString &db, const QString &table)
{
    return ProgramDir::sqlite(db, QStringLiteral("select count(*) from \"%1\";").arg(table)).toInt();
}

// Returns the displayed text of one grid column, top to bottom. A missing grid or model yields the
// single marker "<no grid>" rather than an empty list. The refusal tests expect an empty list, so
// a window that never built its grid cannot pass them by accident.
QStringList gridColumn(QWidget *w, int column)
{
    auto *grid = w->findChild<QTableView *>(QStringLiteral("DataGrid1"));
    QStringList out;
    if (!grid || !grid->model())
        return {QStringLiteral("<no grid>")};
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, column).data().toString();
    return out;
}

// Checks that a recorded dialog was a file dialog of the right direction (save or open) with
// exactly the two filters.
void checkFileDialog(const SeenDialog &s, bool save)
{
    QCOMPARE(s.kind, QStringLiteral("file"));
    QCOMPARE(s.saveDialog, save);
    QCOMPARE(s.nameFilters, QStringList({kFilterMdb, kFilterAll}));
}

// Runs SQL on a database through the engine's C API, as any program using
// SQLite may write a file (the schema text included, with writable_schema).
bool sqliteApi(const QString &path, const char *sql, QString *error = nullptr)
{
    sqlite3 *h = nullptr;
    // The open has no create flag, so a path that does not exist fails here instead of becoming a
    // new empty database.
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    char *message = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(h, sql, nullptr, nullptr, &message);
    // The message from sqlite3_exec is preferred; an open failure leaves none, so the handle's own
    // error text is used.
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(message ? message : sqlite3_errmsg(h));
    // sqlite3_free and sqlite3_close both accept null, so this cleanup runs the same on every
    // path, whether the open or the exec failed.
    sqlite3_free(message);
    sqlite3_close(h);
    return rc == SQLITE_OK;
}

// Private copies of upload files left in the temporary folder.
QStringList leftoverCopies()
{
    // initTestCase points TMPDIR at m_temp, so this listing sees only what the program under test
    // left in its temporary folder. Hidden entries are included in case a copy starts with a dot.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("lintora-upload-*")}, QDir::AllEntries | QDir::Hidden);
}

}  // namespace

// Drives the upload, import, backup and clearing windows through their buttons, with every dialog
// answered in advance by a DialogAnswerer. Each private slot is one Qt Test case; a slot ending in
// _data supplies the rows that its namesake fetches with QFETCH. Upload files are built in m_tmp
// from kRows through the sqlite3 shell, and receiving databases live in fresh ProgramDir folders.
// Tests then compare rows, file bytes and folder listings to show what changed and what stayed the
// same.
class TestUploadFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void importCopiesEveryColumnButOne();
    void windowsShowTheirControls_data();
    void windowsShowTheirControls();
    void frameLayoutOfDataServices();
    void generateAndImportRoundTrip();
    void generatingAgainRebindsTheGrid();
    void importTwiceDoublesEveryTable_data();
    void importTwiceDoublesEveryTable();
    void importAcceptsFileWithoutApplicationId();
    void importRefusesUnfitFiles_data();
    void importRefusesUnfitFiles();
    void savePathsRefuseFilesTheProgramNeeds_data();
    void savePathsRefuseFilesTheProgramNeeds();
    void lyingIndexIsRefused_data();
    void lyingIndexIsRefused();
    void fileFromOutsideIsOnlyRead_data();
    void fileFromOutsideIsOnlyRead();
    void failureInFourthTableImportsNothing();
    void importReportsProgressToTheEnd();
    void importKeepsEveryStorageClass();
    void importLeavesTheLocalConnectionAsItWas_data();
    void importLeavesTheLocalConnectionAsItWas();
    void cancelledDialogEndsQuietly_data();
    void cancelledDialogEndsQuietly();
    void copyFailureIsReportedNotSuccess_data();
    void copyFailureIsReportedNotSuccess();
    void backupEqualsDatabase();
    void copyHoldsOnlyCommittedRows();
    void copyKeepsTheLocksOfOtherConnections();
    void copyWhileAnotherProgramKeepsWalMode_data();
    void copyWhileAnotherProgramKeepsWalMode();
    void clearing_data();
    void clearing();
    void clearingFailureDeletesNothing();

private:
    // An upload file of the rows above, made with the sqlite3 shell.
    QString makeUploadFile(const QString &name);
    // Holds the upload files, sender folders and copies made during the whole run. Names carry the
    // data tag or a distinct suffix so that rows do not reuse each other's files.
    QTemporaryDir m_tmp;
    QTemporaryDir m_temp;  // the temporary folder of the program under test
};

// Runs once before every test: a private data home, SIGPIPE ignored, and TMPDIR redirected to
// m_temp.
void TestUploadFile::initTestCase()
{
    // The file dialogs remember their folder in the user's data folder: a private one.
    static PrivateDataHome home;
    // The static PrivateDataHome lives until the program ends, so every window in every test reads
    // and writes its remembered folders there.
    QVERIFY(m_tmp.isValid());
    // A write to a pipe nobody reads any more fails instead of ending the test.
    signal(SIGPIPE, SIG_IGN);
    // A temporary folder of this test's own, so that what the import leaves
    // there can be seen.
    QVERIFY(m_temp.isValid());
    // Set before any window exists, so that every temporary file the program makes lands in
    // m_temp. The comparison proves that QDir::tempPath now reads it; canonical paths are used
    // because a linked folder could spell the same place differently.
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    QCOMPARE(QDir(QDir::tempPath()).canonicalPath(), QDir(m_temp.path()).canonicalPath());
}

// Builds the schema with makeDatabase, then runs kRows through the shell. An empty return signals
// either step failing, which is why callers check !isEmpty().
QString TestUploadFile::makeUploadFile(const QString &name)
{
    const QString path = m_tmp.filePath(name);
    if (!ProgramDir::makeDatabase(path))
        return QString();
    bool ok = false;
    ProgramDir::sqlite(path, QString::fromUtf8(kRows), &ok);
    return ok ? path : QString();
}

// Reads the import's own table list and checks, table by table, that its columns equal the
// schema's columns minus 检索收录, in schema order, and that the tables come in kImportOrder.
void TestUploadFile::importCopiesEveryColumnButOne()
{
    // The import copies the tables in its order, every column of each but
    // the summary's 检索收录.
    QStringList order;
    for (const UploadStore::ImportTable &t : UploadStore::importTables()) {
        order << t.table;
        const Schema::Table *schema = Schema::table(t.table);
        QVERIFY(schema);
        QStringList expected = schema->columnNames();
        // removeAll is harmless on tables that have no such column, so a single expected list
        // works for all five tables.
        expected.removeAll(QStringLiteral("检索收录"));
        QCOMPARE(t.columns, expected);
    }
    QCOMPARE(order, kImportOrder);
}

// Each row names a window, a control and its expected text. An empty control name means the text
// is the window title.
void TestUploadFile::windowsShowTheirControls_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::newRow("FrmScwj caption") << "FrmScwj" << "" << "生成上传文件";
    QTest::newRow("FrmScwj Label1") << "FrmScwj" << "Label1"
        << "如果需要上传项目信息，则选择生成上传文件，系统将导出纪录。导出的纪录包括：项目基本信息、项目研究人员信息、项目成果信息、论文著作信息和后续项目信息。";
    QTest::newRow("FrmScwj Command1") << "FrmScwj" << "Command1" << "生成上传文件";
    QTest::newRow("FrmJswj caption") << "FrmJswj" << "" << "接收上传文件";
    QTest::newRow("FrmJswj Label1") << "FrmJswj" << "Label1"
        << "如果需要接收项目信息，则请选择接收上传文件，系统将导入纪录。导入的纪录包括：项目基本信息、项目研究人员信息、项目成果信息、论文著作信息和后续项目信息。 导入的纪录可能会与原有信息相冲突或重复，请核对。";
    QTest::newRow("FrmJswj Command1") << "FrmJswj" << "Command1" << "接收上传文件";
    QTest::newRow("FrmWord caption") << "FrmWord" << "" << "数据备份与生成Word报告";
    QTest::newRow("FrmWord Frame2") << "FrmWord" << "Frame2" << "Word报告生成";
    QTest::newRow("FrmWord Label1") << "FrmWord" << "Label1" << "生成Word报告（按照提示并输入相应信息，将逐步生成项目的Word报告）";
    QTest::newRow("FrmWord Command1") << "FrmWord" << "Command1" << "生成Word报告";
    QTest::newRow("FrmWord Frame1") << "FrmWord" << "Frame1" << "数据备份及数据清空";
    QTest::newRow("FrmWord Command3") << "FrmWord" << "Command3" << "备份数据文件";
    QTest::newRow("FrmWord Label2") << "FrmWord" << "Label2" << "为了避免数据丢失， 请及时备份数据文件！";
    QTest::newRow("FrmWord Command4") << "FrmWord" << "Command4" << "清空已有数据";
    QTest::newRow("FrmWord Label3") << "FrmWord" << "Label3" << "请在清空数据之前备份数据文件，以免造成数据丢失！";
}

// Each row builds its window through WindowRegistry by name, so it also checks that the registry
// maps each name to the widget carrying that objectName.
void TestUploadFile::windowsShowTheirControls()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, text);
    ProgramDir dir;
    std::unique_ptr<QWidget> w(WindowRegistry::instance().create(window, dir.paths()));
    QVERIFY(w);
    QCOMPARE(w->objectName(), window);
    w->show();
    // The title row also checks that no progress bar shows before any work has started.
    if (control.isEmpty()) {
        QCOMPARE(w->windowTitle(), text);
        // Every progress bar stays hidden until a long operation shows it.
        for (QProgressBar *bar : w->findChildren<QProgressBar *>())
            QVERIFY2(bar->isHidden(), qPrintable(bar->objectName()));
        return;
    }
    QWidget *c = w->findChild<QWidget *>(control);
    QVERIFY(c);
    QVERIFY(c->isVisible());
    QString shown;
    // The shown text comes from whichever of the three widget kinds the control is. Any other kind
    // leaves the text empty, so the comparison fails.
    if (auto *l = qobject_cast<QLabel *>(c))
        shown = l->text();
    else if (auto *b = qobject_cast<QPushButton *>(c))
        shown = b->text();
    else if (auto *g = qobject_cast<QGroupBox *>(c))
        shown = g->title();
    QCOMPARE(shown, text);
    // A button is also required to be enabled, not merely visible with the right text.
    if (auto *b = qobject_cast<QPushButton *>(c))
        QVERIFY(b->isEnabled());
}

// Checks where FrmWord places its two frames and what each frame holds, after the layout has run.
void TestUploadFile::frameLayoutOfDataServices()
{
    ProgramDir dir;
    FrmWord w(dir.paths());
    w.show();
    // Geometry is only settled after the show has been processed; without this the positions
    // compared below could be stale.
    QApplication::processEvents();
    auto *frame1 = w.findChild<QGroupBox *>(QStringLiteral("Frame1"));
    auto *frame2 = w.findChild<QGroupBox *>(QStringLiteral("Frame2"));
    QVERIFY(frame1 && frame2);
    // Qt's y grows downward, so a top at or below the other frame's bottom means Frame1 sits under
    // Frame2.
    QVERIFY(frame1->geometry().top() >= frame2->geometry().bottom());  // backup below the report
    for (const char *name : {"Command3", "Command4", "Label2", "Label3", "ProgressBar2"})
        QCOMPARE(w.findChild<QWidget *>(QString::fromLatin1(name))->parentWidget(), frame1);
    for (const char *name : {"Command1", "Label1", "ProgressBar1"})
        QCOMPARE(w.findChild<QWidget *>(QString::fromLatin1(name))->parentWidget(), frame2);
    auto geo = [&](const char *name) { return w.findChild<QWidget *>(QString::fromLatin1(name))->geometry(); };
    QVERIFY(geo("Command3").bottom() < geo("Command4").top());  // backup above clearing
    QVERIFY(geo("Label2").right() < geo("Command3").left());    // each note to the left of its button
    QVERIFY(geo("Label3").right() < geo("Command4").left());
    // Nothing cut off: each label shows its whole text.
    for (const char *name : {"Label1", "Label2", "Label3"}) {
        auto *l = w.findChild<QLabel *>(QString::fromLatin1(name));
        // heightForWidth gives the height a word-wrapped label needs at its current width. A
        // smaller actual height would clip the last lines of text.
        QVERIFY2(l->height() >= l->heightForWidth(l->width()), name);
    }
}

// Generates twice into different files from a changing database, then over the second file again,
// and checks each time that the grid shows the database as it is at that moment.
void TestUploadFile::generatingAgainRebindsTheGrid()
{
    ProgramDir dir;
    dir.sqlite(QString::fromUtf8(kRows));
    const QString first = m_tmp.filePath(QStringLiteral("again-1.mdb"));
    const QString second = m_tmp.filePath(QStringLiteral("again-2.mdb"));
    FrmScwj w(dir.paths());
    // The answers go in the order the dialogs are expected to appear: the file choice, a Yes to
    // the replace question when the file exists, then the Ok of the closing notice.
    auto generate = [&](const QString &to, bool replace) {
        DialogAnswerer answer;
        answer.push(DialogAnswerer::chooseFile(to));
        if (replace)
            answer.push(DialogAnswerer::button(QMessageBox::Yes));
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        click(&w, "Command1");
        // Nothing left pending means every prepared answer was used, so no expected dialog was
        // skipped.
        QCOMPARE(answer.pending(), 0);
        checkNotice(answer.seen().constLast(), QStringLiteral("已导出数据库中的所有数据！"));
    };
    generate(first, false);
    // Three rows, the summaries of kRows.
    QCOMPARE(gridColumn(&w, 0).size(), 3);

    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号) values ('0-新');"));
    generate(second, false);
    // The grid is sorted by number, so '0-新' comes first: '0' sorts before 'A'. The first file
    // still holding 3 summaries shows that the second generation wrote only into the second file.
    QCOMPARE(gridColumn(&w, 0), QStringList({"0-新", "A-001", "B-002", "B-002"}));
    QCOMPARE(count(first, QStringLiteral("项目简表")), 3);

    // Over the file the grid lists at this moment.
    dir.sqlite(QStringLiteral("delete from 项目简表 where 项目编号 = 'A-001';"));
    // The second file now exists, so the Yes to the replace question is pushed.
    generate(second, true);
    QCOMPARE(gridColumn(&w, 0), QStringList({"0-新", "B-002", "B-002"}));
    // The new file is byte for byte the current database, so the rewrite left nothing of its old
    // content.
    QVERIFY(readFile(second) == readFile(dir.dbPath()));
}

// Sender and receiver folders, and the upload name, all contain spaces and CJK characters, so
// paths are passed through whole.
void TestUploadFile::generateAndImportRoundTrip()
{
    ProgramDir sender(QStringLiteral("发送 方"));
    QVERIFY(sender.isValid());
    bool ok = false;
    sender.sqlite(QString::fromUtf8(kRows), &ok);
    QVERIFY(ok);
    const QString upload = m_tmp.filePath(QStringLiteral("上传 文件.mdb"));

    // Generation: the save dialog, the copy, the listing, the notice.
    {
        FrmScwj w(sender.paths());
        DialogAnswerer answer;
        answer.push(DialogAnswerer::chooseFile(upload));
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        click(&w, "Command1");
        QCOMPARE(answer.seen().size(), 2);
        checkFileDialog(answer.seen().at(0), true);
        checkNotice(answer.seen().at(1), QStringLiteral("已导出数据库中的所有数据！"));
        // Generation produces the database file itself, byte for byte, not a re-export of its
        // rows.
        QVERIFY(readFile(upload) == readFile(sender.dbPath()));
        // kRows inserts B-002 first, but the grid lists by project number: A-001, then the two
        // B-002 rows in insertion order.
        QCOMPARE(gridColumn(&w, 0), QStringList({"A-001", "B-002", "B-002"}));
        QCOMPARE(gridColumn(&w, 1), QStringList({"第一个项目", "第二个项目", "重复编号"}));
    }

    // Import into an empty program directory.
    ProgramDir receiver(QStringLiteral("接收 方"));
    QVERIFY(receiver.isValid());
    {
        FrmJswj w(receiver.paths());
        DialogAnswerer answer;
        answer.push(DialogAnswerer::chooseFile(upload));
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        click(&w, "Command1");
        QCOMPARE(answer.seen().size(), 2);
        checkFileDialog(answer.seen().at(0), false);
        checkNotice(answer.seen().at(1), QStringLiteral("已导入文件中的所有数据！"));
        QCOMPARE(gridColumn(&w, 0), QStringList({"A-001", "B-002", "B-002"}));
    }

    // Every row, every value with its type, in the file's number order; 检索收录 empty.
    for (const QString &t : kImportOrder) {
        QStringList cols = Schema::table(t)->columnNames();
        cols.removeAll(QStringLiteral("检索收录"));
        // The sender's rows are read in number order with rowid as a tie-break, and the receiver's
        // in plain rowid order. Equality means the import inserts in project-number order and
        // keeps the file's order among equal numbers: 第二个项目 stays before 重复编号.
        const QString sent = rows(upload, t, cols, QStringLiteral("\"项目编号\", rowid"));
        QVERIFY(!sent.isEmpty());
        QCOMPARE(rows(receiver.dbPath(), t, cols, QStringLiteral("rowid")), sent);
    }
    // All three imported summaries have a null 检索收录, because that column is never copied. The
    // values 7 and 2 in the file are lost.
    QCOMPARE(receiver.sqlite(QStringLiteral("select count(*) from 项目简表 where 检索收录 is null;")),
             QStringLiteral("3"));
    // The fractional grant keeps its real storage class and value through the copy.
    QCOMPARE(receiver.sqlite(QStringLiteral("select typeof(资助经费) || ':' || 资助经费 from 项目简表 where 项目名称 = '第二个项目';")),
             QStringLiteral("real:12.5"));
}

void TestUploadFile::importTwiceDoublesEveryTable_data()
{
    QTest::addColumn<bool>("filled");
    QTest::newRow("rows in every table") << true;
    QTest::newRow("empty tables") << false;
}

// Imports the same file twice into a database holding one local row per table. Each table must end
// with its local row plus twice the file's rows.
void TestUploadFile::importTwiceDoublesEveryTable()
{
    QFETCH(bool, filled);
    QString upload = m_tmp.filePath(QStringLiteral("twice-%1.mdb").arg(filled));
    if (filled)
        upload = makeUploadFile(QFileInfo(upload).fileName());
    else
        QVERIFY(ProgramDir::makeDatabase(upload));
    QVERIFY(!upload.isEmpty());
    ProgramDir receiver;
    receiver.sqlite(QString::fromUtf8(kLocalRows));
    FrmJswj w(receiver.paths());
    for (int round = 0; round < 2; ++round) {
        // The second time the file's numbers are held already: asked about
        // as in a run of several files, and appended (追加).
        const bool asked = filled && round == 1;
        DialogAnswerer answer;
        answer.push(DialogAnswerer::chooseFile(upload));
        if (asked)
            answer.push([](QWidget *box) {
                if (auto *append = box->findChild<QAbstractButton *>(QStringLiteral("Choice0")))
                    append->click();
            });
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        click(&w, "Command1");
        QCOMPARE(answer.seen().size(), asked ? 3 : 2);
        if (asked)
            QVERIFY2(answer.seen().at(1).text.contains(QStringLiteral("本地数据库中已经有了")),
                     qPrintable(answer.seen().at(1).text));
        checkNotice(answer.seen().constLast(), QStringLiteral("已导入文件中的所有数据！"));
    }
    for (const QString &t : kImportOrder)
        QCOMPARE(count(receiver.dbPath(), t), 1 + 2 * count(upload, t));
}

void TestUploadFile::importAcceptsFileWithoutApplicationId()
{
    // A copy of our tables made before the files carried our id.
    const QString upload = makeUploadFile(QStringLiteral("older.mdb"));
    QVERIFY(!upload.isEmpty());
    // application_id 0 is SQLite's value for no id set; the file must still import.
    ProgramDir::sqlite(upload, QStringLiteral("PRAGMA application_id = 0;"));
    ProgramDir receiver;
    FrmJswj w(receiver.paths());
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(upload));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, "Command1");
    QCOMPARE(answer.seen().size(), 2);
    checkNotice(answer.seen().at(1), QStringLiteral("已导入文件中的所有数据！"));
    // The three summaries of kRows arrived.
    QCOMPARE(count(receiver.dbPath(), QStringLiteral("项目简表")), 3);
}

// Each row builds one kind of unfit file. The fragment is the part of the error message that must
// appear.
void TestUploadFile::importRefusesUnfitFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("text file named .mdb") << "text" << "不是有效的数据库文件";
    QTest::newRow("empty file") << "empty" << "缺少数据表";
    QTest::newRow("truncated copy") << "truncated" << "损坏";
    QTest::newRow("table missing") << "no table" << "缺少数据表“论文著”";
    QTest::newRow("column missing") << "no column" << "缺少列“获得经费”";
    QTest::newRow("table is a view") << "view table" << "触发器或视图";
    QTest::newRow("carries a trigger") << "trigger" << "触发器或视图";
    QTest::newRow("carries a view") << "view" << "触发器或视图";
    QTest::newRow("another program's database") << "foreign" << "不是本系统生成的上传文件";
    QTest::newRow("made by a newer version") << "newer" << "较新版本";
    QTest::newRow("infinite number") << "infinity" << "数据表“项目简表”中列“资助经费”含有无穷大";
    QTest::newRow("negative infinite number") << "-infinity" << "数据表“后续项目”中列“获得经费”含有无穷大";
    QTest::newRow("our own kavro.mdb") << "own" << "本系统自己的数据库文件";
    QTest::newRow("our own kavro.mdb through a link") << "own link" << "本系统自己的数据库文件";
    // Refused before they are opened: a pipe would block the program for good.
    QTest::newRow("named pipe") << "pipe" << "命名管道";
    QTest::newRow("named pipe through a link") << "pipe link" << "命名管道";
    QTest::newRow("device") << "device" << "字符设备";
}

// For each unfit file, the window must show one error, list nothing, and leave both the receiving
// database and the folder of the chosen file exactly as they were.
void TestUploadFile::importRefusesUnfitFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, fragment);
    ProgramDir receiver;
    QVERIFY(receiver.isValid());
    receiver.sqlite(QString::fromUtf8(kLocalRows));
    // Rows and raw bytes are both captured. The rows show that no data changed; the bytes show
    // that the file was not rewritten at all.
    const QString before = dumpTables(receiver.dbPath());
    const QByteArray localBytes = readFile(receiver.dbPath());

    // The data tag goes into the file name, so no two rows share a file. Removing it first clears
    // any leftover from an earlier run.
    QString path = m_tmp.filePath(QStringLiteral("unfit %1.mdb").arg(QString(QTest::currentDataTag())));
    QFile::remove(path);
    bool ok = true;
    if (kind == QLatin1String("text")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("项目编号,项目名称\nA-001,不是数据库\n");
    } else if (kind == QLatin1String("empty")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("truncated")) {
        const QString full = makeUploadFile(QStringLiteral("full.mdb"));
        QVERIFY(!full.isEmpty());
        // 3000 extra summaries, each carrying a 200-character hex conclusion from 100 random
        // bytes, make the file large. Cutting it in half then loses pages deep in the table data
        // rather than only at the end.
        ProgramDir::sqlite(full, QStringLiteral(
            "with recursive n(i) as (select 1 union all select i+1 from n where i < 3000) "
            "insert into 项目简表 (项目编号, 项目名称, 研究结论) select 'N-' || i, '项目' || i, hex(randomblob(100)) from n;"), &ok);
        QVERIFY(ok);
        const QByteArray all = readFile(full);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(all.left(all.size() / 2));
    } else if (kind == QLatin1String("own")) {
        // Both own cases point at the receiver's own database: directly here, and through a
        // symbolic link in the next case.
        path = receiver.dbPath();
    } else if (kind == QLatin1String("own link")) {
        QVERIFY(QFile::link(receiver.dbPath(), path));
    } else if (kind == QLatin1String("pipe")) {
        QVERIFY(makeFifo(path));
    } else if (kind == QLatin1String("pipe link")) {
        QVERIFY(makeFifo(path + QStringLiteral(".fifo")));
        // The pipe sits under a second name and the chosen path is a link to it. The refusal must
        // therefore look through the link before opening anything.
        QVERIFY(QFile::link(path + QStringLiteral(".fifo"), path));
    } else if (kind == QLatin1String("device")) {
        // A character device that always exists.
        path = QStringLiteral("/dev/null");
    } else {
        // Every remaining kind starts from a valid upload file and then breaks it with one
        // statement. A newer file gets user_version one above Schema::kSchemaVersion; an infinite
        // number is written as 9e999 or -9e999, which SQLite stores as infinity.
        QVERIFY(!makeUploadFile(QFileInfo(path).fileName()).isEmpty());
        QString sql;
        if (kind == QLatin1String("no table"))
            sql = QStringLiteral("drop table 论文著;");
        else if (kind == QLatin1String("no column"))
            sql = QStringLiteral("alter table 后续项目 drop column 获得经费;");
        else if (kind == QLatin1String("view table"))
            sql = QStringLiteral("drop table 研究人员; create view 研究人员 as select 'X' as 项目编号, '' as 人员姓名, '' as 性别, '' as 技术职务, '' as 工作单位, '' as 备注;");
        else if (kind == QLatin1String("trigger"))
            sql = QStringLiteral("create table log(x); create trigger t after insert on 研究人员 begin insert into log values (1); end;");
        else if (kind == QLatin1String("view"))
            sql = QStringLiteral("create view 汇总 as select count(*) from 项目简表;");
        else if (kind == QLatin1String("foreign"))
            sql = QStringLiteral("PRAGMA application_id = 1234;");
        else if (kind == QLatin1String("newer"))
            sql = QStringLiteral("PRAGMA user_version = %1;").arg(Schema::kSchemaVersion + 1);
        else if (kind == QLatin1String("infinity"))
            sql = QStringLiteral("UPDATE 项目简表 SET 资助经费 = 9e999 WHERE 项目编号 = 'A-001';");
        else if (kind == QLatin1String("-infinity"))
            sql = QStringLiteral("UPDATE 后续项目 SET 获得经费 = -9e999 WHERE 项目编号 = 'A-001';");
        ProgramDir::sqlite(path, sql, &ok);
        QVERIFY(ok);
    }

    // A snapshot of everything in m_tmp, so that the end of the test can show that nothing was
    // written beside the chosen file.
    const auto outside = folderState(m_tmp.path());
    {
        FrmJswj w(receiver.paths());
        DialogAnswerer answer;
        answer.push(DialogAnswerer::chooseFile(path));
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        // Only the pipe kinds get a watchdog. It firing means the window got stuck on the pipe
        // during the click.
        std::unique_ptr<PipeWatchdog> watchdog;
        if (kind.startsWith(QLatin1String("pipe")))
            watchdog = std::make_unique<PipeWatchdog>(path);
        click(&w, "Command1");
        QVERIFY2(!watchdog || !watchdog->fired(), "the window blocked on the pipe");
        QCOMPARE(answer.seen().size(), 2);
        checkError(answer.seen().at(1), fragment);
        QVERIFY(!answer.seen().at(1).text.contains(QStringLiteral("已导入")));
        QCOMPARE(gridColumn(&w, 0), QStringList());  // nothing listed
    }
    QCOMPARE(dumpTables(receiver.dbPath()), before);
    // For the two own kinds the chosen file is the receiving database itself, so only its rows,
    // not its bytes, are required to stay the same.
    if (kind != QLatin1String("own") && kind != QLatin1String("own link"))
        QVERIFY(readFile(receiver.dbPath()) == localBytes);
    // The chosen file and everything beside it are only read.
    QCOMPARE(folderState(m_tmp.path()), outside);
}

// Each row rebuilds one 项目编号 index so that its content differs from what its stored schema text
// will claim.
void TestUploadFile::lyingIndexIsRefused_data()
{
    // The file's index on 项目编号 is built over part of the rows, or over
    // another column, and its schema text then says it is the index of ours:
    // the engine reads in project-number order through that index, and
    // takes the indexed values from it.
    QTest::addColumn<QString>("sql");
    // writable_schema lets the stored CREATE INDEX text be overwritten, so the rebuilt index reads
    // as a plain index on 项目编号 while its b-tree keeps what it was really built over.
    const QString relabel = QStringLiteral(
        "PRAGMA writable_schema = ON;"
        "UPDATE sqlite_master SET sql = 'CREATE INDEX %1_项目编号 ON %1 (项目编号)' WHERE name = '%1_项目编号';");
    // Only numbers above A-001 are in this index. A scan through it would skip the A-001 summary.
    QTest::newRow("summary index over part of the rows")
        << QStringLiteral("DROP INDEX 项目简表_项目编号;"
                          "CREATE INDEX 项目简表_项目编号 ON 项目简表 (项目编号) WHERE 项目编号 > 'A-001';")
               + relabel.arg(QStringLiteral("项目简表"));
    // Built over 项目名称, so reading "by number" through it would return names.
    QTest::newRow("summary index over another column")
        << QStringLiteral("DROP INDEX 项目简表_项目编号; CREATE INDEX 项目简表_项目编号 ON 项目简表 (项目名称);")
               + relabel.arg(QStringLiteral("项目简表"));
    QTest::newRow("researcher index over part of the rows")
        << QStringLiteral("DROP INDEX 研究人员_项目编号;"
                          "CREATE INDEX 研究人员_项目编号 ON 研究人员 (项目编号) WHERE 项目编号 IS NOT NULL;")
               + relabel.arg(QStringLiteral("研究人员"));
    // A number column stands where the index claims 项目编号.
    QTest::newRow("follow-on index over a number column")
        << QStringLiteral("DROP INDEX 后续项目_项目编号; CREATE INDEX 后续项目_项目编号 ON 后续项目 (获得经费);")
               + relabel.arg(QStringLiteral("后续项目"));
}

// Plants one lying index and checks that the import refuses the file as damaged, names it, and
// touches neither database nor folder.
void TestUploadFile::lyingIndexIsRefused()
{
    QFETCH(QString, sql);
    const QString upload = makeUploadFile(QStringLiteral("lying index %1.mdb").arg(QString(QTest::currentDataTag())));
    QVERIFY(!upload.isEmpty());
    QString why;
    // Runs through the C API, since rewriting the schema text needs writable_schema on a
    // read-write handle. why carries the engine's message if it fails.
    QVERIFY2(sqliteApi(upload, sql.toUtf8().constData(), &why), qPrintable(why));
    // The lie passes the quick check of pages and records.
    QCOMPARE(ProgramDir::sqlite(upload, QStringLiteral("PRAGMA quick_check;")), QStringLiteral("ok"));
    // No stored index text contains WHERE, not even for the partial index, so the schema text
    // alone does not reveal the lie.
    QVERIFY(ProgramDir::sqlite(upload, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index';"))
                .split(QLatin1Char('\n')).filter(QStringLiteral("WHERE")).isEmpty());

    ProgramDir receiver;
    receiver.sqlite(QString::fromUtf8(kLocalRows));
    const QByteArray localBytes = readFile(receiver.dbPath());
    const auto outside = folderState(m_tmp.path());
    {
        FrmJswj w(receiver.paths());
        DialogAnswerer answer;
        answer.push(DialogAnswerer::chooseFile(upload));
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        click(&w, "Command1");
        QCOMPARE(answer.seen().size(), 2);
        // The refusal calls the file damaged and names it with native separators.
        checkError(answer.seen().at(1), QStringLiteral("损坏"));
        QVERIFY(answer.seen().at(1).text.contains(QDir::toNativeSeparators(upload)));
        QCOMPARE(gridColumn(&w, 0), QStringList());  // nothing listed from the lying index either
    }
    QVERIFY(readFile(receiver.dbPath()) == localBytes);
    QCOMPARE(folderState(m_tmp.path()), outside);
}

// Each row places something unusual beside, or in place of, a file in the sender's folder. An
// empty fragment means the import must succeed and list exactly the given numbers.
void TestUploadFile::fileFromOutsideIsOnlyRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fragment");  // of the refusal; empty: imported
    QTest::addColumn<QStringList>("listed");  // the summaries imported
    const QStringList sent{"A-001", "B-002", "B-002"};
    QTest::newRow("write-ahead log beside it") << "wal" << "" << sent + QStringList{"W-1"};
    QTest::newRow("in WAL mode, no log beside it") << "wal mode" << "" << sent;
    QTest::newRow("unfinished write beside it") << "hot journal" << "未完成" << QStringList();
    // The journal of a change going on in another program: what is committed is taken.
    QTest::newRow("write going on beside it") << "writer" << "" << sent;
    QTest::newRow("file locked by a writer") << "exclusive writer" << "正被其他程序" << QStringList();
    QTest::newRow("pipe in place of the file") << "pipe" << "不是普通文件" << QStringList();
    QTest::newRow("pipe in place of its log") << "pipe wal" << "不是普通文件" << QStringList();
    QTest::newRow("pipe in place of its journal") << "pipe journal" << "不是普通文件" << QStringList();
    QTest::newRow("device in place of the file") << "device" << "不是普通文件" << QStringList();
}

// The sender's folder gets a fresh upload file copied in, plus whatever the row needs beside it.
// After the import, the folder listing and the receiver are checked.
void TestUploadFile::fileFromOutsideIsOnlyRead()
{
    // The sender's folder is byte for byte as it was, whatever lies there:
    // the engine creates no -shm beside a file in WAL mode, rolls back no
    // journal, and nothing waits on a pipe.
    QFETCH(QString, kind);
    QFETCH(QString, fragment);
    QFETCH(QStringList, listed);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString folder = m_tmp.filePath(QStringLiteral("发送者 %1").arg(tag));
    // The folder is removed and recreated, so nothing from an earlier run or another row lies
    // beside the file.
    QVERIFY(QDir(folder).removeRecursively() && QDir().mkpath(folder));
    QString path = folder + QStringLiteral("/上传 文件.mdb");
    const QString made = makeUploadFile(QStringLiteral("outside %1.mdb").arg(tag));
    QVERIFY(!made.isEmpty());
    QString pipe;
    OtherProgram writer;
    if (kind == QLatin1String("wal")) {
        // Rows that are only in the log: the sender's program still had the
        // file open when it was copied with its log.
        sqlite3 *h = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(made).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // With automatic checkpoints off, the two new rows stay in the log and are not written
        // back into the main file while the handle is open.
        QCOMPARE(sqlite3_exec(h, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                                 "INSERT INTO 项目简表 (项目编号, 项目名称) VALUES ('W-1', '只在日志中的项目');"
                                 "INSERT INTO 研究人员 (项目编号, 人员姓名) VALUES ('W-1', '日志中的人员');",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // Both files are copied while the handle is still open. Closing the last connection would
        // move the log's rows into the main file and delete the log.
        const bool copied = QFile::copy(made, path) && QFile::copy(made + QStringLiteral("-wal"), path + QStringLiteral("-wal"));
        sqlite3_close(h);
        QVERIFY(copied);
        // The copied log holds the two rows, so the import can only list W-1 by reading it.
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    } else if (kind == QLatin1String("wal mode")) {
        // Left in WAL mode by a program that closed it cleanly.
        QString why;
        QVERIFY2(sqliteApi(made, "PRAGMA journal_mode = WAL;", &why), qPrintable(why));
        // A clean close leaves no log behind, only the mode in the header.
        QVERIFY(!QFile::exists(made + QStringLiteral("-wal")));
        // Header bytes 18 and 19 are SQLite's write and read format versions; 2 in both means WAL
        // mode.
        QCOMPARE(readFile(made).mid(18, 2), QByteArray("\x02\x02", 2));
        QVERIFY(QFile::copy(made, path));
    } else if (kind == QLatin1String("hot journal")) {
        // The file and its journal as a crash in the middle of a change
        // leaves them: changed pages already written into the file.
        bool ok = false;
        ProgramDir::sqlite(made, QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 400) "
            "INSERT INTO 项目简表 (项目编号, 研究结论) SELECT 'J-' || i, hex(randomblob(500)) FROM n;"), &ok);
        QVERIFY(ok);
        sqlite3 *h = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(made).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // A five-page cache forces the engine to spill changed pages into the file before any
        // commit, so the copy holds uncommitted pages and a journal that can undo them.
        QCOMPARE(sqlite3_exec(h, "PRAGMA cache_size = 5; BEGIN; UPDATE 项目简表 SET 研究结论 = 'X' || 研究结论;"
                                 "DELETE FROM 研究人员;",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // The copy is taken mid-transaction; the original is then rolled back and closed, so only
        // the copy keeps the hot state.
        const bool copied = QFile::copy(made, path) && QFile::copy(made + QStringLiteral("-journal"), path + QStringLiteral("-journal"));
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(h);
        QVERIFY(copied);
        QVERIFY(readFile(path) != readFile(made));  // changed pages are in the file
        // A journal whose first byte is zero is not treated as hot, so this shows the copied
        // journal still calls for a rollback.
        QVERIFY(readFile(path + QStringLiteral("-journal")).left(1) != QByteArray(1, '\0'));
    } else if (kind == QLatin1String("writer") || kind == QLatin1String("exclusive writer")) {
        // OtherProgram opens a write transaction on the copied file. The exclusive variant also
        // locks readers out.
        QVERIFY(QFile::copy(made, path));
        QVERIFY(writer.begin(path, kind == QLatin1String("exclusive writer"),
                             "UPDATE 项目简表 SET 项目名称 = '改动中';"));
        // Only the plain writer is checked for a journal with content beside the file.
        if (kind == QLatin1String("writer"))
            QVERIFY(QFileInfo(path + QStringLiteral("-journal")).size() > 0);
    } else if (kind == QLatin1String("pipe")) {
        // The file path itself becomes a pipe, as do the log and journal paths in the next two
        // kinds.
        pipe = path;
    } else if (kind == QLatin1String("pipe wal")) {
        QVERIFY(QFile::copy(made, path));
        pipe = path + QStringLiteral("-wal");
    } else if (kind == QLatin1String("pipe journal")) {
        QVERIFY(QFile::copy(made, path));
        pipe = path + QStringLiteral("-journal");
    } else if (kind == QLatin1String("device")) {
        // A device in place of the file; reading it would give zeros without end.
        path = QStringLiteral("/dev/zero");
    }
    if (!pipe.isEmpty())
        QVERIFY(makeFifo(pipe));

    ProgramDir receiver;
    receiver.sqlite(QString::fromUtf8(kLocalRows));
    const QByteArray localBytes = readFile(receiver.dbPath());
    const auto outside = folderState(folder);
    {
        // Created before the window, so it is already waiting when the click reaches the pipe.
        std::unique_ptr<PipeWatchdog> releaser(pipe.isEmpty() ? nullptr : new PipeWatchdog(pipe, 200));
        FrmJswj w(receiver.paths());
        DialogAnswerer answer;
        answer.push(DialogAnswerer::chooseFile(path));
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        click(&w, "Command1");
        QCOMPARE(answer.seen().size(), 2);
        if (fragment.isEmpty()) {
            checkNotice(answer.seen().at(1), QStringLiteral("已导入文件中的所有数据！"));
            QCOMPARE(gridColumn(&w, 0), listed);
        } else {
            checkError(answer.seen().at(1), fragment);
            QVERIFY2(answer.seen().at(1).text.contains(QDir::toNativeSeparators(path)), qPrintable(answer.seen().at(1).text));
            QCOMPARE(gridColumn(&w, 0), QStringList());
        }
    }
    // The sender's folder is compared while the other program may still hold its transaction,
    // which is only rolled back afterwards.
    QCOMPARE(folderState(folder), outside);
    writer.rollback();
    // Checked after the window's block has ended and the window is destroyed.
    QCOMPARE(leftoverCopies(), QStringList());  // the private copy went with the window
    if (fragment.isEmpty()) {
        // Rows with rowid above 1 skip the local L-1 summary that kLocalRows put first, leaving
        // exactly the imported numbers in insertion order.
        QCOMPARE(receiver.sqlite(QStringLiteral("SELECT 项目编号 FROM 项目简表 WHERE rowid > 1 ORDER BY rowid;"))
                     .split(QLatin1Char('\n')),
                 listed);
        QCOMPARE(receiver.sqlite(QStringLiteral("SELECT count(*) FROM 项目简表 WHERE 项目名称 = '改动中';")),
                 QStringLiteral("0"));  // nothing of a change not committed
        // The W-1 rows exist only in the copied log, so finding them shows the import read the log
        // without leaving anything new beside the file.
        if (kind == QLatin1String("wal"))
            QCOMPARE(receiver.sqlite(QStringLiteral("SELECT 项目名称 FROM 项目简表 WHERE 项目编号 = 'W-1';"
                                                    "SELECT 人员姓名 FROM 研究人员 WHERE 项目编号 = 'W-1';")),
                     QStringLiteral("只在日志中的项目\n日志中的人员"));
    } else {
        QVERIFY(readFile(receiver.dbPath()) == localBytes);
    }
}

// Each of the three save actions, upload file, backup and report, is aimed at each of nine files
// the program needs, making 27 rows.
void TestUploadFile::savePathsRefuseFilesTheProgramNeeds_data()
{
    QTest::addColumn<QString>("path");     // the save path: upload file, backup, report
    QTest::addColumn<QString>("target");   // what is chosen in its save dialog
    QTest::addColumn<QString>("fragment");  // a part of the refusal
    const QList<QPair<const char *, QString>> targets{
        {"database", QStringLiteral("数据库文件")},
        {"database through a link", QStringLiteral("数据库文件")},
        {"database under another name", QStringLiteral("数据库文件")},
        {"journal", QStringLiteral("日志文件")},
        {"write-ahead log", QStringLiteral("日志文件")},
        {"Word template", QStringLiteral("Word报告模板")},
        {"spreadsheet template", QStringLiteral("电子表格模板")},
        {"named pipe", QStringLiteral("命名管道")},
        {"device", QStringLiteral("字符设备")},
    };
    // Row names combine the action and the target, for example "backup onto the journal".
    for (const char *path : {"upload file", "backup", "report"})
        for (const auto &t : targets)
            QTest::newRow(qPrintable(QStringLiteral("%1 onto the %2").arg(QLatin1String(path), QLatin1String(t.first))))
                << QString::fromLatin1(path) << QString::fromLatin1(t.first) << t.second;
}

// Whatever the save action, a target the program itself depends on must be refused with its kind
// named. Nothing may be written anywhere in the program folder, and no report may be made.
void TestUploadFile::savePathsRefuseFilesTheProgramNeeds()
{
    QFETCH(QString, path);
    QFETCH(QString, target);
    QFETCH(QString, fragment);
    ProgramDir dir(QStringLiteral("程序 目录"));
    QVERIFY(dir.isValid());
    dir.sqlite(QString::fromUtf8(kRows));
    QFile word(dir.file(QStringLiteral("word.doc")));
    QVERIFY(word.open(QIODevice::WriteOnly) && word.write("word template") > 0);
    word.close();
    QFile sheet(dir.file(QStringLiteral("Excel.xls")));
    QVERIFY(sheet.open(QIODevice::WriteOnly) && sheet.write("sheet template") > 0);
    sheet.close();
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());

    QString chosen;
    bool exists = true;
    std::unique_ptr<PipeWatchdog> watchdog;
    if (target == QLatin1String("database")) {
        chosen = dir.dbPath();
    } else if (target == QLatin1String("database through a link")) {
        chosen = QDir(elsewhere.path()).filePath(QStringLiteral("链接.mdb"));
        QVERIFY(QFile::link(dir.dbPath(), chosen));
    } else if (target == QLatin1String("database under another name")) {
        chosen = dir.file(QStringLiteral("别名.mdb"));
        // A hard link is a second name for the same file, so refusing it needs the file's
        // identity, not its path. The call is the POSIX link and must return 0.
        QCOMPARE(::link(QFile::encodeName(dir.dbPath()).constData(), QFile::encodeName(chosen).constData()), 0);
    } else if (target == QLatin1String("journal")) {
        chosen = dir.dbPath() + QStringLiteral("-journal");
        // The journal and log do not exist at this point, so the save dialog asks no replace
        // question and none is pushed.
        exists = false;
    } else if (target == QLatin1String("write-ahead log")) {
        chosen = dir.dbPath() + QStringLiteral("-wal");
        exists = false;
    } else if (target == QLatin1String("Word template")) {
        chosen = dir.file(QStringLiteral("word.doc"));
    } else if (target == QLatin1String("spreadsheet template")) {
        chosen = dir.file(QStringLiteral("Excel.xls"));
    } else if (target == QLatin1String("named pipe")) {
        chosen = QDir(elsewhere.path()).filePath(QStringLiteral("管道.mdb"));
        QVERIFY(makeFifo(chosen));
        // The pipe sits outside the program folder, and the watchdog notices if a save action gets
        // stuck on it.
        watchdog = std::make_unique<PipeWatchdog>(chosen);
    } else if (target == QLatin1String("device")) {
        chosen = QStringLiteral("/dev/null");
    }
    const auto programDirBefore = folderState(dir.dir());
    const QString rowsBefore = dumpTables(dir.dbPath());

    // Reports go to a recording backend for the duration of the click. office.documents then shows
    // whether any report was made, and the backend is unset right after.
    Office::RecordingBackend office;
    Office::setBackend(&office);
    FrmWord dataServices(dir.paths());
    FrmScwj upload(dir.paths());
    DialogAnswerer answer;
    if (path == QLatin1String("report"))
        answer.push(DialogAnswerer::inputText(QStringLiteral("A-001")));
    answer.push(DialogAnswerer::chooseFile(chosen));
    if (exists)
        answer.push(DialogAnswerer::button(QMessageBox::Yes));  // the dialog's own "replace it?"
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    if (path == QLatin1String("upload file"))
        click(&upload, "Command1");
    else
        click(&dataServices, path == QLatin1String("backup") ? "Command3" : "Command1");
    Office::setBackend(nullptr);

    QVERIFY2(!watchdog || !watchdog->fired(), "the window blocked on the pipe");
    QCOMPARE(answer.pending(), 0);
    const SeenDialog &last = answer.seen().constLast();
    checkError(last, fragment);
    // The refusal names the chosen path as the user would see it, with native separators.
    QVERIFY2(last.text.contains(QDir::toNativeSeparators(chosen)), qPrintable(last.text));
    if (path == QLatin1String("upload file"))
        QVERIFY2(last.text.contains(QStringLiteral("上传文件没有生成")), qPrintable(last.text));
    else if (path == QLatin1String("backup"))
        QVERIFY2(last.text.contains(QStringLiteral("数据文件没有备份")), qPrintable(last.text));
    // No dialog came unanswered and none claimed success: neither an export nor a finished backup.
    for (const SeenDialog &s : answer.seen())
        QVERIFY2(!s.unexpected && !s.text.contains(QStringLiteral("已导出")) && !s.text.contains(QStringLiteral("备份完成")),
                 qPrintable(s.text));
    // Nothing written: every file beside the program as it was, nothing
    // new there (no journal, no leftover), the rows all there, no report.
    QCOMPARE(folderState(dir.dir()), programDirBefore);
    QCOMPARE(dumpTables(dir.dbPath()), rowsBefore);
    QVERIFY(office.documents.isEmpty());
    // The chosen pipe path is still a link or a non-regular file, so nothing replaced it with a
    // regular file.
    if (target == QLatin1String("named pipe"))
        QVERIFY(QFileInfo(chosen).isSymLink() || !QFileInfo(chosen).isFile());
}


// The fourth imported table refuses inserts, so the whole import must be undone and report that
// nothing was imported.
void TestUploadFile::failureInFourthTableImportsNothing()
{
    const QString upload = makeUploadFile(QStringLiteral("fourth.mdb"));
    QVERIFY(!upload.isEmpty());
    ProgramDir receiver;
    receiver.sqlite(QString::fromUtf8(kLocalRows));
    // The receiving database refuses new results: the fourth table of the import.
    bool ok = false;
    // The trigger aborts any insert into 研究成果, after 项目简表, 研究人员 and 论文著 have already gone in.
    receiver.sqlite(QStringLiteral("create trigger refuse before insert on 研究成果 begin select raise(abort, '拒绝'); end;"), &ok);
    QVERIFY(ok);
    const QString before = dumpTables(receiver.dbPath());

    FrmJswj w(receiver.paths());
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(upload));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, "Command1");
    QCOMPARE(answer.seen().size(), 2);
    checkError(answer.seen().at(1), QStringLiteral("研究成果"));
    QVERIFY(answer.seen().at(1).text.contains(QStringLiteral("没有导入任何数据")));
    QCOMPARE(dumpTables(receiver.dbPath()), before);
    // No journal is left beside the receiving database after the rollback.
    QVERIFY(!QFile::exists(receiver.dbPath() + QStringLiteral("-journal")));
}

// Calls UploadStore directly with a progress callback and checks the sequence of calls: it starts
// at zero, ends at the total, and never goes backward.
void TestUploadFile::importReportsProgressToTheEnd()
{
    const QString upload = makeUploadFile(QStringLiteral("progress.mdb"));
    QVERIFY(!upload.isEmpty());
    bool ok = false;
    // 1500 extra researchers give a long enough import for several progress calls.
    ProgramDir::sqlite(upload, QStringLiteral(
        "with recursive n(i) as (select 1 union all select i+1 from n where i < 1500) "
        "insert into 研究人员 (项目编号, 人员姓名) select 'N-' || i, '人员' || i from n;"), &ok);
    QVERIFY(ok);
    qint64 rowsInFile = 0;
    for (const QString &t : kImportOrder)
        rowsInFile += count(upload, t);
    ProgramDir receiver;
    Database local(receiver.dbPath());
    Database file(upload, Database::Mode::ReadOnlyUntrusted);
    // The check runs first, as the window runs it before importing.
    QVERIFY(UploadStore::check(file, receiver.dbPath(), nullptr));
    QVector<QPair<qint64, qint64>> seen;
    Failure error;
    // Returning true lets the import go on; every call is recorded.
    QVERIFY2(UploadStore::import(local, file, [&](qint64 done, qint64 total) {
        seen.append({done, total});
        return true;
    }, &error),
             qPrintable(error.message));
    QVERIFY(seen.size() > 2);
    // The first call reports (0, 1512), the last (1512, 1512), and the total stays the same
    // throughout.
    QCOMPARE(seen.constFirst(), qMakePair(qint64(0), rowsInFile));
    QCOMPARE(seen.constLast(), qMakePair(rowsInFile, rowsInFile));
    for (int i = 1; i < seen.size(); ++i) {
        QVERIFY(seen.at(i).first >= seen.at(i - 1).first);
        QCOMPARE(seen.at(i).second, rowsInFile);
    }
}

// Replaces the follow-on rows with values of every storage class, then imports them and compares
// each value's class and bytes.
void TestUploadFile::importKeepsEveryStorageClass()
{
    // A value crosses with its storage class and its bytes: blobs (also an
    // empty one), a text holding a NUL character, an empty text, a text in
    // a number column, a whole number in a number column, and nulls.
    const QString upload = makeUploadFile(QStringLiteral("classes.mdb"));
    QVERIFY(!upload.isEmpty());
    bool ok = false;
    ProgramDir::sqlite(upload, QStringLiteral(
        "delete from 后续项目;"
        "insert into 后续项目 (项目编号, 后续项目名称, 后续项目类别, 后续项目编号, 后续项目负责人, 项目主管部门, 获得经费) values "
        "('S-1', x'00ff10', zeroblob(0), 'a' || char(0) || 'b', '', NULL, '12万元'),"
        "('S-1', '第二行', NULL, NULL, NULL, NULL, 7),"
        "('S-0', '前', 'x', 'y', 'z', 'w', x'01');"), &ok);
    QVERIFY(ok);
    // Each value as its storage class and the hex of its bytes.
    QStringList parts;
    // Each column becomes "class:hex". An empty blob or text gives an empty hex, and coalesce
    // keeps NULL from blanking the whole line.
    for (const QString &c : Schema::followOns().columnNames())
        parts << QStringLiteral("typeof(\"%1\") || ':' || coalesce(hex(\"%1\"), '')").arg(c);
    const auto classes = [&](const QString &db, const QString &order) {
        return ProgramDir::sqlite(db, QStringLiteral("select %1 from 后续项目 order by %2;")
                                          .arg(parts.join(QStringLiteral(" || '|' || ")), order));
    };
    const QString sent = classes(upload, QStringLiteral("项目编号, rowid"));
    QCOMPARE(sent.split('\n').value(1),
             QStringLiteral("text:532D31|blob:00FF10|blob:|text:610062|text:|null:|text:3132E4B887E58583"));
    // The second S-1 row: the whole number 7 is held as real, so the number column gave it real
    // affinity.
    QCOMPARE(sent.split('\n').value(2), QStringLiteral("text:532D31|text:E7ACACE4BA8CE8A18C|null:|null:|null:|null:|real:372E30"));

    ProgramDir receiver;
    Database local(receiver.dbPath());
    Database file(upload, Database::Mode::ReadOnlyUntrusted);
    QVERIFY(UploadStore::check(file, receiver.dbPath(), nullptr));
    Failure error;
    // An empty callback: the import runs without reporting progress.
    QVERIFY2(UploadStore::import(local, file, {}, &error), qPrintable(error.message));
    // The receiver, read by rowid, matches the file read by number, value for value and class for
    // class.
    QCOMPARE(classes(receiver.dbPath(), QStringLiteral("rowid")), sent);
}

void TestUploadFile::importLeavesTheLocalConnectionAsItWas_data()
{
    QTest::addColumn<QString>("end");  // imported, an infinite number met, cancelled
    QTest::newRow("imported") << "imported";
    QTest::newRow("infinite number") << "infinite";
    QTest::newRow("cancelled") << "cancelled";
}

// Records the local connection's defensive and trusted-schema settings and its list of databases,
// before, during and after an import that ends in one of three ways.
void TestUploadFile::importLeavesTheLocalConnectionAsItWas()
{
    // The file is read by the local connection while its rows go over: the
    // connection reads it as a file from outside (defensive, its schema not
    // trusted) and is as it was afterwards, the file let go, however the
    // import ends. The file is not checked here, so that the import meets
    // the infinite number itself.
    QFETCH(QString, end);
    const QString upload = makeUploadFile(QStringLiteral("connection-%1.mdb").arg(end));
    QVERIFY(!upload.isEmpty());
    bool ok = false;
    ProgramDir::sqlite(upload, QStringLiteral(
        "with recursive n(i) as (select 1 union all select i+1 from n where i < 1500) "
        "insert into 研究人员 (项目编号, 人员姓名) select 'N-' || i, '人员' || i from n;"), &ok);
    QVERIFY(ok);
    if (end == QStringLiteral("infinite")) {
        // Goes in without a check, so that the import itself meets the infinity.
        ProgramDir::sqlite(upload, QStringLiteral("insert into 后续项目 (项目编号, 获得经费) values ('N-1', 9e999);"), &ok);
        QVERIFY(ok);
    }
    ProgramDir receiver;
    Database local(receiver.dbPath());
    Database file(upload, Database::Mode::ReadOnlyUntrusted);
    QVERIFY(local.isOpen() && file.isOpen());
    const auto setting = [&](int which) {
        int value = -1;
        // Passing -1 only queries the setting; value receives its current state.
        sqlite3_db_config(local.handle(), which, -1, &value);
        return value;
    };
    const auto settings = [&] {
        return QStringLiteral("defensive %1, trusted schema %2")
            .arg(setting(SQLITE_DBCONFIG_DEFENSIVE))
            .arg(setting(SQLITE_DBCONFIG_TRUSTED_SCHEMA));
    };
    const QString before = settings();
    // The names of the databases on the connection, so that afterwards it can be shown the import
    // let the file go again.
    const QString databases = local.scalar(QStringLiteral("select group_concat(name) from pragma_database_list")).toString();
    const QString rowsBefore = dumpTables(receiver.dbPath());
    QStringList during;
    Failure error;
    const bool imported = UploadStore::import(local, file, [&](qint64 done, qint64) {
        if (done > 0)
            during << settings();
        // Returning false asks the import to stop. The cancelled row does so after more than 600
        // rows, partway through the 1500 researchers.
        return !(end == QStringLiteral("cancelled") && done > 600);
    }, &error);
    QVERIFY(!during.isEmpty());
    // While rows cross, the connection is defensive and does not trust schemas. Afterwards both
    // settings are back as they were.
    QCOMPARE(during.first(), QStringLiteral("defensive 1, trusted schema 0"));
    QCOMPARE(settings(), before);
    QCOMPARE(local.scalar(QStringLiteral("select group_concat(name) from pragma_database_list")).toString(), databases);
    if (end == QStringLiteral("imported")) {
        QVERIFY2(imported, qPrintable(error.message));
        QCOMPARE(count(receiver.dbPath(), QStringLiteral("研究人员")), count(upload, QStringLiteral("研究人员")));
        return;
    }
    QVERIFY(!imported);
    if (end == QStringLiteral("cancelled")) {
        // A cancel is reported with its own failure kind, not as an error message.
        QVERIFY(error.is(Failure::Cancelled));
    } else {
        // The infinity error names the table and the column and says nothing was imported.
        for (const QString &word : {QStringLiteral("“后续项目”"), QStringLiteral("“获得经费”"), QStringLiteral("没有导入任何数据")})
            QVERIFY2(error.message.contains(word), qPrintable(error.message));
    }
    QCOMPARE(dumpTables(receiver.dbPath()), rowsBefore);
}

void TestUploadFile::cancelledDialogEndsQuietly_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::newRow("upload file") << "FrmScwj" << "Command1";
    QTest::newRow("import") << "FrmJswj" << "Command1";
    QTest::newRow("backup") << "FrmWord" << "Command3";
}

// Cancelling the first file dialog must end the action with no further dialog, no row changed and
// no file added.
void TestUploadFile::cancelledDialogEndsQuietly()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    ProgramDir dir;
    dir.sqlite(QString::fromUtf8(kLocalRows));
    const QString before = dumpTables(dir.dbPath());
    std::unique_ptr<QWidget> w;
    if (window == QLatin1String("FrmScwj"))
        w.reset(new FrmScwj(dir.paths()));
    else if (window == QLatin1String("FrmJswj"))
        w.reset(new FrmJswj(dir.paths()));
    else
        w.reset(new FrmWord(dir.paths()));
    // Listed after the window is built, so files the window creates when it opens do not count as
    // changes.
    const QStringList filesBefore = QDir(dir.dir()).entryList(QDir::Files);
    DialogAnswerer answer;
    answer.push(DialogAnswerer::cancel());
    click(w.get(), button);
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(answer.seen().at(0).kind, QStringLiteral("file"));
    QCOMPARE(dumpTables(dir.dbPath()), before);
    QCOMPARE(QDir(dir.dir()).entryList(QDir::Files), filesBefore);
}

void TestUploadFile::copyFailureIsReportedNotSuccess_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("upload file into a missing folder") << "FrmScwj" << "Command1" << "missing" << "上传文件没有生成";
    QTest::newRow("upload file onto the database") << "FrmScwj" << "Command1" << "database" << "毁坏数据库";
    QTest::newRow("backup into a missing folder") << "FrmWord" << "Command3" << "missing" << "数据文件没有备份";
    QTest::newRow("backup onto the database") << "FrmWord" << "Command3" << "database" << "毁坏数据库";
}

// A failed copy, into a missing folder or over the database itself, must end in an error and never
// in a success notice, with the database unchanged.
void TestUploadFile::copyFailureIsReportedNotSuccess()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, target);
    QFETCH(QString, fragment);
    ProgramDir dir;
    dir.sqlite(QString::fromUtf8(kRows));
    const QByteArray before = readFile(dir.dbPath());
    std::unique_ptr<QWidget> w;
    if (window == QLatin1String("FrmScwj"))
        w.reset(new FrmScwj(dir.paths()));
    else
        w.reset(new FrmWord(dir.paths()));

    DialogAnswerer answer;
    // The missing folder gets no replace question, because the file cannot exist.
    if (target == QLatin1String("missing")) {
        answer.push(DialogAnswerer::chooseFile(dir.file(QStringLiteral("没有的文件夹/备份.mdb"))));
    } else {
        // The file exists: the save dialog asks whether to replace it first.
        answer.push(DialogAnswerer::chooseFile(dir.dbPath()));
        answer.push(DialogAnswerer::button(QMessageBox::Yes));
    }
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), button);
    QCOMPARE(answer.pending(), 0);
    checkError(answer.seen().constLast(), fragment);
    for (const SeenDialog &s : answer.seen())
        QVERIFY(!s.text.contains(QStringLiteral("已导出")) && !s.text.contains(QStringLiteral("备份完成")));
    // Both the bytes and the three summaries are unchanged, even after Yes was given to replace
    // the database.
    QVERIFY(readFile(dir.dbPath()) == before);
    QCOMPARE(count(dir.dbPath(), QStringLiteral("项目简表")), 3);
}

// Backs up to a name typed without an extension; the file must appear with .mdb added and be byte
// for byte the database.
void TestUploadFile::backupEqualsDatabase()
{
    ProgramDir dir(QStringLiteral("程序 目录"));
    dir.sqlite(QString::fromUtf8(kRows));
    // Typed without extension: written with the usual one.
    const QString backup = m_tmp.filePath(QStringLiteral("备份 2026.mdb"));
    FrmWord w(dir.paths());
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(m_tmp.filePath(QStringLiteral("备份 2026"))));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, "Command3");
    QCOMPARE(answer.seen().size(), 2);
    checkFileDialog(answer.seen().at(0), true);
    checkNotice(answer.seen().at(1), QStringLiteral("数据备份完成!"));
    QVERIFY(QFile::exists(backup));
    // Nothing is written under the bare name as well.
    QVERIFY(!QFile::exists(m_tmp.filePath(QStringLiteral("备份 2026"))));
    QVERIFY(readFile(backup) == readFile(dir.dbPath()));
}

// A second connection holds an uncommitted insert while copyDatabase runs.
void TestUploadFile::copyHoldsOnlyCommittedRows()
{
    // Another window is in the middle of a write when the database is copied:
    // the copy is a whole database holding what was committed.
    ProgramDir dir;
    dir.sqlite(QString::fromUtf8(kRows));
    Database other(dir.dbPath());
    QVERIFY(other.begin());
    QVERIFY(other.exec(QStringLiteral("insert into 项目简表 (项目编号) values (?)"), {QStringLiteral("未提交")}));
    const QString copy = m_tmp.filePath(QStringLiteral("during-write.mdb"));
    Failure error;
    // No progress callback is given.
    QVERIFY2(UploadFile::copyDatabase(dir.dbPath(), copy, nullptr, &error), qPrintable(error.message));
    QVERIFY(other.rollback());
    QCOMPARE(ProgramDir::sqlite(copy, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
    QCOMPARE(count(copy, QStringLiteral("项目简表")), 3);
    // Compared after the rollback, so equal bytes show that the copy holds the committed state and
    // none of the pending insert.
    QVERIFY(readFile(copy) == readFile(dir.dbPath()));
}

// A read transaction stays open across the copy; afterwards another program must still be kept
// from writing.
void TestUploadFile::copyKeepsTheLocksOfOtherConnections()
{
    // Another window of this program is reading (a read transaction) while
    // the database is copied, the copy running beside it as the backup does.
    // Its read lock must outlast the copy: a second descriptor of the file,
    // closed after the copy, would drop every lock of the program on the file,
    // and another program could then change the rows under that reader.
    ProgramDir dir;
    dir.sqlite(QString::fromUtf8(kRows));
    Database reader(dir.dbPath());
    QVERIFY(reader.begin());
    QCOMPARE(reader.scalar(QStringLiteral("select count(*) from 项目简表")).toInt(), 3);
    const QString copy = m_tmp.filePath(QStringLiteral("beside-a-reader.mdb"));
    Failure failure;
    QVERIFY2(UploadFile::copyDatabase(dir.dbPath(), copy, {}, &failure), qPrintable(failure.message));

    bool written = false;
    // A zero busy timeout makes the outside writer fail at once instead of waiting on the reader's
    // lock.
    ProgramDir::sqlite(dir.dbPath(), QStringLiteral(
        "PRAGMA busy_timeout = 0; insert into 项目简表 (项目编号) values ('其他程序');"), &written);
    QVERIFY2(!written, "another program wrote while this program held a read transaction");
    // The reader still sees 3 summaries, and nothing changed under it.
    QCOMPARE(reader.scalar(QStringLiteral("select count(*) from 项目简表")).toInt(), 3);
    QVERIFY(reader.rollback());
    QCOMPARE(count(dir.dbPath(), QStringLiteral("项目简表")), 3);
    QVERIFY(readFile(copy) == readFile(dir.dbPath()));
}

void TestUploadFile::copyWhileAnotherProgramKeepsWalMode_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("done");
    QTest::newRow("upload file") << "FrmScwj" << "Command1" << "上传文件没有生成" << "已导出数据库中的所有数据！";
    QTest::newRow("backup") << "FrmWord" << "Command3" << "数据文件没有备份" << "数据备份完成!";
}

// The first attempt must be refused with an explanation. After the viewer closes, a second attempt
// must copy every row into a file in rollback-journal mode.
void TestUploadFile::copyWhileAnotherProgramKeepsWalMode()
{
    // A database viewer left open switched the file to WAL mode and saved
    // rows that are, for now, only in its log (kavro.mdb-wal): a copy of the
    // file alone would lack them while the window says it is complete.
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, refused);
    QFETCH(QString, done);
    ProgramDir dir;
    dir.sqlite(QString::fromUtf8(kRows));
    OtherProgram viewer;
    // Two rows now sit only in the viewer's log.
    QVERIFY(viewer.holdInWalMode(dir.dbPath(), R"SQL(
        insert into 项目简表 (项目编号,项目名称) values ('W-1','只在日志中');
        insert into 后续项目 (项目编号,后续项目名称) values ('W-1','日志中的后续项目');)SQL"));
    QVERIFY(QFileInfo(dir.dbPath() + QStringLiteral("-wal")).size() > 0);
    // Taken through the shell, which reads the log too, so everyRow includes the two log-only
    // rows.
    const QString everyRow = dumpTables(dir.dbPath());  // as the sqlite3 shell reads the file and its log
    QVERIFY(everyRow.contains(QStringLiteral("日志中的后续项目")));

    std::unique_ptr<QWidget> w;
    if (window == QLatin1String("FrmScwj"))
        w.reset(new FrmScwj(dir.paths()));
    else
        w.reset(new FrmWord(dir.paths()));
    const QString copy = m_tmp.filePath(QStringLiteral("wal-%1.mdb").arg(window));
    // Hidden entries are listed too, so a stray -wal or -journal beside the would-be copy would
    // show.
    const QStringList besideBefore = QDir(m_tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    {
        DialogAnswerer answer;
        answer.push(DialogAnswerer::chooseFile(copy));
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        click(w.get(), button);
        QCOMPARE(answer.pending(), 0);
        const SeenDialog &said = answer.seen().constLast();
        checkError(said, refused);
        // The file, the reason and what to do.
        QVERIFY2(said.text.contains(QDir::toNativeSeparators(dir.dbPath())), qPrintable(said.text));
        // The message names the database, the other program and WAL mode, and tells the user to
        // close that program.
        QVERIFY2(said.text.contains(QStringLiteral("另一个程序")) && said.text.contains(QStringLiteral("WAL")),
                 qPrintable(said.text));
        QVERIFY2(said.text.contains(QStringLiteral("请关闭那个程序")), qPrintable(said.text));
        for (const SeenDialog &s : answer.seen())
            QVERIFY2(!s.text.contains(done), qPrintable(s.text));
    }
    // No copy and nothing else beside it, and the database with its log still reads the same.
    QVERIFY(!QFile::exists(copy));
    QCOMPARE(QDir(m_tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), besideBefore);
    QCOMPARE(dumpTables(dir.dbPath()), everyRow);

    // Once the viewer is closed the copy is made, and holds every row in a
    // file of its own: a rollback journal in its header, not WAL.
    viewer.rollback();
    {
        DialogAnswerer answer;
        answer.push(DialogAnswerer::chooseFile(copy));
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        // The same window is clicked again after the viewer closes, showing that the refusal left
        // it usable.
        click(w.get(), button);
        QCOMPARE(answer.pending(), 0);
        checkNotice(answer.seen().constLast(), done);
    }
    QCOMPARE(dumpTables(copy), everyRow);
    const QByteArray header = readFile(copy).left(100);
    QCOMPARE(header.size(), 100);
    // Header bytes 18 and 19 equal to 1 mark the copy as a rollback-journal file, even though its
    // source was in WAL mode.
    QCOMPARE(int(header.at(18)), 1);
    QCOMPARE(int(header.at(19)), 1);
    QVERIFY(!QFile::exists(copy + QStringLiteral("-wal")));
    QCOMPARE(ProgramDir::sqlite(copy, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
}

void TestUploadFile::clearing_data()
{
    QTest::addColumn<bool>("filled");
    QTest::addColumn<bool>("yes");
    QTest::newRow("filled, yes") << true << true;
    QTest::newRow("filled, no") << true << false;
    QTest::newRow("empty, yes") << false << true;
}

// Clearing asks first with Yes and No. Yes empties every table and then shows a notice; No changes
// nothing and shows nothing more.
void TestUploadFile::clearing()
{
    QFETCH(bool, filled);
    QFETCH(bool, yes);
    ProgramDir dir;
    if (filled)
        dir.sqlite(QString::fromUtf8(kRows));
    const QString before = dumpTables(dir.dbPath());
    FrmWord w(dir.paths());
    DialogAnswerer answer;
    // Only a Yes is followed by the notice, so the Ok is pushed only then.
    answer.push(DialogAnswerer::button(yes ? QMessageBox::Yes : QMessageBox::No));
    if (yes)
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, "Command4");
    QCOMPARE(answer.seen().size(), yes ? 2 : 1);
    const SeenDialog &q = answer.seen().at(0);
    QCOMPARE(q.text, QStringLiteral("真的要清空系统中已有的项目信息吗?请确认已备份了数据文件！"));
    QCOMPARE(q.title, QStringLiteral("信息提示"));
    QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No);
    // No is the default, so pressing Enter at the question keeps the data.
    QCOMPARE(q.defaultButton, QMessageBox::No);
    if (yes) {
        checkNotice(answer.seen().at(1), QStringLiteral("系统中的项目信息已经清空！"));
        for (const QString &t : kClearOrder)
            QCOMPARE(count(dir.dbPath(), t), 0);
    } else {
        QCOMPARE(dumpTables(dir.dbPath()), before);
    }
}

// Clearing must be all or nothing: with the fourth table gone, no table loses rows.
void TestUploadFile::clearingFailureDeletesNothing()
{
    ProgramDir dir;
    dir.sqlite(QString::fromUtf8(kRows));
    // A table missing: the fourth statement fails after three have run.
    bool ok = false;
    // 论文著 is fourth in kClearOrder, so three deletes have already run when its delete fails.
    dir.sqlite(QStringLiteral("drop table 论文著;"), &ok);
    QVERIFY(ok);
    FrmWord w(dir.paths());
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Yes));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, "Command4");
    QCOMPARE(answer.seen().size(), 2);
    checkError(answer.seen().at(1), QStringLiteral("没有删除任何数据"));
    // The counts are those of kRows: 3 summaries, 3 researchers, 2 results and 2 follow-on
    // projects, so the first three deletes were undone.
    QCOMPARE(count(dir.dbPath(), QStringLiteral("项目简表")), 3);
    QCOMPARE(count(dir.dbPath(), QStringLiteral("研究人员")), 3);
    QCOMPARE(count(dir.dbPath(), QStringLiteral("研究成果")), 2);
    QCOMPARE(count(dir.dbPath(), QStringLiteral("后续项目")), 2);
}

// The Q_OBJECT class is defined in this .cpp file, so its moc output is included here. QTEST_MAIN
// supplies the main function that creates the application object these widgets need.
QTEST_MAIN(TestUploadFile)
#include "tst_uploadfile.moc"
