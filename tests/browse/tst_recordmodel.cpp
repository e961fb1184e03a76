// The grid model over a table: rows by id in number order, read-only and
// editable use, writing a changed row back, refusing values, deleting one row.

#include "browse/recordmodel.h"
#include "common/fixture.h"
#include "store/database.h"
#include "store/schema.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Table names shared by the slots; each must already exist in the database that ProgramDir
// provides, because the tests insert into them with the sqlite helper before any model is loaded.
const QString kSummary = QStringLiteral("项目简表");
const QString kPeople = QStringLiteral("研究人员");
const QString kFollow = QStringLiteral("后续项目");

// Reads one cell as text, looked up by column name through columnOf. toString on an invalid
// QVariant gives an empty QString, so a null cell and a cell that could not be read both come back
// as empty.
QString col(const RecordModel &m, int row, const QString &name)
{
    return m.data(m.index(row, m.columnOf(name))).toString();
}
}  // namespace

// Each slot builds its own ProgramDir and fills it through the sqlite shell helper, then opens a
// Database and loads a RecordModel from a RecordSet query. Results are checked against what the
// shell reads back from the file, so no data is shared between slots.
class TestRecordModel : public QObject
{
    Q_OBJECT
private slots:
    void columnsAndOrder();
    void readOnlyByDefault();
    void readOnlyUntrustedFile();
    void missingTableFails();
    void valuesShownAsText();
    void typedValues_data();
    void typedValues();
    void changeKeptUntilSubmitted();
    void sameTextChangesNothing();
    void editOneOfTwoIdenticalRows();
    void failedWriteKeepsChange();
    void writeToRowDeletedElsewhere();
    void removeOneOfTwoIdenticalRows();
    void removeRowDeletedElsewhere();
    void openModelNeverBlocksWriter();
    void manyRowsReadAsShown();
    void lockedReadReportedOnce();
};

// Rows must come out sorted by project number while the columns follow Schema::researchers() in
// count, order and header text.
void TestRecordModel::columnsAndOrder()
{
    ProgramDir dir;
    QVERIFY(dir.isValid());
    // Inserted out of order; equal numbers must keep their insertion order.
    dir.sqlite(QStringLiteral(
        "insert into 研究人员 (项目编号, 人员姓名) values ('B2', '甲'), ('A1', '乙'), ('B2', '丙'),"
        " (NULL, '丁'), ('', '戊'), ('A1', '己'), ('a0', '庚');"));
    Database db(dir.dbPath());
    RecordModel m;
    QVERIFY2(m.load(&db, RecordSet::Query::orderedByNumber(kPeople)), qPrintable(m.lastError()));
    // Header text and column order come from the schema list, not from the order the query returns
    // columns in.
    QCOMPARE(m.columnCount(), Schema::researchers().columns.size());
    for (int c = 0; c < m.columnCount(); ++c)
        QCOMPARE(m.headerData(c, Qt::Horizontal).toString(), Schema::researchers().columns.at(c).name);
    QStringList names;
    for (int r = 0; r < m.rowCount(); ++r)
        names << col(m, r, QStringLiteral("人员姓名"));
    // Null first, then the empty text, then by code point (upper case before lower).
    QCOMPARE(names, (QStringList{"丁", "戊", "乙", "己", "甲", "丙", "庚"}));
    // The record set behind the model holds one id per shown row.
    QCOMPARE(m.recordSet()->count(), 7);
}

// A fresh model refuses edits: setData returns false and leaves nothing pending until
// setEditable(true), and setEditable(false) takes the editable flag away again.
void TestRecordModel::readOnlyByDefault()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名) values ('X1', '甲');"));
    Database db(dir.dbPath());
    RecordModel m;
    QVERIFY(m.load(&db, RecordSet::Query::orderedByNumber(kPeople)));
    const QModelIndex i = m.index(0, m.columnOf(QStringLiteral("人员姓名")));
    QVERIFY(!(m.flags(i) & Qt::ItemIsEditable));
    QVERIFY(!m.setData(i, QStringLiteral("乙")));
    QVERIFY(!m.hasPending());
    m.setEditable(true);
    QVERIFY(m.flags(i) & Qt::ItemIsEditable);
    m.setEditable(false);
    QVERIFY(!(m.flags(i) & Qt::ItemIsEditable));
    // The shell helper returns the query output as text, which confirms the file was never
    // written.
    QCOMPARE(dir.sqlite(QStringLiteral("select 人员姓名 from 研究人员;")), QStringLiteral("甲"));
}

