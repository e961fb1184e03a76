// The office layer against a real LibreOffice, headless, in a private
// profile that is removed afterwards: the installed word.doc holds every
// bookmark, a report is filled through the whole run and read back from the
// stored file, and an export is read back cell by cell.

#include "browse/browsers.h"
#include "browse/tableexport.h"
#include "common/dialoganswerer.h"
#include "common/files.h"
#include "common/fixture.h"
#include "common/loopgaps.h"
#include "common/officejobs.h"
#include "common/widgets.h"
#include "files/frmword.h"
#include "files/wordreport.h"
#include "office/libreoffice.h"
#include "office/officejob.h"
#include "officesupport/officeprobe.h"
#include "office/reportwriter.h"
#include "reportcases.h"
#include "shell/appsetup.h"
#include "browse/officeprogress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <unistd.h>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <sys/wait.h>

using Office::LibreOffice;
using Office::LibreOfficeProbe;

namespace {
const QString kWordTemplate = QStringLiteral(LINTORA_PROGRAM_DIR "/word.doc");
const QString kExcelTemplate = QStringLiteral(LINTORA_PROGRAM_DIR "/Excel.xls");

// A program directory with both templates and the project X-1.
bool makeProject(ProgramDir &dir)
{
    bool ok = false;
    dir.sqlite("insert into 项目简表 (项目编号, 项目名称, 资助经费) values ('X-1', '森林', 12.5);"
               "insert into 研究人员 (项目编号, 人员姓名) values ('X-1', '甲');",
               &ok);
    return ok && dir.isValid() && QFile::copy(kWordTemplate, dir.file("word.doc"))
        && QFile::copy(kExcelTemplate, dir.file("Excel.xls"));
}

// Whether a process of that number exists, a zombie included (it is gone
// once reaped).
bool processExists(qint64 pid)
{
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Runs f on the job's thread when the running office job first reaches
// the step (f may hold the job there).
class StepHook
{
public:
    StepHook(const QString &step, std::function<void()> f)
    {
        m_connection = QObject::connect(
            &Office::Jobs::instance(), &Office::Jobs::progressed, &Office::Jobs::instance(),
            [this, step, f](const QString &now, qint64, qint64) {
                if (now == step && !m_reached.exchange(true))
                    f();
            },
            Qt::DirectConnection);
    }
    ~StepHook() { QObject::disconnect(m_connection); }
    bool reached() const { return m_reached; }

private:
    QMetaObject::Connection m_connection;
    std::atomic<bool> m_reached{false};
};

}  // namespace

class TestLibreOffice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void templateHoldsEveryBookmarkCollapsed();
    void reportFilledAndReadBack_data();
    void reportFilledAndReadBack();
    void reportTablesReadBack_data();
    void reportTablesReadBack();
    void rowsAddedTwiceToOneTable();
    void exportCellsReadBack_data();
    void exportCellsReadBack();
    void exportProposesExcelAndTheTableName();
    void officeStartsSavingSpreadsheetsAsExcel();
    void exportOfManyRows();
    void insertionRuleInParagraphs();
    void typingSequences_data();
    void typingSequences();
    void typedTextSurvivesDroppedDocument();
    void officeLeftRunningIsUsedAgain();
    void officeThatDiedIsReplaced();
    void leavingTheOffice_data();
    void leavingTheOffice();
    void windowKeepsTurningWhileTheOfficeWorks();
    void cancelledJobClosesItsDocument_data();
    void cancelledJobClosesItsDocument();
    void officeStoppedOrKilledMidJob_data();
    void officeStoppedOrKilledMidJob();
    void shutdownOfAnOfficeThatStoppedAnswering();

private:
    QTemporaryDir m_profile;
    std::unique_ptr<LibreOffice> m_office;
    QVector<LibreOfficeProbe::Bookmark> m_report;  // the filled report, read back once
    QString m_reportError;
    QVector<QVector<LibreOfficeProbe::Cell>> m_exported;  // the exported cases, read back once
    double m_exportedSum = 0;
    QString m_exportError;
};

void TestLibreOffice::initTestCase()
{
    AppSetup::apply(*qApp);
    if (!LibreOffice::available())
        QSKIP("LibreOffice is not installed (office/packages.txt)");
    QVERIFY(m_profile.isValid());
    QVERIFY(QFile::exists(kWordTemplate));
    QVERIFY(QFile::exists(kExcelTemplate));
    LibreOffice::Options options;
    options.profileDir = m_profile.filePath("profile");
    options.headless = true;
    options.endWithClient = true;
    options.startTimeoutMs = 120000;
    m_office = std::make_unique<LibreOffice>(options);
    Failure error;
    QVERIFY2(m_office->start(&error), qPrintable(error.message));
    QVERIFY(m_office->processId() > 0);
    Office::setBackend(m_office.get());
}

void TestLibreOffice::cleanupTestCase()
{
    Office::setBackend(nullptr);
    if (!m_office)
        return;
    const qint64 pid = m_office->processId();
    m_office->shutdown();
    QVERIFY(pid > 0);
    QVERIFY(::kill(pid_t(pid), 0) != 0);  // the office process has ended
}

void TestLibreOffice::templateHoldsEveryBookmarkCollapsed()
{
    QVector<LibreOfficeProbe::Bookmark> marks;
    QString error;
    QVERIFY2(LibreOfficeProbe::readBookmarks(*m_office, kWordTemplate, &marks, &error), qPrintable(error));
    QHash<QString, LibreOfficeProbe::Bookmark> byName;
    for (const auto &b : marks)
        byName.insert(b.name, b);
    // Every bookmark the report writer types at, and every one the report names.
    for (const QString &name : ReportWriter::bookmarks() + ReportCases::templateBookmarks()) {
        QVERIFY2(byName.contains(name), qPrintable(name));
        QVERIFY2(byName.value(name).collapsed, qPrintable(name));
        QVERIFY2(byName.value(name).textBehind.isEmpty(), qPrintable(name));
    }
}

