// Hostile and broken input: upload files that are broken, foreign or built
// to run code, very large files, and texts with quotes, SQL, control
// characters, direction marks, characters beyond the Basic Multilingual Plane
// and a megabyte of text, typed into every box and grid cell. Each ends in a
// clear message or in exactly the text that was typed, with nothing else
// changed.

#include "browse/browserwindow.h"
#include "browse/recordmodel.h"
#include "common/datahome.h"
#include "common/dialoganswerer.h"
#include "common/files.h"
#include "common/fixture.h"
#include "common/sqltext.h"
#include "common/widgets.h"
#include "details/entrywindows.h"
#include "files/frmjswj.h"
#include "projects/frmbjxm.h"
#include "projects/frmtjxm.h"
#include "projects/summarytesting.h"
#include "projects/summaryfields.h"
#include "projects/summaryform.h"
#include "shell/windowregistry.h"
#include "store/schema.h"
#include "store/values.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>


namespace {
// Rows already in the receiving database.
const char *kLocalRows = R"SQL(
insert into 项目简表 (项目编号,项目名称,资助经费) values ('L-1','本地项目',8);
insert into 研究人员 (项目编号,人员姓名) values ('L-1','本地人员');
insert into 后续项目 (项目编号,获得经费) values ('L-1',1.5);
)SQL";

// A few rows in every table of a good upload file.
const char *kUploadRows = R"SQL(
insert into 项目简表 (项目编号,项目名称,资助经费,研究结论) values ('U-2','项目乙',12.5,'结论'),('U-1','项目甲',NULL,'');
insert into 研究人员 values ('U-1','张三','男','教授','单位',NULL);
insert into 论文著 (项目编号,论著名称,发表年,发表月) values ('U-1','论文','2020','3');
insert into 研究成果 (项目编号,成果名称) values ('U-2','成果');
insert into 后续项目 (项目编号,获得经费) values ('U-1',30.25);
)SQL";

// Fills size bytes from a generator seeded with seed, so a given seed yields the same bytes on
// every run and a failing row repeats exactly; bounded(256) gives each byte a value from 0 to 255.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator g(seed);
    // Uninitialized is enough because the loop below overwrites every byte.
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char(g.bounded(256));
    return b;
}

// The texts typed into every box and cell.
QString hostileText(const QString &kind)
{
    // Kinds are matched by exact name; any name not matched here, "one megabyte" included, falls
    // through to the megabyte text at the end.
    if (kind == QLatin1String("quotes and SQL"))
        return QStringLiteral("O'Brien \"引号\"; drop table 研究人员; -- 注释 ' or '1'='1");
    if (kind == QLatin1String("control characters")) {
        QString s;
        // Code units 1 to 0x1F minus line feed and carriage return: 29 characters, with NUL left
        // out; DEL and two CJK characters follow, 32 characters in all.
        for (char16_t c = 1; c < 0x20; ++c)
            if (c != u'\n' && c != u'\r')
                s += QChar(c);
        return s + QChar(0x7f) + QStringLiteral("项目");
    }
    if (kind == QLatin1String("direction marks"))
        return QStringLiteral("\u202E项目\u200F abc \u202Dxyz\u2066编号\u2069\u200E");
    if (kind == QLatin1String("beyond the BMP"))
        return QStringLiteral("\U00020000\U0002A6A5\U0001F600\U0001F004");
    // A megabyte of text.
    return QStringLiteral("项目'\";-- ").repeated(1024 * 1024 / 10);
}

QStringList hostileKinds()
{
    // Five kinds, used both to pick the text and as the data-row tags of the three text tests.
    return {QStringLiteral("quotes and SQL"), QStringLiteral("control characters"), QStringLiteral("direction marks"),
            QStringLiteral("beyond the BMP"), QStringLiteral("one megabyte")};
}

// The first n characters (a character beyond the BMP counts one).
QString firstCharacters(const QString &s, int n)
{
    // i counts UTF-16 units and k counts characters.
    int i = 0;
    for (int k = 0; k < n && i < s.size(); ++k)
        i += (s.at(i).isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
    return s.left(i);
}

// Upper-case hex of the UTF-8 bytes, the form the hex() half of storedHex returns for a text
// value, so two texts compare byte for byte even with control characters and direction marks in
// them.
QString hexOf(const QString &s) { return QString::fromLatin1(s.toUtf8().toHex().toUpper()); }

// The value stored in a column of the only row of the table: its type and
// its bytes in hex.
QString storedHex(const QString &db, const QString &table, const QString &column, const QString &where = QString())
{
    // Both names are double-quoted as identifiers and where is pasted in unquoted after the table;
    // a text "ab" comes back as "text:6162", and the type prefix tells a number stored as text
    // from a real.
    return ProgramDir::sqlite(db, QStringLiteral("select typeof(\"%1\") || ':' || hex(\"%1\") from \"%2\" %3;")
                                      .arg(column, table, where))
        .trimmed();
}
}  // namespace