void TestRecordModel::readOnlyUntrustedFile()
{
    // The listing of a file from outside: read-only connection, read-only model.
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号, 项目名称) values ('K9', '乙项目'), ('K1', '甲项目');"));
    Database db(dir.dbPath(), Database::Mode::ReadOnlyUntrusted);
    QVERIFY(db.isOpen());
    RecordModel m;
    QVERIFY(m.load(&db, RecordSet::Query::orderedByNumber(kSummary)));
    QCOMPARE(m.rowCount(), 2);
    // K1 sorts before K9, so the row inserted second is shown first.
    QCOMPARE(col(m, 0, QStringLiteral("项目名称")), QStringLiteral("甲项目"));
    QCOMPARE(col(m, 1, QStringLiteral("项目编号")), QStringLiteral("K9"));
    QCOMPARE(m.columnCount(), 61);
    // clear drops the columns as well as the rows, and the model counts as not loaded afterwards.
    m.clear();
    QCOMPARE(m.rowCount(), 0);
    QCOMPARE(m.columnCount(), 0);
    QVERIFY(!m.isLoaded());
}

void TestRecordModel::missingTableFails()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("drop table 论文著;"));
    Database db(dir.dbPath());
    RecordModel m;
    QVERIFY(!m.load(&db, RecordSet::Query::orderedByNumber(QStringLiteral("论文著"))));
    // The failure message names the table that is missing, and the model is left with no rows.
    QVERIFY(m.lastError().contains(QStringLiteral("论文著")));
    QCOMPARE(m.rowCount(), 0);
    // A database that did not open gives its own message.
    Database missing(dir.file(QStringLiteral("nothing.mdb")));
    QVERIFY(!m.load(&missing, RecordSet::Query::orderedByNumber(kPeople)));
    // When the Database itself failed to open, the model passes on the database's message
    // unchanged instead of writing its own.
    QCOMPARE(m.lastError(), missing.lastError());
}

void TestRecordModel::valuesShownAsText()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral(
        "insert into 后续项目 (项目编号, 后续项目名称, 获得经费) values ('H1', '第一行' || char(13,10) || '第二行', 12.5),"
        " ('H2', '', 3), ('H3', NULL, NULL);"));
    Database db(dir.dbPath());
    RecordModel m;
    QVERIFY(m.load(&db, RecordSet::Query::orderedByNumber(kFollow)));
    // The CR LF stored by char(13,10) is shown as a single newline.
    QCOMPARE(col(m, 0, QStringLiteral("后续项目名称")), QStringLiteral("第一行\n第二行"));
    QCOMPARE(col(m, 0, QStringLiteral("获得经费")), QStringLiteral("12.5"));
    // The column stores 3 as a real (see typedValues, where "12" is stored as real 12.0), yet it
    // is shown without a fraction.
    QCOMPARE(col(m, 1, QStringLiteral("获得经费")), QStringLiteral("3"));
    // Empty text and NULL look the same in the grid: both compare equal to an empty QString.
    QCOMPARE(col(m, 1, QStringLiteral("后续项目名称")), QString());
    QCOMPARE(col(m, 2, QStringLiteral("后续项目名称")), QString());
    QCOMPARE(col(m, 2, QStringLiteral("获得经费")), QString());
}