void TestLibreOffice::reportFilledAndReadBack_data()
{
    // Texts read back from the stored report, from each bookmark to the end
    // of its table cell; a line break in a cell reads "\n".
    QTest::addColumn<QString>("bookmark");
    QTest::addColumn<QString>("text");
    QTest::newRow("cover number") << "xmbh1" << "LO-1";
    QTest::newRow("cover funds with unit") << "zzje1" << "12.5万元";
    QTest::newRow("period") << "qznx" << "2001年 至2004年";
    QTest::newRow("number again") << "xmbh2" << "LO-1";
    QTest::newRow("leader twice") << "xmfzr3" << "张三";
    QTest::newRow("zero is typed") << "rshj" << "0";
    QTest::newRow("funds without unit") << "zzze" << "12.5";
    QTest::newRow("null stays empty") << "yjly" << "";
    QTest::newRow("multi-line text") << "yjjl" << "第一行\n第二行";
    QTest::newRow("first researcher") << "ryxm1" << "甲";
    QTest::newRow("researcher without sex") << "xb2" << "";
    QTest::newRow("third researcher untouched") << "ryxm3" << "";
    QTest::newRow("first result in the first row") << "cgmc" << "成果一";
    QTest::newRow("appraisal pieces") << "zjjd" << "科技厅，2003年5月";
    QTest::newRow("award pieces") << "sjdw" << "省政府，科技进步奖，二等，2004年6月";
    QTest::newRow("paper date") << "fbsj" << "2004年3月";
    QTest::newRow("follow-on kind and number") << "hxxmbh" << "面上项目NSF-12";
    QTest::newRow("follow-on funds") << "hxxmjf" << "8万元";
    QTest::newRow("SCI/EI/ISTP count") << "jssl" << "7";
    QTest::newRow("evaluation") << "zhpjjg" << "优秀";
}

