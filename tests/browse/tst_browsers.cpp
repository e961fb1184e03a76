// The five record browsers through their widgets: texts and arrangement,
// load order, refresh, guarded editing, deletion, write-back of a changed row,
// submission, and the duplicate project-number check.

#include "browse/browserwindow.h"
#include "browse/recordmodel.h"
#include "common/dialoganswerer.h"
#include "common/fixture.h"
#include "common/sqltext.h"
#include "common/widgets.h"
#include "shell/appsetup.h"
#include "shell/mdifrmdsk.h"
#include "shell/windowregistry.h"
#include "store/database.h"
#include "store/schema.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QDir>
#include <QSqlQuery>
#include <QTableView>
#include <QProgressDialog>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {
// Marker that a data row uses for a SQL NULL inside a list of texts. sqlText turns it into the
// bare keyword NULL, and duplicateCheck leaves rows holding it out of the rows it expects the grid
// to show.
const QString kNull = QStringLiteral("<null>");

// Creates the browser of class cls through a fresh registry that holds only the browse windows,
// shows it and waits until it is exposed. The caller owns the result, and the window is deleted
// when the pointer goes. It is null when the registry makes nothing or the object is no
// BrowserWindow. windowTexts checks that with QVERIFY; the other tests use the pointer directly. A
// window that never gets exposed only logs a warning, so a later check is what fails.
std::unique_ptr<BrowserWindow> openWindow(const QString &cls, const AppPaths &paths)
{
    WindowRegistry r;
    registerBrowseWindows(r);
    auto *w = qobject_cast<BrowserWindow *>(r.create(cls, paths));
    if (w) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            qWarning("window not exposed");
    }
    return std::unique_ptr<BrowserWindow>(w);
}

// Looks up the record grid by its object name DataGrid1 through the child helper. Every test reads
// rows and headings through this view's model.
QTableView *gridOf(QWidget *w)
{
    return child<QTableView>(w, QStringLiteral("DataGrid1"));
}

// The column of the grid headed by that column name.
int columnOf(QTableView *grid, const QString &name)
{
    // A linear scan of the horizontal heading texts: the first match wins, and -1 comes back for a
    // name that no heading carries. Callers pass the result straight to index(), where -1 gives an
    // invalid index. A misspelt column therefore reads as empty texts and does not fail here.
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == name)
            return c;
    return -1;
}

// One display text per model row, in model row order. The tests expect that order to match what
// the grid shows, also after a heading sort. With an unknown column every entry is an empty text,
// so the comparison that follows fails on content rather than on size.
QStringList columnTexts(QTableView *grid, const QString &name)
{
    QStringList out;
    const int c = columnOf(grid, name);
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, c).data().toString();
    return out;
}

// Opens the cell's editor as a user would (F2) and types the text with Return.
bool typeIntoCell(QTableView *grid, int row, const QString &column, const QString &text)
{
    // The cell is found by its heading, so tests name columns rather than positions. F2 then goes
    // to the grid with that cell current, the way a keyboard user starts an edit.
    const QModelIndex i = grid->model()->index(row, columnOf(grid, column));
    grid->setFocus();
    grid->setCurrentIndex(i);
    QTest::keyClick(grid, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(i));
    // No editor means the cell refused editing, either because editing is not allowed or because
    // the model marks the cell read-only. gridGuardedUntilAllowed relies on this false.
    if (!editor)
        return false;
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate takes the text from the event loop, as it does for a user.
    QCoreApplication::processEvents();
    // True once the editor is gone or hidden after Return, which is taken to mean the text was
    // handed to the model. An editor still showing means the commit was held back.
    return !grid->indexWidget(i) || !grid->indexWidget(i)->isVisible();
}

// An editor left open, as when a button is worked without leaving the cell.
QLineEdit *openEditor(QTableView *grid, int row, const QString &column, const QString &text)
{
    // Starts like typeIntoCell, but the text is set without Return, so it lives only in the open
    // editor. Callers then work a button, close a window or submit, and check that the uncommitted
    // text is still written. Returns null when no editor opened.
    const QModelIndex i = grid->model()->index(row, columnOf(grid, column));
    grid->setFocus();
    grid->setCurrentIndex(i);
    QTest::keyClick(grid, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(i));
    if (editor)
        editor->setText(text);
    return editor;
}

QString sqlText(const QString &v)
{
    // kNull becomes the bare keyword NULL, and every other value goes through sqlQuote. The 'quote
    // in number' row relies on the apostrophe in O'1 surviving that quoting, so the insert stays
    // one literal.
    if (v == kNull)
        return QStringLiteral("NULL");
    return sqlQuote(v);
}

// The duplicate check as a walk over the rows in number order, one lookup per
// row, a row without a number looked up as the empty text: the reference.
bool walkFindsRepeated(const QString &dbPath, QString *number)
{
    // A connection of its own on the database file, apart from the window's. The reference answer
    // is therefore taken from the file alone and not from anything the browser has read.
    Database db(dbPath);
    QVector<QVariant> numbers;
    db.select(QStringLiteral("select 项目编号 from 项目简表 order by 项目编号"), {},
              [&](const QSqlQuery &q) { numbers << q.value(0); });
    for (const QVariant &n : std::as_const(numbers)) {
        // A NULL number is looked up as the empty text, and = never matches NULL, so NULL rows
        // count only through the empty texts. With {NULL, '', 'A'} the lookup of '' counts one and
        // nothing is found. With {NULL, '', NULL, ''} it counts two and '' is reported.
        const QString text = n.isNull() ? QString(QLatin1String("")) : n.toString();
        const int count = db.scalar(QStringLiteral("select count(*) from 项目简表 where 项目编号 = ?"), {text}).toInt();
        // The first value in ascending order whose count exceeds one is the answer. With pairs Z9
        // and M1, M1 comes first and is reported, and the browser must pick that same number.
        if (count > 1) {
            *number = text;
            return true;
        }
    }
    return false;
}
}  // namespace

// QtTest runs each private slot as a test, in declaration order. A slot ending in _data supplies
// rows to the slot of the same name, which reads them with QFETCH and runs once per row.
class TestBrowsers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowTexts_data();
    void windowTexts();
    void arrangement();
    void loadOrder();
    void refreshShowsChangesFromElsewhere();
    void editStates();
    void gridGuardedUntilAllowed();
    void dataSourceBarFollowsGrid();
    void deleteRecord_data();
    void deleteRecord();
    void gridDeleteKeyAsksToo();
    // Paired with deleteSelectedRows, declared further down, by name alone; QtTest does not need
    // the two to be adjacent.
    void deleteSelectedRows_data();
    void sortByHeading_data();
    void sortByHeading();
    void findInLargeTable();
    void findInGrid_data();
    void findInGrid();
    void numberColumnStaysAtLeft();
    void columnsFitContent();
    void deleteSelectedRows();
    void editWrittenOnLeavingRow();
    void submit_data();
    void submit();
    void refusedNumberEdit();
    void fullWidthNumberEdit_data();
    void fullWidthNumberEdit();
    void failedWriteBackKeepsEdit();
    void closeWritesChangedRow();
    void escapeDropsRowChanges();
    void lineBreaksKept();
    void menuWindowClosedAndReopened();
    void mainWindowClosingWritesRow();
    void failedDeleteKeepsRow();
    void duplicateCheck_data();
    void duplicateCheck();
    void duplicateCheckOfStoredBytes_data();
    void duplicateCheckOfStoredBytes();
    void duplicatesFoundOneAfterAnother();
    void missingDatabaseReported();
    void manySummaries();
    void everyStoredValueEditableAndDeletable_data();
    void everyStoredValueEditableAndDeletable();
    void changedElsewhereRefused_data();
    void changedElsewhereRefused();
    void loneSurrogateKeepsNeighbours_data();
    void loneSurrogateKeepsNeighbours();
    void hugeCellShownAsPrefixAndKept();
};

void TestBrowsers::initTestCase()
{
    // Runs once before the first test, applying AppSetup to the test's QApplication before any
    // window is made.
    AppSetup::apply(*qApp);
}

void TestBrowsers::windowTexts_data()
{
    // One row per browser class. blanks is the number of spaces between the title and the export
    // prompt in Label2. allow and deny are the object names of the 允许编辑 and 拒绝编辑 buttons.
    // refreshName differs in letter case between classes, so each name is looked up exactly as
    // written.
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("blanks");
    QTest::addColumn<QString>("allow");
    QTest::addColumn<QString>("deny");
    QTest::addColumn<QString>("refreshName");
    QTest::addColumn<QString>("refreshCaption");

    // FrmXmzj alone uses Command1 as its allow button and 刷新记录 as its refresh caption; the other
    // four rows use Command2 and 刷新纪录.
    QTest::newRow("FrmXmzj") << "FrmXmzj" << "项目总结基本信息（简表统计）" << "项目简表" << "项目信息"
                             << "项目总结基本信息表" << 30 << "Command1" << "Command2" << "cmdChaXun" << "刷新记录";
    QTest::newRow("FrmXmry") << "FrmXmry" << "自然科学基础研究计划项目研究人员情况统计表" << "研究人员" << "研究人员"
                             << "自然科学基础研究计划项目研究人员情况统计表" << 8 << "Command2" << "Command1"
                             << "CmdChaxun" << "刷新纪录";
    QTest::newRow("FrmYjcg") << "FrmYjcg" << "自然科学基础研究计划项目研究成果获得鉴定、获奖、专利授权情况统计表"
                             << "研究成果" << "研究成果" << "研究成果获得鉴定、获奖、专利授权情况统计表" << 8
                             << "Command2" << "Command1" << "cmdChaXun" << "刷新纪录";
    QTest::newRow("FrmLwz") << "FrmLwz" << "自然科学基础研究计划项目发表论文著作、出版专著情况统计表" << "论文著"
                            << "论文著作" << "项目发表论文著作、出版专著情况统计表" << 11 << "Command2" << "Command1"
                            << "cmdChaXun" << "刷新纪录";
    QTest::newRow("FrmHxxm") << "FrmHxxm" << "自然科学基础研究成果推广应用和获得后续发展研究情况统计表" << "后续项目"
                             << "推广应用" << "成果推广应用和获得后续发展研究情况统计表" << 10 << "Command2"
                             << "Command1" << "CmdChaxun" << "刷新纪录";
}

void TestBrowsers::windowTexts()
{
    QFETCH(QString, cls);
    QFETCH(QString, caption);
    QFETCH(QString, table);
    QFETCH(QString, bar);
    QFETCH(QString, title);
    QFETCH(int, blanks);
    QFETCH(QString, allow);
    QFETCH(QString, deny);
    QFETCH(QString, refreshName);
    QFETCH(QString, refreshCaption);

    ProgramDir dir;
    auto w = openWindow(cls, dir.paths());
    QVERIFY(w);
    QCOMPARE(w->objectName(), cls);
    QCOMPARE(w->windowTitle(), caption);

    auto *label2 = child<QLabel>(w.get(), QStringLiteral("Label2"));
    QVERIFY(label2);
    // Label2 must be the title, exactly blanks spaces, then the export prompt. For FrmXmry that is
    // the title, eight spaces, then 如需将数据导出到Excel表中请按.
    QCOMPARE(label2->text(), title + QString(blanks, QLatin1Char(' ')) + QStringLiteral("如需将数据导出到Excel表中请按"));
    QVERIFY(label2->alignment() & Qt::AlignRight);
    auto *exportButton = child(w.get(), QStringLiteral("Command5"));
    QVERIFY(exportButton);
    QCOMPARE(exportButton->text(), QStringLiteral("导出"));
    // The label and the export button must both carry 宋体 at 12 points.
    for (QWidget *big : {static_cast<QWidget *>(label2), static_cast<QWidget *>(exportButton)}) {
        QCOMPARE(big->font().family(), QStringLiteral("宋体"));
        QCOMPARE(big->font().pointSize(), 12);
    }

    auto *refresh = child(w.get(), refreshName);
    QVERIFY2(refresh, qPrintable(refreshName));
    QCOMPARE(refresh->text(), refreshCaption);
    QCOMPARE(child(w.get(), allow)->text(), QStringLiteral("允许编辑"));
    QCOMPARE(child(w.get(), deny)->text(), QStringLiteral("拒绝编辑"));
    QCOMPARE(child(w.get(), QStringLiteral("Command3"))->text(), QStringLiteral("删除记录"));
    QCOMPARE(child(w.get(), QStringLiteral("Command4"))->text(), QStringLiteral("提交编辑"));

    // Only the summary browser has the duplicate check.
    auto *check = child(w.get(), QStringLiteral("Command6"));
    auto *label1 = child<QLabel>(w.get(), QStringLiteral("Label1"));
    // The check button and its label are present exactly when the class is FrmXmzj, and absent in
    // the other four browsers.
    QCOMPARE(check != nullptr, cls == QLatin1String("FrmXmzj"));
    QCOMPARE(label1 != nullptr, cls == QLatin1String("FrmXmzj"));
    if (check) {
        QCOMPARE(check->text(), QStringLiteral("核对"));
        QCOMPARE(label1->text(), QStringLiteral("如需核对是否存在重复编号的项目请按"));
    }

    // Adodc1 is searched as a plain QWidget and must be visible. Its caption child carries the bar
    // text from the data row.
    auto *adodc = w->findChild<QWidget *>(QStringLiteral("Adodc1"));
    QVERIFY(adodc && adodc->isVisible());
    QCOMPARE(child<QLabel>(adodc, QStringLiteral("Adodc1Caption"))->text(), bar);

    // Every column of the table, in the store's order, headed by its name.
    QTableView *grid = gridOf(w.get());
    QVERIFY(grid);
    // The count and order come from Schema::table for the row's table, so a column added to the
    // schema is expected here with no change to this check.
    QCOMPARE(grid->model()->columnCount(), Schema::table(table)->columns.size());
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        QCOMPARE(grid->model()->headerData(c, Qt::Horizontal).toString(), Schema::table(table)->columns.at(c).name);

    // Initial state: as after "拒绝编辑".
    QVERIFY(child(w.get(), allow)->isEnabled());
    QVERIFY(!child(w.get(), deny)->isEnabled());
    QVERIFY(!child(w.get(), QStringLiteral("Command3"))->isEnabled());
    QVERIFY(!child(w.get(), QStringLiteral("Command4"))->isEnabled());
    QVERIFY(refresh->isEnabled() && exportButton->isEnabled());
    // The check button, where there is one, works while editing is still denied.
    if (check)
        QVERIFY(check->isEnabled());
}