// Each row types one value into the single stored row and gives the shell output afterwards.
// Refused rows expect real|5.0 because the value 5 that typedValues inserts must stay untouched.
void TestRecordModel::typedValues_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("stored");  // as the sqlite3 shell prints it: typeof|value

    QTest::newRow("text as typed") << "后续项目名称" << " 带 空格" << true << "text| 带 空格";
    QTest::newRow("text quote") << "后续项目名称" << "O'Neil" << true << "text|O'Neil";
    // Emptying a text cell stores NULL, not an empty string.
    QTest::newRow("text emptied") << "后续项目名称" << "" << true << "null|";
    QTest::newRow("number whole") << "获得经费" << "12" << true << "real|12.0";
    QTest::newRow("number fraction") << "获得经费" << "-0.25" << true << "real|-0.25";
    // Numbers are trimmed before parsing, and a cell holding only blanks counts as emptied.
    QTest::newRow("number blanks around") << "获得经费" << "  7.5 " << true << "real|7.5";
    QTest::newRow("number exponent") << "获得经费" << "1e3" << true << "real|1000.0";
    QTest::newRow("number emptied") << "获得经费" << "" << true << "null|";
    QTest::newRow("number blanks only") << "获得经费" << "   " << true << "null|";
    QTest::newRow("words refused") << "获得经费" << "十万" << false << "real|5.0";
    QTest::newRow("number with unit refused") << "获得经费" << "12万元" << false << "real|5.0";
    QTest::newRow("two numbers refused") << "获得经费" << "1 2" << false << "real|5.0";
    // What a Chinese input method in full-width mode types: the number meant.
    QTest::newRow("full-width digits") << "获得经费" << "１２.５" << true << "real|12.5";
    QTest::newRow("full-width words refused") << "获得经费" << "１２万" << false << "real|5.0";
    // 1e999 is beyond the range of a double, so it is refused instead of being stored as infinity.
    QTest::newRow("overflow refused") << "获得经费" << "1e999" << false << "real|5.0";
    QTest::newRow("inf refused") << "获得经费" << "inf" << false << "real|5.0";
}

void TestRecordModel::typedValues()
{
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, stored);
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 后续项目 (项目编号, 后续项目名称, 获得经费) values ('H1', '原名', 5);"));
    Database db(dir.dbPath());
    RecordModel m;
    QVERIFY(m.load(&db, RecordSet::Query::orderedByNumber(kFollow)));
    m.setEditable(true);
    const int c = m.columnOf(column);
    QVariant value;
    QString error;
    // storedValue is checked on its own first, so the parse result is known before anything
    // reaches the database.
    QCOMPARE(m.storedValue(c, typed, &value, &error), accepted);
    // What is typed is kept and shown as typed; a refused value is not written.
    QVERIFY(m.setData(m.index(0, c), typed));
    // setData accepts any text in an editable model; only submitPending tells whether it was
    // written.
    QCOMPARE(m.submitPending(), accepted);
    if (!accepted) {
        // On refusal the message names the column, becomes lastError, stays pending with
        // refusedColumn set, and is shown as the cell's tooltip while the cell keeps the typed
        // text.
        QVERIFY(error.contains(column));
        QCOMPARE(m.lastError(), error);
        QVERIFY(m.hasPending());
        QCOMPARE(m.refusedColumn(), c);
        QCOMPARE(m.data(m.index(0, c)).toString(), typed);
        QCOMPARE(m.data(m.index(0, c), Qt::ToolTipRole).toString(), error);
    } else {
        QVERIFY(!m.hasPending());
    }
    // The column name is put into the SQL through %1, and typeof shows whether a text, real or
    // null value was stored.
    QCOMPARE(dir.sqlite(QStringLiteral("select typeof(%1) || '|' || ifnull(%1, '') from 后续项目;").arg(column)),
             stored);
}

