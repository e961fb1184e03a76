// "重复项目编号一览" (FrmCfbh) through its widgets: the numbers it lists and
// the rows it shows for each, held against a walk over every row of the
// table done here; the fields marked as differing; deleting a row there with
// its question, guard and notice, also after another connection changed or
// deleted the row.

#include "browse/frmcfbh.h"
#include "common/dialoganswerer.h"
#include "common/fixture.h"
#include "common/widgets.h"
#include "shell/appsetup.h"
#include "shell/mdifrmdsk.h"
#include "shell/windowregistry.h"
#include "store/database.h"
#include "store/duplicatecheck.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <memory>

void registerBrowseWindows(WindowRegistry &r);

namespace {
std::unique_ptr<FrmCfbh> openWindow(const AppPaths &paths)
{
    WindowRegistry r;
    registerBrowseWindows(r);
    auto *w = qobject_cast<FrmCfbh *>(r.create(QStringLiteral("FrmCfbh"), paths));
    if (w) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            qWarning("window not exposed");
    }
    return std::unique_ptr<FrmCfbh>(w);
}

QTableView *grid(QWidget *w, const char *name)
{
    return child<QTableView>(w, QString::fromLatin1(name));
}

// One repeated number as the walk finds it: its rows, and the count.
struct Group {
    QString key;           // storage class and bytes, e.g. "text:4131"
    QList<qint64> rowIds;  // in stored order
};

// The reference: every row of the table read one by one (rowid, storage
// class, bytes of the number) and grouped here, in C++. Two numbers are the
// same when their storage class and their bytes are: a text equals only a
// text of the same bytes, a blob only a blob. Rows without a number never
// count. The groups of two or more rows come in the engine's order: texts
// by their bytes, then blobs by theirs.
QList<Group> walk(const ProgramDir &dir, bool *ok)
{
    *ok = true;
    const QString out = dir.sqlite(QStringLiteral("select rowid, typeof(项目编号), hex(项目编号) from 项目简表;"));
    QMap<QString, Group> groups;  // ordered by rank of the class, then hex of the bytes
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('|'));
        if (f.size() != 3) {
            *ok = false;
            return {};
        }
        const QString &type = f.at(1);
        if (type == QLatin1String("null"))
            continue;
        // A column of text affinity holds no numbers; were one there, this
        // walk would not know how the engine orders it.
        if (type != QLatin1String("text") && type != QLatin1String("blob")) {
            *ok = false;
            return {};
        }
        // Upper-case hex keeps the order of the bytes.
        const QString order = (type == QLatin1String("text") ? QStringLiteral("1:") : QStringLiteral("2:")) + f.at(2);
        Group &g = groups[order];
        g.key = type + QLatin1Char(':') + f.at(2);
        g.rowIds << f.at(0).toLongLong();
    }
    QList<Group> repeated;
    for (const Group &g : std::as_const(groups))
        if (g.rowIds.size() > 1)
            repeated << g;
    return repeated;
}

QStringList columnTexts(QTableView *view, int column)
{
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        out << view->model()->index(r, column).data().toString();
    return out;
}

int lineOf(QTableView *rows, const QString &field)
{
    for (int r = 0; r < rows->model()->rowCount(); ++r) {
        QString head = rows->model()->headerData(r, Qt::Vertical).toString();
        if (head.startsWith(QStringLiteral("≠ ")))
            head = head.mid(2);
        if (head == field)
            return r;
    }
    return -1;
}

QList<qint64> sorted(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}
}  // namespace

class TestRepeatedNumbers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listedAsTheWalkFinds_data();
    void listedAsTheWalkFinds();
    void openedFromTheMenu();
    void differingFieldsMarked();
    void deleteAsked_data();
    void deleteAsked();
    void changedElsewhereBeforeDelete_data();
    void changedElsewhereBeforeDelete();
    void chosenAfterChangedElsewhere_data();
    void chosenAfterChangedElsewhere();
    void failedDeleteKeepsRow();
    void missingDatabaseReported();
};

void TestRepeatedNumbers::initTestCase()
{
    AppSetup::apply(*qApp);
}