void TestBrowsers::arrangement()
{
    // Only FrmXmzj is arranged here, since only it has the Label1 and Command6 that the top-right
    // checks use.
    ProgramDir dir;
    auto w = openWindow(QStringLiteral("FrmXmzj"), dir.paths());
    // Along the bottom, left to right, on one line below the grid.
    QList<QWidget *> bottom{w->findChild<QWidget *>(QStringLiteral("Adodc1")), child(w.get(), QStringLiteral("cmdChaXun")),
                            child(w.get(), QStringLiteral("Command1")), child(w.get(), QStringLiteral("Command2")),
                            child(w.get(), QStringLiteral("Command3")), child(w.get(), QStringLiteral("Command4"))};
    QTableView *grid = gridOf(w.get());
    // Each bottom widget must start at or below the grid's bottom edge, lie wholly inside the
    // window, and begin at or right of the previous one's right edge. These are geometry() values,
    // which are in each widget's parent coordinates.
    for (int i = 0; i < bottom.size(); ++i) {
        QVERIFY(bottom.at(i)->geometry().top() >= grid->geometry().bottom());
        QVERIFY(w->rect().contains(bottom.at(i)->geometry()));
        if (i > 0)
            QVERIFY(bottom.at(i)->geometry().left() >= bottom.at(i - 1)->geometry().right());
    }
    // Top right: Label2 with "导出" to its right, Label1 with "核对" below them.
    QWidget *label2 = w->findChild<QWidget *>(QStringLiteral("Label2"));
    QWidget *command5 = child(w.get(), QStringLiteral("Command5"));
    QWidget *label1 = w->findChild<QWidget *>(QStringLiteral("Label1"));
    QWidget *command6 = child(w.get(), QStringLiteral("Command6"));
    QVERIFY(command5->geometry().left() >= label2->geometry().right());
    QVERIFY(command6->geometry().left() >= label1->geometry().right());
    QVERIFY(command6->geometry().top() >= command5->geometry().bottom());
    QVERIFY(grid->geometry().top() >= command6->geometry().bottom());
    QVERIFY(w->rect().contains(command5->geometry()));
}

void TestBrowsers::loadOrder()
{
    ProgramDir dir;
    // Numbers B, A, B, A, C with names 一 to 五. Sorted by 项目编号, the grid shows A's 二 and 四, then
    // B's 一 and 三, then C's 五, so rows of equal number keep their insertion order.
    dir.sqlite(QStringLiteral(
        "insert into 研究人员 (项目编号, 人员姓名) values ('B', '一'), ('A', '二'), ('B', '三'), ('A', '四'), ('C', '五');"));
    auto w = openWindow(QStringLiteral("FrmXmry"), dir.paths());
    QTableView *grid = gridOf(w.get());
    QCOMPARE(columnTexts(grid, QStringLiteral("人员姓名")), (QStringList{"二", "四", "一", "三", "五"}));
    // Positioned on the first row.
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(w->model()->recordSet()->position(), 0);
}

void TestBrowsers::refreshShowsChangesFromElsewhere()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 论文著 (项目编号, 论著名称) values ('L2', '乙');"));
    auto w = openWindow(QStringLiteral("FrmLwz"), dir.paths());
    QTableView *grid = gridOf(w.get());
    QCOMPARE(columnTexts(grid, QStringLiteral("论著名称")), QStringList{"乙"});
    child(w.get(), QStringLiteral("Command2"))->click();  // 允许编辑
    // Another window adds a row and changes one.
    Database other(dir.dbPath());
    QVERIFY(other.exec(QStringLiteral("insert into 论文著 (项目编号, 论著名称) values ('L1', '甲')")));
    QVERIFY(other.exec(QStringLiteral("update 论文著 set 论著名称 = '乙改' where 项目编号 = 'L2'")));
    // The grid still holds only the row it read at load. Changes made through another connection
    // show only once the refresh button reads the table again.
    QCOMPARE(grid->model()->rowCount(), 1);
    child(w.get(), QStringLiteral("cmdChaXun"))->click();
    // After refresh, L1's 甲 sorts before L2 by number, and L2 shows its new name 乙改.
    QCOMPARE(columnTexts(grid, QStringLiteral("论著名称")), (QStringList{"甲", "乙改"}));
    // Refresh keeps the allowed state and the grid's permissions.
    QVERIFY(!child(w.get(), QStringLiteral("Command2"))->isEnabled());
    QVERIFY(child(w.get(), QStringLiteral("Command3"))->isEnabled());
    QVERIFY(w->editingAllowed());
    QVERIFY(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable);
}

void TestBrowsers::editStates()
{
    ProgramDir dir;
    auto w = openWindow(QStringLiteral("FrmYjcg"), dir.paths());
    auto *allow = child(w.get(), QStringLiteral("Command2"));
    auto *deny = child(w.get(), QStringLiteral("Command1"));
    auto *del = child(w.get(), QStringLiteral("Command3"));
    auto *submit = child(w.get(), QStringLiteral("Command4"));
    // Each step presses one button and then states five things: whether allow, deny, delete and
    // submit are enabled, and whether the window allows editing. The steps run in order from the
    // load state, each building on the one before. The last step shows that refresh leaves an
    // allowed state as it was.
    struct Step { QPushButton *press; bool allowOn, denyOn, deleteOn, submitOn, editable; };
    const QVector<Step> steps{
        {allow, false, true, true, true, true},
        {deny, true, false, false, false, false},
        {allow, false, true, true, true, true},
        {child(w.get(), QStringLiteral("cmdChaXun")), false, true, true, true, true},
    };
    for (const Step &s : steps) {
        s.press->click();
        QCOMPARE(allow->isEnabled(), s.allowOn);
        QCOMPARE(deny->isEnabled(), s.denyOn);
        QCOMPARE(del->isEnabled(), s.deleteOn);
        QCOMPARE(submit->isEnabled(), s.submitOn);
        QCOMPARE(w->editingAllowed(), s.editable);
    }
}

void TestBrowsers::gridGuardedUntilAllowed()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名) values ('R1', '甲'), ('R2', '乙');"));
    auto w = openWindow(QStringLiteral("FrmXmry"), dir.paths());
    QTableView *grid = gridOf(w.get());
    // Created before any key press, so any dialog the grid raises is recorded in seen(). No answer
    // is queued, because none may appear.
    DialogAnswerer answer;
    // Before "允许编辑" and after "拒绝编辑": no editor opens, Delete deletes nothing.
    for (const QString &press : {QString(), QStringLiteral("Command1")}) {
        if (!press.isEmpty()) {
            child(w.get(), QStringLiteral("Command2"))->click();
            child(w.get(), press)->click();
        }
        // typeIntoCell returns false when no editor opens, which is the refusal expected here.
        QVERIFY(!typeIntoCell(grid, 0, QStringLiteral("人员姓名"), QStringLiteral("丙")));
        const QModelIndex cell = grid->model()->index(1, columnOf(grid, QStringLiteral("人员姓名")));
        // A double-click on another row's cell must not open an editor either.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QVERIFY(!grid->indexWidget(cell));
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::keyClick(grid, Qt::Key_Delete);
        // The short wait gives any question raised by the Delete key time to appear before seen()
        // is read.
        QTest::qWait(50);
        QVERIFY(answer.seen().isEmpty());
        QCOMPARE(grid->model()->rowCount(), 2);
    }
    // The file still holds both names in insertion order, so neither pass wrote or deleted
    // anything.
    QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(人员姓名) from 研究人员;")), QStringLiteral("甲,乙"));
    // No row can be added: the grid has no new-row line, the model no insertion.
    QVERIFY(!grid->model()->insertRow(2));
    QCOMPARE(grid->model()->rowCount(), 2);
}

void TestBrowsers::dataSourceBarFollowsGrid()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 后续项目 (项目编号) values ('H1'), ('H2'), ('H3');"));
    auto w = openWindow(QStringLiteral("FrmHxxm"), dir.paths());
    QTableView *grid = gridOf(w.get());
    RecordSet *rs = w->model()->recordSet();
    // Starting on row 0: Last goes to 2, Previous to 1, First to 0, Next to 1, and two Previous
    // presses reach 0 and stay there. Moving back from the first row keeps it instead of leaving
    // the rows.
    const QStringList buttons{"Adodc1Last", "Adodc1Previous", "Adodc1First", "Adodc1Next", "Adodc1Previous", "Adodc1Previous"};
    const QList<int> rows{2, 1, 0, 1, 0, 0};
    for (int i = 0; i < buttons.size(); ++i) {
        child<QToolButton>(w.get(), buttons.at(i))->click();
        QCOMPARE(grid->currentIndex().row(), rows.at(i));
        QCOMPARE(rs->position(), rows.at(i));
        // Rows load in number order H1, H2, H3, so row r holds H(r+1). The record set's value
        // confirms the bar moved the record and not just the grid.
        QCOMPARE(rs->value(Schema::kProjectNumber).toString(), QStringLiteral("H%1").arg(rows.at(i) + 1));
    }
    // Selecting a row in the grid makes it the current row.
    const QModelIndex third = grid->model()->index(2, 0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(third).center());
    QCOMPARE(rs->position(), 2);
}

void TestBrowsers::deleteRecord_data()
{
    QTest::addColumn<QStringList>("names");       // rows of 研究人员 (all with number R1 but the last)
    QTest::addColumn<int>("current");             // row made current
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("left");            // names left in the table, by rowid
    QTest::addColumn<QStringList>("shown");       // names the grid shows afterwards

    QTest::newRow("yes deletes current") << QStringList{"甲", "乙", "丙"} << 1 << true << "甲,丙" << QStringList{"甲", "丙"};
    QTest::newRow("no keeps all") << QStringList{"甲", "乙", "丙"} << 1 << false << "甲,乙,丙" << QStringList{"甲", "乙", "丙"};
    // 甲, 甲, 乙 with row 0 current: only one 甲 goes. Deletion removes the current row itself, not
    // every row equal to it.
    QTest::newRow("one of two identical") << QStringList{"甲", "甲", "乙"} << 0 << true << "甲,乙" << QStringList{"甲", "乙"};
    QTest::newRow("last row") << QStringList{"甲", "乙"} << 1 << true << "甲" << QStringList{"甲"};
    // On an empty table no row is made current (current is -1), and Yes deletes nothing, so the
    // question is the only dialog.
    QTest::newRow("empty table yes") << QStringList{} << -1 << true << "" << QStringList{};
    QTest::newRow("empty table no") << QStringList{} << -1 << false << "" << QStringList{};
}

