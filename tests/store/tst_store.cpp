// The database connection and keyset record sets against real files.

#include "common/fixture.h"
#include "common/otherprogram.h"
#include "store/database.h"
#include "store/recordset.h"
#include "store/schema.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>

#include <sqlite3.h>

class TestStore : public QObject
{
    Q_OBJECT
private slots:
    void schemaMatchesColumnLists();
    void builtDatabaseIsStampedAndEmpty();
    void openNeverCreatesMissingFile();
    void openRefusesForeignFile();
    void openInChinesePathWithBlanks();
    void journalStaysRollback();
    void walKeptByAnotherProgram();
    void keysetNavigation();
    void orderedByNumberThenInsertion();
    void readFieldsNullAndValues();
    void addAndUpdateRow();
    void editCurrentRow();
    void unknownColumnRefused();
    void deleteOneOfTwoIdenticalRows();
    void editOneOfTwoIdenticalRows();
    void quoteInNumberIsBound();
    void openRecordSetNeverLocksOtherWriter();
    void rowDeletedElsewhereReadsAsError();
    void lockedFileGivesClearMessage();
    void transactionRollsBack();
    void writesResumeWhenFileIsBack_data();
    void writesResumeWhenFileIsBack();
    void untrustedOpenIsReadOnly();
    void optimisticWritesRefuseChangedRows_data();
    void optimisticWritesRefuseChangedRows();
    void rowVersionTellsStoredValuesApart_data();
    void rowVersionTellsStoredValuesApart();
    void loneSurrogatesBoundAsReplacement_data();
    void loneSurrogatesBoundAsReplacement();
};

void TestStore::schemaMatchesColumnLists()
{
    // Each ProgramDir is a separate directory holding its own database file, so tests never share
    // rows.
    ProgramDir dir;
    QVERIFY(dir.isValid());
    Database db(dir.dbPath());
    QVERIFY2(db.isOpen(), qPrintable(db.lastError()));
    QStringList tables;
    // Ordering by rowid lists the tables in the order they were created, which must match the
    // order of Schema::allTables().
    db.select(QStringLiteral("select name from sqlite_master where type='table' order by rowid"), {},
              [&](const QSqlQuery &q) { tables << q.value(0).toString(); });
    QStringList expectedTables;
    for (const Schema::Table *t : Schema::allTables())
        expectedTables << t->name;
    QCOMPARE(tables, expectedTables);
    for (const Schema::Table *t : Schema::allTables()) {
        QStringList names, types;
        QList<int> notNull, pk;
        db.select(QStringLiteral("select name, type, \"notnull\", pk from pragma_table_info(?)"), {t->name},
                  [&](const QSqlQuery &q) {
                      names << q.value(0).toString();
                      types << q.value(1).toString();
                      notNull << q.value(2).toInt();
                      pk << q.value(3).toInt();
                  });
        QCOMPARE(names, t->columnNames());
        // Every column must be REAL for Number kinds and TEXT otherwise, with no NOT NULL and no
        // primary key, so any value, including null, can be stored in any column.
        for (int i = 0; i < names.size(); ++i) {
            const bool number = t->columns.at(i).kind == Schema::Kind::Number;
            QCOMPARE(types.at(i), number ? QStringLiteral("REAL") : QStringLiteral("TEXT"));
            QCOMPARE(notNull.at(i), 0);
            QCOMPARE(pk.at(i), 0);
        }
    }
    // The summary table's column count is pinned here, so adding or removing a summary column must
    // also change this number.
    QCOMPARE(Schema::summary().columns.size(), 61);
    // No unique index anywhere: repeated numbers must be storable.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from sqlite_master where type='index' and sql like '%UNIQUE%'")).toInt(), 0);
}

void TestStore::builtDatabaseIsStampedAndEmpty()
{
    // The database file shipped in the program directory must carry the Schema stamps, use the
    // delete journal and have no rows in any of the five tables.
    const QString built = QStringLiteral(LINTORA_PROGRAM_DIR "/kavro.mdb");
    QVERIFY(QFile::exists(built));
    // The values are read by a separate sqlite process, not by Database, so the file itself is
    // checked rather than what a connection reports.
    QCOMPARE(ProgramDir::sqlite(built, QStringLiteral("pragma application_id;")).toInt(), Schema::kApplicationId);
    QCOMPARE(ProgramDir::sqlite(built, QStringLiteral("pragma user_version;")).toInt(), Schema::kSchemaVersion);
    QCOMPARE(ProgramDir::sqlite(built, QStringLiteral("pragma journal_mode;")), QStringLiteral("delete"));
    QCOMPARE(ProgramDir::sqlite(built, QStringLiteral(
        "select (select count(*) from 项目简表)+(select count(*) from 研究人员)+(select count(*) from 研究成果)"
        "+(select count(*) from 论文著)+(select count(*) from 后续项目);")), QStringLiteral("0"));
}