void TestLibreOffice::reportFilledAndReadBack()
{
    QFETCH(QString, bookmark);
    QFETCH(QString, text);
    static ProgramDir dir(QStringLiteral("报告 目录"));
    if (m_report.isEmpty() && m_reportError.isEmpty()) {
        // One run of the report serves every row.
        QVERIFY(dir.isValid());
        QVERIFY(QFile::copy(kWordTemplate, dir.file("word.doc")));
        bool ok = false;
        dir.sqlite(ReportCases::summaryInsert(
                       "LO-1", "项目名称, 项目负责人, 资助经费, 实际参加人数, 计划起始年, 实际完成年, 研究结论, 综合评价, 检索收录",
                       "'森林生态', '张三', 12.5, 0, '2001', '2004', '第一行' || char(13,10) || '第二行', '优秀', 7")
                       + "insert into 研究人员 values ('LO-1', '甲', '男', '教授', '林业大学', NULL);"
                         "insert into 研究人员 (项目编号, 人员姓名, 性别) values ('LO-1', '乙', '');"
                         "insert into 研究成果 values ('LO-1', '成果一', '甲', '科技厅', '2003', '5', '省政府', "
                         "'科技进步奖', '二等', '2004', '6', NULL, NULL, NULL);"
                         "insert into 研究成果 (项目编号, 成果名称, 完成者) values ('LO-1', '成果二', '乙');"
                         "insert into 论文著 (项目编号, 论著名称, 发表年, 发表月) values ('LO-1', '论文', '2004', '3');"
                         "insert into 后续项目 values ('LO-1', '后续', '面上项目', 'NSF-12', '李四', '科技部', 8);",
                   &ok);
        QVERIFY(ok);
        const QString report = dir.file("项目 报告.doc");
        // A lock file of another user's office (killed, or holding that
        // file open right now) must not block the report, and is not ours to
        // remove.
        const QByteArray lockBytes = ",someone,otherhost,01.01.2020 10:00,file:///home/someone/.config/libreoffice/4;\n";
        QFile lock(dir.file(".~lock.项目 报告.doc#"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(lockBytes);
        lock.close();
        QCOMPARE(::chown(QFile::encodeName(lock.fileName()).constData(), 4242, 4242), 0);

        QWidget window;
        QProgressBar bar(&window);
        DialogAnswerer answerer;
        answerer.push(DialogAnswerer::inputText("LO-1"));
        answerer.push(DialogAnswerer::chooseFile(report));
        WordReport::run(&window, dir.paths(), &bar);
        QVERIFY(waitForOfficeJob());
        if (answerer.seen().size() > 2)
            qWarning() << answerer.seen().last().text;
        QCOMPARE(answerer.seen().size(), 2);  // no message: the report is shown
        QCOMPARE(readFile(lock.fileName()), lockBytes);
        // The chosen file holds the filled report, stored before it was
        // shown; the shown document is that file, with nothing unsaved.
        QVERIFY(readFile(report) != readFile(kWordTemplate));
        QString location, error;
        bool modified = true;
        QVERIFY2(LibreOfficeProbe::lastLoadedState(*m_office, &location, &modified, &error), qPrintable(error));
        QCOMPARE(location, report);
        QVERIFY(!modified);
        // Read from a copy of the chosen file (the file itself stays the
        // user's open document).
        const QString stored = dir.file("stored.doc");
        QVERIFY(QFile::copy(report, stored));
        if (!LibreOfficeProbe::readBookmarks(*m_office, stored, &m_report, &m_reportError))
            QFAIL(qPrintable(m_reportError));
    }
    bool found = false;
    for (const auto &b : m_report) {
        if (b.name != bookmark)
            continue;
        found = true;
        QCOMPARE(b.textBehind, text);
        QVERIFY(b.collapsed);
    }
    QVERIFY2(found, qPrintable(bookmark));
}

void TestLibreOffice::reportTablesReadBack_data()
{
    // A section's bookmark and its table as it reads in the stored report:
    // the header row, then one row per record in the order entered.
    QTest::addColumn<QString>("bookmark");
    QTest::addColumn<QVector<QStringList>>("rows");

    QVector<QStringList> people{{"序号", "姓　名", "性别", "技术职务", "工作单位", "备　注"}};
    for (int i = 1; i <= 9; ++i)
        people << QStringList{QString::number(i), QStringLiteral("人员%1").arg(i), i % 2 ? "男" : "女",
                              "研究员", QStringLiteral("单位%1").arg(i), ""};
    QTest::newRow("researchers, nine: two rows added") << "ryxm1" << people;

    QTest::newRow("results")
        << "zl"
        << QVector<QStringList>{
               {"成果名称", "主要完成者", "鉴定单位及时间", "授奖单位、奖励名称、等级及时间", "专利国别、类别及专利号"},
               {"成果一", "甲", "科技厅，2003年5月", "", "中国，发明，ZL001"},
               {"成果二\n第二行", "乙", "", "省政府，科技进步奖，二等，2004年6月", ""}};

    QVector<QStringList> papers{{"主要作者", "发表时间", "论文或著作名称", "刊物名称、卷期或出版社"}};
    for (int i = 1; i <= 60; ++i)
        papers << QStringList{QStringLiteral("作者%1").arg(i), QStringLiteral("2004年%1月").arg(i % 12 + 1),
                              QStringLiteral("第%1篇：一个很长很长的论文题目，长到在表格的这一栏里要折成好几行才能放下").arg(i),
                              QStringLiteral("林业科学%1").arg(i)};
    QTest::newRow("papers, sixty over several pages") << "lzmc" << papers;

    QTest::newRow("follow-ons")
        << "hxxmmc"
        << QVector<QStringList>{{"后续项目名称", "项目类别及编号", "负责人", "项目主管部门", "获得经费"},
                                {"后续", "面上项目NSF-12", "李四", "科技部", "8万元"}};
}

void TestLibreOffice::reportTablesReadBack()
{
    QFETCH(QString, bookmark);
    QFETCH(QVector<QStringList>, rows);
    static ProgramDir dir(QStringLiteral("表格 报告"));
    static QString stored;
    if (stored.isEmpty()) {
        // One run of the report serves every row.
        QVERIFY(dir.isValid());
        QVERIFY(QFile::copy(kWordTemplate, dir.file("word.doc")));
        QString sql = ReportCases::summaryInsert("LO-2", "项目名称", "'表格'");
        for (int i = 1; i <= 9; ++i)
            sql += QStringLiteral("insert into 研究人员 values ('LO-2', '人员%1', '%2', '研究员', '单位%1', NULL);")
                       .arg(i)
                       .arg(i % 2 ? "男" : "女");
        sql += "insert into 研究成果 (项目编号, 成果名称, 完成者, 鉴定单位, 鉴定年, 鉴定月, 专利国别, 专利类别, 专利号) "
               "values ('LO-2', '成果一', '甲', '科技厅', '2003', '5', '中国', '发明', 'ZL001');"
               "insert into 研究成果 (项目编号, 成果名称, 完成者, 授奖单位, 奖励名称, 奖励等级, 奖励年, 奖励月) "
               "values ('LO-2', '成果二' || char(13,10) || '第二行', '乙', '省政府', '科技进步奖', '二等', '2004', '6');";
        for (int i = 1; i <= 60; ++i)
            sql += QStringLiteral("insert into 论文著 (项目编号, 作者, 发表年, 发表月, 论著名称, 刊物名称) values "
                                  "('LO-2', '作者%1', '2004', '%2', '第%1篇：一个很长很长的论文题目，长到在表格的这一栏里要折成好几行才能放下', '林业科学%1');")
                       .arg(i)
                       .arg(i % 12 + 1);
        sql += "insert into 后续项目 values ('LO-2', '后续', '面上项目', 'NSF-12', '李四', '科技部', 8);";
        bool ok = false;
        dir.sqlite(sql, &ok);
        QVERIFY(ok);
        const QString report = dir.file("表格.doc");
        QWidget window;
        QProgressBar bar(&window);
        DialogAnswerer answerer;
        answerer.push(DialogAnswerer::inputText("LO-2"));
        answerer.push(DialogAnswerer::chooseFile(report));
        WordReport::run(&window, dir.paths(), &bar);
        QVERIFY(waitForOfficeJob());
        if (answerer.seen().size() > 2)
            qWarning() << answerer.seen().last().text;
        QCOMPARE(answerer.seen().size(), 2);  // no message: the report is shown
        QVERIFY(QFile::copy(report, dir.file("stored.doc")));
        stored = dir.file("stored.doc");
        // Kept for a look at the pages, when asked for.
        const QByteArray keep = qgetenv("LINTORA_KEEP_REPORT");
        if (!keep.isEmpty())
            QFile::copy(report, QString::fromLocal8Bit(keep));
    }
    LibreOfficeProbe::Table table;
    QString error;
    QVERIFY2(LibreOfficeProbe::readTable(*m_office, stored, bookmark, &table, &error), qPrintable(error));
    if (table.rows != rows)
        qWarning() << "read" << table.rows;
    QCOMPARE(table.rows.size(), rows.size());
    QCOMPARE(table.rows, rows);
    // No row breaks across pages; the header row repeats on every page and
    // keeps with the first record's row.
    QCOMPARE(table.splitAllowed, QVector<bool>(rows.size(), false));
    QVERIFY(table.repeatHeadline);
    QCOMPARE(table.headerRowCount, 1);
    QVERIFY(table.keepWithNext.value(0));
}

void TestLibreOffice::rowsAddedTwiceToOneTable()
{
    // Rows added below a bookmark, then more above them in the same table:
    // every text lands in the cell meant, behind what the cell held, and the
    // cells nobody typed into stay empty.
    QTemporaryDir tmp;
    const QString source = tmp.filePath("word.doc");
    QVERIFY(QFile::copy(kWordTemplate, source));
    QFile(source).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    Failure failure;
    auto doc = m_office->openDocument(source, &failure);
    QVERIFY2(doc, qPrintable(failure.message));
    QVERIFY(doc->addRows("ryxm7", 2));
    QVERIFY(doc->typeInCell("ryxm7", 1, 0, "下一"));
    QVERIFY(doc->typeInCell("ryxm7", 2, -1, "9"));
    QVERIFY(doc->addRows("ryxm2", 1));
    QVERIFY(doc->typeInCell("ryxm2", 1, 1, "甲"));
    QVERIFY(doc->typeInCell("ryxm7", 2, 0, "下二\r\n行"));
    QVERIFY(doc->typeInCell("ryxm2", 1, 1, "乙"));
    QVERIFY(doc->typeInCell("ryxm1", 0, 0, "首"));
    QVERIFY(doc->typeInCell("ryxm7", 1, 3, "单位"));
    QVERIFY2(doc->save(), qPrintable(doc->lastError()));
    doc->discard();
    LibreOfficeProbe::Table table;
    QString error;
    QVERIFY2(LibreOfficeProbe::readTable(*m_office, source, "ryxm1", &table, &error), qPrintable(error));
    const QStringList empty{"", "", "", "", "", ""};
    const auto row = [&](const QString &first, int column = -1, const QString &text = QString()) {
        QStringList cells = empty;
        cells[0] = first;
        if (column > 0)
            cells[column] = text;
        return cells;
    };
    QStringList last = row("9", 1, "下二\n行");
    QVector<QStringList> expected{row("1", 1, "首"), row("2"), row("", 2, "甲乙")};
    for (int n = 3; n <= 7; ++n)
        expected << row(QString::number(n));
    expected << QStringList{"", "下一", "", "", "单位", ""} << last;
    QCOMPARE(table.rows.mid(1), expected);
}

namespace {

// One value of the follow-on table, in its text column 后续项目编号 or its
// number column 获得经费, and the cell it must become.
struct ExportCase {
    const char *name;
    bool numberColumn;
    const char *stored;  // SQL expression of the stored value
    enum Kind { Text, Number, Empty } kind;
    QString text;   // what a text cell holds
    double number;  // what a number cell holds
};

// The first five go into rows 2 to 6, summed by =SUM(G2:G6) (texts and
// empty cells count nothing).
const QVector<ExportCase> &exportCases()
{
    static const QVector<ExportCase> cases{
        {"whole number", true, "3", ExportCase::Number, {}, 3},
        {"fraction", true, "12.5", ExportCase::Number, {}, 12.5},
        {"negative", true, "-0.25", ExportCase::Number, {}, -0.25},
        {"text in a number column", true, "'十二'", ExportCase::Text, "十二", 0},
        {"no value in a number column", true, "NULL", ExportCase::Empty, {}, 0},
        {"huge number", true, "1e300", ExportCase::Number, {}, 1e300},
        {"tiny number", true, "5e-324", ExportCase::Number, {}, 5e-324},
        {"many digits", true, "0.1 + 0.2", ExportCase::Number, {}, 0.1 + 0.2},
        {"infinity stays text", true, "9e999", ExportCase::Text, "inf", 0},
        {"blob in a number column", true, "x'3132'", ExportCase::Text, "12", 0},
        {"leading zeros", false, "'007'", ExportCase::Text, "007", 0},
        {"formula-like", false, "'=1+1'", ExportCase::Text, "=1+1", 0},
        {"formula to a cell", false, "'=A1'", ExportCase::Text, "=A1", 0},
        {"phone number", false, "'+86 10 6275 1234'", ExportCase::Text, "+86 10 6275 1234", 0},
        {"lone minus", false, "'-'", ExportCase::Text, "-", 0},
        {"apostrophe first", false, "'''x'", ExportCase::Text, "'x", 0},
        {"number in a text column", false, "'12.5'", ExportCase::Text, "12.5", 0},
        {"date-like", false, "'2024-01-02'", ExportCase::Text, "2024-01-02", 0},
        {"percent-like", false, "'50%'", ExportCase::Text, "50%", 0},
        {"line break", false, "'部门' || char(13, 10) || '二处'", ExportCase::Text, "部门\n二处", 0},
        {"empty text", false, "''", ExportCase::Empty, {}, 0},
        // The program reads an invalid sequence (here a lone surrogate) as one U+FFFD.
        {"invalid UTF-8", false, "cast(x'41eda08042' as text)", ExportCase::Text, "A\uFFFDB", 0},
    };
    return cases;
}

const QStringList kFollowOnHeader{"项目编号", "后续项目名称", "后续项目类别", "后续项目编号",
                                  "后续项目负责人", "项目主管部门", "获得经费"};

}  // namespace

void TestLibreOffice::exportCellsReadBack_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < exportCases().size(); ++i)
        QTest::newRow(exportCases().at(i).name) << i;
}