void TestRecordModel::changeKeptUntilSubmitted()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名, 性别) values ('R1', '甲', '男'), ('R2', '乙', '女');"));
    Database db(dir.dbPath());
    RecordModel m;
    QVERIFY(m.load(&db, RecordSet::Query::orderedByNumber(kPeople)));
    m.setEditable(true);
    // The spy counts dataChanged signals; each setData on row 0 must emit one, giving two.
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    const int name = m.columnOf(QStringLiteral("人员姓名"));
    const int sex = m.columnOf(QStringLiteral("性别"));
    QVERIFY(m.setData(m.index(0, name), QStringLiteral("甲改")));
    QVERIFY(m.setData(m.index(0, sex), QString()));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(m.pendingRow(), 0);
    // Shown in the grid, not yet in the table.
    QCOMPARE(col(m, 0, QStringLiteral("人员姓名")), QStringLiteral("甲改"));
    // Only the row with the pending change gets a background colour.
    QVERIFY(m.data(m.index(0, name), Qt::BackgroundRole).isValid());
    QVERIFY(!m.data(m.index(1, name), Qt::BackgroundRole).isValid());
    QCOMPARE(dir.sqlite(QStringLiteral("select 人员姓名 from 研究人员 where 项目编号='R1';")), QStringLiteral("甲"));
    // A change in another row writes the first row before it is kept.
    QVERIFY(m.setData(m.index(1, name), QStringLiteral("乙改")));
    // The empty QString typed into 性别 was written as NULL, the same rule as the emptied text row
    // in typedValues.
    QCOMPARE(dir.sqlite(QStringLiteral("select 人员姓名 || '|' || ifnull(性别, 'NULL') from 研究人员 order by rowid;")),
             QStringLiteral("甲改|NULL\n乙|女"));
    QCOMPARE(m.pendingRow(), 1);
    // Reverting shows the stored value again and writes nothing.
    m.revertPending();
    QVERIFY(!m.hasPending());
    QCOMPARE(col(m, 1, QStringLiteral("人员姓名")), QStringLiteral("乙"));
    // With nothing pending, submitPending succeeds without writing, so R2 keeps its stored value.
    QVERIFY(m.submitPending());
    QCOMPARE(dir.sqlite(QStringLiteral("select 人员姓名 from 研究人员 where 项目编号='R2';")), QStringLiteral("乙"));
}

void TestRecordModel::sameTextChangesNothing()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 后续项目 (项目编号, 后续项目名称, 获得经费) values ('H1', '', 3);"));
    Database db(dir.dbPath());
    RecordModel m;
    QVERIFY(m.load(&db, RecordSet::Query::orderedByNumber(kFollow)));
    m.setEditable(true);
    // Opening a cell and leaving it as it was must not turn "" into null or 3 into "3".
    QVERIFY(m.setData(m.index(0, m.columnOf(QStringLiteral("后续项目名称"))), QString()));
    QVERIFY(m.setData(m.index(0, m.columnOf(QStringLiteral("获得经费"))), QStringLiteral("3")));
    // Each typed text is compared with the stored value as it is shown, so an unchanged cell
    // leaves nothing pending and the stored types stay text and real.
    QVERIFY(!m.hasPending());
    // The shell helper separates the columns of a row with '|'.
    QCOMPARE(dir.sqlite(QStringLiteral("select typeof(后续项目名称), typeof(获得经费) from 后续项目;")),
             QStringLiteral("text|real"));
}

void TestRecordModel::editOneOfTwoIdenticalRows()
{
    ProgramDir dir;
    // The two rows are equal in every column, so only the row id tells them apart.
    dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名) values ('R1', '甲'), ('R1', '甲');"));
    Database db(dir.dbPath());
    RecordModel m;
    QVERIFY(m.load(&db, RecordSet::Query::orderedByNumber(kPeople)));
    m.setEditable(true);
    QVERIFY(m.setData(m.index(1, m.columnOf(QStringLiteral("人员姓名"))), QStringLiteral("乙")));
    QVERIFY(m.submitPending());
    // Only the second row by rowid changed. A write that matched rows by their values would have
    // changed both.
    QCOMPARE(dir.sqlite(QStringLiteral("select 人员姓名 from 研究人员 order by rowid;")), QStringLiteral("甲\n乙"));
}

void TestRecordModel::failedWriteKeepsChange()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名) values ('R1', '甲');"));
    // A read-only connection refuses every write.
    Database db(dir.dbPath(), Database::Mode::ReadOnlyUntrusted);
    RecordModel m;
    QVERIFY(m.load(&db, RecordSet::Query::orderedByNumber(kPeople)));
    m.setEditable(true);
    const QModelIndex i = m.index(0, m.columnOf(QStringLiteral("人员姓名")));
    QVERIFY(m.setData(i, QStringLiteral("乙")));
    // The failed write keeps the typed value pending and shown, the file unchanged, and the record
    // set's position at row 0.
    QVERIFY(!m.submitPending());
    QVERIFY(!m.lastError().isEmpty());
    QVERIFY(m.hasPending());
    QCOMPARE(m.data(i).toString(), QStringLiteral("乙"));
    QCOMPARE(dir.sqlite(QStringLiteral("select 人员姓名 from 研究人员;")), QStringLiteral("甲"));
    QCOMPARE(m.recordSet()->position(), 0);
}