// Each test slot pairs with a _data slot whose rows QtTest runs one by one; all rows share m_tmp,
// where upload files are written and the large file is kept between rows.
class TestHostile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void brokenOrHostileUploadFileChangesNothing_data();
    void brokenOrHostileUploadFileChangesNothing();
    void uploadFileOfSeveralHundredMegabytes_data();
    void uploadFileOfSeveralHundredMegabytes();
    void hostileTextInEveryBox_data();
    void hostileTextInEveryBox();
    void hostileTextInEverySummaryBox_data();
    void hostileTextInEverySummaryBox();
    void hostileTextInEveryGridCell_data();
    void hostileTextInEveryGridCell();
    void numbersOfEveryMagnitudeInTheEditor_data();
    void numbersOfEveryMagnitudeInTheEditor();

private:
    // Builds a fresh upload database under name in m_tmp, filled with kUploadRows, and returns its
    // path or an empty string if either step fails.
    QString goodUpload(const QString &name);
    // Chooses path in the import window of dir and returns what it showed.
    QVector<SeenDialog> importFile(const ProgramDir &dir, const QString &path, int dialogs = 2);

    // Lives as long as the test object, so files written by one row are still there for the next.
    QTemporaryDir m_tmp;
};

void TestHostile::initTestCase()
{
    // The file dialogs remember their folder in the user's data folder: a private one.
    static PrivateDataHome home;
    // The static home stays in place until the process ends, so every test that opens a file
    // dialog uses it.
    QVERIFY(m_tmp.isValid());
}

// Any earlier file of the same name is removed first so makeDatabase starts from nothing.
QString TestHostile::goodUpload(const QString &name)
{
    const QString path = m_tmp.filePath(name);
    QFile::remove(path);
    if (!ProgramDir::makeDatabase(path))
        return QString();
    bool ok = false;
    ProgramDir::sqlite(path, QString::fromUtf8(kUploadRows), &ok);
    return ok ? path : QString();
}

// The answers are queued before the click: the first picks path in the file dialog and each
// further one presses Ok, so the default of 2 covers the chooser plus one message; if Command1 is
// not found nothing is clicked and the size checks of the callers fail.
QVector<SeenDialog> TestHostile::importFile(const ProgramDir &dir, const QString &path, int dialogs)
{
    // The window lives only for this call and is destroyed on return.
    FrmJswj w(dir.paths());
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(path));
    for (int i = 1; i < dialogs; ++i)
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
    auto *b = w.findChild<QPushButton *>(QStringLiteral("Command1"));
    if (b)
        QTest::mouseClick(b, Qt::LeftButton);
    return answer.seen();
}

void TestHostile::brokenOrHostileUploadFileChangesNothing_data()
{
    // kind says how to build the upload file, and fragment is text the warning must contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fragment");
    // "cut N" keeps the first N bytes, "cut page" keeps one page, and "cut -N" drops the last N
    // bytes.
    QTest::newRow("empty file") << "empty" << "缺少数据表";
    QTest::newRow("cut inside the header") << "cut 60" << "不是有效的数据库文件";
    // An empty fragment is contained in every text, so this row only requires a non-empty warning
    // that names the file.
    QTest::newRow("cut after the header") << "cut 100" << "";
    QTest::newRow("cut after the first page") << "cut page" << "损坏";
    QTest::newRow("cut one byte short") << "cut -1" << "损坏";
    QTest::newRow("cut inside the last page") << "cut -100" << "损坏";
    QTest::newRow("random bytes, small") << "random 1000" << "不是有效的数据库文件";
    QTest::newRow("random bytes, 1 MB") << "random 1048576" << "不是有效的数据库文件";
    // As above, the empty fragment leaves only the warning, the named file and the unchanged
    // database to check.
    QTest::newRow("our header over random pages") << "random pages" << "";
    QTest::newRow("another program's database") << "foreign" << "缺少数据表";
    QTest::newRow("table without rowid") << "without rowid" << "不是本系统生成的上传文件";
    QTest::newRow("number column of another type") << "number as text" << "类型不对";
    QTest::newRow("text column of another type") << "text as blob" << "类型不对";
    QTest::newRow("virtual generated column") << "generated virtual" << "计算列";
    QTest::newRow("stored generated column") << "generated stored" << "计算列";
    QTest::newRow("extra generated column") << "generated extra" << "计算列";
    QTest::newRow("trigger on insert into the local tables") << "trigger" << "触发器或视图";
    QTest::newRow("view in place of a table") << "view table" << "触发器或视图";
}