void TestLibreOffice::exportCellsReadBack()
{
    // One export of every case, stored as an Excel 97 workbook and read back.
    QFETCH(int, index);
    const int rows = exportCases().size() + 1;
    if (m_exported.isEmpty() && m_exportError.isEmpty()) {
        m_exportError = QStringLiteral("the export failed");
        ProgramDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QFile::copy(kExcelTemplate, dir.file("Excel.xls")));
        const QByteArray before = readFile(dir.file("Excel.xls"));
        QString sql;
        for (int i = 0; i < exportCases().size(); ++i) {
            const ExportCase &c = exportCases().at(i);
            sql += QStringLiteral("insert into 后续项目 (项目编号, %1) values ('C%2', %3);")
                       .arg(c.numberColumn ? QStringLiteral("获得经费") : QStringLiteral("后续项目编号"))
                       .arg(i, 2, 10, QLatin1Char('0'))
                       .arg(QString::fromUtf8(c.stored));
        }
        bool ok = false;
        dir.sqlite(sql, &ok);
        QVERIFY(ok);
        QWidget window;
        DialogAnswerer answerer;
        TableExport::run(&window, dir.paths(), "select * from 后续项目  order by 项目编号", "后续项目");
        QVERIFY(waitForOfficeJob());
        QVERIFY(answerer.seen().isEmpty());
        QVERIFY(!QApplication::overrideCursor());
        // The installed workbook is neither changed nor locked.
        QCOMPARE(readFile(dir.file("Excel.xls")), before);
        QVERIFY(!QFile::exists(dir.file(".~lock.Excel.xls#")));

        const QString stored = dir.file("stored.xls");
        QString error;
        QVERIFY2(LibreOfficeProbe::storeLastLoaded(*m_office, stored, &error), qPrintable(error));
        QVector<QVector<LibreOfficeProbe::Cell>> cells;
        QVERIFY2(LibreOfficeProbe::readCells(*m_office, stored, rows + 1, 8, &cells, &error), qPrintable(error));
        // The header, texts all.
        for (int c = 0; c < kFollowOnHeader.size(); ++c) {
            QCOMPARE(cells.at(0).at(c).text, kFollowOnHeader.at(c));
            QVERIFY(cells.at(0).at(c).isText);
        }
        // Nothing beyond the table's rows and columns.
        for (int c = 0; c < 8; ++c)
            QVERIFY(cells.at(rows).at(c).isEmpty);
        for (int r = 0; r < rows; ++r)
            QVERIFY(cells.at(r).at(7).isEmpty);
        // A sum over the number column counts its numbers.
        QVERIFY2(LibreOfficeProbe::formulaValue(*m_office, stored, "=SUM(G2:G6)", &m_exportedSum, &error),
                 qPrintable(error));
        m_exported = cells;
        m_exportError.clear();
    }
    QVERIFY2(m_exportError.isEmpty(), qPrintable(m_exportError));
    QCOMPARE(m_exportedSum, 15.25);

    const ExportCase &c = exportCases().at(index);
    const auto &row = m_exported.at(index + 1);
    QCOMPARE(row.at(0).text, QStringLiteral("C%1").arg(index, 2, 10, QLatin1Char('0')));
    const auto &cell = row.at(c.numberColumn ? 6 : 3);
    QVERIFY(!cell.isFormula);
    switch (c.kind) {
    case ExportCase::Number:
        QVERIFY2(cell.isNumber, qPrintable(cell.text));
        // Exactly the double stored (QCOMPARE would allow a little off).
        QVERIFY2(cell.number == c.number, qPrintable(QString::number(cell.number, 'g', 17)));
        break;
    case ExportCase::Text:
        QVERIFY2(cell.isText, qPrintable(cell.text));
        QCOMPARE(cell.text, c.text);
        break;
    case ExportCase::Empty:
        QVERIFY2(cell.isEmpty, qPrintable(cell.text));
        break;
    }
}