void TestBrowsers::deleteRecord()
{
    QFETCH(QStringList, names);
    QFETCH(int, current);
    QFETCH(bool, yes);
    QFETCH(QString, left);
    QFETCH(QStringList, shown);
    ProgramDir dir;
    // Every name is inserted with 项目编号 R1, so the grid lists the rows in insertion order, the
    // order the data rows give.
    for (const QString &n : names)
        dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名) values ('R1', '%1');").arg(n));
    auto w = openWindow(QStringLiteral("FrmXmry"), dir.paths());
    QTableView *grid = gridOf(w.get());
    // Command2 is FrmXmry's allow button; delete stays disabled until it is pressed.
    child(w.get(), QStringLiteral("Command2"))->click();
    if (current >= 0)
        grid->setCurrentIndex(grid->model()->index(current, 0));
    DialogAnswerer answer;
    // Answers are queued in the order the dialogs are expected: the question first, then Ok for
    // the confirmation, which comes only when something is deleted.
    answer.push(DialogAnswerer::button(yes ? QMessageBox::Yes : QMessageBox::No));
    const bool deletes = yes && current >= 0;
    if (deletes)
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
    child(w.get(), QStringLiteral("Command3"))->click();
    QVERIFY(answer.waitUntilAnswered());
    // One dialog when nothing was deleted, two when a row went.
    QCOMPARE(answer.seen().size(), deletes ? 2 : 1);
    const SeenDialog q = answer.seen().at(0);
    QCOMPARE(q.text, QStringLiteral("真的要删除当前指向的记录么?"));
    QCOMPARE(q.title, QStringLiteral("信息提示"));
    QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No);
    if (deletes) {
        QCOMPARE(answer.seen().at(1).text, QStringLiteral("已删除了一个记录！"));
        QCOMPARE(answer.seen().at(1).title, QStringLiteral("Lintora"));
        QCOMPARE(answer.seen().at(1).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(answer.seen().at(1).icon, QMessageBox::NoIcon);
    }
    // The names left in the file in rowid order. ifnull gives an empty text for an empty table, so
    // the result can equal the data row's "".
    QCOMPARE(dir.sqlite(QStringLiteral("select ifnull(group_concat(人员姓名), '') from (select 人员姓名 from 研究人员 order by rowid);")), left);
    QCOMPARE(columnTexts(grid, QStringLiteral("人员姓名")), shown);
    // The state is kept; the current row is one that is still there.
    QVERIFY(child(w.get(), QStringLiteral("Command3"))->isEnabled());
    RecordSet *rs = w->model()->recordSet();
    // eof is expected on the record set exactly when the grid is empty. Otherwise the record set's
    // current row must be the grid's current row.
    QCOMPARE(rs->eof(), shown.isEmpty());
    if (!shown.isEmpty())
        QCOMPARE(rs->value(QStringLiteral("人员姓名")).toString(), shown.at(grid->currentIndex().row()));
}

void TestBrowsers::gridDeleteKeyAsksToo()
{
    ProgramDir dir;
    // Two rows with editing allowed and row 1 current. The Delete key must raise the same titled
    // question as the delete button, and Yes then Ok must remove 乙 from the file and from the
    // grid.
    dir.sqlite(QStringLiteral("insert into 研究成果 (项目编号, 成果名称) values ('C1', '甲'), ('C2', '乙');"));
    auto w = openWindow(QStringLiteral("FrmYjcg"), dir.paths());
    QTableView *grid = gridOf(w.get());
    child(w.get(), QStringLiteral("Command2"))->click();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, 0));
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Yes));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    QTest::keyClick(grid, Qt::Key_Delete);
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().at(0).title, QStringLiteral("信息提示"));
    QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(成果名称) from 研究成果;")), QStringLiteral("甲"));
    QCOMPARE(columnTexts(grid, QStringLiteral("成果名称")), QStringList{"甲"});
}

void TestBrowsers::deleteSelectedRows_data()
{
    QTest::addColumn<QStringList>("names");     // rows of 研究人员, all with number R1
    QTest::addColumn<QList<int>>("selected");   // rows clicked (the first plainly, the others with Ctrl)
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("meanwhile");     // another program, after the grid read the rows
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("report");    // fragments of the report; empty: none expected
    QTest::addColumn<QString>("left");          // rowid:name left in the table
    QTest::addColumn<QStringList>("shown");

    // The question for a single row. Several rows are asked about with their count in the text.
    const QString one = QStringLiteral("真的要删除当前指向的记录么?");
    // The left texts number the three names with rowids 1, 2, 3. With 甲(1), 甲(2), 乙(3) and rows 1
    // and 2 selected, rowids 2 and 3 go and 1:甲 is left, so the twin that stays is the one not
    // selected.
    QTest::newRow("two of three, one of two twins")
        << QStringList{"甲", "甲", "乙"} << QList<int>{1, 2} << true << QString()
        << "真的要删除选中的 2 个记录么?" << QStringList{"已删除了 2 个记录！"} << "1:甲" << QStringList{"甲"};
    // Here the twin at row 0 goes together with 乙, and the 甲 at rowid 3 stays.
    QTest::newRow("the other twin")
        << QStringList{"甲", "乙", "甲"} << QList<int>{0, 1} << true << QString()
        << "真的要删除选中的 2 个记录么?" << QStringList{"已删除了 2 个记录！"} << "3:甲" << QStringList{"甲"};
    QTest::newRow("every row")
        << QStringList{"甲", "甲", "乙"} << QList<int>{0, 1, 2} << true << QString()
        << "真的要删除选中的 3 个记录么?" << QStringList{"已删除了 3 个记录！"} << "" << QStringList{};
    QTest::newRow("no deletes nothing")
        << QStringList{"甲", "甲", "乙"} << QList<int>{0, 2} << false << QString()
        << "真的要删除选中的 2 个记录么?" << QStringList{} << "1:甲,2:甲,3:乙" << QStringList{"甲", "甲", "乙"};
    QTest::newRow("one row selected asks the one-row question")
        << QStringList{"甲", "甲", "乙"} << QList<int>{1} << true << QString()
        << one << QStringList{"已删除了一个记录！"} << "1:甲,3:乙" << QStringList{"甲", "乙"};
    // 乙's 备注 is changed after the grid read the rows. 甲 and 丙 are deleted, 乙 stays in the file and
    // the grid, and the report becomes an error with both counts.
    QTest::newRow("one changed elsewhere stays, the others go")
        << QStringList{"甲", "乙", "丙"} << QList<int>{0, 1, 2} << true
        << "update 研究人员 set 备注 = '新' where 人员姓名 = '乙';"
        << "真的要删除选中的 3 个记录么?"
        << QStringList{"已删除了 2 个记录。", "1 个记录已在其他窗口中被修改，没有删除"} << "2:乙" << QStringList{"乙"};
    QTest::newRow("a twin changed elsewhere, its twin deleted")
        << QStringList{"甲", "甲", "乙"} << QList<int>{0, 1} << true
        << "update 研究人员 set 备注 = '新' where rowid = 1;"
        << "真的要删除选中的 2 个记录么?"
        << QStringList{"已删除了 1 个记录。", "1 个记录已在其他窗口中被修改"} << "1:甲,3:乙" << QStringList{"甲", "乙"};
    QTest::newRow("one gone elsewhere")
        << QStringList{"甲", "乙", "丙"} << QList<int>{1, 2} << true
        << "delete from 研究人员 where 人员姓名 = '丙';"
        << "真的要删除选中的 2 个记录么?"
        << QStringList{"已删除了 1 个记录。", "1 个记录已不在数据库中"} << "1:甲" << QStringList{"甲"};
    // Rowid 3 is deleted elsewhere and reused by a new row 新. The grid's 丙 at rowid 3 no longer
    // matches and is refused as changed, 新 stays in the file, and the grid still shows 丙 beside 乙.
    QTest::newRow("one gone, its id taken by a new row that stays")
        << QStringList{"甲", "乙", "丙"} << QList<int>{0, 2} << true
        << "delete from 研究人员 where rowid = 3; insert into 研究人员 (rowid, 项目编号, 人员姓名) values (3, 'R1', '新');"
        << "真的要删除选中的 2 个记录么?"
        << QStringList{"已删除了 1 个记录。", "1 个记录已在其他窗口中被修改"} << "2:乙,3:新" << QStringList{"乙", "丙"};
}

void TestBrowsers::deleteSelectedRows()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, selected);
    QFETCH(bool, yes);
    QFETCH(QString, meanwhile);
    QFETCH(QString, question);
    QFETCH(QStringList, report);
    QFETCH(QString, left);
    QFETCH(QStringList, shown);
    ProgramDir dir;
    for (const QString &n : names)
        dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名) values ('R1', '%1');").arg(n));
    auto w = openWindow(QStringLiteral("FrmXmry"), dir.paths());
    QTableView *grid = gridOf(w.get());
    click(w.get(), QStringLiteral("Command2"));
    QCOMPARE(columnTexts(grid, QStringLiteral("人员姓名")), names);
    const int nameColumn = columnOf(grid, QStringLiteral("人员姓名"));
    for (int i = 0; i < selected.size(); ++i) {
        const QRect cell = grid->visualRect(grid->model()->index(selected.at(i), nameColumn));
        // The first click selects one row alone, and each later click adds a row with Ctrl, so
        // exactly the rows listed in selected end up selected.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                          cell.center());
    }
    // Checked before meanwhile runs, so the change elsewhere happens after the grid has read and
    // selected its rows.
    QCOMPARE(grid->selectionModel()->selectedRows().size(), selected.size());
    if (!meanwhile.isEmpty())
        dir.sqlite(meanwhile);
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(yes ? QMessageBox::Yes : QMessageBox::No));
    if (!report.isEmpty())
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), QStringLiteral("Command3"));
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), report.isEmpty() ? 1 : 2);
    const SeenDialog q = answer.seen().at(0);
    QCOMPARE(q.text, question);
    QCOMPARE(q.title, QStringLiteral("信息提示"));
    QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(q.icon, QMessageBox::NoIcon);
    // A single report ending in ！ is a plain notice, checked whole with checkNotice. Any other
    // report is a list of fragments, each checked with checkError against the same second dialog.
    if (report.size() == 1 && report.at(0).endsWith(QStringLiteral("！"))) {
        checkNotice(answer.seen().at(1), report.at(0));
    } else if (!report.isEmpty()) {
        for (const QString &fragment : report)
            checkError(answer.seen().at(1), fragment);
    }
    // rowid:name pairs in rowid order show which of two equal names survived.
    QCOMPARE(dir.sqlite(QStringLiteral("select ifnull(group_concat(rowid || ':' || 人员姓名), '') from "
                                       "(select rowid, 人员姓名 from 研究人员 order by rowid);")),
             left);
    QCOMPARE(columnTexts(grid, QStringLiteral("人员姓名")), shown);
    RecordSet *rs = w->model()->recordSet();
    QCOMPARE(rs->eof(), shown.isEmpty());
}

namespace {
// Clicks the heading of a column where the user sees it (the project number's
// heading lies on the column kept at the left).
void clickHeading(QTableView *grid, const QString &column)
{
    QHeaderView *header = grid->horizontalHeader();
    const int c = columnOf(grid, column);
    // Scrolling to the column first keeps its heading on screen. The row is the current one, or 0
    // when there is none.
    grid->scrollTo(grid->model()->index(qMax(0, grid->currentIndex().row()), c));
    // The middle of the heading, in header-viewport coordinates, is mapped to the grid and handed
    // to childAt. The click then lands on whatever widget lies on top at that point, which for
    // 项目编号 is the overlay.
    const QPoint inHeader(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2);
    const QPoint inGrid = header->viewport()->mapTo(grid, inHeader);
    QWidget *target = grid->childAt(inGrid);
    // On failure, QVERIFY returns from this helper only. The failure is recorded and the calling
    // test carries on.
    QVERIFY2(target, qPrintable(column));
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(grid, inGrid));
}

QStringList numberAndName(QTableView *grid)
{
    // Each row as 项目编号 followed by 人员姓名, as in R1丙. names.value gives an empty text if the two
    // lists ever differ in length.
    const QStringList numbers = columnTexts(grid, QStringLiteral("项目编号"));
    const QStringList names = columnTexts(grid, QStringLiteral("人员姓名"));
    QStringList out;
    for (int i = 0; i < numbers.size(); ++i)
        out << numbers.at(i) + names.value(i);
    return out;
}
}  // namespace