// Builds one broken or hostile upload per row, imports it into a database that already holds
// kLocalRows, and requires a warning and a receiving database left byte for byte as it was.
void TestHostile::brokenOrHostileUploadFileChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, fragment);
    ProgramDir dir;
    QVERIFY(dir.isValid());
    dir.sqlite(QString::fromUtf8(kLocalRows));
    const QString before = dumpTables(dir.dbPath());
    // The raw bytes catch changes a table dump cannot show, such as rewritten pages holding the
    // same rows.
    const QByteArray localBytes = readFile(dir.dbPath());

    // The data tag is part of the name, so each row writes its own file and the warning can be
    // checked for that exact path.
    const QString path = m_tmp.filePath(QStringLiteral("hostile %1.mdb").arg(QString(QTest::currentDataTag())));
    QFile::remove(path);
    const QString good = goodUpload(QStringLiteral("good.mdb"));
    QVERIFY(!good.isEmpty());
    const QByteArray goodBytes = readFile(good);
    // ok starts true so the branches that run no SQL pass the check after the branches.
    bool ok = true;
    if (kind == QLatin1String("empty")) {
        QVERIFY(writeFile(path, QByteArray()));
    } else if (kind.startsWith(QLatin1String("cut "))) {
        const QString at = kind.mid(4);
        // Page size is read from the good file itself; if it were 4096, "cut page" would keep
        // exactly the first 4096 bytes.
        const int page = ProgramDir::sqlite(good, QStringLiteral("PRAGMA page_size;")).trimmed().toInt();
        // For a good file of 16,384 bytes, "cut -100" gives n = 16,284 and "cut 60" gives 60.
        const int n = at == QLatin1String("page") ? page : at.startsWith(QLatin1Char('-')) ? int(goodBytes.size()) + at.toInt() : at.toInt();
        // The cut must fall strictly inside the file, or the row would test an empty or whole file
        // instead.
        QVERIFY(n > 0 && n < goodBytes.size());
        QVERIFY(writeFile(path, goodBytes.left(n)));
    } else if (kind.startsWith(QLatin1String("random "))) {
        // A fixed seed keeps the random file the same on every run.
        QVERIFY(writeFile(path, randomBytes(kind.mid(7).toInt(), 20261213)));
    } else if (kind == QLatin1String("random pages")) {
        // Keeps the first 100 bytes, the size of an SQLite database header, and replaces
        // everything after them with random bytes from another seed.
        QVERIFY(writeFile(path, goodBytes.left(100) + randomBytes(int(goodBytes.size()) - 100, 7)));
    } else if (kind == QLatin1String("foreign")) {
        ProgramDir::sqlite(path, QStringLiteral("create table customers(id integer primary key, name text);"
                                                "insert into customers(name) values ('x');"), &ok);
    } else {
        // The remaining kinds copy the good file and change one table or add one object, so every
        // other table still matches what an upload file holds.
        QVERIFY(QFile::copy(good, path));
        QString sql;
        if (kind == QLatin1String("without rowid"))
            sql = QStringLiteral("drop table 研究人员; create table 研究人员 (项目编号 TEXT primary key, 人员姓名 TEXT, 性别 TEXT,"
                                 " 技术职务 TEXT, 工作单位 TEXT, 备注 TEXT) without rowid;");
        else if (kind == QLatin1String("number as text"))
            sql = QStringLiteral("drop table 后续项目; create table 后续项目 (项目编号 TEXT, 后续项目名称 TEXT, 后续项目类别 TEXT,"
                                 " 后续项目编号 TEXT, 后续项目负责人 TEXT, 项目主管部门 TEXT, 获得经费 TEXT);"
                                 "insert into 后续项目 (项目编号, 获得经费) values ('U-1', 'not a number');");
        else if (kind == QLatin1String("text as blob"))
            sql = QStringLiteral("drop table 研究人员; create table 研究人员 (项目编号 TEXT, 人员姓名 BLOB, 性别 TEXT,"
                                 " 技术职务 TEXT, 工作单位 TEXT, 备注 TEXT);");
        else if (kind == QLatin1String("generated virtual"))
            sql = QStringLiteral("drop table 研究人员; create table 研究人员 (项目编号 TEXT, 人员姓名 TEXT, 性别 TEXT,"
                                 " 技术职务 TEXT, 工作单位 TEXT, 备注 TEXT generated always as (upper(人员姓名)) virtual);");
        else if (kind == QLatin1String("generated stored"))
            sql = QStringLiteral("drop table 研究人员; create table 研究人员 (项目编号 TEXT, 人员姓名 TEXT, 性别 TEXT,"
                                 " 技术职务 TEXT, 工作单位 TEXT, 备注 TEXT generated always as (人员姓名 || 性别) stored);");
        else if (kind == QLatin1String("generated extra"))
            sql = QStringLiteral("alter table 项目简表 add column 额外 TEXT generated always as "
                                 "(printf('%.*c', 100000000, 'x')) virtual;");
        else if (kind == QLatin1String("trigger"))
            sql = QStringLiteral("create trigger t before insert on 项目简表 begin delete from 研究人员; end;");
        else if (kind == QLatin1String("view table"))
            sql = QStringLiteral("drop table 论文著; create view 论文著 as select * from 项目简表;");
        // For these kinds ok is set by this call, and a failed statement stops the row at the
        // check below.
        ProgramDir::sqlite(path, sql, &ok);
    }
    QVERIFY(ok);

    // A snapshot of the whole temporary folder, compared after the import so any file written,
    // created or removed there fails the row.
    const auto outside = folderState(m_tmp.path());
    const QVector<SeenDialog> seen = importFile(dir, path);
    QCOMPARE(folderState(m_tmp.path()), outside);  // the file and its folder are only read
    // Exactly two dialogs: the file chooser and one message.
    QCOMPARE(seen.size(), 2);
    const SeenDialog &s = seen.at(1);
    QCOMPARE(s.kind, QStringLiteral("message"));
    QCOMPARE(s.icon, QMessageBox::Warning);
    QVERIFY2(!s.text.isEmpty() && s.text.contains(fragment), qPrintable(s.text));
    QVERIFY2(s.text.contains(QDir::toNativeSeparators(path)), qPrintable(s.text));  // names the file
    QVERIFY(!s.text.contains(QStringLiteral("已导入")));
    // The receiving database must match both its bytes and its dump from before the import.
    QVERIFY(readFile(dir.dbPath()) == localBytes);
    QCOMPARE(dumpTables(dir.dbPath()), before);
}