void TestLibreOffice::exportProposesExcelAndTheTableName()
{
    // The shown workbook has no file of its own (saving asks where, never
    // over the template) and proposes "<table>.xls" as an Excel 97 workbook.
    ProgramDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(kExcelTemplate, dir.file("Excel.xls")));
    bool ok = false;
    dir.sqlite("insert into 研究人员 (项目编号, 人员姓名) values ('A1', '甲');", &ok);
    QVERIFY(ok);
    QWidget window;
    DialogAnswerer answerer;
    TableExport::run(&window, dir.paths(), "select * from 研究人员 order by 项目编号", "研究人员");
    QVERIFY(waitForOfficeJob());
    QVERIFY(answerer.seen().isEmpty());
    LibreOfficeProbe::SaveProposal proposal;
    QString error;
    QVERIFY2(LibreOfficeProbe::saveProposal(*m_office, &proposal, &error), qPrintable(error));
    qInfo() << "title" << proposal.title << "document filter" << proposal.documentFilter;
    QCOMPARE(proposal.location, QString());
    QCOMPARE(proposal.suggestedName, QStringLiteral("研究人员.xls"));
    QCOMPARE(proposal.defaultFilter, QStringLiteral("MS Excel 97"));
    QVERIFY2(proposal.title.startsWith(QStringLiteral("研究人员")), qPrintable(proposal.title));
}

void TestLibreOffice::officeStartsSavingSpreadsheetsAsExcel()
{
    // The office reads its default format once, when it starts (its Save
    // dialog preselects that): a fresh profile and one that says otherwise
    // both start with Excel 97, before any workbook is made.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    LibreOffice::Options options = m_office->options();
    options.profileDir = tmp.filePath("profile");
    const QString settings = tmp.filePath("profile/user/registrymodifications.xcu");
    for (const char *profile : {"fresh", "saying calc8"}) {
        if (QByteArray(profile) == "saying calc8") {
            QByteArray text = readFile(settings);
            QVERIFY(text.contains("<value>MS Excel 97</value>"));
            text.replace("<value>MS Excel 97</value>", "<value>calc8</value>");
            QVERIFY(writeFile(settings, text));
        }
        LibreOffice office(options);
        Failure failure;
        QVERIFY2(office.start(&failure), qPrintable(failure.message));
        QString filter, error;
        const bool read = LibreOfficeProbe::defaultSpreadsheetFilter(office, &filter, &error);
        office.shutdown();
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(filter, QStringLiteral("MS Excel 97"));
        QVERIFY(readFile(settings).contains("<item oor:path=\"/org.openoffice.Office.Common/Misc\">"));
    }
}

void TestLibreOffice::exportOfManyRows()
{
    // 5,000 full summary rows go in blocks; the last row arrives whole.
    ProgramDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(kExcelTemplate, dir.file("Excel.xls")));
    bool ok = false;
    dir.sqlite("with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000) "
               "insert into 项目简表 (项目编号, 项目名称, 资助经费, 备注) "
               "select printf('N%05d', i), '项目' || i, i * 0.5, '备注' from n;",
               &ok);
    QVERIFY(ok);
    QWidget window;
    DialogAnswerer answerer;
    QElapsedTimer timer;
    timer.start();
    TableExport::run(&window, dir.paths(), "select * from 项目简表  order by 项目编号", "项目简表");
    QVERIFY(waitForOfficeJob());
    qInfo("5,000 rows x 61 columns exported in %lld ms", timer.elapsed());
    QVERIFY(answerer.seen().isEmpty());
    const QString stored = dir.file("stored.xls");
    QString error;
    QVERIFY2(LibreOfficeProbe::storeLastLoaded(*m_office, stored, &error), qPrintable(error));
    QVector<QVector<LibreOfficeProbe::Cell>> cells;
    QVERIFY2(LibreOfficeProbe::readCells(*m_office, stored, 5002, 62, &cells, &error), qPrintable(error));
    QCOMPARE(cells.at(0).at(60).text, QStringLiteral("备注"));
    QCOMPARE(cells.at(5000).at(0).text, QStringLiteral("N05000"));
    QCOMPARE(cells.at(5000).at(1).text, QStringLiteral("项目5000"));
    QCOMPARE(cells.at(5000).at(15).text, QStringLiteral("2500"));
    QCOMPARE(cells.at(2).at(15).text, QStringLiteral("1"));
    QCOMPARE(cells.at(5000).at(60).text, QStringLiteral("备注"));
    QVERIFY(cells.at(5001).at(0).isEmpty);
    QVERIFY(cells.at(5000).at(61).isEmpty);
}