void TestRepeatedNumbers::listedAsTheWalkFinds_data()
{
    // 项目编号 of the rows in the order stored, as SQL literals.
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<int>("repeated");  // how many numbers the walk finds (a check of the walk)

    QTest::newRow("empty table") << QStringList{} << 0;
    QTest::newRow("all different") << QStringList{"'B'", "'A'", "'C'"} << 0;
    QTest::newRow("one pair among others") << QStringList{"'D'", "'B'", "'A'", "'B'", "'C'"} << 1;
    QTest::newRow("three of one number") << QStringList{"'E'", "'E'", "'A'", "'E'"} << 1;
    QTest::newRow("two pairs") << QStringList{"'Z9'", "'M1'", "'Z9'", "'M1'", "'A'"} << 2;
    QTest::newRow("several at once, interleaved")
        << QStringList{"'K5'", "'K1'", "'K3'", "'K5'", "'K2'", "'K1'", "'K3'", "'K5'", "'K4'", "'K3'",
                       "'K1'", "'K6'", "'K6'", "'K3'"}
        << 4;
    QTest::newRow("nulls never") << QStringList{"NULL", "NULL", "'A'", "NULL"} << 0;
    QTest::newRow("null and one empty text") << QStringList{"NULL", "''", "'A'"} << 0;
    QTest::newRow("two empty texts") << QStringList{"''", "'B'", "''", "'B'"} << 2;
    QTest::newRow("empty texts with nulls") << QStringList{"NULL", "''", "NULL", "''"} << 1;
    QTest::newRow("quote in number") << QStringList{"'O''1'", "'P'", "'O''1'"} << 1;
    QTest::newRow("case differs") << QStringList{"'a1'", "'A1'"} << 0;
    QTest::newRow("trailing blank differs") << QStringList{"'A1'", "'A1 '"} << 0;
    QTest::newRow("chinese numbers") << QStringList{"'陕科2003'", "'陕科2001'", "'陕科2003'", "'陕科2001'"} << 2;
    // The column has text affinity: a number is stored as its text.
    QTest::newRow("number 1 and text 1") << QStringList{"1", "'1'"} << 1;
    QTest::newRow("number 1.5 and text 1.5") << QStringList{"1.5", "'1.5'", "'2'"} << 1;
    // A blob is another number than the text of its bytes, the same as an equal blob.
    QTest::newRow("blob and text of the same bytes") << QStringList{"x'31'", "'1'"} << 0;
    QTest::newRow("two equal blobs and a text") << QStringList{"x'31'", "'1'", "x'31'"} << 1;
    QTest::newRow("empty blobs and empty texts") << QStringList{"x''", "''", "x''", "''"} << 2;
    QTest::newRow("invalid UTF-8, twice") << QStringList{"cast(x'ff41' as text)", "cast(x'ff41' as text)", "'\uFFFDA'"} << 1;
    QTest::newRow("long number") << QStringList{"replace(hex(zeroblob(2000)), '0', '号')",
                                                "replace(hex(zeroblob(2000)), '0', '号') || '1'",
                                                "replace(hex(zeroblob(2000)), '0', '号')"}
                                 << 1;
}