void TestBrowsers::sortByHeading_data()
{
    // Rows by rowid: R2乙, R1丙, R3甲, R1乙. Steps: "click:<column>",
    // "refresh", "submit" (answered Yes), "edit:<row>=<name>" (typed into
    // 人员姓名, left pending); each followed by the rows shown as 项目编号人员姓名.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<QStringList>>("shown");
    // The order at load: ascending 项目编号, with rows of equal number in rowid order.
    const QStringList first{"R1丙", "R1乙", "R2乙", "R3甲"};
    // Names sort by code point: 丙, then 乙, then 甲. Equal names keep rowid order (R2乙 before R1乙)
    // in both directions. A second click on the same heading reverses the order, and clicking 项目编号
    // starts ascending again, so the third click on it returns to first.
    QTest::newRow("by name and back")
        << QStringList{"click:人员姓名", "click:人员姓名", "click:项目编号", "click:项目编号", "click:项目编号"}
        << QList<QStringList>{{"R1丙", "R2乙", "R1乙", "R3甲"}, {"R3甲", "R2乙", "R1乙", "R1丙"},
                              first, {"R3甲", "R2乙", "R1丙", "R1乙"}, first};
    // Refresh reads the rows again and keeps the name order. Submitting, answered Yes, goes back
    // to ascending 项目编号.
    QTest::newRow("refresh keeps the order, submit returns to the first")
        << QStringList{"click:人员姓名", "refresh", "submit"}
        << QList<QStringList>{{"R1丙", "R2乙", "R1乙", "R3甲"}, {"R1丙", "R2乙", "R1乙", "R3甲"}, first};
    // Row 0 (R1丙) is renamed 丁 and left pending. The heading click must write it first and then
    // sort it as 丁, which comes before 乙.
    QTest::newRow("a pending change is written, then sorted with")
        << QStringList{"edit:0=丁", "click:人员姓名"}
        << QList<QStringList>{{"R1丁", "R1乙", "R2乙", "R3甲"}, {"R1丁", "R2乙", "R1乙", "R3甲"}};
}

void TestBrowsers::sortByHeading()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<QStringList>, shown);
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名) values ('R2', '乙'), ('R1', '丙'), ('R3', '甲'), ('R1', '乙');"));
    auto w = openWindow(QStringLiteral("FrmXmry"), dir.paths());
    QTableView *grid = gridOf(w.get());
    click(w.get(), QStringLiteral("Command2"));
    // Before any click: the load order, with the sort indicator on 项目编号.
    QCOMPARE(numberAndName(grid), (QStringList{"R1丙", "R1乙", "R2乙", "R3甲"}));
    QCOMPARE(grid->horizontalHeader()->sortIndicatorSection(), columnOf(grid, QStringLiteral("项目编号")));
    // The record R3 stays the current one through every sort.
    grid->setCurrentIndex(grid->model()->index(3, 1));
    for (int i = 0; i < steps.size(); ++i) {
        const QString step = steps.at(i);
        // A fresh answerer per step; only the submit step queues an answer.
        DialogAnswerer answer;
        if (step.startsWith(QLatin1String("click:"))) {
            clickHeading(grid, step.mid(6));
            QCOMPARE(grid->horizontalHeader()->sortIndicatorSection(), columnOf(grid, step.mid(6)));
        } else if (step == QLatin1String("refresh")) {
            click(w.get(), QStringLiteral("CmdChaxun"));
        } else if (step == QLatin1String("submit")) {
            answer.push(DialogAnswerer::button(QMessageBox::Yes));
            click(w.get(), QStringLiteral("Command4"));
            QVERIFY(answer.waitUntilAnswered());
            QCOMPARE(grid->horizontalHeader()->sortIndicatorSection(), columnOf(grid, QStringLiteral("项目编号")));
            QCOMPARE(grid->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        } else {
            // For "edit:0=丁" the row is the text between ':' and '=' (0), and the name is the text
            // after '=' (丁).
            const int row = step.section(QLatin1Char(':'), 1).section(QLatin1Char('='), 0, 0).toInt();
            QVERIFY(typeIntoCell(grid, row, QStringLiteral("人员姓名"), step.section(QLatin1Char('='), 1)));
            QVERIFY(w->model()->hasPending());
        }
        QCOMPARE(numberAndName(grid), shown.at(i));
        // The edit step makes row 0 current, so the R3 check is skipped for any data row that
        // edits.
        if (step.startsWith(QLatin1String("click:")) && !steps.contains(QStringLiteral("edit:0=丁"))) {
            QCOMPARE(grid->model()->index(grid->currentIndex().row(), 0).data().toString(), QStringLiteral("R3"));
            QCOMPARE(w->model()->recordSet()->value(Schema::kProjectNumber).toString(), QStringLiteral("R3"));
        }
    }
    // What was typed is stored.
    if (steps.contains(QStringLiteral("edit:0=丁"))) {
        // Nothing is pending after the click, and the file holds 丁 in place of R1丙, at the second
        // rowid.
        QVERIFY(!w->model()->hasPending());
        QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(人员姓名) from (select 人员姓名 from 研究人员 order by rowid);")),
                 QStringLiteral("乙,丁,甲,乙"));
    }
}

void TestBrowsers::findInLargeTable()
{
    // 100,000 researchers: a value in one of the last rows is found; a
    // search through every row shows its progress and stops on 取消, leaving
    // the current cell where it was.
    ProgramDir dir;
    // Rows R000001 to R100000 with distinct 人员姓名 and 工作单位. The 备注 of R099990 is the only cell
    // containing 水文, so the find must end at row 99989 in the 备注 column.
    dir.sqlite(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000) "
        "insert into 研究人员 (项目编号, 人员姓名, 工作单位) select printf('R%06d', i), '人员' || i, '单位' || i from n;"
        "update 研究人员 set 备注 = '水文站' where 项目编号 = 'R099990';"));
    auto w = openWindow(QStringLiteral("FrmXmry"), dir.paths());
    QTableView *grid = gridOf(w.get());
    // On a quiet machine the whole walk may end within half a second: the
    // progress shows at once here, so that each search meets its dialog and
    // 取消 always meets a running search.
    auto *browser = qobject_cast<BrowserWindow *>(w.get());
    QVERIFY(browser);
    browser->setFindProgressDelay(0);
    // Each search brings the window forward and queues the typed text for the input dialog and an
    // action for the progress dialog. It then presses Ctrl+F and waits up to a minute for both
    // dialogs.
    auto search = [&](const QString &text, const DialogAnswerer::Action &onProgress, DialogAnswerer &answer) {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        grid->setFocus();
        answer.push(DialogAnswerer::inputText(text));
        answer.push(onProgress);
        QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
        answer.waitUntilAnswered(60000);
    };
    // Leaves the progress dialog alone, so the first search runs to its end.
    auto leaveIt = [](QWidget *) {};
    {
        DialogAnswerer answer;
        search(QStringLiteral("水文"), leaveIt, answer);
        QTRY_COMPARE_WITH_TIMEOUT(grid->currentIndex().row(), 99989, 60000);
        QCOMPARE(grid->model()->headerData(grid->currentIndex().column(), Qt::Horizontal).toString(),
                 QStringLiteral("备注"));
        // A successful find may raise no message box, only the input and progress dialogs.
        for (const SeenDialog &s : answer.seen())
            QVERIFY2(s.kind != QLatin1String("message"), qPrintable(s.text));
    }
    // A known current cell that a cancelled search must leave in place.
    grid->setCurrentIndex(grid->model()->index(5, 1));
    DialogAnswerer answer;
    // The progress stands over the window it searches, wherever that is:
    // here away from the middle of the screen.
    w->move(w->screen()->geometry().center() + QPoint(50, 50));
    QRect progressPlace;
    // 黄河 is in no cell, so this search would walk every row. The action records where the progress
    // dialog appeared and clicks its cancel button.
    search(QStringLiteral("黄河"), [&progressPlace](QWidget *d) {
        progressPlace = d->frameGeometry();
        if (auto *p = qobject_cast<QProgressDialog *>(d))
            if (auto *cancel = p->findChild<QPushButton *>())
                cancel->click();
    }, answer);
    QTest::qWait(200);
    // Exactly two dialogs, the input and the progress; no not-found notice follows the cancel.
    QCOMPARE(answer.seen().size(), 2);
    QVERIFY2(w->window()->frameGeometry().contains(progressPlace.center()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(progressPlace.x()).arg(progressPlace.y())
                            .arg(progressPlace.width()).arg(progressPlace.height())));
    const SeenDialog &progress = answer.seen().at(1);
    QCOMPARE(progress.kind, QStringLiteral("QProgressDialog"));
    QCOMPARE(progress.title, QStringLiteral("Lintora"));
    QVERIFY(!progress.unexpected);
    // Nothing modal stays open once the search is cancelled.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(grid->currentIndex().row(), 5);
    QCOMPARE(grid->currentIndex().column(), 1);
}

void TestBrowsers::findInGrid_data()
{
    // 350 researchers R0001..R0350 named 人员<n>; row 301 (past the rows read
    // for the first screens) has 工作单位 "水文水资源研究所", row 2 备注 "水文站".
    QTest::addColumn<QStringList>("keys");      // "ctrl+f:<text>" or "f3"
    QTest::addColumn<QStringList>("found");     // "<row>:<column>" made current, or "none"
    // R0301 is row 300, counting from 0.
    QTest::newRow("a value far down")
        << QStringList{"ctrl+f:水资源"} << QStringList{"300:工作单位"};
    // 水文 first appears in row 1's 备注, then in row 300's 工作单位. The second F3 wraps back to row 1.
    QTest::newRow("next place, then round to the top")
        << QStringList{"ctrl+f:水文", "f3", "f3"} << QStringList{"1:备注", "300:工作单位", "1:备注"};
    // Lower-case r0349 finds R0349 in 项目编号, row 348.
    QTest::newRow("letters of either case")
        << QStringList{"ctrl+f:r0349"} << QStringList{"348:项目编号"};
    QTest::newRow("not there")
        << QStringList{"ctrl+f:黄河"} << QStringList{"none"};
}

void TestBrowsers::findInGrid()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, found);
    ProgramDir dir;
    dir.sqlite(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 350) "
        "insert into 研究人员 (项目编号, 人员姓名) select printf('R%04d', i), '人员' || i from n;"
        "update 研究人员 set 工作单位 = '水文水资源研究所' where 项目编号 = 'R0301';"
        "update 研究人员 set 备注 = '水文站' where 项目编号 = 'R0002';"));
    auto w = openWindow(QStringLiteral("FrmXmry"), dir.paths());
    QTableView *grid = gridOf(w.get());
    grid->setFocus();
    // Each key is a separate step with its own answerer. F3 repeats the last text without asking,
    // so only Ctrl+F steps queue and expect the input prompt.
    for (int i = 0; i < keys.size(); ++i) {
        // The window is the active one again once a dialog has closed.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        grid->setFocus();
        DialogAnswerer answer;
        if (keys.at(i).startsWith(QLatin1String("ctrl+f:"))) {
            answer.push(DialogAnswerer::inputText(keys.at(i).mid(7)));
            // A search that finds nothing ends in a notice, answered Ok. The expected text is
            // fixed to 黄河, so any none row must search for that.
            if (found.at(i) == QLatin1String("none"))
                answer.push(DialogAnswerer::button(QMessageBox::Ok));
            QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
        } else {
            QTest::keyClick(grid, Qt::Key_F3);
        }
        QVERIFY(answer.waitUntilAnswered());
        if (keys.at(i).startsWith(QLatin1String("ctrl+f:"))) {
            QCOMPARE(answer.seen().at(0).kind, QStringLiteral("input"));
            QCOMPARE(answer.seen().at(0).text, QStringLiteral("请输入要查找的内容："));
        }
        if (found.at(i) == QLatin1String("none")) {
            checkNotice(answer.seen().constLast(), QStringLiteral("表格中没有找到“黄河”。"));
            // A failed find leaves the current row at 0, where the grid started.
            QCOMPARE(grid->currentIndex().row(), 0);
            continue;
        }
        const int row = found.at(i).section(QLatin1Char(':'), 0, 0).toInt();
        const int column = columnOf(grid, found.at(i).section(QLatin1Char(':'), 1));
        QCOMPARE(grid->currentIndex().row(), row);
        QCOMPARE(grid->currentIndex().column(), column);
        // The found cell's whole row is selected, and the record set moves to it.
        QVERIFY(grid->selectionModel()->isRowSelected(row, QModelIndex()));
        QCOMPARE(w->model()->recordSet()->position(), row);
        // Scrolled into sight.
        QVERIFY(grid->viewport()->rect().intersects(grid->visualRect(grid->currentIndex())));
    }
}