void TestLibreOffice::insertionRuleInParagraphs()
{
    // Outside table cells a line break is a new paragraph, and the bookmark
    // still stays in front of everything typed at it, as in Word.
    QTemporaryDir tmp;
    const QString source = tmp.filePath("p.fodt");
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\" "
            "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>"
            "<text:p>前<text:bookmark text:name=\"mark\"/>后</text:p><text:p>末</text:p>"
            "</office:text></office:body></office:document>");
    f.close();
    QString error;
    Failure failure;
    auto doc = m_office->openDocument(source, &failure);
    QVERIFY2(doc, qPrintable(failure.message));
    for (const QString &text : {QStringLiteral("甲"), QStringLiteral("\r\n"), QStringLiteral("乙\r\n丙"),
                                QStringLiteral("\r\n")}) {
        QVERIFY(doc->goTo("mark"));
        QVERIFY(doc->typeText(text));
    }
    const QString stored = tmp.filePath("p.txt");
    QVERIFY2(LibreOfficeProbe::storeLastLoaded(*m_office, stored, &error), qPrintable(error));
    doc->discard();
    QCOMPARE(QString::fromUtf8(readFile(stored)).split('\n', Qt::SkipEmptyParts).join('|'),
             QStringLiteral("前|乙|丙|甲后|末"));
}

namespace {
// A paragraph with the bookmark "para" and a table cell with "cell".
QString writeMarkedDocument(const QTemporaryDir &tmp)
{
    const QString source = tmp.filePath("marks.fodt");
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" office:version=\"1.3\" "
            "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>"
            "<text:p>前<text:bookmark text:name=\"para\"/>后</text:p>"
            "<table:table table:name=\"T\"><table:table-column/><table:table-row>"
            "<table:table-cell office:value-type=\"string\"><text:p>格<text:bookmark text:name=\"cell\"/>尾</text:p>"
            "</table:table-cell></table:table-row></table:table>"
            "</office:text></office:body></office:document>");
    return source;
}

QString textBehind(const QVector<LibreOfficeProbe::Bookmark> &marks, const QString &name)
{
    for (const auto &b : marks)
        if (b.name == name)
            return b.collapsed ? b.textBehind : QStringLiteral("<not collapsed>");
    return QStringLiteral("<missing>");
}
}  // namespace

void TestLibreOffice::typingSequences_data()
{
    // Steps: "@name" moves to a bookmark, anything else is typed. The text
    // behind each bookmark is read back from the stored Word file (to the
    // end of the cell for "cell", of the paragraph for "para").
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("para");
    QTest::addColumn<QString>("cell");
    QTest::newRow("typing on behind the text")
        << QStringList{"@para", "甲", "乙", "@para", "丙"} << "丙甲乙后" << "尾";
    QTest::newRow("bookmarks interleaved")
        << QStringList{"@cell", "一", "@para", "A", "@cell", "二", "@para", "B"} << "BA后" << "二一尾";
    QTest::newRow("breaks in a cell, every kind")
        << QStringList{"@cell", "一\r\n二", "@cell", "三\r四\n", "@cell", "\r\n"}
        << "后" << "\n三\n四\n一\n二尾";
    QTest::newRow("break split over two texts is two breaks")
        << QStringList{"@cell", "一\r", "\n二"} << "后" << "一\n\n二尾";
    QTest::newRow("move to a missing bookmark types nothing")
        << QStringList{"@para", "甲", "@nowhere", "乙", "@cell", "丙"} << "甲后" << "丙尾";
    QTest::newRow("nothing typed") << QStringList{"@para", "", "@cell"} << "后" << "尾";
}

void TestLibreOffice::typingSequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, para);
    QFETCH(QString, cell);
    QTemporaryDir tmp;
    const QString source = writeMarkedDocument(tmp);
    QVERIFY(!source.isEmpty());
    QString error;
    Failure failure;
    auto doc = m_office->openDocument(source, &failure);
    QVERIFY2(doc, qPrintable(failure.message));
    bool placed = false;
    for (const QString &step : steps) {
        if (step.startsWith('@')) {
            placed = doc->goTo(step.mid(1));
            QCOMPARE(placed, step != "@nowhere");
        } else {
            QCOMPARE(doc->typeText(step), placed);
        }
    }
    const QString stored = tmp.filePath("marks.doc");
    QVERIFY2(LibreOfficeProbe::storeLastLoaded(*m_office, stored, &error), qPrintable(error));
    doc->discard();
    QVector<LibreOfficeProbe::Bookmark> marks;
    QVERIFY2(LibreOfficeProbe::readBookmarks(*m_office, stored, &marks, &error), qPrintable(error));
    QCOMPARE(textBehind(marks, "para"), para);
    QCOMPARE(textBehind(marks, "cell"), cell);
}

void TestLibreOffice::typedTextSurvivesDroppedDocument()
{
    // A document let go without being shown still holds what was typed.
    QTemporaryDir tmp;
    const QString source = writeMarkedDocument(tmp);
    QVERIFY(!source.isEmpty());
    QString error;
    Failure failure;
    auto doc = m_office->openDocument(source, &failure);
    QVERIFY2(doc, qPrintable(failure.message));
    QVERIFY(doc->goTo("cell"));
    QVERIFY(doc->typeText("留"));
    doc.reset();
    const QString stored = tmp.filePath("dropped.doc");
    QVERIFY2(LibreOfficeProbe::storeLastLoaded(*m_office, stored, &error), qPrintable(error));
    QVector<LibreOfficeProbe::Bookmark> marks;
    QVERIFY2(LibreOfficeProbe::readBookmarks(*m_office, stored, &marks, &error), qPrintable(error));
    QCOMPARE(textBehind(marks, "cell"), QStringLiteral("留尾"));
}

void TestLibreOffice::officeLeftRunningIsUsedAgain()
{
    // A program that ended (or was killed) leaves its office running on the
    // profile; the next one takes it over instead of starting a second.
    QTemporaryDir profile;
    LibreOffice::Options options;
    options.profileDir = profile.filePath("profile");
    options.headless = true;
    auto first = std::make_unique<LibreOffice>(options);
    Failure error;
    QVERIFY2(first->start(&error), qPrintable(error.message));
    const qint64 pid = first->processId();
    first.reset();  // the office runs on
    QVERIFY(::kill(pid_t(pid), 0) == 0);

    LibreOffice second(options);
    const bool started = second.start(&error);
    const qint64 secondPid = second.processId();
    second.shutdown();
    if (::kill(pid_t(pid), 0) == 0)
        ::kill(-pid_t(pid), SIGKILL);  // never leave it behind
    QVERIFY2(started, qPrintable(error.message));
    QCOMPARE(secondPid, pid);
    // Ended: gone, or (started by this test process) waiting to be reaped.
    QTRY_VERIFY(::waitpid(pid_t(pid), nullptr, WNOHANG) == pid_t(pid) || ::kill(pid_t(pid), 0) != 0);
}