void TestRepeatedNumbers::listedAsTheWalkFinds()
{
    QFETCH(QStringList, numbers);
    QFETCH(int, repeated);
    ProgramDir dir;
    QStringList values;
    for (int i = 0; i < numbers.size(); ++i)
        values << QStringLiteral("(%1, '项目%2')").arg(numbers.at(i)).arg(i);
    bool ok = true;
    if (!values.isEmpty())
        dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号, 项目名称) values %1;").arg(values.join(QLatin1Char(','))), &ok);
    QVERIFY(ok);
    const QList<Group> expected = walk(dir, &ok);
    QVERIFY(ok);
    QCOMPARE(expected.size(), repeated);

    auto w = openWindow(dir.paths());
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("重复项目编号一览"));
    QTableView *list = grid(w.get(), "DataGrid1");
    QTableView *rows = grid(w.get(), "DataGrid2");
    QVERIFY(list && rows);
    QCOMPARE(list->model()->rowCount(), expected.size());
    QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("项目编号"));
    QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("记录数"));
    // Each number, in order: its count, and exactly its rows side by side,
    // in the order stored, each column showing its row's 项目名称.
    qint64 total = 0;
    for (int i = 0; i < expected.size(); ++i) {
        const Group &g = expected.at(i);
        total += g.rowIds.size();
        list->setCurrentIndex(list->model()->index(i, 0));
        QCOMPARE(list->model()->index(i, 1).data().toString(), QString::number(g.rowIds.size()));
        QCOMPARE(QList<qint64>(w->shownRows().begin(), w->shownRows().end()), g.rowIds);
        QCOMPARE(rows->model()->columnCount(), g.rowIds.size());
        const int name = lineOf(rows, QStringLiteral("项目名称"));
        QVERIFY(name >= 0);
        for (int c = 0; c < g.rowIds.size(); ++c)
            QCOMPARE(rows->model()->index(name, c).data().toString(),
                     QStringLiteral("项目%1").arg(g.rowIds.at(c) - 1));
        // A text number shows as stored (the empty text named as such).
        if (g.key.startsWith(QLatin1String("text:")) && g.key.size() < 100) {
            const QString text = QString::fromUtf8(QByteArray::fromHex(g.key.mid(5).toLatin1()));
            QCOMPARE(list->model()->index(i, 0).data().toString(), text.isEmpty() ? QStringLiteral("（空文本）") : text);
        }
    }
    // The summary line.
    const QString summary = child<QLabel>(w.get(), QStringLiteral("Label1"))->text();
    if (expected.isEmpty())
        QCOMPARE(summary, QStringLiteral("数据库中不存在相同项目编号的记录!"));
    else
        QVERIFY2(summary.contains(QStringLiteral("共有 %1 个项目编号被多个记录使用，涉及 %2 个记录").arg(expected.size()).arg(total)),
                 qPrintable(summary));
    // "核对" reports a number exactly when this window lists one: the same comparison.
    Database db(dir.dbPath());
    QString lowest;
    const DuplicateCheck::Result check = DuplicateCheck::lowestRepeatedNumber(db, &lowest);
    QCOMPARE(check, expected.isEmpty() ? DuplicateCheck::Result::None : DuplicateCheck::Result::Found);
}

void TestRepeatedNumbers::openedFromTheMenu()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号) values ('M1'), ('M1');"));
    MDIFrmDsk desk(dir.dir());
    desk.show();
    QMenu *menu = desk.menuBar()->findChild<QMenu *>(QStringLiteral("xmzj"));
    QVERIFY(menu);
    const QList<QAction *> acts = menu->actions();
    QVERIFY(acts.size() >= 2);
    QVERIFY(acts.at(acts.size() - 2)->isSeparator());
    QCOMPARE(acts.last()->objectName(), QStringLiteral("cfbh"));
    QCOMPARE(acts.last()->text(), QStringLiteral("重复项目编号一览"));
    acts.last()->trigger();
    QWidget *w = desk.openWindow(QStringLiteral("FrmCfbh"));
    QVERIFY(w);
    QCOMPARE(grid(w, "DataGrid1")->model()->rowCount(), 1);
    // Again: the same window, brought to the front.
    acts.last()->trigger();
    QCOMPARE(desk.openWindow(QStringLiteral("FrmCfbh")), w);
}