void TestHostile::uploadFileOfSeveralHundredMegabytes_data()
{
    // damaged selects whether a copy of the large file has bytes overwritten near its end.
    QTest::addColumn<bool>("damaged");
    QTest::newRow("sound: every row imported") << false;
    QTest::newRow("one damaged page near the end: refused") << true;
}

void TestHostile::uploadFileOfSeveralHundredMegabytes()
{
    // Imports an upload of more than 300 MB and requires either every row, byte for byte, or a
    // refusal with nothing changed.
    QFETCH(bool, damaged);
    ProgramDir dir;
    QVERIFY(dir.isValid());
    dir.sqlite(QString::fromUtf8(kLocalRows));
    const QString before = dumpTables(dir.dbPath());

    // 300 rows of a megabyte each: about 300 MB.
    const QString path = m_tmp.filePath(QStringLiteral("large.mdb"));
    // The large file is built only once per run; the second row finds it in m_tmp and reuses it.
    if (!QFile::exists(path)) {
        bool ok = false;
        QVERIFY(ProgramDir::makeDatabase(path));
        // The recursive query counts 1 to 300, giving project numbers M-001 to M-300; hex of
        // 524,288 random bytes is 1,048,576 characters, so 300 rows hold 314,572,800 characters of
        // conclusion text.
        ProgramDir::sqlite(path, QStringLiteral(
            "with recursive n(i) as (select 1 union all select i+1 from n where i < 300) "
            "insert into 项目简表 (项目编号, 项目名称, 研究结论) select printf('M-%03d', i), '大项目' || i, "
            "hex(randomblob(524288)) from n;"
            "insert into 研究人员 (项目编号, 人员姓名) values ('M-001', '人员');"), &ok);
        QVERIFY(ok);
    }
    // Guards that the file really is past 300 million bytes before relying on its size.
    QVERIFY(QFileInfo(path).size() > 300LL * 1000 * 1000);
    QString upload = path;
    if (damaged) {
        // The damage goes into a separate copy, so the sound file stays reusable by the other row.
        upload = m_tmp.filePath(QStringLiteral("large damaged.mdb"));
        QFile::remove(upload);
        QVERIFY(QFile::copy(path, upload));
        QFile f(upload);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // 512 bytes of 0xA5 are written 12,288 bytes before the end of the copy.
        QVERIFY(f.seek(f.size() - 3 * 4096));
        f.write(QByteArray(512, '\xA5'));
    }
    // Hashed before the import so the check below can show that the upload was only read.
    const QByteArray uploadHash = fileHash(upload);
    const QVector<SeenDialog> seen = importFile(dir, upload);
    QCOMPARE(seen.size(), 2);
    QVERIFY(fileHash(upload) == uploadHash);  // the file from outside is never written
    if (damaged) {
        QCOMPARE(seen.at(1).icon, QMessageBox::Warning);
        QVERIFY2(seen.at(1).text.contains(QStringLiteral("损坏")), qPrintable(seen.at(1).text));
        QCOMPARE(dumpTables(dir.dbPath()), before);
    } else {
        QCOMPARE(seen.at(1).text, QStringLiteral("已导入文件中的所有数据！"));
        // 300 rows whose conclusions add up to 300 × 1,048,576 = 314,572,800 characters, the total
        // built above.
        QCOMPARE(dir.sqlite(QStringLiteral("select count(*), sum(length(研究结论)) from 项目简表 where 项目编号 like 'M-%';")).trimmed(),
                 QStringLiteral("300|314572800"));
        // Every imported text is the file's, byte for byte.
        QCOMPARE(dir.sqlite(QStringLiteral("attach '%1' as u; select count(*) from 项目简表 a join u.项目简表 b "
                                           "on a.项目编号 = b.项目编号 and a.研究结论 = b.研究结论;").arg(upload)).trimmed(),
                 QStringLiteral("300"));
        // The receiving database must also pass SQLite's own consistency check after taking in 300
        // MB.
        QCOMPARE(dir.sqlite(QStringLiteral("PRAGMA integrity_check;")).trimmed(), QStringLiteral("ok"));
    }
}