void TestLibreOffice::officeThatDiedIsReplaced()
{
    QTemporaryDir profile;
    LibreOffice::Options options;
    options.profileDir = profile.filePath("profile");
    options.headless = true;
    options.endWithClient = true;
    LibreOffice office(options);
    Failure error;
    QVERIFY2(office.start(&error), qPrintable(error.message));
    const qint64 pid = office.processId();
    QCOMPARE(::kill(-pid_t(pid), SIGKILL), 0);
    // Reaped at once, before anything uses the office again: no zombie.
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), 10000);
    // Used again, the dead office is noticed and a new one serves.
    ProgramDir dir;
    QVERIFY(QFile::copy(kWordTemplate, dir.file("r.doc")));
    auto doc = office.openDocument(dir.file("r.doc"), &error);
    QVERIFY2(doc, qPrintable(error.message));
    QVERIFY(office.processId() != pid);
    QVERIFY(doc->goTo("xmbh1"));
    QVERIFY(doc->typeText("X"));
    QVERIFY(!doc->goTo("no-such-bookmark"));
    doc.reset();
    office.shutdown();
}

void TestLibreOffice::leavingTheOffice_data()
{
    QTest::addColumn<bool>("showReport");
    QTest::addColumn<bool>("answering");
    QTest::addColumn<bool>("runsOn");
    QTest::newRow("holding the user's report") << true << true << true;
    QTest::newRow("holding nothing") << false << true << false;
    // Stopped: it cannot say what it holds, so it is left as it is.
    QTest::newRow("not answering") << false << false << true;
}

void TestLibreOffice::leavingTheOffice()
{
    // At the program's end the office with the user's document runs on, and
    // the next start connects to it again; an office holding nothing ends;
    // one that does not answer keeps nobody waiting.
    QFETCH(bool, showReport);
    QFETCH(bool, answering);
    QFETCH(bool, runsOn);
    // One profile for every row: made once, it starts faster afterwards.
    static QTemporaryDir profile;
    LibreOffice::Options options;
    options.profileDir = profile.filePath("profile");
    options.headless = true;
    options.endWithClient = true;
    LibreOffice office(options);
    Failure error;
    QVERIFY2(office.start(&error), qPrintable(error.message));
    const qint64 pid = office.processId();
    ProgramDir dir;
    if (showReport) {
        QVERIFY(QFile::copy(kWordTemplate, dir.file("r.doc")));
        auto doc = office.openDocument(dir.file("r.doc"), &error);
        QVERIFY2(doc, qPrintable(error.message));
        QVERIFY(doc->goTo("xmbh1"));
        QVERIFY(doc->typeText("留"));
        QVERIFY2(doc->show(), qPrintable(doc->lastError()));
    }
    if (!answering)
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    office.leave();
    const bool running = ::waitpid(pid_t(pid), nullptr, WNOHANG) == 0;
    if (running && (!runsOn || !answering)) {
        ::kill(-pid_t(pid), SIGKILL);  // never leave it behind
        ::waitpid(pid_t(pid), nullptr, 0);
    }
    QCOMPARE(running, runsOn);
    if (runsOn && answering) {
        QVERIFY2(office.start(&error), qPrintable(error.message));
        QCOMPARE(office.processId(), pid);
        office.shutdown();
    }
}

void TestLibreOffice::windowKeepsTurningWhileTheOfficeWorks()
{
    // A report from an office that is not running yet: every step of the
    // office's work (its start, the filling) is taken off the window thread,
    // the window thread keeps turning while the office starts and the report
    // is filled (see LoopGaps for the verdict; the work itself is not
    // timed), and the progress says what happens.
    m_office->shutdown();
    ProgramDir dir(QStringLiteral("报告 目录"));
    QVERIFY(makeProject(dir));
    FrmWord word(dir.paths());
    QStringList steps;
    int stepsOnWindowThread = 0;
    QThread *const windowThread = QThread::currentThread();
    QObject::connect(
        &Office::Jobs::instance(), &Office::Jobs::progressed, &word,
        [&stepsOnWindowThread, windowThread](const QString &) {
            if (QThread::currentThread() == windowThread)
                ++stepsOnWindowThread;
        },
        Qt::DirectConnection);
    QObject::connect(&Office::Jobs::instance(), &Office::Jobs::progressed, &word,
                     [&steps](const QString &step) {
                         if (steps.isEmpty() || steps.last() != step)
                             steps << step;
                     });
    LoopGaps gaps([] { return Office::Jobs::instance().isBusy(); }, 10);
    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::inputText("X-1"));
    answerer.push(DialogAnswerer::chooseFile(dir.file("报告.doc")));
    click(&word, "Command1");
    QVERIFY(Office::Jobs::instance().isBusy());
    // The program's own event loop, as a user's program runs it.
    QEventLoop loop;
    QObject::connect(&Office::Jobs::instance(), &Office::Jobs::busyChanged, &loop, [&loop](bool busy) {
        if (!busy)
            loop.quit();
    });
    QTimer::singleShot(180000, &loop, &QEventLoop::quit);
    loop.exec();
    gaps.stop();
    QVERIFY(!Office::Jobs::instance().isBusy());
    QCOMPARE(answerer.seen().size(), 2);  // no message: the report is shown
    QCOMPARE(stepsOnWindowThread, 0);
    QVERIFY2(gaps.keptTurning(), qPrintable(gaps.summary()));
    QVERIFY2(steps.contains(QStringLiteral("启动 LibreOffice…")), qPrintable(steps.join('|')));
    QVERIFY2(steps.contains(QStringLiteral("正在填写报告…")), qPrintable(steps.join('|')));
    QVERIFY(m_office->processId() > 0);
}

void TestLibreOffice::cancelledJobClosesItsDocument_data()
{
    // kind: the report or the export; step: where the job is held until the
    // user has cancelled it in the progress dialog.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("step");
    QTest::newRow("report being filled") << "report" << "正在填写报告…";
    QTest::newRow("export being written") << "export" << "正在写入电子表格…";
}