void TestRecordModel::writeToRowDeletedElsewhere()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名) values ('R1', '甲'), ('R2', '乙');"));
    Database db(dir.dbPath());
    RecordModel m;
    QVERIFY(m.load(&db, RecordSet::Query::orderedByNumber(kPeople)));
    m.setEditable(true);
    QVERIFY(m.setData(m.index(0, m.columnOf(QStringLiteral("人员姓名"))), QStringLiteral("甲改")));
    // The shell deletes R1 through its own connection while the model still has the change
    // pending.
    dir.sqlite(QStringLiteral("delete from 研究人员 where 项目编号='R1';"));
    // Writing nowhere is not a success.
    QVERIFY(!m.submitPending());
    // The write reaches no row, so it is reported as a failure whose message contains the text
    // checked here, and the change stays pending.
    QVERIFY(m.lastError().contains(QStringLiteral("删除")));
    QVERIFY(m.hasPending());
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 研究人员;")), QStringLiteral("1"));
}

void TestRecordModel::removeOneOfTwoIdenticalRows()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral(
        "insert into 研究人员 (项目编号, 人员姓名) values ('R1', '甲'), ('R1', '甲'), ('R2', '乙');"));
    Database db(dir.dbPath());
    RecordModel m;
    QVERIFY(m.load(&db, RecordSet::Query::orderedByNumber(kPeople)));
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    // Row 1 is the second 甲 (rowid 2). It is deleted by id, and rowsRemoved is emitted once.
    QCOMPARE(m.removeRecord(1), RecordModel::Removal::Deleted);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(col(m, 0, QStringLiteral("人员姓名")), QStringLiteral("甲"));
    QCOMPARE(col(m, 1, QStringLiteral("人员姓名")), QStringLiteral("乙"));
    QCOMPARE(dir.sqlite(QStringLiteral("select rowid || '|' || 人员姓名 from 研究人员 order by rowid;")),
             QStringLiteral("1|甲\n3|乙"));
    // Row 5 is past the last of the 2 rows, so the result is Failed and nothing is removed.
    QCOMPARE(m.removeRecord(5), RecordModel::Removal::Failed);
    QCOMPARE(m.rowCount(), 2);
}

void TestRecordModel::removeRowDeletedElsewhere()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名) values ('R1', '甲'), ('R2', '乙');"));
    Database db(dir.dbPath());
    RecordModel m;
    QVERIFY(m.load(&db, RecordSet::Query::orderedByNumber(kPeople)));
    dir.sqlite(QStringLiteral("delete from 研究人员 where 项目编号='R1';"));
    // The row leaves the grid, but nothing was deleted here: not reported as a deletion.
    QCOMPARE(m.removeRecord(0), RecordModel::Removal::AlreadyGone);
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(col(m, 0, QStringLiteral("人员姓名")), QStringLiteral("乙"));
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 研究人员;")), QStringLiteral("1"));
}

void TestRecordModel::openModelNeverBlocksWriter()
{
    ProgramDir dir;
    // 500 rows numbered P00001 to P00500, so row 250 holds P00251.
    dir.sqlite(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 500)"
        " insert into 研究人员 (项目编号, 人员姓名) select printf('P%05d', i), 'x' from n;"));
    Database db(dir.dbPath());
    RecordModel m;
    QVERIFY(m.load(&db, RecordSet::Query::orderedByNumber(kPeople)));
    QCOMPARE(col(m, 250, QStringLiteral("项目编号")), QStringLiteral("P00251"));
    // Another window's connection writes while the grid is open and shown.
    Database other(dir.dbPath());
    // Both writes go through a second connection and must succeed while the model is loaded and
    // has read a row.
    QVERIFY(other.exec(QStringLiteral("insert into 研究人员 (项目编号) values ('Z')")));
    QVERIFY2(other.exec(QStringLiteral("delete from 研究人员 where 项目编号='P00001'")), qPrintable(other.lastError()));
    // The model keeps its own list of rows: it shows no change until reload.
    QCOMPARE(m.rowCount(), 500);
    // The grid shows the rows as they were read until it is loaded again.
    QVERIFY(m.reload());
    QCOMPARE(m.rowCount(), 500);
    // After reload, P00001 is gone and Z is added, which still makes 500 rows. Z sorts after every
    // P number, so it is the last row.
    QCOMPARE(col(m, 0, QStringLiteral("项目编号")), QStringLiteral("P00002"));
    QCOMPARE(col(m, 499, QStringLiteral("项目编号")), QStringLiteral("Z"));
}