// Four entry windows times five kinds: 20 rows.
void TestHostile::hostileTextInEveryBox_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("kind");
    for (const char *w : {"FrmTjry", "FrmTjcg", "FrmTjlwz", "FrmTjhx"})
        for (const QString &k : hostileKinds())
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(w), k))) << QString::fromLatin1(w) << k;
}

// Types one hostile text into every box of an entry window, stores the row, and requires each
// column of the new row to hold exactly what its box held, with no other row changed.
void TestHostile::hostileTextInEveryBox()
{
    QFETCH(QString, window);
    QFETCH(QString, kind);
    ProgramDir dir;
    QVERIFY(dir.isValid());
    dir.sqlite(QString::fromUtf8(kLocalRows));
    // The configuration is chosen by the same name the registry creates the window from; any name
    // not listed falls to FrmTjhx.
    const EntryForm::Config config = window == QLatin1String("FrmTjry")   ? FrmTjry::configuration()
                                     : window == QLatin1String("FrmTjcg") ? FrmTjcg::configuration()
                                     : window == QLatin1String("FrmTjlwz") ? FrmTjlwz::configuration()
                                                                           : FrmTjhx::configuration();
    WindowRegistry r;
    registerDetailWindows(r);
    std::unique_ptr<QWidget> w(r.create(window, dir.paths()));
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    // Year and month boxes take at most 4 and 2 characters.
    QHash<QString, int> limit;
    // A date-length check over exactly two controls names the year box first and the month box
    // second.
    for (const EntryForm::Check &c : config.checks)
        if (c.kind == EntryForm::Check::Kind::DateLengths && c.controls.size() == 2) {
            limit.insert(c.controls.at(0), 4);
            limit.insert(c.controls.at(1), 2);
        }

    // The add button of the form is clicked before anything is typed.
    click(w.get(), config.addName);
    const QString text = hostileText(kind);
    QHash<QString, QString> shown;  // control -> the text its box holds
    for (const EntryForm::Control &c : config.controls) {
        // Limited boxes get a prefix cut by characters, so a pair beyond the BMP is never split;
        // the "beyond the BMP" text in a month box becomes two characters, four UTF-16 units.
        const QString typed = limit.contains(c.name) ? firstCharacters(text, limit.value(c.name)) : text;
        if (c.kind == EntryForm::Control::Kind::Combo) {
            auto *box = w->findChild<QComboBox *>(c.name);
            QVERIFY2(box, qPrintable(c.name));
            box->setEditText(typed);
            // What the box holds is recorded, not what was typed, since the store must match the
            // box even where the box cut the text.
            shown.insert(c.name, box->currentText());
        } else {
            auto *box = w->findChild<QLineEdit *>(c.name);
            QVERIFY2(box, qPrintable(c.name));
            box->setText(typed);
            shown.insert(c.name, box->text());
        }
        // A box keeps what it was given, up to its length (a line box holds
        // at most 32,767 characters).
        QVERIFY2(typed.startsWith(shown.value(c.name)) && !shown.value(c.name).isEmpty(), qPrintable(c.name));
        // 32,767 is the default maximum length of a line box; the megabyte text is longer, so for
        // it only the non-empty prefix check above applies.
        if (typed.size() <= 32767)
            QCOMPARE(shown.value(c.name), typed);
    }

    // One Ok is queued, and exactly one message, the form's stored message, must appear.
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), QStringLiteral("CmdQrsr"));
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(answer.seen().at(0).text, EntryForm::kStoredMessage);

    // Exactly what each box held, in its column of the one new row.
    const QString where = QStringLiteral("where rowid = (select max(rowid) from \"%1\")").arg(config.table);
    // The where clause picks the row with the largest rowid, the one just stored.
    for (const EntryForm::Control &c : config.controls) {
        const QString got = storedHex(dir.dbPath(), config.table, c.column, where);
        // A number column is compared to what SQLite makes of the same number written with 17
        // significant digits; the e0 suffix makes a value such as 8 a real literal, 8e0, rather
        // than an integer.
        if (c.write == EntryForm::Control::Write::NumberIfNotEmpty) {
            const Values::Reading reading = Values::numericReading(shown.value(c.name));
            QVERIFY(reading.ok);
            QCOMPARE(got, ProgramDir::sqlite(dir.dbPath(), QStringLiteral("select typeof(%1e0) || ':' || hex(%1e0);")
                                                               .arg(reading.value, 0, 'g', 17)).trimmed());
        } else {
            // Every other column must be text with the box's exact UTF-8 bytes.
            QVERIFY2(got == QStringLiteral("text:") + hexOf(shown.value(c.name)), qPrintable(c.column));
        }
    }
    // Nothing else changed: the other tables and rows are as they were.
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 项目简表; select count(*) from 研究人员; "
                                       "select count(*) from 后续项目; select count(*) from 论文著; "
                                       "select count(*) from 研究成果;")).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("1"),
                          config.table == QStringLiteral("研究人员") ? QStringLiteral("2") : QStringLiteral("1"),
                          config.table == QStringLiteral("后续项目") ? QStringLiteral("2") : QStringLiteral("1"),
                          config.table == QStringLiteral("论文著") ? QStringLiteral("1") : QStringLiteral("0"),
                          config.table == QStringLiteral("研究成果") ? QStringLiteral("1") : QStringLiteral("0")}));
    // The database must also pass SQLite's consistency check after the writes.
    QCOMPARE(dir.sqlite(QStringLiteral("PRAGMA integrity_check;")).trimmed(), QStringLiteral("ok"));
}