void TestLibreOffice::cancelledJobClosesItsDocument()
{
    QFETCH(QString, kind);
    QFETCH(QString, step);
    ProgramDir dir(QStringLiteral("报告 目录"));
    QVERIFY(makeProject(dir));
    int before = 0;
    QString error;
    QVERIFY2(LibreOfficeProbe::openDocumentCount(*m_office, &before, &error), qPrintable(error));
    FrmWord word(dir.paths());
    FrmXmzj browser(dir.paths());
    QSemaphore cancelled;
    StepHook hook(step, [&cancelled] { cancelled.tryAcquire(1, 30000); });
    const QString report = dir.file("报告.doc");
    DialogAnswerer answerer;
    if (kind == "report") {
        answerer.push(DialogAnswerer::inputText("X-1"));
        answerer.push(DialogAnswerer::chooseFile(report));
        click(&word, "Command1");
    } else {
        click(&browser, "Command5");
    }
    QProgressDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = word.window()->findChild<QProgressDialog *>(OfficeProgress::kObjectName))
                                 || (dialog = browser.findChild<QProgressDialog *>(OfficeProgress::kObjectName)),
                             60000);
    QTRY_VERIFY_WITH_TIMEOUT(hook.reached() && dialog->isVisible(), 60000);
    QTest::mouseClick(button(dialog, "Cancel"), Qt::LeftButton);
    QTRY_COMPARE(dialog->labelText(), QStringLiteral("正在取消…"));
    cancelled.release();
    QVERIFY(waitForOfficeJob());
    QCOMPARE(answerer.seen().size(), kind == "report" ? 2 : 0);  // cancelled quietly
    // The unfinished document is closed in the office; the report's copy is gone.
    int after = 0;
    QVERIFY2(LibreOfficeProbe::openDocumentCount(*m_office, &after, &error), qPrintable(error));
    QCOMPARE(after, before);
    QVERIFY(!QFile::exists(report));
}

void TestLibreOffice::officeStoppedOrKilledMidJob_data()
{
    // kind: the report or the export; sig: what the office gets when the
    // job reaches step; message: what the user is told.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("sig");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("message");
    QTest::newRow("report, office stops answering")
        << "report" << int(SIGSTOP) << "正在填写报告…"
        << "无法在LibreOffice中打开Word报告：LibreOffice 在 2 秒内没有响应，已将其关闭。";
    QTest::newRow("export, office stops answering")
        << "export" << int(SIGSTOP) << "正在写入电子表格…"
        << "导出到电子表格失败：LibreOffice 在 2 秒内没有响应，已将其关闭。";
    QTest::newRow("report, office killed")
        << "report" << int(SIGKILL) << "正在填写报告…"
        << "无法在LibreOffice中打开Word报告：LibreOffice 意外退出，操作没有完成。";
}

void TestLibreOffice::officeStoppedOrKilledMidJob()
{
    // The office stops answering (or dies) in the middle of a job: within
    // the time limit the user reads a Chinese message, the office process
    // is ended and reaped, the window works again, and the next report
    // starts a fresh office and is shown.
    QFETCH(QString, kind);
    QFETCH(int, sig);
    QFETCH(QString, step);
    QFETCH(QString, message);
    Failure started;
    QVERIFY2(m_office->start(&started), qPrintable(started.message));
    const qint64 pid = m_office->processId();
    QVERIFY(pid > 0);
    ProgramDir dir(QStringLiteral("报告 目录"));
    QVERIFY(makeProject(dir));
    FrmWord word(dir.paths());
    FrmXmzj browser(dir.paths());
    const QString report = dir.file("报告.doc");
    {
        // The limit is lowered only from the moment the office is stopped.
        StepHook hook(step, [pid, sig] {
            Office::Jobs::instance().setSilenceLimitMs(2000);
            ::kill(pid_t(pid), sig);
        });
        DialogAnswerer answerer;
        if (kind == "report") {
            answerer.push(DialogAnswerer::inputText("X-1"));
            answerer.push(DialogAnswerer::chooseFile(report));
        }
        answerer.push(DialogAnswerer::button(QMessageBox::Ok));
        click(kind == "report" ? static_cast<QWidget *>(&word) : &browser, kind == "report" ? "Command1" : "Command5");
        const bool ended = waitForOfficeJob(60000);
        Office::Jobs::instance().setSilenceLimitMs(20000);
        if (!ended)
            ::kill(pid_t(pid), SIGKILL);  // never leave it stopped
        QVERIFY(ended);
        QVERIFY(hook.reached());
        QCOMPARE(answerer.seen().size(), kind == "report" ? 3 : 1);
        checkError(answerer.seen().last(), message);
        QCOMPARE(answerer.seen().last().text, message);
    }
    // The office is ended and reaped (no zombie), nothing of the report is left.
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), 10000);
    QVERIFY(!QFile::exists(report));
    // The window works: the next report starts a fresh office and is shown.
    QVERIFY(button(&word, "Command1")->isEnabled());
    QVERIFY(button(&browser, "Command5")->isEnabled());
    DialogAnswerer again;
    const QString second = dir.file("第二份.doc");
    again.push(DialogAnswerer::inputText("X-1"));
    again.push(DialogAnswerer::chooseFile(second));
    click(&word, "Command1");
    QVERIFY(waitForOfficeJob());
    QCOMPARE(again.seen().size(), 2);
    QVERIFY(m_office->processId() > 0);
    QVERIFY(m_office->processId() != pid);
    QString location, error;
    bool modified = true;
    QVERIFY2(LibreOfficeProbe::lastLoadedState(*m_office, &location, &modified, &error), qPrintable(error));
    QCOMPARE(location, second);
    QVERIFY(!modified);  // stored to the chosen file before it was shown
    QVERIFY(readFile(second) != readFile(kWordTemplate));
}

void TestLibreOffice::shutdownOfAnOfficeThatStoppedAnswering()
{
    // Ending the office asks it to close its documents; one that does not
    // answer is killed instead of waited for, and reaped. The next start
    // brings a fresh office.
    Failure failure;
    QVERIFY2(m_office->start(&failure), qPrintable(failure.message));
    const qint64 pid = m_office->processId();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    m_office->shutdown();
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), 10000);
    QCOMPARE(m_office->processId(), qint64(0));
    QVERIFY2(m_office->start(&failure), qPrintable(failure.message));
    QVERIFY(m_office->processId() > 0);
    QVERIFY(m_office->processId() != pid);
}

QTEST_MAIN(TestLibreOffice)
#include "tst_libreoffice.moc"