void TestStore::openNeverCreatesMissingFile()
{
    ProgramDir dir;
    const QString missing = dir.file(QStringLiteral("没有的文件.mdb"));
    {
        // Opening a path that does not exist must fail, and the error text must name the file.
        Database db(missing);
        QVERIFY(!db.isOpen());
        QVERIFY(db.lastError().contains(QStringLiteral("没有的文件.mdb")));
        // A RecordSet or exec on a connection that never opened must fail and set an error rather
        // than touch the path.
        RecordSet rs(db);
        QVERIFY(!rs.open(RecordSet::Query::all(Schema::summary().name)));
        QVERIFY(!rs.lastError().isEmpty());
        QVERIFY(!db.exec(QStringLiteral("select 1")));
    }
    QVERIFY(!QFile::exists(missing));
    // Removed between the existence test and the open: still not created.
    Database db2(dir.file(QStringLiteral("sub/x.mdb")));
    QVERIFY(!db2.isOpen());
    QVERIFY(!QFile::exists(dir.file(QStringLiteral("sub/x.mdb"))));
}

void TestStore::openRefusesForeignFile()
{
    ProgramDir dir;
    const QString text = dir.file(QStringLiteral("text.mdb"));
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file has 4096 bytes of 'x' and no SQLite header, so the open must be refused with the
    // Chinese error text rather than treated as an empty database.
    f.write(QByteArray(4096, 'x'));
    f.close();
    Database db(text);
    QVERIFY(!db.isOpen());
    QVERIFY2(db.lastError().contains(QStringLiteral("不是有效的数据库文件")), qPrintable(db.lastError()));
    // A directory path must also be refused.
    Database dirAsDb(dir.dir());
    QVERIFY(!dirAsDb.isOpen());
}

void TestStore::openInChinesePathWithBlanks()
{
    // The path has spaces, '#' and '?', which are special in URIs, so the name must reach the file
    // unchanged.
    ProgramDir dir(QStringLiteral("程序 目录/子 文件夹#1?"));
    QVERIFY(dir.isValid());
    QVERIFY(dir.dbPath().endsWith(QStringLiteral("子 文件夹#1?/kavro.mdb")));
    {
        Database db(dir.dbPath());
        QVERIFY2(db.isOpen(), qPrintable(db.lastError()));
        RecordSet rs(db);
        QVERIFY(rs.open(RecordSet::Query::all(QStringLiteral("研究人员"))));
        rs.addNew();
        rs.setText(QStringLiteral("项目编号"), QStringLiteral("A1"));
        QVERIFY2(rs.update(), qPrintable(rs.lastError()));
    }
    // The separate sqlite process reads the row back from the same path, which proves the
    // connection wrote to that file and not to a file with a changed name.
    QCOMPARE(dir.sqlite(QStringLiteral("select 项目编号 from 研究人员;")), QStringLiteral("A1"));
}

void TestStore::journalStaysRollback()
{
    ProgramDir dir;
    // The file is put into WAL mode before the connection opens, to check that opening switches it
    // back.
    dir.sqlite(QStringLiteral("pragma journal_mode=wal;"));
    {
        Database db(dir.dbPath());
        QVERIFY(db.isOpen());
        QCOMPARE(db.scalar(QStringLiteral("pragma journal_mode")).toString(), QStringLiteral("delete"));
        // In SQLite, synchronous level 2 is FULL.
        QCOMPARE(db.scalar(QStringLiteral("pragma synchronous")).toInt(), 2);
    }
    // After the connection closes, no -wal file may be left beside the database.
    QVERIFY(!QFile::exists(dir.dbPath() + QStringLiteral("-wal")));
}