// One row per hostile kind: five rows.
void TestHostile::hostileTextInEverySummaryBox_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &k : hostileKinds())
        QTest::newRow(qPrintable(k)) << k;
}

// Fills every box of the summary form, number boxes with 12.5, submits once, and requires the new
// project row to hold exactly what each box held.
void TestHostile::hostileTextInEverySummaryBox()
{
    QFETCH(QString, kind);
    ProgramDir dir;
    QVERIFY(dir.isValid());
    dir.sqlite(QString::fromUtf8(kLocalRows));
    FrmTjxm w(dir.paths());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    click(&w, QStringLiteral("CmdTjxxm"));

    // Every box of the ten pages: the text as far as the box's own limit;
    // number boxes a number (words in them are the form's own check).
    const QString text = hostileText(kind);
    // The same field list drives both the typing and the check below, in the same order.
    const QVector<SummaryFields::Field> &fields = SummaryFields::fields();
    for (const SummaryFields::Field &f : fields) {
        // Number fields get 12.5, fields with a positive limit get a prefix of that many
        // characters, and all others get the whole text.
        const QString typed = f.kind == Schema::Kind::Number ? QStringLiteral("12.5")
                              : f.limit > 0                   ? firstCharacters(text, f.limit)
                                                              : text;
        QWidget *box = w.findChild<QWidget *>(f.objectName);
        QVERIFY2(box, qPrintable(f.objectName));
        if (auto *e = qobject_cast<QLineEdit *>(box)) {
            e->setText(typed);
            // Only line boxes are checked at once; multi-line and combo boxes are checked through
            // the stored value.
            if (typed.size() <= 32767)
                QCOMPARE(e->text(), typed);
        } else if (auto *m = qobject_cast<QPlainTextEdit *>(box)) {
            m->setPlainText(typed);
        } else if (auto *c = qobject_cast<QComboBox *>(box)) {
            c->setEditText(typed);
        } else {
            // A field whose widget is none of the three kinds fails the row under its object name.
            QFAIL(qPrintable(f.objectName));
        }
    }
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, QStringLiteral("CmdQrsr"));
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(answer.seen().at(0).text, QStringLiteral("该条项目信息已被成功添加！"));

    // The new row holds exactly what each box held.
    const QString where = QStringLiteral("where rowid = (select max(rowid) from 项目简表)");
    for (int i = 0; i < fields.size(); ++i) {
        const SummaryFields::Field &f = fields.at(i);
        const QString got = storedHex(dir.dbPath(), QStringLiteral("项目简表"), f.column, where);
        // A number column must be a real whose bytes are those SQLite gives for 12.5.
        if (f.kind == Schema::Kind::Number)
            QVERIFY2(got == QStringLiteral("real:") + ProgramDir::sqlite(dir.dbPath(), QStringLiteral("select hex(12.5);")),
                     qPrintable(f.column));
        else
            QVERIFY2(got == QStringLiteral("text:") + hexOf(Values::toStoredLineBreaks(
                                                          w.findChild<QPlainTextEdit *>(f.objectName)
                                                              ? w.findChild<QPlainTextEdit *>(f.objectName)->toPlainText()
                                                          : w.findChild<QLineEdit *>(f.objectName)
                                                              ? w.findChild<QLineEdit *>(f.objectName)->text()
                                                              : w.findChild<QComboBox *>(f.objectName)->currentText())),
                     qPrintable(f.column));
    }
    // One new project beside L-1 and still only the one researcher from kLocalRows.
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from 项目简表; select count(*) from 研究人员;"))
                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
    QCOMPARE(dir.sqlite(QStringLiteral("PRAGMA integrity_check;")).trimmed(), QStringLiteral("ok"));
}