void TestBrowsers::numberColumnStaysAtLeft()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral(
        "insert into 项目简表 (项目编号, 项目名称, 项目负责人, 所在单位) values "
        "('20200001', '黄河流域水文过程研究', '张三', '水利水电科学研究院'), ('20200002', '土壤水分', '李四', '大学');"));
    auto w = openWindow(QStringLiteral("FrmXmzj"), dir.paths());
    // Narrow enough that the last column lies off to the right, as the scroll bar check below
    // confirms.
    w->resize(900, 400);
    QTableView *grid = gridOf(w.get());
    auto *frozen = child<QTableView>(w.get(), QStringLiteral("DataGrid1Frozen"));
    QVERIFY(frozen);
    const int number = columnOf(grid, QStringLiteral("项目编号"));
    QCOMPARE(grid->horizontalHeader()->visualIndex(number), 0);
    QStringList overlayColumns;
    // Of the overlay's columns, only the one headed 项目编号 may be visible; every other column must
    // be hidden.
    for (int c = 0; c < frozen->model()->columnCount(); ++c)
        if (!frozen->isColumnHidden(c))
            overlayColumns << frozen->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(overlayColumns, QStringList{"项目编号"});
    // Scrolled sideways to a far column: the number still shows at the left.
    const int far = grid->model()->columnCount() - 1;
    grid->setCurrentIndex(grid->model()->index(1, far));
    QTest::qWait(20);
    QVERIFY(grid->horizontalScrollBar()->value() > 0);
    // The grid's own number cell has scrolled out to the left (its right edge is below 0), so the
    // number the user sees is the overlay's.
    QVERIFY(grid->visualRect(grid->model()->index(0, number)).right() < 0);
    QVERIFY(frozen->isVisible());
    // The overlay starts just right of the row header and the frame, and its number column is as
    // wide as the grid's, so it covers the grid's number column exactly.
    QCOMPARE(frozen->geometry().left(), grid->verticalHeader()->width() + grid->frameWidth());
    QCOMPARE(frozen->columnWidth(number), grid->columnWidth(number));
    const QPoint cellInOverlay = frozen->visualRect(frozen->model()->index(1, number)).center();
    // Row 1 of the overlay holds row 1's number, and the overlay's selection follows the grid's
    // current row.
    QCOMPARE(frozen->indexAt(cellInOverlay).data().toString(), QStringLiteral("20200002"));
    QVERIFY(frozen->selectionModel()->isRowSelected(1, QModelIndex()));
    // Back to a column near the left: the cell is not left behind the overlay.
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QTest::qWait(20);
    // Moving to column 1 must scroll so that the cell starts at or right of the overlay's edge,
    // with two pixels of slack.
    QVERIFY(grid->visualRect(grid->currentIndex()).left() >= frozen->width() - 2);
    grid->setCurrentIndex(grid->model()->index(0, far));
    QTest::qWait(20);
    // A picture of the window scrolled sideways is saved in the temporary folder and its path
    // logged, for a person to look at. Only the save itself is checked.
    const QString shot = QDir::temp().filePath(QStringLiteral("lintora-frozen-number.png"));
    QVERIFY(w->grab().save(shot));
    qInfo("picture of the grid scrolled sideways: %s", qPrintable(shot));
    // A click on the number in the overlay makes its row current.
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, frozen->visualRect(frozen->model()->index(0, number)).center());
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(w->model()->recordSet()->position(), 0);
}

void TestBrowsers::columnsFitContent()
{
    ProgramDir dir;
    // printf('%.1000c', '注') repeats the character 1000 times in SQLite, giving 备注 a text far
    // wider than any column should grow.
    dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名, 性别, 工作单位, 备注) values "
                              "('R1', '张三', '男', '水利水电科学研究院水文水资源研究所', printf('%.1000c', '注'));"));
    auto w = openWindow(QStringLiteral("FrmXmry"), dir.paths());
    QTableView *grid = gridOf(w.get());
    const QFontMetrics head(grid->horizontalHeader()->font());
    const QFontMetrics cell(grid->font());
    const auto width = [&](const QString &c) { return grid->columnWidth(columnOf(grid, c)); };
    // A value wider than its heading widens the column to show it whole.
    QVERIFY(width(QStringLiteral("工作单位")) >= cell.horizontalAdvance(QStringLiteral("水利水电科学研究院水文水资源研究所")));
    // A very long one within a bounded width, no more.
    QVERIFY(width(QStringLiteral("备注")) <= 320);
    QVERIFY(width(QStringLiteral("备注")) >= 300);
    // A short value: as wide as its heading needs.
    QVERIFY(width(QStringLiteral("性别")) >= head.horizontalAdvance(QStringLiteral("性别")));
    QVERIFY(width(QStringLiteral("性别")) < 100);
    QVERIFY(width(QStringLiteral("项目编号")) >= head.horizontalAdvance(QStringLiteral("项目编号")));
}

void TestBrowsers::editWrittenOnLeavingRow()
{
    ProgramDir dir;
    // Rows 0 and 1 are identical, so the write-back must reach the second row alone, not every row
    // with the same values.
    dir.sqlite(QStringLiteral(
        "insert into 研究人员 (项目编号, 人员姓名, 性别) values ('R1', '甲', '男'), ('R1', '甲', '男'), ('R2', '乙', '女');"));
    auto w = openWindow(QStringLiteral("FrmXmry"), dir.paths());
    QTableView *grid = gridOf(w.get());
    child(w.get(), QStringLiteral("Command2"))->click();
    // Two cells of the second of two identical rows; one emptied.
    QVERIFY(typeIntoCell(grid, 1, QStringLiteral("人员姓名"), QStringLiteral("甲二")));
    // Typing an empty text empties 性别; the file afterwards holds NULL for it.
    QVERIFY(typeIntoCell(grid, 1, QStringLiteral("性别"), QString()));
    QCOMPARE(columnTexts(grid, QStringLiteral("人员姓名")), (QStringList{"甲", "甲二", "乙"}));
    // Still on the row: nothing written yet.
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 研究人员 where 人员姓名 = '甲';")), QStringLiteral("2"));
    DialogAnswerer answer;
    // Moving down leaves the row, which starts the write; QTRY_VERIFY then waits until nothing is
    // pending.
    QTest::keyClick(grid, Qt::Key_Down);
    QTRY_VERIFY(!w->model()->hasPending());
    QVERIFY(answer.seen().isEmpty());
    // By rowid: the first 甲 keeps 男, the second became 甲二 with NULL, and 乙 is untouched.
    QCOMPARE(dir.sqlite(QStringLiteral("select 人员姓名 || '|' || ifnull(性别, 'NULL') from 研究人员 order by rowid;")),
             QStringLiteral("甲|男\n甲二|NULL\n乙|女"));
}

void TestBrowsers::submit_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("editorOpen");  // the cell is still being edited when "提交编辑" is worked
    QTest::newRow("yes, cell left") << true << false;
    QTest::newRow("yes, cell still open") << true << true;
    QTest::newRow("no") << false << false;
}

void TestBrowsers::submit()
{
    QFETCH(bool, yes);
    QFETCH(bool, editorOpen);
    ProgramDir dir;
    // Inserted as H2, H1, H3 with 获得经费 1, 2, 3. The grid shows H1 first, so row 1 is H2, holding
    // 1.
    dir.sqlite(QStringLiteral("insert into 后续项目 (项目编号, 获得经费) values ('H2', 1), ('H1', 2), ('H3', 3);"));
    auto w = openWindow(QStringLiteral("FrmHxxm"), dir.paths());
    QTableView *grid = gridOf(w.get());
    child(w.get(), QStringLiteral("Command2"))->click();
    // With editorOpen, 12.5 is left in an open editor, so submit must take the text from the
    // editor itself.
    if (editorOpen)
        QVERIFY(openEditor(grid, 1, QStringLiteral("获得经费"), QStringLiteral("12.5")));
    else
        QVERIFY(typeIntoCell(grid, 1, QStringLiteral("获得经费"), QStringLiteral("12.5")));
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(yes ? QMessageBox::Yes : QMessageBox::No));
    child(w.get(), QStringLiteral("Command4"))->click();
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(answer.seen().at(0).text, QStringLiteral("是否提交修改?"));
    QCOMPARE(answer.seen().at(0).title, QStringLiteral("Lintora"));
    QCOMPARE(answer.seen().at(0).icon, QMessageBox::Question);
    QCOMPARE(answer.seen().at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    // The question defaults to No, so only an explicit Yes submits.
    QCOMPARE(answer.seen().at(0).defaultButton, QMessageBox::No);
    // H2's value in the file: 12.5 after Yes, the untouched 1.0 after No.
    const QString stored = dir.sqlite(QStringLiteral("select 获得经费 from 后续项目 where 项目编号 = 'H2';"));
    if (yes) {
        QCOMPARE(stored, QStringLiteral("12.5"));
        // Afresh: all rows in number order, buttons and grid as at load.
        QCOMPARE(columnTexts(grid, QStringLiteral("项目编号")), (QStringList{"H1", "H2", "H3"}));
        QCOMPARE(columnTexts(grid, QStringLiteral("获得经费")), (QStringList{"2", "12.5", "3"}));
        QVERIFY(child(w.get(), QStringLiteral("Command2"))->isEnabled());
        QVERIFY(!child(w.get(), QStringLiteral("Command1"))->isEnabled());
        QVERIFY(!child(w.get(), QStringLiteral("Command3"))->isEnabled());
        QVERIFY(!child(w.get(), QStringLiteral("Command4"))->isEnabled());
        QVERIFY(!w->editingAllowed());
        // Read afresh: back on row 0 with nothing pending.
        QCOMPARE(grid->currentIndex().row(), 0);
        QVERIFY(!w->model()->hasPending());
    } else {
        // Nothing happens: the change is still shown, not yet written, editing still allowed.
        QCOMPARE(stored, QStringLiteral("1.0"));
        QVERIFY(w->model()->hasPending());
        QCOMPARE(columnTexts(grid, QStringLiteral("获得经费")).at(1), QStringLiteral("12.5"));
        QVERIFY(w->editingAllowed());
        QVERIFY(child(w.get(), QStringLiteral("Command4"))->isEnabled());
    }
}

void TestBrowsers::refusedNumberEdit()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 后续项目 (项目编号, 获得经费) values ('H1', 5), ('H2', 6);"));
    auto w = openWindow(QStringLiteral("FrmHxxm"), dir.paths());
    QTableView *grid = gridOf(w.get());
    child(w.get(), QStringLiteral("Command2"))->click();
    const int money = columnOf(grid, QStringLiteral("获得经费"));
    // 十万 is not one number. The refusal expected after leaving the row has the form that
    // Values::wholeNumberReading builds, “column”只能填写数字，“text”不是数字。, because its pattern admits
    // only ASCII digits after the full-width mapping.
    QVERIFY(typeIntoCell(grid, 0, QStringLiteral("获得经费"), QStringLiteral("十万")));
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::No));  // keep it, to correct it
    // Leaving the row with Down attempts the write, and that raises the refusal.
    QTest::keyClick(grid, Qt::Key_Down);
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 1);
    const SeenDialog refused = answer.seen().at(0);
    QVERIFY2(refused.text.contains(QStringLiteral("“获得经费”只能填写数字，“十万”不是数字。")), qPrintable(refused.text));
    QCOMPARE(refused.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(refused.defaultButton, QMessageBox::No);
    QCOMPARE(refused.icon, QMessageBox::Warning);
    // Back on the row and cell, the typed text still there, nothing written.
    QTRY_COMPARE(grid->currentIndex(), grid->model()->index(0, money));
    QCOMPARE(grid->currentIndex().data().toString(), QStringLiteral("十万"));
    QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(获得经费) from 后续项目;")), QStringLiteral("5.0,6.0"));
    // Corrected, it is written when the row is left.
    QVERIFY(typeIntoCell(grid, 0, QStringLiteral("获得经费"), QStringLiteral("100000")));
    QTest::keyClick(grid, Qt::Key_Down);
    QTRY_VERIFY(!w->model()->hasPending());
    // Still only the one dialog: the corrected value is written without a question.
    QCOMPARE(answer.seen().size(), 1);
    // 100000 is stored as the real 100000.0.
    QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(获得经费) from 后续项目;")), QStringLiteral("100000.0,6.0"));
    // Refused again and dropped: the stored value shows again.
    QVERIFY(typeIntoCell(grid, 1, QStringLiteral("获得经费"), QStringLiteral("6万")));
    // Yes drops the refused change.
    answer.push(DialogAnswerer::button(QMessageBox::Yes));
    QTest::keyClick(grid, Qt::Key_Up);
    QVERIFY(answer.waitUntilAnswered());
    QTRY_VERIFY(!w->model()->hasPending());
    // The dropped 6万 gives way to the stored 6, shown in numberText's form. to_chars gives 6e+00,
    // one digit with the point after it, so no point appears. 100000 likewise goes from 1e+05 to 1
    // followed by five zeros.
    QCOMPARE(columnTexts(grid, QStringLiteral("获得经费")), (QStringList{"100000", "6"}));
    QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(获得经费) from 后续项目;")), QStringLiteral("100000.0,6.0"));
}