void TestStore::walKeptByAnotherProgram()
{
    // A database viewer keeps the file in WAL mode: the switch back fails,
    // saving still keeps the row (in the log), and a copy of the file is not
    // begun while the log may hold rows, until the viewer is closed.
    ProgramDir dir;
    OtherProgram viewer;
    // The viewer keeps a read open on the file in WAL mode, so the connection's switch back to the
    // delete journal cannot happen yet.
    QVERIFY(viewer.holdInWalMode(dir.dbPath(), "select count(*) from 项目简表;"));
    Database db(dir.dbPath());
    QVERIFY2(db.isOpen(), qPrintable(db.lastError()));
    QVERIFY2(db.execWrite(QStringLiteral("insert into 项目简表 (项目编号) values (?)"), {QStringLiteral("W-1")}),
             qPrintable(db.lastError()));
    // The separate process sees the row, so the write was stored even though the journal mode
    // could not be changed.
    QCOMPARE(dir.sqlite(QStringLiteral("select 项目编号 from 项目简表;")), QStringLiteral("W-1"));
    // beginCopying must be refused while the viewer holds the WAL, and the failure is
    // Failure::Other, not a row failure.
    QVERIFY(!db.beginCopying());
    QCOMPARE(db.lastFailure().code, int(Failure::Other));
    QVERIFY2(db.lastError().contains(QStringLiteral("WAL")) && db.lastError().contains(dir.dbPath()),
             qPrintable(db.lastError()));
    // A failed beginCopying must leave the connection in autocommit mode, with no transaction left
    // open.
    QVERIFY(sqlite3_get_autocommit(db.handle()));  // nothing left open

    viewer.rollback();
    // Once the viewer has rolled back, beginCopying succeeds and leaves the file in delete mode;
    // the rollback below ends the transaction it opened.
    QVERIFY2(db.beginCopying(), qPrintable(db.lastError()));
    QCOMPARE(db.scalar(QStringLiteral("pragma journal_mode")).toString(), QStringLiteral("delete"));
    QVERIFY(db.rollback());
    QVERIFY(!QFile::exists(dir.dbPath() + QStringLiteral("-wal")));
    QFile file(dir.dbPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(100);
    QCOMPARE(header.size(), 100);
    // In the SQLite file header, bytes 18 and 19 are the write and read format versions; 1 means
    // rollback journal and 2 would mean WAL.
    QCOMPARE(int(header.at(18)), 1);  // the file says: rollback journal
    QCOMPARE(int(header.at(19)), 1);
}

void TestStore::keysetNavigation()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究人员(项目编号,人员姓名) values ('1','甲'),('2','乙'),('3','丙');"));
    Database db(dir.dbPath());
    RecordSet rs(db);
    QVERIFY(rs.open(RecordSet::Query::all(QStringLiteral("研究人员"))));
    // The three rows inserted above are counted, and the set starts on the first row, not before
    // it.
    QCOMPARE(rs.count(), 3);
    QVERIFY(!rs.eof());
    QCOMPARE(rs.value(QStringLiteral("人员姓名")).toString(), QStringLiteral("甲"));
    rs.moveNext();
    QCOMPARE(rs.value(QStringLiteral("人员姓名")).toString(), QStringLiteral("乙"));
    rs.moveLast();
    QCOMPARE(rs.value(QStringLiteral("人员姓名")).toString(), QStringLiteral("丙"));
    rs.moveNext();
    // Moving past the last row gives eof, and value() then returns an invalid QVariant, not a null
    // one.
    QVERIFY(rs.eof());
    QVERIFY(!rs.value(QStringLiteral("人员姓名")).isValid());
    rs.moveFirst();
    // Index 0 reads 项目编号 ("1") and index 1 is 人员姓名, so fields follow the table's column order.
    QCOMPARE(rs.value(0).toString(), QStringLiteral("1"));
    QCOMPARE(rs.fieldCount(), 6);
    QCOMPARE(rs.fieldName(1), QStringLiteral("人员姓名"));

    RecordSet empty(db);
    QVERIFY(empty.open(RecordSet::Query::all(QStringLiteral("论文著"))));
    QCOMPARE(empty.count(), 0);
    QVERIFY(empty.eof());
    // An empty set starts at eof, and deleteCurrent fails because there is no current row.
    QVERIFY(!empty.deleteCurrent());

    RecordSet one(db);
    // forNumber keeps only the rows whose 项目编号 equals the given value, here the single row '2'.
    QVERIFY(one.open(RecordSet::Query::forNumber(QStringLiteral("研究人员"), QStringLiteral("2"))));
    QCOMPARE(one.count(), 1);
    QCOMPARE(one.value(QStringLiteral("人员姓名")).toString(), QStringLiteral("乙"));

    RecordSet bad(db);
    // Opening a table that does not exist fails, and the error names the table.
    QVERIFY(!bad.open(RecordSet::Query::all(QStringLiteral("没有的表"))));
    QVERIFY(bad.lastError().contains(QStringLiteral("没有的表")));
}

void TestStore::orderedByNumberThenInsertion()
{
    ProgramDir dir;
    // Code point order: "10" < "9" < "A" < "a" < "项"; null first; equal numbers in insertion order.
    dir.sqlite(QStringLiteral(
        "insert into 后续项目(项目编号,后续项目名称) values ('9','a'),('项','b'),('10','c'),(null,'d'),"
        "('9','e'),('a','f'),('A','g'),('','h'),('9','i');"));
    Database db(dir.dbPath());
    RecordSet rs(db);
    // Tracing the rows: null gives d, '' gives h, '10' gives c, the three '9' rows give a, e, i in
    // insertion order, then 'A' g, 'a' f and '项' b, which spells "dhcaeigfb".
    QVERIFY(rs.open(RecordSet::Query::orderedByNumber(QStringLiteral("后续项目"))));
    QString names;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        names += rs.value(QStringLiteral("后续项目名称")).toString();
    QCOMPARE(names, QStringLiteral("dhcaeigfb"));
}