void TestHostile::hostileTextInEveryGridCell_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("allow");
    QTest::addColumn<QString>("kind");
    // Each browser with its table and the name of the button clicked before editing: five browsers
    // times five kinds, 25 rows.
    const struct {
        const char *window, *table, *allow;
    } browsers[] = {{"FrmXmzj", "项目简表", "Command1"},
                    {"FrmXmry", "研究人员", "Command2"},
                    {"FrmYjcg", "研究成果", "Command2"},
                    {"FrmLwz", "论文著", "Command2"},
                    {"FrmHxxm", "后续项目", "Command2"}};
    for (const auto &b : browsers)
        for (const QString &k : hostileKinds())
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(b.window), k)))
                << QString::fromLatin1(b.window) << QString::fromUtf8(b.table) << QString::fromLatin1(b.allow) << k;
}

// Edits every text cell of the first grid row, moves down to write it, and requires the stored
// values, the cell's edit value and the untouched second row.
void TestHostile::hostileTextInEveryGridCell()
{
    QFETCH(QString, window);
    QFETCH(QString, table);
    QFETCH(QString, allow);
    QFETCH(QString, kind);
    ProgramDir dir;
    QVERIFY(dir.isValid());
    // Two rows: the first is edited, the second is where the grid moves on to.
    dir.sqlite(QStringLiteral("insert into \"%1\" (项目编号) values ('A-1'), ('B-2');").arg(table));
    // Quote mode shows NULLs and texts distinctly, so any change to the second row shows up in the
    // comparison at the end.
    const QString otherRow = dir.sqlite(QStringLiteral(".mode quote\nselect * from \"%1\" where rowid = 2;").arg(table));

    WindowRegistry r;
    registerBrowseWindows(r);
    std::unique_ptr<QWidget> w(r.create(window, dir.paths()));
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *grid = w->findChild<QTableView *>(QStringLiteral("DataGrid1"));
    QVERIFY(grid && grid->model());
    auto *allowButton = w->findChild<QPushButton *>(allow);
    QVERIFY(allowButton);
    // The button from the allow column is clicked before any cell is edited.
    allowButton->click();

    const QString text = hostileText(kind);
    const Schema::Table *schema = Schema::table(table);
    QVERIFY(schema);
    QHash<QString, QString> typed;  // column -> the text the cell's editor held
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        // Columns are found by header text, the same name used to ask the schema and to read the
        // stored value.
        const QString column = grid->model()->headerData(c, Qt::Horizontal).toString();
        if (schema->isNumber(column))
            continue;  // number cells refuse words (tested with the browsers)
        const QModelIndex i = grid->model()->index(0, c);
        grid->setFocus();
        grid->setCurrentIndex(i);
        // F2 opens the cell's editor, which must be a line edit set on that cell.
        QTest::keyClick(grid, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(i));
        QVERIFY2(editor, qPrintable(column));
        editor->setText(text);
        // The editor may cut a long text, so what it holds is recorded as the expected stored
        // value.
        typed.insert(column, editor->text());
        QVERIFY(!editor->text().isEmpty() && text.startsWith(editor->text()));
        // Return commits the cell, and processing events lets the commit land before the next cell
        // is opened.
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // At least one text column must have been edited, or the row would check nothing.
    QVERIFY(!typed.isEmpty());
    // Moving to the next row writes the row.
    DialogAnswerer answer;
    // Moving to the second row writes the first.
    QTest::keyClick(grid, Qt::Key_Down);
    auto *browser = qobject_cast<BrowserWindow *>(w.get());
    QVERIFY(browser);
    // Polls until the model has no pending write left, within QTRY_VERIFY's default timeout.
    QTRY_VERIFY(!browser->model()->hasPending());
    // The write must finish without any dialog.
    QVERIFY(answer.seen().isEmpty());

    // Each edited column of the first row must be text with exactly the editor's bytes.
    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
        QVERIFY2(storedHex(dir.dbPath(), table, it.key(), QStringLiteral("where rowid = 1")) ==
                     QStringLiteral("text:") + hexOf(it.value()),
                 qPrintable(it.key()));
    // The grid shows what is stored, and the other row is untouched.
    const int firstText = grid->model()->columnCount() > 0 ? 0 : -1;
    // (a long text shows its beginning only; its editor holds it whole).
    const QString first = typed.value(grid->model()->headerData(0, Qt::Horizontal).toString());
    // The cell's edit value holds the whole stored text of the first grid column.
    QCOMPARE(grid->model()->index(0, firstText).data(Qt::EditRole).toString(), first);
    QString shown = grid->model()->index(0, firstText).data().toString();
    // A long display value may be cut and end with the two-character ellipsis, which is chopped
    // before the prefix check.
    if (shown.size() < first.size() && shown.endsWith(QStringLiteral("……")))
        shown.chop(2);
    QVERIFY(!shown.isEmpty() && first.startsWith(shown));
    // The second row prints exactly as it did before editing, and the table still has exactly two
    // rows.
    QCOMPARE(dir.sqlite(QStringLiteral(".mode quote\nselect * from \"%1\" where rowid = 2;").arg(table)), otherRow);
    QCOMPARE(dir.sqlite(QStringLiteral("select count(*) from \"%1\";").arg(table)).trimmed(), QStringLiteral("2"));
    // SQLite's consistency check must also pass after the grid writes.
    QCOMPARE(dir.sqlite(QStringLiteral("PRAGMA integrity_check;")).trimmed(), QStringLiteral("ok"));
}