void TestBrowsers::fullWidthNumberEdit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // "" : refused, the stored value kept

    // What an entry window stores for the same text (tst_details' funding).
    QTest::newRow("full-width digits, ascii point") << "１２.５" << "12.5";
    QTest::newRow("full-width point") << "１２．５" << "12.5";
    // － and ｅ map to - and e in the same way, so -2e3 matches the whole-number pattern, reads as
    // -2000 and is stored as -2000.0.
    QTest::newRow("full-width sign and exponent") << "－２ｅ３" << "-2000.0";
    // U+3000 becomes a blank, which is trimmed from both ends, leaving 7.
    QTest::newRow("ideographic spaces around") << "　７　" << "7.0";
    // 。 has no mapping, so 12。5 fails the whole-number pattern and is refused.
    QTest::newRow("ideographic full stop is no point") << "１２。５" << "";
    QTest::newRow("full-width with unit is no number") << "１２万" << "";
}

void TestBrowsers::fullWidthNumberEdit()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 后续项目 (项目编号, 获得经费) values ('H1', 5), ('H2', 6);"));
    auto w = openWindow(QStringLiteral("FrmHxxm"), dir.paths());
    QTableView *grid = gridOf(w.get());
    child(w.get(), QStringLiteral("Command2"))->click();
    QVERIFY(typeIntoCell(grid, 0, QStringLiteral("获得经费"), typed));
    DialogAnswerer answer;
    // Only a refusal raises a dialog; a number that reads is written silently.
    if (stored.isEmpty())
        answer.push(DialogAnswerer::button(QMessageBox::No));  // keep it, to correct it
    QTest::keyClick(grid, Qt::Key_Down);
    if (stored.isEmpty()) {
        QVERIFY(answer.waitUntilAnswered());
        QVERIFY2(answer.seen().at(0).text.contains(QStringLiteral("“获得经费”只能填写数字，“%1”不是数字。").arg(typed)),
                 qPrintable(answer.seen().at(0).text));
        // After No, the typed text is still pending and the file still holds 5.0 and 6.0.
        QVERIFY(w->model()->hasPending());
        QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(获得经费) from 后续项目;")), QStringLiteral("5.0,6.0"));
        return;
    }
    QTRY_VERIFY(!w->model()->hasPending());
    QCOMPARE(answer.seen().size(), 0);
    // The stored text for H1, then H2's untouched 6.0.
    QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(获得经费) from 后续项目;")), stored + QStringLiteral(",6.0"));
}

void TestBrowsers::failedWriteBackKeepsEdit()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 论文著 (项目编号, 论著名称) values ('L1', '甲'), ('L2', '乙');"));
    auto w = openWindow(QStringLiteral("FrmLwz"), dir.paths());
    QTableView *grid = gridOf(w.get());
    child(w.get(), QStringLiteral("Command2"))->click();
    QVERIFY(typeIntoCell(grid, 0, QStringLiteral("论著名称"), QStringLiteral("甲改")));
    // Another program holds the file locked while the row is left.
    auto lock = std::make_unique<Database>(dir.dbPath());
    QVERIFY(lock->exec(QStringLiteral("BEGIN EXCLUSIVE")));
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::No));
    QTest::keyClick(grid, Qt::Key_Down);
    // Up to 15 seconds for the failure question, giving the browser's wait on the locked file time
    // to end.
    QVERIFY(answer.waitUntilAnswered(15000));
    QVERIFY2(answer.seen().at(0).text.contains(QStringLiteral("正被其他程序使用")), qPrintable(answer.seen().at(0).text));
    // No keeps the change and puts the current row back on row 0.
    QTRY_COMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(columnTexts(grid, QStringLiteral("论著名称")).at(0), QStringLiteral("甲改"));
    QVERIFY(w->model()->hasPending());
    // Closing while it cannot be written: asked again; "否" keeps the window and the change.
    answer.push(DialogAnswerer::button(QMessageBox::No));
    QVERIFY(!w->close());
    QVERIFY(answer.waitUntilAnswered(15000));
    QVERIFY(w->isVisible());
    QVERIFY(w->model()->hasPending());
    // Once the file is free, leaving the row writes it.
    lock.reset();
    QTest::keyClick(grid, Qt::Key_Down);
    QTRY_VERIFY(!w->model()->hasPending());
    // Two questions in all; the write once the lock is gone needs none.
    QCOMPARE(answer.seen().size(), 2);
    QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(论著名称) from 论文著;")), QStringLiteral("甲改,乙"));
}

void TestBrowsers::closeWritesChangedRow()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号, 项目名称) values ('X1', '甲');"));
    auto w = openWindow(QStringLiteral("FrmXmzj"), dir.paths());
    QTableView *grid = gridOf(w.get());
    // For FrmXmzj, Command1 is the allow button.
    child(w.get(), QStringLiteral("Command1"))->click();
    // The apostrophe in 甲'改 must reach the file unchanged, and the text is only in the open editor
    // when close is called.
    QVERIFY(openEditor(grid, 0, QStringLiteral("项目名称"), QStringLiteral("甲'改")));
    DialogAnswerer answer;
    // close succeeds without any dialog, and the pending text is written.
    QVERIFY(w->close());
    QVERIFY(answer.seen().isEmpty());
    QCOMPARE(dir.sqlite(QStringLiteral("select 项目名称 from 项目简表;")), QStringLiteral("甲'改"));
}

void TestBrowsers::escapeDropsRowChanges()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名) values ('R1', '甲'), ('R2', '乙');"));
    auto w = openWindow(QStringLiteral("FrmXmry"), dir.paths());
    QTableView *grid = gridOf(w.get());
    child(w.get(), QStringLiteral("Command2"))->click();
    QVERIFY(typeIntoCell(grid, 0, QStringLiteral("人员姓名"), QStringLiteral("丙")));
    // Two cells of row 0 are changed; Escape on the grid must drop both, not just the last.
    QVERIFY(typeIntoCell(grid, 0, QStringLiteral("备注"), QStringLiteral("注")));
    QTest::keyClick(grid, Qt::Key_Escape);
    QVERIFY(!w->model()->hasPending());
    QCOMPARE(columnTexts(grid, QStringLiteral("人员姓名")), (QStringList{"甲", "乙"}));
    // Leaving the row afterwards must write nothing: 人员姓名 stays 甲,乙, and count(备注) stays 0 because
    // 备注 is still NULL.
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::qWait(20);
    QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(人员姓名) || '|' || count(备注) from 研究人员;")),
             QStringLiteral("甲,乙|0"));
}

void TestBrowsers::lineBreaksKept()
{
    // A multi-line box's text (CR LF) edited in the grid keeps its line breaks.
    ProgramDir dir;
    dir.sqlite(QStringLiteral(
        "insert into 项目简表 (项目编号, 研究结论) values ('X1', '第一行' || char(13,10) || '第二行'), ('X2', NULL);"));
    auto w = openWindow(QStringLiteral("FrmXmzj"), dir.paths());
    QTableView *grid = gridOf(w.get());
    child(w.get(), QStringLiteral("Command1"))->click();
    const QModelIndex cell = grid->model()->index(0, columnOf(grid, QStringLiteral("研究结论")));
    grid->setFocus();
    grid->setCurrentIndex(cell);
    QTest::keyClick(grid, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(cell));
    QVERIFY(editor);
    // The editor shows the stored CR LF as a single line feed, the box form that values.h
    // describes.
    QCOMPARE(editor->text(), QStringLiteral("第一行\n第二行"));
    editor->setText(editor->text() + QStringLiteral("。"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QTest::keyClick(grid, Qt::Key_Down);
    QTRY_VERIFY(!w->model()->hasPending());
    // The hex comparison checks the bytes: the written value has CR LF between the lines again,
    // with 。 appended, rather than a lone line feed.
    QCOMPARE(dir.sqlite(QStringLiteral("select hex(研究结论) = hex('第一行' || char(13,10) || '第二行。') from 项目简表 where 项目编号 = 'X1';")),
             QStringLiteral("1"));
}

void TestBrowsers::menuWindowClosedAndReopened()
{
    // Through the main window: the query and the editing command share the
    // window; closing its sub-window writes the changed row; reopening loads afresh.
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名) values ('R1', '甲');"));
    WindowRegistry r;
    registerShellWindows(r);
    registerBrowseWindows(r);
    MDIFrmDsk desk(dir.dir(), r);
    desk.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desk));
    // The cxry action opens FrmXmry. After the bjry action, openWindow must return that same
    // window, still allowed and with the edit in its editor.
    desk.findChild<QAction *>(QStringLiteral("cxry"))->trigger();
    auto *w = qobject_cast<BrowserWindow *>(desk.openWindow(QStringLiteral("FrmXmry")));
    QVERIFY(w);
    child(w, QStringLiteral("Command2"))->click();
    QVERIFY(openEditor(gridOf(w), 0, QStringLiteral("人员姓名"), QStringLiteral("甲改")));
    desk.findChild<QAction *>(QStringLiteral("bjry"))->trigger();
    QCOMPARE(desk.openWindow(QStringLiteral("FrmXmry")), w);
    QVERIFY(w->editingAllowed());
    // The QPointer becomes null once the sub-window is deleted, which QTRY_VERIFY waits for after
    // close.
    QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QVERIFY(sub);
    DialogAnswerer answer;
    sub->close();
    QTRY_VERIFY(!sub);
    QVERIFY(answer.seen().isEmpty());
    // Closing the sub-window wrote the open editor's text without a question.
    QCOMPARE(dir.sqlite(QStringLiteral("select 人员姓名 from 研究人员;")), QStringLiteral("甲改"));
    desk.findChild<QAction *>(QStringLiteral("bjry"))->trigger();
    // Opening it again makes a new window that starts denied and reads the written name.
    auto *again = qobject_cast<BrowserWindow *>(desk.openWindow(QStringLiteral("FrmXmry")));
    QVERIFY(again);
    QVERIFY(!again->editingAllowed());
    QCOMPARE(columnTexts(gridOf(again), QStringLiteral("人员姓名")), QStringList{"甲改"});
}

void TestBrowsers::mainWindowClosingWritesRow()
{
    // The main window ends the program without a question; a row changed in
    // a browser is still written as the window goes.
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究成果 (项目编号, 成果名称) values ('C1', '甲'), ('C2', '乙');"));
    WindowRegistry r;
    registerShellWindows(r);
    registerBrowseWindows(r);
    // Held in a unique_ptr so that reset() deletes the main window, and the browsers inside it,
    // before the file is read.
    auto desk = std::make_unique<MDIFrmDsk>(dir.dir(), r);
    desk->show();
    QVERIFY(QTest::qWaitForWindowExposed(desk.get()));
    auto *w = qobject_cast<BrowserWindow *>(desk->showWindow(QStringLiteral("FrmYjcg")));
    QVERIFY(w);
    // Command2 is FrmYjcg's allow button.
    child(w, QStringLiteral("Command2"))->click();
    // Two changes on row 1: 成果名称 committed with Return, and 完成者 still in an open editor. Both must
    // be written when the main window closes.
    QVERIFY(typeIntoCell(gridOf(w), 1, QStringLiteral("成果名称"), QStringLiteral("乙改")));
    QVERIFY(openEditor(gridOf(w), 1, QStringLiteral("完成者"), QStringLiteral("王五")));
    DialogAnswerer answer;
    desk->close();
    desk.reset();
    QVERIFY(answer.seen().isEmpty());
    // Row 0 is untouched (甲 with a NULL 完成者), and row 1 carries both changes.
    QCOMPARE(dir.sqlite(QStringLiteral("select 成果名称 || '|' || ifnull(完成者, 'NULL') from 研究成果 order by rowid;")),
             QStringLiteral("甲|NULL\n乙改|王五"));
}