void TestStore::readFieldsNullAndValues()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 后续项目(项目编号,后续项目名称,获得经费) values ('x','',12.5);"));
    Database db(dir.dbPath());
    RecordSet rs(db);
    QVERIFY(rs.open(RecordSet::Query::all(QStringLiteral("后续项目"))));
    // A column that exists but holds null gives a valid QVariant that is null.
    const QVariant nullCol = rs.value(QStringLiteral("项目主管部门"));
    QVERIFY(nullCol.isValid());
    QVERIFY(nullCol.isNull());
    const QVariant empty = rs.value(QStringLiteral("后续项目名称"));
    // Empty text stays non-null, which keeps it apart from the null column above.
    QVERIFY(!empty.isNull());
    QCOMPARE(empty.toString(), QString());
    QCOMPARE(rs.value(QStringLiteral("获得经费")).toDouble(), 12.5);
    // A column name the table does not have gives an invalid QVariant.
    QVERIFY(!rs.value(QStringLiteral("没有的列")).isValid());
}

void TestStore::addAndUpdateRow()
{
    ProgramDir dir;
    Database db(dir.dbPath());
    RecordSet rs(db);
    QVERIFY(rs.open(RecordSet::Query::all(QStringLiteral("后续项目"))));
    rs.addNew();
    // addNew puts the set into adding mode until update or cancelUpdate.
    QVERIFY(rs.isAdding());
    rs.setText(QStringLiteral("项目编号"), QStringLiteral("N1"));
    rs.setNumber(QStringLiteral("获得经费"), 3);
    rs.setText(QStringLiteral("后续项目名称"), QStringLiteral(" 带空格 "));
    // After update the set leaves adding mode, and the new row becomes the current row, as the
    // next reads show.
    QVERIFY(rs.update());
    QVERIFY(!rs.isAdding());
    QCOMPARE(rs.count(), 1);
    QVERIFY(!rs.eof());
    QCOMPARE(rs.value(QStringLiteral("项目编号")).toString(), QStringLiteral("N1"));
    // setNumber(…, 3) is stored as real 3.0, the spaces in the text are kept, and a column never
    // set stays null.
    QCOMPARE(dir.sqlite(QStringLiteral(
                 "select 项目编号||'|'||typeof(获得经费)||'|'||获得经费||'|'||后续项目名称||'|'||typeof(项目主管部门) from 后续项目;")),
             QStringLiteral("N1|real|3.0| 带空格 |null"));

    // A row begun but never stored leaves no trace.
    rs.addNew();
    rs.setText(QStringLiteral("项目编号"), QStringLiteral("N2"));
    // cancelUpdate drops the pending row, so the table still holds one row.
    rs.cancelUpdate();
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 后续项目;")), QStringLiteral("1"));
}

void TestStore::editCurrentRow()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究人员(项目编号,人员姓名) values ('1','甲'),('2','乙');"));
    Database db(dir.dbPath());
    RecordSet rs(db);
    QVERIFY(rs.open(RecordSet::Query::orderedByNumber(QStringLiteral("研究人员"))));
    // With no addNew, setText and setNull change the current row (here '2'), and update writes
    // only that row.
    rs.moveNext();
    rs.setText(QStringLiteral("人员姓名"), QStringLiteral("丁"));
    rs.setNull(QStringLiteral("备注"));
    QVERIFY(rs.update());
    QCOMPARE(rs.value(QStringLiteral("人员姓名")).toString(), QStringLiteral("丁"));
    QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(人员姓名,',') from 研究人员;")), QStringLiteral("甲,丁"));
}

void TestStore::unknownColumnRefused()
{
    ProgramDir dir;
    Database db(dir.dbPath());
    RecordSet rs(db);
    QVERIFY(rs.open(RecordSet::Query::all(QStringLiteral("研究人员"))));
    rs.addNew();
    rs.setText(QStringLiteral("不存在"), QStringLiteral("x"));
    // An assignment to a column the table lacks makes update fail, the error names the column, and
    // no row is inserted.
    QVERIFY(!rs.update());
    QVERIFY(rs.lastError().contains(QStringLiteral("不存在")));
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 研究人员;")), QStringLiteral("0"));
}

void TestStore::deleteOneOfTwoIdenticalRows()
{
    ProgramDir dir;
    // Two rows are identical in every column, so only their rowid tells them apart.
    dir.sqlite(QStringLiteral("insert into 研究人员(项目编号,人员姓名) values ('1','甲'),('1','甲'),('2','乙');"));
    Database db(dir.dbPath());
    RecordSet rs(db);
    QVERIFY(rs.open(RecordSet::Query::orderedByNumber(QStringLiteral("研究人员"))));
    // Deleting the first '1' row leaves the current position on the next row, the other '甲'.
    QVERIFY(rs.deleteCurrent());
    QCOMPARE(rs.count(), 2);
    QVERIFY(!rs.eof());
    QCOMPARE(rs.value(QStringLiteral("人员姓名")).toString(), QStringLiteral("甲"));
    // Only one of the duplicates was removed, so the delete targeted a single row and not every
    // row with the same values.
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 研究人员 where 项目编号='1';")), QStringLiteral("1"));
    rs.moveLast();
    QVERIFY(rs.deleteCurrent());
    // Deleting the last row leaves the set at eof.
    QVERIFY(rs.eof());
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 研究人员;")), QStringLiteral("1"));
}