void TestRepeatedNumbers::differingFieldsMarked()
{
    ProgramDir dir;
    // 备注: no value in one row, the empty text in the other: both show as
    // empty and count as the same. 资助经费: the same number. 项目名称 and
    // 研究结论 (beyond what a cell shows) differ.
    dir.sqlite(QStringLiteral(
        "insert into 项目简表 (项目编号, 项目名称, 资助经费, 备注, 研究结论) values "
        "('D1', '甲', 5, NULL, replace(hex(zeroblob(3000)), '0', '长') || 'A'),"
        "('D0', '其他', 1, NULL, NULL),"
        "('D1', '乙', 5.0, '', replace(hex(zeroblob(3000)), '0', '长') || 'B');"));
    auto w = openWindow(dir.paths());
    QVERIFY(w);
    QTableView *rows = grid(w.get(), "DataGrid2");
    QCOMPARE(rows->model()->columnCount(), 2);
    QCOMPARE(rows->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("第 1 个记录"));
    QCOMPARE(rows->model()->rowCount(), 61);
    QStringList marked;
    for (int r = 0; r < rows->model()->rowCount(); ++r) {
        const QString head = rows->model()->headerData(r, Qt::Vertical).toString();
        const bool differs = head.startsWith(QStringLiteral("≠ "));
        if (differs)
            marked << head.mid(2);
        // A marked line has its colour in the heading and in every cell.
        QCOMPARE(rows->model()->headerData(r, Qt::Vertical, Qt::BackgroundRole).isValid(), differs);
        for (int c = 0; c < 2; ++c)
            QCOMPARE(rows->model()->index(r, c).data(Qt::BackgroundRole).isValid(), differs);
    }
    QCOMPARE(marked, (QStringList{"项目名称", "研究结论"}));
    // A cell shows one line of bounded length.
    const QString shown = rows->model()->index(lineOf(rows, QStringLiteral("研究结论")), 0).data().toString();
    QVERIFY2(shown.size() < 200, qPrintable(QString::number(shown.size())));
    QCOMPARE(rows->model()->index(lineOf(rows, QStringLiteral("资助经费")), 1).data().toString(), QStringLiteral("5"));
}

void TestRepeatedNumbers::deleteAsked_data()
{
    QTest::addColumn<int>("holders");  // rows holding the number
    QTest::addColumn<bool>("yes");
    QTest::newRow("pair, yes") << 2 << true;
    QTest::newRow("pair, no") << 2 << false;
    QTest::newRow("three, yes") << 3 << true;
}

void TestRepeatedNumbers::deleteAsked()
{
    QFETCH(int, holders);
    QFETCH(bool, yes);
    ProgramDir dir;
    // A before B in number order; the second row of B is deleted.
    QString sql = QStringLiteral("insert into 项目简表 (项目编号, 项目名称) values ('A', 'a1'), ('A', 'a2')");
    for (int i = 0; i < holders; ++i)
        sql += QStringLiteral(", ('B', 'b%1')").arg(i);
    dir.sqlite(sql + QLatin1Char(';'));
    const QString table = QStringLiteral("select group_concat(rowid) from 项目简表;");
    auto w = openWindow(dir.paths());
    QVERIFY(w);
    QTableView *list = grid(w.get(), "DataGrid1");
    QTableView *rows = grid(w.get(), "DataGrid2");
    QPushButton *del = child(w.get(), QStringLiteral("Command2"));
    QVERIFY(del);
    QCOMPARE(del->text(), QStringLiteral("删除记录"));
    list->setCurrentIndex(list->model()->index(1, 0));
    QCOMPARE(w->shownRows().size(), holders);
    QVERIFY(!del->isEnabled());  // no row chosen yet
    rows->setCurrentIndex(rows->model()->index(0, 1));
    QVERIFY(del->isEnabled());
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(yes ? QMessageBox::Yes : QMessageBox::No));
    if (yes)
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
    del->click();
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), yes ? 2 : 1);
    const SeenDialog question = answer.seen().at(0);
    QCOMPARE(question.text, QStringLiteral("真的要删除当前指向的记录么?"));
    QCOMPARE(question.title, QStringLiteral("信息提示"));
    QCOMPARE(question.buttons, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    if (!yes) {
        QCOMPARE(dir.sqlite(table), QStringLiteral("1,2,3,4") + (holders == 3 ? QStringLiteral(",5") : QString()));
        QCOMPARE(w->shownRows().size(), holders);
        return;
    }
    checkNotice(answer.seen().at(1), QStringLiteral("已删除了一个记录！"));
    // Exactly the row of that column (the fourth stored) is gone.
    QCOMPARE(dir.sqlite(table), QStringLiteral("1,2,3") + (holders == 3 ? QStringLiteral(",5") : QString()));
    // The list read again: a pair is no longer repeated, three are two now.
    if (holders == 2) {
        QCOMPARE(columnTexts(list, 0), QStringList{"A"});
        QCOMPARE(w->shownRows().size(), 2);
    } else {
        QCOMPARE(columnTexts(list, 0), (QStringList{"A", "B"}));
        QCOMPARE(columnTexts(list, 1), (QStringList{"2", "2"}));
        QCOMPARE(list->currentIndex().row(), 1);  // still the number chosen
        QCOMPARE(sorted(QList<qint64>(w->shownRows().begin(), w->shownRows().end())), (QList<qint64>{3, 5}));
    }
}