void TestBrowsers::failedDeleteKeepsRow()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名) values ('R1', '甲'), ('R2', '乙');"));
    auto w = openWindow(QStringLiteral("FrmXmry"), dir.paths());
    QTableView *grid = gridOf(w.get());
    child(w.get(), QStringLiteral("Command2"))->click();
    grid->setCurrentIndex(grid->model()->index(1, 0));
    // The lock lives on the stack and is ended by rollback before the file is read, so the later
    // count is not blocked.
    Database lock(dir.dbPath());
    QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Yes));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    child(w.get(), QStringLiteral("Command3"))->click();
    QVERIFY(answer.waitUntilAnswered(15000));
    // Told as a failure, not as a deletion; the row is still shown and stored.
    QCOMPARE(answer.seen().size(), 2);
    QVERIFY2(answer.seen().at(1).text.contains(QStringLiteral("正被其他程序使用")), qPrintable(answer.seen().at(1).text));
    QCOMPARE(answer.seen().at(1).icon, QMessageBox::Warning);
    // rollback must succeed, ending the exclusive hold.
    QVERIFY(lock.rollback());
    QCOMPARE(columnTexts(grid, QStringLiteral("人员姓名")), (QStringList{"甲", "乙"}));
    // The record set is still on 乙, the row the failed delete aimed at.
    QCOMPARE(w->model()->recordSet()->value(QStringLiteral("人员姓名")).toString(), QStringLiteral("乙"));
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 研究人员;")), QStringLiteral("2"));
}

void TestBrowsers::duplicateCheck_data()
{
    QTest::addColumn<QStringList>("numbers");  // 项目编号 of the rows, in insertion order
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("number");       // the number whose rows the grid then shows

    // An empty table: the walk finds nothing, and the browser must report no duplicates.
    QTest::newRow("empty table") << QStringList{} << false << QString();
    QTest::newRow("all different") << QStringList{"B", "A", "C"} << false << QString();
    QTest::newRow("one pair among others") << QStringList{"D", "B", "A", "B", "C"} << true << "B";
    QTest::newRow("three of one number") << QStringList{"E", "E", "A", "E"} << true << "E";
    QTest::newRow("lowest of two pairs") << QStringList{"Z9", "M1", "Z9", "M1", "A"} << true << "M1";
    // NULL numbers never match one another, however many there are.
    QTest::newRow("nulls never") << QStringList{kNull, kNull, "A", kNull} << false << QString();
    // A NULL with a single empty text is no pair, since NULL is not the empty text.
    QTest::newRow("null and one empty text") << QStringList{kNull, "", "A"} << false << QString();
    // Two empty texts are a duplicate of the empty number, and '' sorts before B.
    QTest::newRow("two empty texts") << QStringList{"", "B", "", "B"} << true << "";
    QTest::newRow("empty texts with nulls") << QStringList{kNull, "", kNull, ""} << true << "";
    QTest::newRow("quote in number") << QStringList{"O'1", "P", "O'1"} << true << "O'1";
    // Comparison is exact, so letter case and a trailing blank make numbers different.
    QTest::newRow("case differs") << QStringList{"a1", "A1"} << false << QString();
    QTest::newRow("trailing blank differs") << QStringList{"A1", "A1 "} << false << QString();
    QTest::newRow("chinese number") << QStringList{"陕科2003", "陕科2001", "陕科2003"} << true << "陕科2003";
}

void TestBrowsers::duplicateCheck()
{
    QFETCH(QStringList, numbers);
    QFETCH(bool, found);
    QFETCH(QString, number);
    ProgramDir dir;
    QStringList values;
    for (int i = 0; i < numbers.size(); ++i)
        values << QStringLiteral("(%1, '项目%2')").arg(sqlText(numbers.at(i))).arg(i);
    if (!values.isEmpty())
        dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号, 项目名称) values %1;").arg(values.join(QLatin1Char(','))));
    // The answer is the row-by-row walk's.
    QString walked;
    // The row-by-row walk gives the expected answer apart from the browser, and both must agree.
    QCOMPARE(walkFindsRepeated(dir.dbPath(), &walked), found);
    if (found)
        QCOMPARE(walked, number);

    auto w = openWindow(QStringLiteral("FrmXmzj"), dir.paths());
    QTableView *grid = gridOf(w.get());
    const QStringList before = columnTexts(grid, QStringLiteral("项目名称"));
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    child(w.get(), QStringLiteral("Command6"))->click();
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(answer.seen().at(0).title, QStringLiteral("Lintora"));
    QCOMPARE(answer.seen().at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    if (found) {
        QCOMPARE(answer.seen().at(0).text, QStringLiteral("存在相同项目编号的记录,请核对!"));
        // Exactly the rows of that number, in insertion order.
        QStringList expected;
        // Expected rows are those whose number equals the found one, in insertion order. kNull
        // entries never equal a found number.
        for (int i = 0; i < numbers.size(); ++i)
            if (numbers.at(i) == number && numbers.at(i) != kNull)
                expected << QStringLiteral("项目%1").arg(i);
        QCOMPARE(columnTexts(grid, QStringLiteral("项目名称")), expected);
        QCOMPARE(columnTexts(grid, QStringLiteral("项目编号")), QStringList(QVector<QString>(expected.size(), number).toList()));
    } else {
        QCOMPARE(answer.seen().at(0).text, QStringLiteral("数据库中不存在相同项目编号的记录!"));
        QCOMPARE(columnTexts(grid, QStringLiteral("项目名称")), before);
    }
    // Refresh lists the whole table again; the state never changed.
    child(w.get(), QStringLiteral("cmdChaXun"))->click();
    // Refresh brings back every row, rows with NULL numbers included, so the count equals the
    // length of numbers.
    QCOMPARE(grid->model()->rowCount(), numbers.size());
    QVERIFY(child(w.get(), QStringLiteral("Command1"))->isEnabled());
    QVERIFY(!w->editingAllowed());
}

void TestBrowsers::duplicateCheckOfStoredBytes_data()
{
    // Numbers as a file from elsewhere may store them: the rows found are
    // those holding the repeated number exactly as stored, never rows whose
    // number merely reads the same.
    QTest::addColumn<QStringList>("numbers"); // SQL values of the rows 项目0, 项目1, ...
    QTest::addColumn<QStringList>("shown");   // 项目名称 of the rows shown after the check

    // Found rows are those whose stored value and storage class both match. A text with the same
    // bytes as two blobs, or a blob like two texts, is not among them.
    QTest::newRow("two blobs, a text of the same bytes")
        << QStringList{"X'4142'", "'AB'", "X'4142'"} << QStringList{"项目0", "项目2"};
    QTest::newRow("two texts, a blob of the same bytes")
        << QStringList{"'AB'", "X'4142'", "'AB'"} << QStringList{"项目0", "项目2"};
    QTest::newRow("two texts of invalid UTF-8")
        << QStringList{"cast(X'FF41' as text)", "'B'", "cast(X'FF41' as text)"} << QStringList{"项目0", "项目2"};
    // Text '7' and two integer 7s: only the integers pair, so 项目1 and 项目2 are shown.
    QTest::newRow("two integers, a text of the same digits")
        << QStringList{"'7'", "7", "7"} << QStringList{"项目1", "项目2"};
    // hex of 50000 zero bytes is 100000 zeros, each replaced by N, so the repeated number is
    // 100000 characters long.
    QTest::newRow("a huge number twice")
        << QStringList{"replace(hex(zeroblob(50000)), '0', 'N')", "'A'", "replace(hex(zeroblob(50000)), '0', 'N')"}
        << QStringList{"项目0", "项目2"};
}

void TestBrowsers::duplicateCheckOfStoredBytes()
{
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, shown);
    ProgramDir dir;
    // A table as an outside file may declare it: a number column without
    // affinity keeps every storage class as it came.
    bool ok = false;
    // The second argument reports whether the statements succeeded, and each step is checked
    // before the window opens.
    dir.sqlite(QStringLiteral("drop table 项目简表; create table 项目简表 (项目编号, 项目名称 text);"), &ok);
    QVERIFY(ok);
    const QStringList &values = numbers;
    QStringList rows;
    for (int i = 0; i < values.size(); ++i)
        rows << QStringLiteral("(%1, '项目%2')").arg(values.at(i)).arg(i);
    dir.sqlite(QStringLiteral("insert into 项目简表 values %1;").arg(rows.join(QLatin1Char(','))), &ok);
    QVERIFY(ok);

    auto w = openWindow(QStringLiteral("FrmXmzj"), dir.paths());
    QTableView *grid = gridOf(w.get());
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    child(w.get(), QStringLiteral("Command6"))->click();
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 1);
    // The found message is expected for every row of this data, since each holds a repeated value.
    QCOMPARE(answer.seen().at(0).text, QStringLiteral("存在相同项目编号的记录,请核对!"));
    QCOMPARE(columnTexts(grid, QStringLiteral("项目名称")), shown);
}

void TestBrowsers::duplicatesFoundOneAfterAnother()
{
    ProgramDir dir;
    // K1 is the lowest repeated number (二, 四), then K2 (一, 三); K0 appears once.
    dir.sqlite(QStringLiteral(
        "insert into 项目简表 (项目编号, 项目名称) values ('K2', '一'), ('K1', '二'), ('K2', '三'), ('K1', '四'), ('K0', '五');"));
    auto w = openWindow(QStringLiteral("FrmXmzj"), dir.paths());
    QTableView *grid = gridOf(w.get());
    // Editing is allowed before the check, so the check can be seen to keep that state.
    child(w.get(), QStringLiteral("Command1"))->click();  // 允许编辑
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    child(w.get(), QStringLiteral("Command6"))->click();
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(columnTexts(grid, QStringLiteral("项目名称")), (QStringList{"二", "四"}));
    // The edit state stays: delete one of the two there.
    QVERIFY(child(w.get(), QStringLiteral("Command3"))->isEnabled());
    // Row 1 is 四; deleting it leaves K1 with one row.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    answer.push(DialogAnswerer::button(QMessageBox::Yes));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    child(w.get(), QStringLiteral("Command3"))->click();
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(columnTexts(grid, QStringLiteral("项目名称")), QStringList{"二"});
    // Checked again: the other number.
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    child(w.get(), QStringLiteral("Command6"))->click();
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().last().text, QStringLiteral("存在相同项目编号的记录,请核对!"));
    // With K1 no longer repeated, the lowest repeated number is now K2.
    QCOMPARE(columnTexts(grid, QStringLiteral("项目名称")), (QStringList{"一", "三"}));
    child(w.get(), QStringLiteral("cmdChaXun"))->click();
    // Refresh lists all four in number order: K0's 五, K1's 二, then K2's 一 and 三 in insertion
    // order.
    QCOMPARE(columnTexts(grid, QStringLiteral("项目名称")), (QStringList{"五", "二", "一", "三"}));
}

void TestBrowsers::missingDatabaseReported()
{
    ProgramDir dir;
    // The database file is removed before the window opens, so its load must fail with a message
    // naming kavro.mdb, answered Ok.
    QFile::remove(dir.dbPath());
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    auto w = openWindow(QStringLiteral("FrmXmry"), dir.paths());
    QVERIFY(answer.waitUntilAnswered());
    QVERIFY(answer.seen().at(0).text.contains(QStringLiteral("kavro.mdb")));
    QCOMPARE(gridOf(w.get())->model()->rowCount(), 0);
    // Nothing was created; once the file is there, refresh shows it.
    QVERIFY(!QFile::exists(dir.dbPath()));
    QVERIFY(ProgramDir::makeDatabase(dir.dbPath()));
    dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号) values ('R1');"));
    child(w.get(), QStringLiteral("CmdChaxun"))->click();
    QCOMPARE(gridOf(w.get())->model()->rowCount(), 1);
    // Still one message in all, so the refresh after makeDatabase raised none.
    QCOMPARE(answer.seen().size(), 1);
}

void TestBrowsers::manySummaries()
{
    // 100,000 summaries, one number repeated at the very end of the order.
    ProgramDir dir;
    bool ok = false;
    // min(i, 99999) gives rows 99999 and 100000 the same number N099999, the last in number order,
    // named 项目99999 and 项目100000.
    dir.sqlite(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000)"
        " insert into 项目简表 (项目编号, 项目名称) select printf('N%06d', min(i, 99999)), '项目' || i from n;"),
        &ok);
    QVERIFY(ok);
    auto w = openWindow(QStringLiteral("FrmXmzj"), dir.paths());
    QTableView *grid = gridOf(w.get());
    QCOMPARE(grid->model()->rowCount(), 100000);
    // Scrolling to the end makes the grid show its last rows, whose number is then read from the
    // model.
    grid->scrollToBottom();
    QTest::qWait(20);
    QCOMPARE(grid->model()->index(99999, 0).data().toString(), QStringLiteral("N099999"));
    // An entry window's write goes through while the browser is open and shown.
    Database entry(dir.dbPath());
    QVERIFY2(entry.exec(QStringLiteral("insert into 项目简表 (项目编号) values ('N100000')")), qPrintable(entry.lastError()));
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    child(w.get(), QStringLiteral("Command6"))->click();
    // Up to 30 seconds for the check over all rows.
    QVERIFY(answer.waitUntilAnswered(30000));
    QCOMPARE(answer.seen().at(0).text, QStringLiteral("存在相同项目编号的记录,请核对!"));
    // Only the N099999 pair is shown; the new N100000 appears once.
    QCOMPARE(columnTexts(grid, QStringLiteral("项目名称")), (QStringList{"项目99999", "项目100000"}));
}