void TestStore::editOneOfTwoIdenticalRows()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究人员(项目编号,人员姓名) values ('1','甲'),('1','甲');"));
    Database db(dir.dbPath());
    RecordSet rs(db);
    QVERIFY(rs.open(RecordSet::Query::all(QStringLiteral("研究人员"))));
    rs.moveLast();
    rs.setText(QStringLiteral("人员姓名"), QStringLiteral("乙"));
    // Only the second of the two identical rows (rowid order) changes to 乙.
    QVERIFY(rs.update());
    QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(人员姓名,',') from (select 人员姓名 from 研究人员 order by rowid);")),
             QStringLiteral("甲,乙"));
}

void TestStore::quoteInNumberIsBound()
{
    ProgramDir dir;
    // If this number were pasted into the SQL text, its quotes would close the string and the
    // condition would match every row; the count of 0 shows it is bound as one value.
    const QString tricky = QStringLiteral("A'1' or '1'='1");
    dir.sqlite(QStringLiteral("insert into 研究人员(项目编号) values ('B2'),('C3');"));
    Database db(dir.dbPath());
    RecordSet rs(db);
    QVERIFY(rs.open(RecordSet::Query::forNumber(QStringLiteral("研究人员"), tricky)));
    QCOMPARE(rs.count(), 0);
    rs.addNew();
    rs.setText(QStringLiteral("项目编号"), tricky);
    QVERIFY(rs.update());
    RecordSet again(db);
    QVERIFY(again.open(RecordSet::Query::forNumber(QStringLiteral("研究人员"), tricky)));
    QCOMPARE(again.count(), 1);
    QCOMPARE(again.value(QStringLiteral("项目编号")).toString(), tricky);
    // The two seeded rows and the one added with the tricky number make three.
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 研究人员;")), QStringLiteral("3"));
}

void TestStore::openRecordSetNeverLocksOtherWriter()
{
    ProgramDir dir;
    QString values;
    for (int i = 0; i < 500; ++i)
        values += QStringLiteral("%1('%2','名')").arg(i ? QStringLiteral(",") : QString()).arg(i);
    dir.sqlite(QStringLiteral("insert into 研究人员(项目编号,人员姓名) values %1;").arg(values));
    Database browser(dir.dbPath());
    RecordSet held(browser);
    QVERIFY(held.open(RecordSet::Query::orderedByNumber(QStringLiteral("研究人员"))));
    // Moving the held set into the middle of its rows, and reading one, must not leave a read lock
    // on the file.
    held.moveTo(250);
    QVERIFY(held.value(QStringLiteral("人员姓名")).isValid());

    // Another window (connection) writes while the first holds its record set.
    Database entry(dir.dbPath());
    RecordSet rs(entry);
    QVERIFY(rs.open(RecordSet::Query::all(QStringLiteral("研究人员"))));
    QElapsedTimer t;
    t.start();
    rs.addNew();
    rs.setText(QStringLiteral("项目编号"), QStringLiteral("new"));
    QVERIFY2(rs.update(), qPrintable(rs.lastError()));
    QVERIFY(rs.deleteCurrent());
    // The insert and delete through the second connection must finish within a second, which they
    // would not if the held set's connection blocked them.
    QVERIFY2(t.elapsed() < 1000, "a write waited for a lock");
    // And another process too.
    bool ok = false;
    // A separate sqlite process must also be able to write while the set is held.
    ProgramDir::sqlite(dir.dbPath(), QStringLiteral("delete from 研究人员 where 项目编号='3';"), &ok);
    QVERIFY(ok);
    // The held set still reads its rows; the deleted one reads as gone.
    held.moveTo(0);
    // In code point order '0' sorts first, so index 0 still reads "0" after row '3' was deleted.
    QCOMPARE(held.value(QStringLiteral("项目编号")).toString(), QStringLiteral("0"));
}

void TestStore::rowDeletedElsewhereReadsAsError()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 研究人员(项目编号) values ('1');"));
    Database db(dir.dbPath());
    RecordSet rs(db);
    QVERIFY(rs.open(RecordSet::Query::all(QStringLiteral("研究人员"))));
    dir.sqlite(QStringLiteral("delete from 研究人员;"));
    rs.moveFirst();
    // The set still holds the deleted row's key; reading it gives an invalid value and sets
    // lastError instead of reading another row.
    QVERIFY(!rs.value(QStringLiteral("项目编号")).isValid());
    QVERIFY(!rs.lastError().isEmpty());
}

