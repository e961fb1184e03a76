// The versions of the database: the file the build makes is the definition,
// a file of an earlier version is upgraded when it is opened (all or nothing,
// even when the program is killed in the middle), and a file of a later
// version is refused with nothing written.
//
// The later version is a definition of this test's own that adds a column
// and a table, with a step that fills the table: nothing outside the
// definition is told of them. The earlier version is a real database of the
// program's first version, kept beside this test with rows in every table.

#include "common/files.h"
#include "common/fixture.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/receivingrun.h"
#include "store/runresults.h"
#include "store/schemafiles.h"
#include "store/uploadstore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "browse/browserwindow.h"
#include "shell/windowregistry.h"

#include <sqlite3.h>

#include <cstring>
#include <unistd.h>

namespace {

const QString kFirstVersion = QStringLiteral(LINTORA_SOURCE_DIR "/tests/store/data/version1.mdb");
const QString kNewColumn = QStringLiteral("数字对象标识");
const QString kNewTable = QStringLiteral("测试附表");

// The program's definition with one version more: a column at the end of
// 论文著, a table with an index, and a step that fills the table from the
// summaries.
const Schema::Definition &laterDefinition()
{
    static const Schema::Definition later = [] {
        using Schema::Kind;
        const int v = Schema::program().version() + 1;
        QVector<Schema::Table> tables;
        QStringList order;
        for (const Schema::Table *t : Schema::program().tables())
            tables << *t;
        for (const Schema::Table *t : Schema::program().importOrder())
            order << t->name;
        for (Schema::Table &t : tables)
            if (t.name == Schema::program().table(QStringLiteral("论文著"))->name)
                t.columns << Schema::Column{kNewColumn, Kind::Text, v};
        tables << Schema::Table{kNewTable,
                                {{QStringLiteral("项目编号"), Kind::Text, v}, {QStringLiteral("说明"), Kind::Text, v},
                                 {QStringLiteral("数量"), Kind::Number, v}},
                                {{kNewTable + QStringLiteral("_项目编号"), {QStringLiteral("项目编号")}, v}},
                                v};
        order << kNewTable;
        const QString fill = QStringLiteral("INSERT INTO %1 (项目编号, 说明) SELECT 项目编号, '升级时填入' FROM 项目简表")
                                 .arg(Database::ident(kNewTable));
        return Schema::Definition(v, tables, order, {{v, {fill}}});
    }();
    return later;
}

// Every stored value of the tables of definition in db, with its storage
// class and its exact bytes (or the shortest text that reads back as the same
// double), row by row: what must not change.
QString storedValues(const QString &db, const Schema::Definition &definition)
{
    QString sql;
    for (const Schema::Table *t : definition.tables()) {
        QStringList values;
        for (const Schema::Column &c : t->columns)
            values << QStringLiteral("typeof(%1) || ':' || CASE typeof(%1) WHEN 'real' THEN printf('%!.17g', %1) "
                                     "ELSE ifnull(hex(%1), '') END")
                          .arg(Database::ident(c.name));
        sql += QStringLiteral("SELECT '%1', rowid, %2 FROM %3 ORDER BY rowid;\n")
                   .arg(t->name, values.join(QStringLiteral(", ")), Database::ident(t->name));
    }
    bool ok = false;
    const QString out = ProgramDir::sqlite(db, sql, &ok);
    return ok ? out : QStringLiteral("(unreadable)");
}

// The rows of the tables as stored, without their row ids, sorted: what an
// import must bring exactly (it copies in project-number order).
QStringList rowsAsStored(const QString &db, const QVector<UploadStore::ImportTable> &tables)
{
    QString sql;
    for (const UploadStore::ImportTable &t : tables) {
        QStringList values;
        for (const QString &c : t.columns)
            values << QStringLiteral("typeof(%1) || ':' || CASE typeof(%1) WHEN 'real' THEN printf('%!.17g', %1) "
                                     "ELSE ifnull(hex(%1), '') END")
                          .arg(Database::ident(c));
        sql += QStringLiteral("SELECT '%1', %2 FROM %3;\n").arg(t.table, values.join(QStringLiteral(", ")), Database::ident(t.table));
    }
    QStringList rows = ProgramDir::sqlite(db, sql).split(QLatin1Char('\n'));
    rows.sort();
    return rows;
}

// The receiving run of the program over these files into the local
// database, every question answered 追加.
QVector<UploadStore::FileOutcome> receive(const QString &local, const QStringList &files)
{
    UploadStore::ReceivingRun run(local, files);
    UploadStore::ReceivingRun::DirectDriver driver;
    run.run(driver);
    return run.outcomes();
}

QString schemaText(const QString &db)
{
    return ProgramDir::sqlite(db, QStringLiteral("PRAGMA user_version; SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name;"));
}

// The definition of the kept database's version, the first.
const Schema::Definition &firstVersion()
{
    static const Schema::Definition first = Schema::program().at(1);
    return first;
}

// What the file must hold after the upgrade to definition (the program's,
// or laterDefinition()): the values of the first version as they were,
// every column added since at the end of its table and empty, the table of
// laterDefinition() filled by its step, the version stamped.
void checkUpgraded(const QString &db, const QString &valuesBefore,
                   const Schema::Definition &definition = laterDefinition())
{
    QCOMPARE(storedValues(db, firstVersion()), valuesBefore);
    QCOMPARE(ProgramDir::sqlite(db, QStringLiteral("PRAGMA user_version;")).toInt(), definition.version());
    QCOMPARE(ProgramDir::sqlite(db, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
    for (const Schema::Table *t : definition.tables()) {
        if (t->since > 1)
            continue;
        QStringList columns;
        for (const Schema::Column &c : t->columns)
            columns << c.name + QLatin1Char(' ') + c.declaredType();
        QCOMPARE(ProgramDir::sqlite(db, QStringLiteral("SELECT name || ' ' || type FROM pragma_table_info('%1');").arg(t->name))
                     .split(QLatin1Char('\n')),
                 columns);
        for (const Schema::Column &c : t->columns)
            if (c.since > 1)
                QCOMPARE(ProgramDir::sqlite(db, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NOT NULL;")
                                                    .arg(Database::ident(t->name), Database::ident(c.name))),
                         QStringLiteral("0"));
    }
    if (!definition.table(kNewTable))
        return;
    // The new table with its index, filled by the step.
    QCOMPARE(ProgramDir::sqlite(db, QStringLiteral("SELECT group_concat(name || ' ' || type, ',') FROM pragma_table_info('%1');").arg(kNewTable)),
             QStringLiteral("项目编号 TEXT,说明 TEXT,数量 REAL"));
    QCOMPARE(ProgramDir::sqlite(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = '%1';").arg(kNewTable)),
             QStringLiteral("1"));
    QCOMPARE(ProgramDir::sqlite(db, QStringLiteral("SELECT (SELECT count(*) FROM %1) = (SELECT count(*) FROM 项目简表);").arg(kNewTable)),
             QStringLiteral("1"));
}

// ---- The child: opens the file with the later definition in place, on a
// file system layer that ends the process at its n-th write, sync, truncate
// or delete (as a kill or a power cut would at that moment). ----

sqlite3_vfs *g_real = nullptr;
int g_changesLeft = 0;

void changeOnDisk()
{
    if (--g_changesLeft < 0)
        _exit(9);
}

struct DyingFile {
    sqlite3_file base;
    sqlite3_file *real;
};

sqlite3_file *realOf(sqlite3_file *f)
{
    return reinterpret_cast<DyingFile *>(f)->real;
}

int dyingClose(sqlite3_file *f)
{
    const int rc = realOf(f)->pMethods ? realOf(f)->pMethods->xClose(realOf(f)) : SQLITE_OK;
    sqlite3_free(realOf(f));
    return rc;
}
int dyingRead(sqlite3_file *f, void *p, int n, sqlite3_int64 o) { return realOf(f)->pMethods->xRead(realOf(f), p, n, o); }
int dyingWrite(sqlite3_file *f, const void *p, int n, sqlite3_int64 o)
{
    changeOnDisk();
    return realOf(f)->pMethods->xWrite(realOf(f), p, n, o);
}
int dyingTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    changeOnDisk();
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int dyingSync(sqlite3_file *f, int flags)
{
    changeOnDisk();
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int dyingSize(sqlite3_file *f, sqlite3_int64 *size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int dyingLock(sqlite3_file *f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int dyingUnlock(sqlite3_file *f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int dyingReserved(sqlite3_file *f, int *out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
int dyingControl(sqlite3_file *f, int op, void *arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); }
int dyingSector(sqlite3_file *f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int dyingCharacteristics(sqlite3_file *f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }

// Version 1 of the methods: no shared memory, no memory map (the rollback
// journal needs neither).
const sqlite3_io_methods kDyingMethods = {1,         dyingClose,   dyingRead,   dyingWrite, dyingTruncate,
                                          dyingSync, dyingSize,    dyingLock,   dyingUnlock, dyingReserved,
                                          dyingControl, dyingSector, dyingCharacteristics};

int dyingOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *real = static_cast<sqlite3_file *>(sqlite3_malloc(g_real->szOsFile));
    std::memset(real, 0, size_t(g_real->szOsFile));
    auto *dying = reinterpret_cast<DyingFile *>(file);
    dying->real = real;
    const int rc = g_real->xOpen(g_real, name, real, flags, outFlags);
    file->pMethods = rc == SQLITE_OK ? &kDyingMethods : nullptr;
    if (rc != SQLITE_OK)
        sqlite3_free(real);
    Q_UNUSED(vfs);
    return rc;
}

int dyingDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    changeOnDisk();
    return g_real->xDelete(g_real, name, syncDir);
}

int upgradeDyingAt(const QString &path, int changes)
{
    g_real = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs dying = *g_real;
    dying.zName = "dying";
    dying.szOsFile = int(sizeof(DyingFile));
    dying.xOpen = dyingOpen;
    dying.xDelete = dyingDelete;
    dying.iVersion = 1;
    sqlite3_vfs_register(&dying, 1);
    g_changesLeft = changes;
    const Schema::ReplacedDefinition later(laterDefinition());
    Database db(path);
    if (!db.isOpen()) {
        fprintf(stderr, "%s\n", qPrintable(db.lastError()));
        return 1;
    }
    return 0;
}

}  // namespace

class TestSchemaVersions : public QObject
{
    Q_OBJECT
private slots:
    void definitionsAreSound();
    void builtDatabaseIsTheDefinition();
    void earlierFileUpgradedWhenOpened_data();
    void earlierFileUpgradedWhenOpened();
    void upgradedFileWorksInTheWindows();
    void laterFileRefusedUnwritten_data();
    void laterFileRefusedUnwritten();
    void unwritableEarlierFileRefusedUnchanged();
    void upgradeAllOrNothingWhenKilled();
    void earlierUploadFileImported();
    void laterUploadFileRefused();
    void laterTablesTravelInUploadFiles();
};

void TestSchemaVersions::definitionsAreSound()
{
    QCOMPARE(Schema::program().fault(), QString());
    QCOMPARE(Schema::program().version(), Schema::kSchemaVersion);
    QCOMPARE(laterDefinition().fault(), QString());
    // A definition that would make the columns of a file stand otherwise
    // than an upgrade leaves them is refused.
    using Schema::Kind;
    const Schema::Table laterBeforeEarlier{QStringLiteral("甲"),
                                           {{QStringLiteral("新"), Kind::Text, 2}, {QStringLiteral("旧"), Kind::Text, 1}}};
    QVERIFY(!Schema::Definition(2, {laterBeforeEarlier}, {QStringLiteral("甲")}).fault().isEmpty());
    const Schema::Table beyond{QStringLiteral("甲"), {{QStringLiteral("新"), Kind::Text, 3}}};
    QVERIFY(!Schema::Definition(2, {beyond}, {QStringLiteral("甲")}).fault().isEmpty());
    const Schema::Table plain{QStringLiteral("甲"), {{QStringLiteral("旧"), Kind::Text, 1}}};
    QVERIFY(!Schema::Definition(1, {plain}, {}).fault().isEmpty());
    QVERIFY(Schema::Definition(1, {plain}, {QStringLiteral("甲")}).fault().isEmpty());
    QString error;
    QTemporaryDir dir;
    QVERIFY(!Schema::makeEmptyDatabase(dir.filePath(QStringLiteral("x.mdb")),
                                       Schema::Definition(2, {laterBeforeEarlier}, {QStringLiteral("甲")}), &error));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.mdb"))));
}

void TestSchemaVersions::builtDatabaseIsTheDefinition()
{
    // The file the program ships, read by the sqlite3 shell: its tables,
    // columns with their declared types in order, indexes and stamps.
    const QString built = QStringLiteral(LINTORA_PROGRAM_DIR "/kavro.mdb");
    const Schema::Definition &d = Schema::program();
    QCOMPARE(ProgramDir::sqlite(built, QStringLiteral("PRAGMA user_version;")).toInt(), d.version());
    QCOMPARE(ProgramDir::sqlite(built, QStringLiteral("PRAGMA application_id;")).toInt(), Schema::kApplicationId);
    QStringList tables, indexes;
    for (const Schema::Table *t : d.tables()) {
        tables << t->name;
        QStringList columns;
        for (const Schema::Column &c : t->columns)
            columns << c.name + QLatin1Char(' ') + c.declaredType();
        QCOMPARE(ProgramDir::sqlite(built, QStringLiteral("SELECT name || ' ' || type FROM pragma_table_info('%1');").arg(t->name))
                     .split(QLatin1Char('\n')),
                 columns);
        for (const Schema::Index &i : t->indexes)
            indexes << QStringLiteral("%1|%2|%3").arg(i.name, t->name, i.columns.join(QLatin1Char(',')));
    }
    QCOMPARE(ProgramDir::sqlite(built, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid;"))
                 .split(QLatin1Char('\n')),
             tables);
    indexes.sort();
    QCOMPARE(ProgramDir::sqlite(built, QStringLiteral(
                 "SELECT m.name || '|' || m.tbl_name || '|' || (SELECT group_concat(name, ',') FROM pragma_index_info(m.name)) "
                 "FROM sqlite_master m WHERE type = 'index' ORDER BY 1;")).split(QLatin1Char('\n')),
             indexes);
    QCOMPARE(ProgramDir::sqlite(built, QStringLiteral("SELECT count(*) FROM pragma_index_list('论文著') WHERE \"unique\";")),
             QStringLiteral("0"));
}

void TestSchemaVersions::earlierFileUpgradedWhenOpened_data()
{
    // The per-user database, a portable kavro.mdb and a backup restored by
    // hand are all files opened by their path: the same open upgrades them.
    QTest::addColumn<bool>("inWalMode");
    QTest::addColumn<bool>("programsOwn");
    QTest::newRow("to the program's version") << false << true;
    QTest::newRow("two versions on") << false << false;
    QTest::newRow("left in WAL mode by a database viewer") << true << false;
}

void TestSchemaVersions::earlierFileUpgradedWhenOpened()
{
    QFETCH(bool, inWalMode);
    QFETCH(bool, programsOwn);
    const Schema::Definition &definition = programsOwn ? Schema::program() : laterDefinition();
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("kavro.mdb"));
    QVERIFY(QFile::copy(kFirstVersion, db));
    QVERIFY(QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner));
    if (inWalMode)
        QCOMPARE(ProgramDir::sqlite(db, QStringLiteral("PRAGMA journal_mode = WAL;")), QStringLiteral("wal"));
    const QString before = storedValues(db, firstVersion());
    QCOMPARE(before.count(QLatin1Char('\n')), 13);  // the 14 rows of the five tables
    {
        const Schema::ReplacedDefinition replaced(definition);
        Database opened(db);
        QVERIFY2(opened.isOpen(), qPrintable(opened.lastError()));
        // The columns added read and write at once, as any other.
        const QString added = definition.table(QStringLiteral("论文著"))->columns.constLast().name;
        QVERIFY2(opened.exec(QStringLiteral("UPDATE 论文著 SET %1 = '10.1000/182' WHERE rowid = 1").arg(Database::ident(added))),
                 qPrintable(opened.lastError()));
        QVERIFY(opened.exec(QStringLiteral("UPDATE 论文著 SET %1 = NULL").arg(Database::ident(added))));
        // Opened again: up to date, nothing done twice.
        Database again(db);
        QVERIFY2(again.isOpen(), qPrintable(again.lastError()));
    }
    checkUpgraded(db, before, definition);
}

void TestSchemaVersions::upgradedFileWorksInTheWindows()
{
    // A portable program directory holding a database of the first version:
    // the grid of the papers shows its rows, upgraded.
    const Schema::ReplacedDefinition later(laterDefinition());
    ProgramDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::remove(dir.dbPath()));
    QVERIFY(QFile::copy(kFirstVersion, dir.dbPath()));
    QVERIFY(QFile::setPermissions(dir.dbPath(), QFile::ReadOwner | QFile::WriteOwner));
    const QString before = storedValues(dir.dbPath(), firstVersion());
    std::unique_ptr<QWidget> window(WindowRegistry::instance().create(QStringLiteral("FrmLwz"), dir.paths()));
    QVERIFY(window);
    window->show();
    auto *grid = window->findChild<QTableView *>(QStringLiteral("DataGrid1"));
    QVERIFY(grid);
    QTRY_COMPARE(grid->model()->rowCount(), 3);
    window.reset();
    checkUpgraded(dir.dbPath(), before);
}

void TestSchemaVersions::laterFileRefusedUnwritten_data()
{
    QTest::addColumn<bool>("inWalMode");
    QTest::newRow("rollback journal") << false;
    QTest::newRow("WAL mode (switching back would write)") << true;
}

void TestSchemaVersions::laterFileRefusedUnwritten()
{
    QFETCH(bool, inWalMode);
    // A file the later version made, opened by this program.
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("kavro.mdb"));
    QVERIFY(QFile::copy(kFirstVersion, db));
    QVERIFY(QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner));
    {
        const Schema::ReplacedDefinition later(laterDefinition());
        Database upgraded(db);
        QVERIFY2(upgraded.isOpen(), qPrintable(upgraded.lastError()));
    }
    if (inWalMode)
        QCOMPARE(ProgramDir::sqlite(db, QStringLiteral("PRAGMA journal_mode = WAL;")), QStringLiteral("wal"));
    const QByteArray bytes = readFile(db);
    QVERIFY(!bytes.isEmpty());
    const QString schema = schemaText(db);
    Database refused(db);
    QVERIFY(!refused.isOpen());
    QVERIFY2(refused.lastError().contains(QStringLiteral("由较新版本的程序建立")), qPrintable(refused.lastError()));
    QVERIFY(refused.lastError().contains(QDir::toNativeSeparators(db)));
    QVERIFY(!refused.exec(QStringLiteral("DELETE FROM 论文著")));
    QCOMPARE(readFile(db), bytes);
    // Still in the mode it was left in (the switch back writes the header).
    QCOMPARE(ProgramDir::sqlite(db, QStringLiteral("PRAGMA journal_mode;")),
             inWalMode ? QStringLiteral("wal") : QStringLiteral("delete"));
    QCOMPARE(schemaText(db), schema);
}

void TestSchemaVersions::unwritableEarlierFileRefusedUnchanged()
{
    // A file the engine may only read (its write version says so): the
    // upgrade cannot be made, so the file is not used, and it stays as it was.
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("kavro.mdb"));
    QVERIFY(QFile::copy(kFirstVersion, db));
    QVERIFY(QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(ProgramDir::setWriteVersion(db, 3));
    const QByteArray bytes = readFile(db);
    const Schema::ReplacedDefinition later(laterDefinition());
    Database opened(db);
    QVERIFY(!opened.isOpen());
    QVERIFY2(opened.lastError().contains(QStringLiteral("升级没有完成")), qPrintable(opened.lastError()));
    QCOMPARE(readFile(db), bytes);
}

void TestSchemaVersions::upgradeAllOrNothingWhenKilled()
{
    // The program ended at every write, sync, truncate and delete of the
    // upgrade in turn: afterwards the file is either the first version as it
    // was or the upgrade whole, and the next open completes it.
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("kavro.mdb"));
    QVERIFY(QFile::copy(kFirstVersion, db));
    QVERIFY(QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner));
    const QString before = storedValues(db, firstVersion());
    const QString earlierSchema = schemaText(db);
    int killedUntouched = 0, killedUpgraded = 0;
    bool finished = false;
    for (int changes = 0; changes < 200 && !finished; ++changes) {
        QFile::remove(db);
        QFile::remove(db + QStringLiteral("-journal"));
        QVERIFY(QFile::copy(kFirstVersion, db));
        QVERIFY(QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--upgrade-dying-at"), QString::number(changes), db});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        if (child.exitCode() == 0) {
            finished = true;
            checkUpgraded(db, before);
            continue;
        }
        QVERIFY2(child.exitCode() == 9, child.readAllStandardError().constData());
        // What the next program to open the file finds (the shell, too,
        // rolls back a journal left behind).
        const int version = ProgramDir::sqlite(db, QStringLiteral("PRAGMA user_version;")).toInt();
        QCOMPARE(ProgramDir::sqlite(db, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
        if (version == firstVersion().version()) {
            ++killedUntouched;
            QCOMPARE(schemaText(db), earlierSchema);
            QCOMPARE(storedValues(db, firstVersion()), before);
        } else {
            ++killedUpgraded;
            checkUpgraded(db, before);
        }
        const Schema::ReplacedDefinition later(laterDefinition());
        Database reopened(db);
        QVERIFY2(reopened.isOpen(), qPrintable(reopened.lastError()));
        checkUpgraded(db, before);
    }
    QVERIFY(finished);
    // Kills landed at many points before the commit; after it, the journal's
    // removal is the last change the upgrade makes.
    QVERIFY2(killedUntouched > 5, qPrintable(QString::number(killedUntouched)));
    QCOMPARE(killedUpgraded, 0);
}

void TestSchemaVersions::earlierUploadFileImported()
{
    // An upload file of the first version (a copy of a researcher's
    // database, as the program has always made it) received by the later
    // program: every row arrives exactly, what the file's version lacks
    // stays empty.
    const Schema::ReplacedDefinition later(laterDefinition());
    ProgramDir dir;
    QVERIFY(dir.isValid());
    const QString upload = dir.file(QStringLiteral("上传文件.mdb"));
    QVERIFY(QFile::copy(kFirstVersion, upload));
    const QByteArray sent = readFile(upload);
    const QVector<UploadStore::FileOutcome> outcomes = receive(dir.dbPath(), {upload});
    QCOMPARE(outcomes.size(), 1);
    QVERIFY2(outcomes.first().result == UploadStore::FileOutcome::Imported, qPrintable(outcomes.first().reason));
    // The rows of each table, counted where the program counts them.
    QCOMPARE(outcomes.first().rows, (QVector<qint64>{4, 4, 3, 1, 2, 0}));
    const QVector<UploadStore::ImportTable> firstVersion = UploadStore::importTables(1);
    QCOMPARE(rowsAsStored(dir.dbPath(), firstVersion), rowsAsStored(upload, firstVersion));
    QCOMPARE(dir.sqlite(QStringLiteral("SELECT count(*) FROM 论文著 WHERE %1 IS NULL;").arg(kNewColumn)), QStringLiteral("3"));
    QCOMPARE(dir.sqlite(QStringLiteral("SELECT count(*) FROM %1;").arg(kNewTable)), QStringLiteral("0"));
    QCOMPARE(readFile(upload), sent);
}

void TestSchemaVersions::laterUploadFileRefused()
{
    // A file stamped with a version beyond the program's: refused, named,
    // nothing written.
    ProgramDir dir;
    QVERIFY(dir.isValid());
    const QString upload = dir.file(QStringLiteral("新版本.mdb"));
    QVERIFY(QFile::copy(kFirstVersion, upload));
    QVERIFY(QFile::setPermissions(upload, QFile::ReadOwner | QFile::WriteOwner));
    dir.sqlite(upload, QStringLiteral("PRAGMA user_version = %1;").arg(Schema::current().version() + 1));
    const QByteArray local = readFile(dir.dbPath());
    const QVector<UploadStore::FileOutcome> outcomes = receive(dir.dbPath(), {upload});
    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes.first().result, UploadStore::FileOutcome::NotImported);
    QVERIFY2(outcomes.first().reason.contains(QStringLiteral("由较新版本的程序生成")), qPrintable(outcomes.first().reason));
    QCOMPARE(readFile(dir.dbPath()), local);
}

void TestSchemaVersions::laterTablesTravelInUploadFiles()
{
    // Under the later definition, a researcher's database with a value in
    // the new column and a row in the new table, handed on as an upload
    // file: both arrive at the office, which nothing but the definition
    // told of them.
    const Schema::ReplacedDefinition later(laterDefinition());
    ProgramDir researcher;
    QVERIFY(researcher.isValid());
    QVERIFY(QFile::remove(researcher.dbPath()));
    QVERIFY(QFile::copy(kFirstVersion, researcher.dbPath()));
    QVERIFY(QFile::setPermissions(researcher.dbPath(), QFile::ReadOwner | QFile::WriteOwner));
    {
        Database db(researcher.dbPath());
        QVERIFY2(db.isOpen(), qPrintable(db.lastError()));
        QVERIFY(db.exec(QStringLiteral("UPDATE 论文著 SET %1 = '10.1000/182' WHERE rowid = 1").arg(kNewColumn)));
        QVERIFY(db.exec(QStringLiteral("INSERT INTO %1 VALUES ('2021001', '附加', 3)").arg(kNewTable)));
    }
    // Its columns in the order of the first version, the new one after them.
    const QStringList papers = researcher.sqlite(QStringLiteral("SELECT name FROM pragma_table_info('论文著');")).split(QLatin1Char('\n'));
    QCOMPARE(papers.mid(0, papers.size() - 1), Schema::program().table(QStringLiteral("论文著"))->columnNames());
    ProgramDir office;
    QVERIFY(office.isValid());
    const QVector<UploadStore::FileOutcome> outcomes = receive(office.dbPath(), {researcher.dbPath()});
    QCOMPARE(outcomes.size(), 1);
    QVERIFY2(outcomes.first().result == UploadStore::FileOutcome::Imported, qPrintable(outcomes.first().reason));
    const QVector<UploadStore::ImportTable> all = UploadStore::importTables();
    QCOMPARE(rowsAsStored(office.dbPath(), all), rowsAsStored(researcher.dbPath(), all));
    QCOMPARE(office.sqlite(QStringLiteral("SELECT %1 FROM 论文著 WHERE %1 IS NOT NULL;").arg(kNewColumn)), QStringLiteral("10.1000/182"));
    QVERIFY(office.sqlite(QStringLiteral("SELECT group_concat(说明) FROM %1;").arg(kNewTable)).contains(QStringLiteral("附加")));
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--upgrade-dying-at") == 0) {
        QCoreApplication app(argc, argv);
        return upgradeDyingAt(QString::fromLocal8Bit(argv[3]), atoi(argv[2]));
    }
    QApplication app(argc, argv);
    TestSchemaVersions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_schemaversions.moc"