void TestBrowsers::everyStoredValueEditableAndDeletable_data()
{
    // A value of any storage class, as an imported file or another program
    // leaves it, in the column named; the grid edits another cell of its row
    // and deletes the row.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("literal");
    // x'' is an empty blob, distinct from NULL and from an empty text.
    QTest::newRow("empty blob in a text column") << "后续项目名称" << "x''";
    QTest::newRow("empty blob in a number column") << "获得经费" << "x''";
    QTest::newRow("blob") << "后续项目名称" << "x'00ff10'";
    QTest::newRow("text with NUL") << "后续项目名称" << "cast(x'61006200' as text)";
    QTest::newRow("invalid UTF-8") << "后续项目名称" << "cast(x'ff61c3' as text)";
    QTest::newRow("lone CR") << "后续项目名称" << "'a' || char(13) || 'b'";
    QTest::newRow("empty text") << "后续项目名称" << "''";
    // A negative zero in a number column.
    QTest::newRow("negative zero") << "获得经费" << "-0.0";
    // 0.1 + 0.2 needs more than 15 significant digits to read back as the same double.
    QTest::newRow("real not shortest in 15 digits") << "获得经费" << "0.1 + 0.2";
    // The largest finite double.
    QTest::newRow("largest real") << "获得经费" << "1.7976931348623157e308";
    // A text in a number column.
    QTest::newRow("words in a number column") << "获得经费" << "'十万'";
    QTest::newRow("null") << "获得经费" << "NULL";
}

void TestBrowsers::everyStoredValueEditableAndDeletable()
{
    QFETCH(QString, column);
    QFETCH(QString, literal);
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 后续项目 (项目编号, 后续项目负责人, %1) values ('H1', '甲', %2);"
                              "insert into 后续项目 (项目编号, 后续项目负责人) values ('H2', '乙');")
                   .arg(column, literal));
    // typeof and hex together fingerprint the value. The fingerprint must be the same after the
    // row is written, so that cell was left exactly as stored.
    const QString exact = QStringLiteral("select typeof(%1) || ':' || ifnull(hex(%1), 'null') from 后续项目 where 项目编号 = 'H1';").arg(column);
    const QString before = dir.sqlite(exact);
    auto w = openWindow(QStringLiteral("FrmHxxm"), dir.paths());
    QTableView *grid = gridOf(w.get());
    child(w.get(), QStringLiteral("Command2"))->click();
    // Another cell of the row, written on leaving the row: no refusal.
    QVERIFY(typeIntoCell(grid, 0, QStringLiteral("后续项目负责人"), QStringLiteral("丙")));
    {
        DialogAnswerer answer;
        QTest::keyClick(grid, Qt::Key_Down);
        QTRY_VERIFY(!w->model()->hasPending());
        QTest::qWait(20);
        // Any dialog fails the check, and its text is printed.
        QVERIFY2(answer.seen().isEmpty(), qPrintable(answer.seen().value(0).text));
    }
    QCOMPARE(dir.sqlite(QStringLiteral("select 后续项目负责人 from 后续项目 where 项目编号 = 'H1';")), QStringLiteral("丙"));
    QCOMPARE(dir.sqlite(exact), before);
    // Opening the cell's editor and leaving it unchanged writes nothing.
    if (QLineEdit *editor = openEditor(grid, 0, column, QString())) {
        editor->setText(grid->model()->index(0, columnOf(grid, column)).data(Qt::EditRole).toString());
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(!w->model()->hasPending());
    }
    // The row deleted through the grid.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    DialogAnswerer answer;
    // The delete must go through with its question and its confirmation.
    answer.push(DialogAnswerer::button(QMessageBox::Yes));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    child(w.get(), QStringLiteral("Command3"))->click();
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 2);
    QCOMPARE(answer.seen().at(1).text, QStringLiteral("已删除了一个记录！"));
    QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(项目编号) from 后续项目;")), QStringLiteral("H2"));
}

void TestBrowsers::changedElsewhereRefused_data()
{
    // What another program does to the row after the grid read it.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("after");  // the table afterwards: 项目编号|人员姓名|备注 by rowid
    // A change to 备注, a column other than the one edited, still counts as a change.
    QTest::newRow("a column the grid does not edit")
        << "update 研究人员 set 备注 = '新' where 项目编号 = 'R2';" << "R1|甲|\nR2|乙|新";
    // A blob holding the same text as before, which the row comparison must tell apart from the
    // text.
    QTest::newRow("the same value, another storage class")
        << "update 研究人员 set 备注 = cast('注' as blob) where 项目编号 = 'R2';" << "R1|甲|\nR2|乙|注";
    // R2 is gone and its rowid is taken by R9, so the same rowid now holds another row.
    QTest::newRow("deleted and its id taken by a new row")
        << "delete from 研究人员 where 项目编号 = 'R2'; insert into 研究人员 (项目编号, 人员姓名, 备注) values ('R9', '新', '注');"
        << "R1|甲|\nR9|新|注";
}

void TestBrowsers::changedElsewhereRefused()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, after);
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名, 备注) values ('R1', '甲', NULL), ('R2', '乙', '注');"));
    const QString table = QStringLiteral("select 项目编号 || '|' || 人员姓名 || '|' || ifnull(备注, '') from 研究人员 order by rowid;");
    QCOMPARE(dir.sqlite(table), QStringLiteral("R1|甲|\nR2|乙|注"));
    // Each meanwhile change is tried once against a delete and once against an edit, starting from
    // the same two rows each time.
    for (const bool deleting : {false, true}) {
        dir.sqlite(QStringLiteral("delete from 研究人员; insert into 研究人员 (项目编号, 人员姓名, 备注) values ('R1', '甲', NULL), ('R2', '乙', '注');"));
        auto w = openWindow(QStringLiteral("FrmXmry"), dir.paths());
        QTableView *grid = gridOf(w.get());
        child(w.get(), QStringLiteral("Command2"))->click();
        QCOMPARE(columnTexts(grid, QStringLiteral("人员姓名")), (QStringList{"甲", "乙"}));
        // The change happens after the grid read its rows, so the browser's copy of row 1 is out
        // of date.
        dir.sqlite(meanwhile);
        DialogAnswerer answer;
        if (deleting) {
            grid->setCurrentIndex(grid->model()->index(1, 0));
            answer.push(DialogAnswerer::button(QMessageBox::Yes));
            answer.push(DialogAnswerer::button(QMessageBox::Ok));
            child(w.get(), QStringLiteral("Command3"))->click();
        } else {
            QVERIFY(typeIntoCell(grid, 1, QStringLiteral("人员姓名"), QStringLiteral("改")));
            // "放弃对该行的修改？" answered "否": the typed change stays.
            answer.push(DialogAnswerer::button(QMessageBox::No));
            QTest::keyClick(grid, Qt::Key_Up);
        }
        QVERIFY(answer.waitUntilAnswered());
        // The last dialog is the refusal: after Yes for the delete, or after leaving the row for
        // the edit.
        const SeenDialog refusal = answer.seen().constLast();
        QVERIFY2(refusal.text.contains(QStringLiteral("其他窗口中被修改")), qPrintable(refusal.text));
        // The table is exactly as meanwhile left it, so neither the delete nor the edit reached
        // the row.
        QCOMPARE(dir.sqlite(table), after);
        if (!deleting)
            QVERIFY(w->model()->hasPending());  // what was typed stays
    }
}

void TestBrowsers::loneSurrogateKeepsNeighbours_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // U+D800 and U+DC00 are a high and a low surrogate; alone, neither is a character.
    const QChar high(0xD800), low(0xDC00);
    const QString fffd(QChar::ReplacementCharacter);
    // A lone half becomes U+FFFD, and the letters on both sides are kept.
    QTest::newRow("high half before a letter") << (QStringLiteral("AB") + high + QStringLiteral("CD"))
                                               << (QStringLiteral("AB") + fffd + QStringLiteral("CD"));
    QTest::newRow("low half alone") << (QStringLiteral("AB") + low + QStringLiteral("CD"))
                                    << (QStringLiteral("AB") + fffd + QStringLiteral("CD"));
    QTest::newRow("high half at the end") << (QStringLiteral("甲") + high) << (QStringLiteral("甲") + fffd);
    // Two lone highs, then a proper pair: each lone high becomes U+FFFD and the pair stays one
    // emoji.
    QTest::newRow("two high halves and a pair")
        << (QString(high) + high + QStringLiteral("😀x")) << (fffd + fffd + QStringLiteral("😀x"));
}

void TestBrowsers::loneSurrogateKeepsNeighbours()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 论文著 (项目编号, 论著名称) values ('L1', '甲'), ('L2', '乙');"));
    auto w = openWindow(QStringLiteral("FrmLwz"), dir.paths());
    QTableView *grid = gridOf(w.get());
    child(w.get(), QStringLiteral("Command2"))->click();
    QVERIFY(typeIntoCell(grid, 0, QStringLiteral("论著名称"), typed));
    QTest::keyClick(grid, Qt::Key_Down);
    QTRY_VERIFY(!w->model()->hasPending());
    // The stored bytes are compared, as upper-case hex, with the UTF-8 of the expected text.
    QCOMPARE(dir.sqlite(QStringLiteral("select hex(论著名称) from 论文著 where 项目编号 = 'L1';")),
             QString::fromLatin1(stored.toUtf8().toHex().toUpper()));
}

void TestBrowsers::hugeCellShownAsPrefixAndKept()
{
    // A text of ten million characters (a legal file may hold far more).
    ProgramDir dir;
    // hex of 5000000 zero bytes gives ten million zeros, each replaced by 长, as X1's 研究结论.
    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号, 项目名称, 研究结论) values "
                              "('X1', '甲', replace(hex(zeroblob(5000000)), '0', '长')), ('X2', '乙', '短');"));
    // The length plus twenty characters from the middle: a digest compared before and after,
    // showing the long text came through untouched.
    const QString digest = QStringLiteral("select length(研究结论) || ':' || hex(substr(研究结论, 4999990, 20)) from 项目简表 where 项目编号 = 'X1';");
    const QString before = dir.sqlite(digest);
    auto w = openWindow(QStringLiteral("FrmXmzj"), dir.paths());
    QTableView *grid = gridOf(w.get());
    child(w.get(), QStringLiteral("Command1"))->click();
    const QModelIndex cell = grid->model()->index(0, columnOf(grid, QStringLiteral("研究结论")));
    const QString shown = cell.data().toString();
    // The cell shows a prefix of at most 2100 characters; its size is printed on failure.
    QVERIFY2(shown.size() <= 2100, qPrintable(QString::number(shown.size())));
    QVERIFY(shown.startsWith(QStringLiteral("长长长")));
    // The cut cell carries a non-empty tooltip.
    QVERIFY(!cell.data(Qt::ToolTipRole).toString().isEmpty());
    // Its editor would cut it: the cell is not edited in the grid.
    QVERIFY(!(cell.flags() & Qt::ItemIsEditable));
    grid->setFocus();
    grid->setCurrentIndex(cell);
    QTest::keyClick(grid, Qt::Key_F2);
    QVERIFY(!qobject_cast<QLineEdit *>(grid->indexWidget(cell)));
    // Another cell of the row edited and written: the long text stays whole.
    QVERIFY(typeIntoCell(grid, 0, QStringLiteral("项目名称"), QStringLiteral("甲改")));
    DialogAnswerer answer;
    QTest::keyClick(grid, Qt::Key_Down);
    QTRY_VERIFY(!w->model()->hasPending());
    QVERIFY(answer.seen().isEmpty());
    QCOMPARE(dir.sqlite(QStringLiteral("select 项目名称 from 项目简表 where 项目编号 = 'X1';")), QStringLiteral("甲改"));
    // The digest still matches, so writing 项目名称 neither rewrote nor cut 研究结论.
    QCOMPARE(dir.sqlite(digest), before);
    // A repaint of the grid lays out the prefix only.
    grid->viewport()->repaint();
}

// QTEST_MAIN creates the QApplication these widget tests need and runs the slots. The moc include
// is needed because TestBrowsers, with Q_OBJECT, is declared in this .cpp file.
QTEST_MAIN(TestBrowsers)
#include "tst_browsers.moc"