void TestRepeatedNumbers::changedElsewhereBeforeDelete_data()
{
    // What another connection does to the second row of P after the window listed it.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("message");  // a fragment of the grid's message
    QTest::addColumn<QString>("after");    // rowid|项目名称 of the table afterwards
    QTest::newRow("deleted") << "delete from 项目简表 where rowid = 2;" << "已不在数据库中" << "1|p1\n3|q";
    QTest::newRow("changed") << "update 项目简表 set 项目名称 = 'p2改' where rowid = 2;" << "其他窗口中被修改"
                             << "1|p1\n2|p2改\n3|q";
    QTest::newRow("same value, another storage class")
        << "update 项目简表 set 备注 = cast('注' as blob) where rowid = 2;" << "其他窗口中被修改" << "1|p1\n2|p2\n3|q";
    QTest::newRow("deleted, its id taken by a new row")
        << "delete from 项目简表 where rowid >= 2; insert into 项目简表 (rowid, 项目编号, 项目名称) values (2, 'P', '新'), (3, 'q', 'q');"
        << "其他窗口中被修改" << "1|p1\n2|新\n3|q";
}

void TestRepeatedNumbers::changedElsewhereBeforeDelete()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, message);
    QFETCH(QString, after);
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号, 项目名称, 备注) values ('P', 'p1', NULL), ('P', 'p2', '注'), ('q', 'q', NULL);"));
    auto w = openWindow(dir.paths());
    QVERIFY(w);
    QTableView *rows = grid(w.get(), "DataGrid2");
    QCOMPARE(QList<qint64>(w->shownRows().begin(), w->shownRows().end()), (QList<qint64>{1, 2}));
    rows->setCurrentIndex(rows->model()->index(0, 1));
    // Another connection, between listing and deleting.
    bool ok = false;
    dir.sqlite(meanwhile, &ok);
    QVERIFY(ok);
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Yes));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    child(w.get(), QStringLiteral("Command2"))->click();
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 2);
    checkError(answer.seen().at(1), message);
    QCOMPARE(dir.sqlite(QStringLiteral("select rowid || '|' || 项目名称 from 项目简表 order by rowid;")), after);
    // The list was read again: what the table now holds.
    bool walked = false;
    const QList<Group> expected = walk(dir, &walked);
    QVERIFY(walked);
    QCOMPARE(grid(w.get(), "DataGrid1")->model()->rowCount(), expected.size());
    QCOMPARE(w->shownRows().size(), expected.isEmpty() ? 0 : expected.first().rowIds.size());
}

void TestRepeatedNumbers::chosenAfterChangedElsewhere_data()
{
    // What another connection does after the window listed P (rows 1, 2, 3)
    // and Q (rows 4, 5); then P is chosen again from the list as it stands.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QList<qint64>>("shown");  // the rows of P then shown
    QTest::newRow("nothing") << "" << QList<qint64>{1, 2, 3};
    QTest::newRow("first row of P renumbered") << "update 项目简表 set 项目编号 = 'Z' where rowid = 1;"
                                              << QList<qint64>{2, 3};
    QTest::newRow("first row of P moved to Q") << "update 项目简表 set 项目编号 = 'Q' where rowid = 1;"
                                              << QList<qint64>{2, 3};
    QTest::newRow("first row of P deleted, its id taken")
        << "delete from 项目简表 where rowid = 1; insert into 项目简表 (rowid, 项目编号) values (1, 'Q');"
        << QList<qint64>{2, 3};
    QTest::newRow("a new row of P") << "insert into 项目简表 (rowid, 项目编号) values (9, 'P');" << QList<qint64>{1, 2, 3, 9};
    QTest::newRow("P as a blob now, but one") << "update 项目简表 set 项目编号 = cast('P' as blob) where rowid <= 2;"
                                             << QList<qint64>{3};
    QTest::newRow("all of P deleted") << "delete from 项目简表 where 项目编号 = 'P';" << QList<qint64>{};
}