void TestRecordModel::manyRowsReadAsShown()
{
    // 100,000 summaries: loading keeps only ids; rows far apart are read by id.
    ProgramDir dir;
    // The ok flag tells whether the large insert ran, which the shell output alone does not show.
    bool ok = false;
    dir.sqlite(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000)"
        " insert into 项目简表 (项目编号, 项目名称, 资助经费) select printf('N%06d', 100001 - i), '项目' || i, i from n;"),
        &ok);
    QVERIFY(ok);
    Database db(dir.dbPath());
    RecordModel m;
    QVERIFY(m.load(&db, RecordSet::Query::orderedByNumber(kSummary)));
    QCOMPARE(m.rowCount(), 100000);
    // Numbers run backwards (i = 1 gives N100000), so sorted row r holds N(r+1), which came from i
    // = 100000 - r with funding i. Row 12345 gives N012346 and 87655. The rows jump far apart and
    // revisit row 0.
    for (int row : {0, 99999, 50000, 12345, 0}) {
        QCOMPARE(col(m, row, QStringLiteral("项目编号")), QStringLiteral("N%1").arg(row + 1, 6, 10, QLatin1Char('0')));
        QCOMPARE(col(m, row, QStringLiteral("资助经费")), QString::number(100000 - row));
    }
}

void TestRecordModel::lockedReadReportedOnce()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300)"
        " insert into 研究人员 (项目编号) select printf('P%05d', i) from n;"));
    Database db(dir.dbPath());
    RecordModel m;
    QVERIFY(m.load(&db, RecordSet::Query::orderedByNumber(kPeople)));
    // Reading row 0 before the lock means this row has already been read when the lock is taken.
    QCOMPARE(col(m, 0, Schema::kProjectNumber), QStringLiteral("P00001"));
    // Another program holds the file while rows not yet read are shown.
    Database lock(dir.dbPath());
    // The exclusive transaction on a second connection makes every read of rows not yet read fail.
    QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    QSignalSpy failed(&m, &RecordModel::readFailed);
    // A row that cannot be read shows as empty text instead of failing the call.
    QCOMPARE(col(m, 250, Schema::kProjectNumber), QString());
    QCOMPARE(col(m, 150, Schema::kProjectNumber), QString());
    // Told once, from the event loop; the rows already read are still shown.
    QCOMPARE(failed.size(), 0);
    // readFailed is not emitted during the data calls; it comes later from the event loop, once
    // for both failed reads, with a message containing the text checked here.
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY2(failed.at(0).at(0).toString().contains(QStringLiteral("正被其他程序使用")),
             qPrintable(failed.at(0).at(0).toString()));
    QCOMPARE(col(m, 0, Schema::kProjectNumber), QStringLiteral("P00001"));
    QTest::qWait(20);
    // The extra wait shows that no second readFailed follows.
    QCOMPARE(failed.size(), 1);
    QVERIFY(lock.rollback());
    QVERIFY(m.reload());
    // Once the lock is released and the model is loaded again, row 250 can be read.
    QCOMPARE(col(m, 250, Schema::kProjectNumber), QStringLiteral("P00251"));
}

// QTEST_MAIN provides the application and event loop that the delayed readFailed signal and
// QTRY_COMPARE depend on.
QTEST_MAIN(TestRecordModel)
#include "tst_recordmodel.moc"