void TestStore::lockedFileGivesClearMessage()
{
    ProgramDir dir;
    Database holder(dir.dbPath());
    // The open transaction with an insert keeps a write lock on the file, so the other
    // connection's write cannot proceed.
    QVERIFY(holder.begin());
    QVERIFY(holder.exec(QStringLiteral("insert into 研究人员(项目编号) values ('held')")));
    Database db(dir.dbPath());
    RecordSet rs(db);
    QVERIFY(rs.open(RecordSet::Query::all(QStringLiteral("研究人员"))));
    rs.addNew();
    rs.setText(QStringLiteral("项目编号"), QStringLiteral("x"));
    QVERIFY(!rs.update());
    // The refusal must give the Chinese "in use" message and the database path.
    QVERIFY2(rs.lastError().contains(QStringLiteral("正被其他程序使用")), qPrintable(rs.lastError()));
    QVERIFY(rs.lastError().contains(dir.dbPath()));
    QVERIFY(holder.rollback());
    // The pending row's assignments survive the failed update, so the same update succeeds once
    // the holder rolls back.
    QVERIFY(rs.update());  // the assignment survived the failure: retry works
    QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(项目编号) from 研究人员;")), QStringLiteral("x"));
}

void TestStore::transactionRollsBack()
{
    ProgramDir dir;
    Database db(dir.dbPath());
    {
        // Leaving this scope without commit rolls the insert back, so the table stays empty.
        Transaction tx(db);
        QVERIFY(tx.isActive());
        QVERIFY(db.exec(QStringLiteral("insert into 研究人员(项目编号) values (?)"), {QStringLiteral("t")}));
    }
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 研究人员;")), QStringLiteral("0"));
    {
        Transaction tx(db);
        QVERIFY(db.exec(QStringLiteral("insert into 研究人员(项目编号) values (?)"), {QStringLiteral("t")}));
        // commit makes the insert lasting, so the count goes to 1.
        QVERIFY(tx.commit());
    }
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 研究人员;")), QStringLiteral("1"));
}

void TestStore::writesResumeWhenFileIsBack_data()
{
    QTest::addColumn<QString>("fault");
    // The row names say what each fault does: the first makes the header mark the file read-only,
    // the second takes the file away from its path for a while.
    QTest::newRow("header marks the file read-only") << "read-only header";
    QTest::newRow("file moved away and back") << "moved";
}

void TestStore::writesResumeWhenFileIsBack()
{
    // A connection that met the fault writes again once the fault is gone,
    // with the same record set and no window reopened; the failed write
    // stored nothing, the repeated one stores the row once.
    QFETCH(QString, fault);
    ProgramDir dir;
    Database db(dir.dbPath());
    RecordSet rs(db);
    QVERIFY(rs.open(RecordSet::Query::all(QStringLiteral("研究人员"))));
    rs.addNew();
    rs.setText(QStringLiteral("项目编号"), QStringLiteral("back"));
    const QString away = dir.dbPath() + QStringLiteral(".away");
    if (fault == QLatin1String("read-only header"))
        QVERIFY(ProgramDir::setWriteVersion(dir.dbPath(), 3));
    else
        QVERIFY(QFile::rename(dir.dbPath(), away));
    // Each failing update names the file, and the repeated attempt is refused too while the fault
    // lasts.
    QVERIFY(!rs.update());
    QVERIFY2(rs.lastError().contains(dir.dbPath()), qPrintable(rs.lastError()));
    QVERIFY(!rs.update());  // still refused while the fault lasts
    if (fault == QLatin1String("read-only header"))
        QVERIFY(ProgramDir::setWriteVersion(dir.dbPath(), 1));
    else
        QVERIFY(QFile::rename(away, dir.dbPath()));
    // The same RecordSet and connection must write once the fault is gone, storing the row only
    // once.
    QVERIFY2(rs.update(), qPrintable(rs.lastError()));
    QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(项目编号) from 研究人员;")), QStringLiteral("back"));
    QCOMPARE(rs.count(), 1);
    // Reading goes on on the same connection.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from 研究人员")).toInt(), 1);
}