void TestHostile::numbersOfEveryMagnitudeInTheEditor_data()
{
    // stored is an SQL literal or expression; shown is what the funding box must display.
    QTest::addColumn<QString>("stored");  // an SQL literal
    QTest::addColumn<QString>("shown");
    QTest::newRow("1e-4") << "1e-4" << "0.0001";
    QTest::newRow("1e15") << "1e15" << "1000000000000000";
    QTest::newRow("1e21") << "1e21" << "1000000000000000000000";
    QTest::newRow("1.5e-7") << "1.5e-7" << "0.00000015";
    QTest::newRow("123456.789") << "123456.789" << "123456.789";
    // SQLite adds 0.1 and 0.2 to the double nearest 0.30000000000000004, which is shown in full.
    QTest::newRow("0.1+0.2") << "0.1+0.2" << "0.30000000000000004";
    // 17 digits and 292 zeros make the 309 digits of the largest double.
    QTest::newRow("largest number") << "1.7976931348623157e308"
                                    << QStringLiteral("17976931348623157") + QString(292, QLatin1Char('0'));
    // A 5 at the 324th decimal place, with 323 zeros before it, is the shortest decimal that reads
    // back as the smallest subnormal.
    QTest::newRow("smallest subnormal") << "4.9406564584124654e-324"
                                        << QStringLiteral("0.") + QString(323, QLatin1Char('0')) + QStringLiteral("5");
}

void TestHostile::numbersOfEveryMagnitudeInTheEditor()
{
    // The editor shows a stored number in plain decimal notation, and
    // submitting it unchanged stores the very same number again.
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    ProgramDir dir;
    QVERIFY(dir.isValid());
    bool ok = false;
    // The row fills the columns given here, and the number goes into 资助经费.
    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号, 项目名称, 项目负责人, 所在单位, 单位性质, 计划起始年, 计划起始月, 资助经费)"
                              " values ('N-1', '数值', '张三', '单位', '其他', '2020', '03', %1);").arg(stored), &ok);
    QVERIFY(ok);
    // Prints the column's type and whether it equals the literal evaluated again, so "real:1"
    // means a real holding exactly that number.
    const QString same = QStringLiteral("select typeof(资助经费) || ':' || (资助经费 = (%1)) from 项目简表;").arg(stored);
    QCOMPARE(dir.sqlite(same), QStringLiteral("real:1"));

    FrmBjxm w(dir.paths());
    w.show();
    // The project is looked up by its number, and the lookup must show no message box.
    type(&w, QStringLiteral("TxtChaxun"), QStringLiteral("N-1"));
    QVERIFY(SummaryTesting::clickExpectingNoBox(&w, QStringLiteral("CmdChaxun")));
    // The leading :: is needed because the local QString named shown hides the global helper of
    // the same name.
    QCOMPARE(::shown(&w, QStringLiteral("TxtZzze")), shown);

    // Submitting without changing anything must report a change and leave the stored number
    // exactly equal to the literal.
    const SeenDialog box = SummaryTesting::clickExpectingBox(&w, QStringLiteral("cmdTijiao"));
    QCOMPARE(box.text, QStringLiteral("该条项目信息已被成功修改！"));
    QCOMPARE(dir.sqlite(same), QStringLiteral("real:1"));
}

// QTEST_MAIN builds the application and runs initTestCase before the test slots, which follow in
// declaration order.
QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