void TestRepeatedNumbers::chosenAfterChangedElsewhere()
{
    QFETCH(QString, meanwhile);
    QFETCH(QList<qint64>, shown);
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 项目简表 (rowid, 项目编号) values (1, 'P'), (2, 'P'), (3, 'P'), (4, 'Q'), (5, 'Q');"));
    auto w = openWindow(dir.paths());
    QVERIFY(w);
    QTableView *list = grid(w.get(), "DataGrid1");
    QCOMPARE(columnTexts(list, 0), (QStringList{"P", "Q"}));
    if (!meanwhile.isEmpty()) {
        bool ok = false;
        dir.sqlite(meanwhile, &ok);
        QVERIFY(ok);
    }
    list->setCurrentIndex(list->model()->index(1, 0));
    list->setCurrentIndex(list->model()->index(0, 0));
    QCOMPARE(QList<qint64>(w->shownRows().begin(), w->shownRows().end()), shown);
    QCOMPARE(grid(w.get(), "DataGrid2")->model()->columnCount(), shown.size());
    const QString title = child<QLabel>(w.get(), QStringLiteral("Label2"))->text();
    QCOMPARE(title.contains(QStringLiteral("已不再重复")), shown.size() < 2);
}

void TestRepeatedNumbers::failedDeleteKeepsRow()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号, 项目名称) values ('P', 'p1'), ('P', 'p2');"));
    auto w = openWindow(dir.paths());
    QVERIFY(w);
    QTableView *rows = grid(w.get(), "DataGrid2");
    rows->setCurrentIndex(rows->model()->index(0, 1));
    // Another program holds the file locked.
    Database lock(dir.dbPath());
    QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Yes));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    child(w.get(), QStringLiteral("Command2"))->click();
    QVERIFY(answer.waitUntilAnswered(15000));
    // Told once, as a failure; the rows stay shown and stored.
    QCOMPARE(answer.seen().size(), 2);
    checkError(answer.seen().at(1), QStringLiteral("正被其他程序使用"));
    QVERIFY(lock.rollback());
    QCOMPARE(QList<qint64>(w->shownRows().begin(), w->shownRows().end()), (QList<qint64>{1, 2}));
    QCOMPARE(rows->currentIndex().column(), 1);
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 项目简表;")), QStringLiteral("2"));
    // Once the file is free, the same row is deleted.
    answer.push(DialogAnswerer::button(QMessageBox::Yes));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    child(w.get(), QStringLiteral("Command2"))->click();
    QVERIFY(answer.waitUntilAnswered());
    checkNotice(answer.seen().at(3), QStringLiteral("已删除了一个记录！"));
    QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(项目名称) from 项目简表;")), QStringLiteral("p1"));
}

void TestRepeatedNumbers::missingDatabaseReported()
{
    ProgramDir dir;
    QFile::remove(dir.dbPath());
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    auto w = openWindow(dir.paths());
    QVERIFY(w);
    QVERIFY(answer.waitUntilAnswered());
    checkError(answer.seen().at(0), QStringLiteral("kavro.mdb"));
    QCOMPARE(grid(w.get(), "DataGrid1")->model()->rowCount(), 0);
    // Nothing was created; once the file is there, refresh lists it.
    QVERIFY(!QFile::exists(dir.dbPath()));
    QVERIFY(ProgramDir::makeDatabase(dir.dbPath()));
    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号) values ('R1'), ('R1');"));
    child(w.get(), QStringLiteral("Command1"))->click();
    QCOMPARE(grid(w.get(), "DataGrid1")->model()->rowCount(), 1);
    QCOMPARE(answer.seen().size(), 1);
}

QTEST_MAIN(TestRepeatedNumbers)
#include "tst_repeatednumbers.moc"