void TestStore::untrustedOpenIsReadOnly()
{
    ProgramDir dir;
    // The trigger would empty 研究人员 if an insert into 论文著 ran, and the view reads 研究人员, so both
    // would show code from the file being run.
    dir.sqlite(QStringLiteral("insert into 研究人员(项目编号) values ('1');"
                              "create trigger t after insert on 论文著 begin delete from 研究人员; end;"
                              "create view v as select * from 研究人员;"));
    // The whole file is read before the untrusted open, so the check below can prove that not one
    // byte changed.
    const QByteArray before = [&] { QFile f(dir.dbPath()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    {
        Database db(dir.dbPath(), Database::Mode::ReadOnlyUntrusted);
        QVERIFY2(db.isOpen(), qPrintable(db.lastError()));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 研究人员")).toInt(), 1);
        // Both writes must be refused in this mode, so the trigger never fires.
        QVERIFY(!db.exec(QStringLiteral("insert into 论文著(项目编号) values ('x')")));
        QVERIFY(!db.exec(QStringLiteral("delete from 研究人员")));
        QVERIFY(!db.scalar(QStringLiteral("select count(*) from v")).isValid());  // views do not run
    }
    QFile f(dir.dbPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // Opening a missing file in untrusted mode must fail and must not create the file.
    Database missing(dir.file(QStringLiteral("none.mdb")), Database::Mode::ReadOnlyUntrusted);
    QVERIFY(!missing.isOpen());
    QVERIFY(!QFile::exists(dir.file(QStringLiteral("none.mdb"))));
}

void TestStore::optimisticWritesRefuseChangedRows_data()
{
    QTest::addColumn<QString>("meanwhile");  // what another program does after the row was read
    QTest::addColumn<bool>("guarded");       // the write expects the version read
    QTest::addColumn<int>("code");           // the failure of every write of the row
    QTest::addColumn<QString>("remaining");  // names left after a failed write, in rowid order
    QTest::newRow("nothing") << "" << true << int(Failure::None) << "";
    // In the "changed elsewhere" row, the other program renames rowid 2, so a guarded write must
    // fail with RowChanged and leave 甲,丙.
    QTest::newRow("changed elsewhere") << "update 研究人员 set 人员姓名='丙' where rowid=2;" << true
                                       << int(Failure::RowChanged) << "甲,丙";
    // The last row deleted and a new one stored: SQLite hands the new row the same rowid.
    QTest::newRow("id taken over by a new row")
        << "delete from 研究人员 where rowid=2; insert into 研究人员(项目编号,人员姓名) values ('9','新');" << true
        << int(Failure::RowChanged) << "甲,新";
    // When rowid 2 is deleted, a write must fail with RowGone, and only 甲 is left, guarded or not.
    QTest::newRow("gone") << "delete from 研究人员 where rowid=2;" << true << int(Failure::RowGone) << "甲";
    // Without expectVersion, an edit overwrites the other program's change and succeeds.
    QTest::newRow("changed elsewhere, unguarded") << "update 研究人员 set 人员姓名='丙' where rowid=2;" << false
                                                  << int(Failure::None) << "";
    QTest::newRow("gone, unguarded") << "delete from 研究人员 where rowid=2;" << false << int(Failure::RowGone) << "甲";
}

void TestStore::optimisticWritesRefuseChangedRows()
{
    // An edit, a delete and a replacement of the second of two rows read
    // before another program acts: each fails with the code callers decide
    // on and leaves the table as the other program left it.
    QFETCH(QString, meanwhile);
    QFETCH(bool, guarded);
    QFETCH(int, code);
    QFETCH(QString, remaining);
    enum Write { Edit, Delete, Replace };
    // Each write kind runs on a fresh directory and table, so one kind's outcome cannot affect the
    // next.
    for (const Write write : {Edit, Delete, Replace}) {
        ProgramDir dir;
        dir.sqlite(QStringLiteral("insert into 研究人员(项目编号,人员姓名) values ('1','甲'),('2','乙');"));
        Database db(dir.dbPath());
        RecordSet rs(db);
        QVERIFY(rs.open(RecordSet::Query::all(QStringLiteral("研究人员"))));
        rs.moveLast();
        const qint64 id = rs.rowId();
        QVERIFY(!rs.rowValues(id).isEmpty());
        // The version is taken before the other program acts; an empty version would make the
        // guard meaningless.
        const QByteArray version = rs.rowVersion(id);
        QVERIFY(!version.isEmpty());
        if (!meanwhile.isEmpty())
            dir.sqlite(meanwhile);
        // expectVersion makes the next write of this row check the stored version against the one
        // read.
        if (guarded)
            rs.expectVersion(id, version);
        bool ok = false;
        switch (write) {
        case Edit:
            rs.setText(QStringLiteral("人员姓名"), QStringLiteral("改"));
            ok = rs.update();
            break;
        case Delete:
            ok = rs.deleteCurrent();
            break;
        case Replace: {
            // replaceCurrent gets the new 人员姓名 and the list of every other field to keep.
            QStringList keep = rs.fieldNames();
            keep.removeAll(QStringLiteral("人员姓名"));
            ok = rs.replaceCurrent({{QStringLiteral("人员姓名"), QStringLiteral("改")}}, keep);
            break;
        }
        }
        QCOMPARE(ok, code == Failure::None);
        QCOMPARE(rs.lastFailure().code, code);
        if (code == Failure::RowChanged)
            QVERIFY(rs.lastError().contains(QStringLiteral("其他窗口中被修改")));
        if (code == Failure::RowGone)
            QVERIFY2(rs.lastError().contains(QStringLiteral("已不在数据库中")), qPrintable(rs.lastError()));
        QString expected = remaining;
        // On success the table shows the write itself: Delete leaves 甲, and Edit and Replace leave
        // 甲,改.
        if (code == Failure::None)
            expected = write == Delete ? QStringLiteral("甲") : QStringLiteral("甲,改");
        QCOMPARE(dir.sqlite(QStringLiteral("select group_concat(人员姓名,',') from (select 人员姓名 from 研究人员 order by rowid);")),
                 expected);
        // A delete that found the row gone takes it out as a delete does; any
        // other failure keeps the record set as it was.
        const bool takenOut = write == Delete && (code == Failure::None || code == Failure::RowGone);
        QCOMPARE(rs.count(), takenOut ? 1 : 2);
        // The first key is always rowid 1, which no case touches.
        QCOMPARE(rs.rowIdAt(0), qint64(1));
        if (takenOut)
            QVERIFY(rs.eof());
        else if (code != Failure::None)
            QCOMPARE(rs.rowId(), id);
    }
}

void TestStore::rowVersionTellsStoredValuesApart_data()
{
    // Pairs of stored values that look alike once read into the program.
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // SQL literals are spliced into the insert as given; each pair looks alike once read into the
    // program, and the two values must still get different versions.
    QTest::newRow("empty blob, null") << "x''" << "NULL";
    QTest::newRow("empty blob, empty text") << "x''" << "''";
    QTest::newRow("empty text, null") << "''" << "NULL";
    QTest::newRow("invalid UTF-8, other invalid bytes") << "cast(x'ff61' as text)" << "cast(x'fe61' as text)";
    QTest::newRow("invalid UTF-8, U+FFFD") << "cast(x'ff61' as text)" << "'\uFFFDa'";
    QTest::newRow("text with NUL, other tail") << "cast(x'610062' as text)" << "cast(x'610063' as text)";
    QTest::newRow("text, blob of its bytes") << "'甲'" << "cast('甲' as blob)";
    QTest::newRow("integer, real") << "1" << "1.0";
    QTest::newRow("negative zero, zero") << "-0.0" << "0.0";
    // "0.1 + 0.2" and "0.3" are reals one ulp apart, so their versions must differ.
    QTest::newRow("reals one ulp apart") << "0.1 + 0.2" << "0.3";
    // The two integers are just above 2^53 and differ by one, which a double cannot tell apart, so
    // the versions must be taken from the stored integers.
    QTest::newRow("large integers") << "9007199254740993" << "9007199254740992";
}

void TestStore::rowVersionTellsStoredValuesApart()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    ProgramDir dir;
    // A column of no type keeps every storage class as given.
    dir.sqlite(QStringLiteral("create table t (v); insert into t values (%1), (%2), (%1);").arg(a, b));
    Database db(dir.dbPath());
    QVector<QByteArray> versions;
    // rowVersionOf returns an SQL expression over the given columns, which is spliced into the
    // select and evaluated by SQLite for each row.
    QVERIFY(db.select(QStringLiteral("select %1 from t order by rowid").arg(Database::rowVersionOf({QStringLiteral("v")})), {},
                      [&](const QSqlQuery &q) { versions << q.value(0).toByteArray(); }));
    QCOMPARE(versions.size(), 3);
    QVERIFY(!versions.at(0).isEmpty());
    QVERIFY(versions.at(0) != versions.at(1));
    QCOMPARE(versions.at(2), versions.at(0));
}

void TestStore::loneSurrogatesBoundAsReplacement_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    // 0xD800 and 0xDC00 are the first high and the first low surrogate code units.
    const QChar high(0xD800), low(0xDC00);
    const QString fffd(QChar::ReplacementCharacter);
    QTest::newRow("high half, then a letter") << (QStringLiteral("AB") + high + QStringLiteral("CD"))
                                              << (QStringLiteral("AB") + fffd + QStringLiteral("CD"));
    QTest::newRow("low half first") << (QString(low) + QStringLiteral("甲")) << (fffd + QStringLiteral("甲"));
    QTest::newRow("high half last") << (QStringLiteral("甲") + high) << (QStringLiteral("甲") + fffd);
    QTest::newRow("pair kept") << QStringLiteral("A😀B") << QStringLiteral("A😀B");
    // A low half before a high half is not a pair, so each half is replaced on its own.
    QTest::newRow("reversed pair") << (QString(low) + high) << (fffd + fffd);
}

void TestStore::loneSurrogatesBoundAsReplacement()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    ProgramDir dir;
    Database db(dir.dbPath());
    QVERIFY(db.exec(QStringLiteral("insert into 研究人员 (项目编号, 人员姓名) values ('1', ?)"), {text}));
    // The expected hex is the UTF-8 of the expected text, so each lone surrogate must be stored as
    // the three bytes of U+FFFD, EF BF BD, while a real pair such as 😀 stays unchanged.
    QCOMPARE(dir.sqlite(QStringLiteral("select hex(人员姓名) from 研究人员;")),
             QString::fromLatin1(stored.toUtf8().toHex().toUpper()));
}

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
