// The report writer against the recording office: which texts land at which
// bookmarks, in which order, for the summary and the four detail sections.

#include "common/fixture.h"
#include "officesupport/recordingoffice.h"
#include "office/reportwriter.h"
#include "store/filereplacement.h"
#include "reportcases.h"
#include "store/database.h"
#include "store/recordset.h"
#include "store/schema.h"

#include <QTest>

using Office::RecordedDocument;
using Office::RecordingBackend;
using Office::RecordingDocument;
using Texts = QList<QPair<QString, QString>>;  // bookmark, text as it reads
using Rows = QVector<QStringList>;            // a table's rows below its header, as the cells read
// Q_DECLARE_METATYPE lets QTest::addColumn and QFETCH carry these list types as data-row columns;
// without it the _data functions could not use them.
Q_DECLARE_METATYPE(Texts)
Q_DECLARE_METATYPE(Rows)

namespace {

// Runs the whole report on a fresh database holding the given rows, for the
// project P1, against a document holding the given bookmarks.
std::shared_ptr<RecordedDocument> runReport(const QString &sql,
                                            QStringList bookmarks = ReportCases::templateBookmarks())
{
    ProgramDir dir;
    // Each call gets a fresh ProgramDir, so cases never share a database. An invalid directory, a
    // failing script or an unopened record set yields nullptr, which the callers' QVERIFY(doc)
    // reports as a failure instead of a crash.
    if (!dir.isValid())
        return nullptr;
    bool ok = false;
    dir.sqlite(sql, &ok);
    if (!ok)
        return nullptr;
    Database db(dir.dbPath());
    // There is one RecordSet per section, each opened with the project-number query for P1. If any
    // of the five fails to open, the report is not written at all.
    RecordSet summary(db), researchers(db), results(db), papers(db), followOns(db);
    const QString number = QStringLiteral("P1");
    if (!summary.open(RecordSet::Query::forNumber(QStringLiteral("项目简表"), number))
        || !researchers.open(RecordSet::Query::forNumber(QStringLiteral("研究人员"), number))
        || !results.open(RecordSet::Query::forNumber(QStringLiteral("研究成果"), number))
        || !papers.open(RecordSet::Query::forNumber(QStringLiteral("论文著"), number))
        || !followOns.open(RecordSet::Query::forNumber(QStringLiteral("后续项目"), number)))
        return nullptr;
    // The summary is put on its first record before writing; the four detail record sets are
    // handed over just as they were opened.
    summary.moveFirst();
    auto doc = std::make_shared<RecordedDocument>();
    // The document starts with the template's bookmarks, or the caller's reduced list, and its
    // tables. A write aimed at a bookmark outside this list can then be seen to be skipped.
    doc->bookmarks = bookmarks;
    doc->tables = ReportCases::templateTables();
    RecordingDocument word(doc);
    // The record sets are keyed by their schema names. writeReport writes only through the
    // RecordingDocument, and the tests read the results back from doc's texts, calls and tables.
    ReportWriter::writeReport(word, {{Schema::summary().name, &summary},
                                     {Schema::researchers().name, &researchers},
                                     {Schema::results().name, &results},
                                     {Schema::papers().name, &papers},
                                     {Schema::followOns().name, &followOns}});
    return doc;
}

// The report as the report's office job makes it: read from the database
// file, typed into memory, then into the document, stored and shown.
std::shared_ptr<RecordedDocument> makeReport(const QString &sql, Failure *failure = nullptr)
{
    // Unlike runReport, the whole job runs here. ReportWriter::makeReport gets the database path
    // and opens the data itself, writes through a RecordingBackend holding the template, and
    // stores through a FileReplacement begun with mode 0600.
    ProgramDir dir;
    bool ok = false;
    dir.sqlite(sql, &ok);
    if (!dir.isValid() || !ok)
        return nullptr;
    RecordingBackend office(ReportCases::templateBookmarks(), ReportCases::templateTables());
    Failure made;
    FileReplacement report(dir.file("报告.doc"));
    // On failure the Failure is copied out only when the caller passed one. Its message is always
    // logged, and nullptr comes back.
    if (!report.begin(0600, &made) || !ReportWriter::makeReport(office, report, dir.dbPath(), QStringLiteral("P1"), &made)) {
        if (failure)
            *failure = made;
        qWarning() << made.message;
        return nullptr;
    }
    // The report is the first document the backend opened. QList::value(0) gives a null pointer
    // when none was opened, which the callers' QVERIFY catches.
    return office.documents.value(0);
}

// Builds P1's summary insert through ReportCases. With both arguments left empty, it is the bare
// row that the "only the number" case expects to yield nothing but xmbh1 and xmbh2.
QString p1(const QString &columns = QString(), const QString &values = QString())
{
    return ReportCases::summaryInsert(QStringLiteral("P1"), columns, values);
}

// Each expected pair must match exactly. Each untouched bookmark must hold no text and must also
// have no "goTo" call, so a skipped value may not even move the cursor. QCOMPARE and QVERIFY
// return from this helper only, while the failure is still recorded for the test.
void checkTexts(const RecordedDocument &doc, const Texts &expected, const QStringList &untouched)
{
    // The qWarning names the bookmark before QCOMPARE stops at the first mismatch.
    for (const auto &e : expected) {
        if (doc.texts.value(e.first) != e.second)
            qWarning() << "at" << e.first << "got" << doc.texts.value(e.first) << "expected" << e.second;
        QCOMPARE(doc.texts.value(e.first), e.second);
    }
    for (const QString &b : untouched) {
        if (doc.texts.contains(b))
            qWarning() << "untouched bookmark" << b << "holds" << doc.texts.value(b);
        QVERIFY(!doc.texts.contains(b));
        QVERIFY(!doc.calls.contains(QStringLiteral("goTo ") + b));
    }
}

// Lists the five per-researcher bookmarks for rows from..to inclusive, row by row, as stem plus
// number. For example, researcherMarks(4, 7) gives 20 names, from "ryxm4" to "rybz7".
QStringList researcherMarks(int from, int to)
{
    QStringList names;
    for (int n = from; n <= to; ++n)
        for (const char *stem : {"ryxm", "xb", "jszw", "gzdw", "rybz"})
            names << QString::fromLatin1(stem) + QString::number(n);
    return names;
}

// These are the bookmarks in the first row of the results, papers and follow-on tables. Their
// counts of 5, 4 and 5 match the cell counts expected per row in detailRows.
const QStringList kResultMarks{"cgmc", "zywcz", "zjjd", "sjdw", "zl"};
const QStringList kPaperMarks{"zyzz", "fbsj", "lzmc", "kwmc"};
const QStringList kFollowOnMarks{"hxxmmc", "hxxmbh", "hxxmfzr", "hxxmzg", "hxxmjf"};

}  // namespace

// Each data-driven slot x runs once for every row that x_data adds, fetching that row's columns.
class TestReportWriter : public QObject
{
    Q_OBJECT
private slots:
    void summaryWrites_data();
    void summaryWrites();
    void detailSections_data();
    void detailSections();
    void detailRows_data();
    void detailRows();
    void researchersBeyondTheTemplateRows();
    void reportIsStoredBeforeItIsShown();
    void evaluationComesAfterTheSections();
    void missingBookmarkSkipsItsText();
    void unopenedSectionIsSkipped();
};

// Each row gives the SQL for P1's summary, the texts expected at given bookmarks, and the
// bookmarks that must stay untouched.
void TestReportWriter::summaryWrites_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<Texts>("expected");
    QTest::addColumn<QStringList>("untouched");

    // With xmbh1 and xmbh2 removed, the list holds every other template bookmark, and all of them
    // must be skipped when only the number is set.
    QStringList allButNumber = ReportCases::templateBookmarks();
    allButNumber.removeAll(QStringLiteral("xmbh1"));
    allButNumber.removeAll(QStringLiteral("xmbh2"));
    QTest::newRow("only the number: nothing else is written")
        << p1() << Texts{{"xmbh1", "P1"}, {"xmbh2", "P1"}} << allButNumber;

    // Worked example: 资助经费 12.5 reads "12.5万元" at zzje1 but a bare "12.5" at zzze. One column can
    // also feed two bookmarks, as 项目名称 does for xmmc1 and xmmc2, and 所在单位 does for cddw and szdw.
    QTest::newRow("values, numbers and units")
        << p1("项目名称, 项目负责人, 所在单位, 资助经费, 实际参加人数, 实际支出, 单位配套, 技术职务, 单位性质",
              "'森林生态', '张三', '林业大学', 12.5, 3, 20, 7.5, '教授', '高等院校'")
        << Texts{{"xmbh1", "P1"},      {"xmbh2", "P1"},       {"xmmc1", "森林生态"},
                 {"xmmc2", "森林生态"}, {"xmfzr1", "张三"},    {"xmfzr3", "张三"},
                 {"cddw", "林业大学"},  {"szdw", "林业大学"},  {"zzje1", "12.5万元"},
                 {"zzze", "12.5"},     {"rshj", "3"},         {"sszc", "20"},
                 {"dwpt", "7.5"},      {"jszw", "教授"},      {"dwxz", "高等院校"}}
        << QStringList{"yjly", "qznx", "gjrs", "jhqsn"};

    // Zero counts as a value, not as absent: 资助经费 0 gives "0万元" and "0". gjrs, whose column this
    // row leaves null, stays untouched.
    QTest::newRow("0 is a value and reads 0")
        << p1("实际参加人数, 资助经费, 其他奖", "0, 0, 0")
        << Texts{{"rshj", "0"}, {"zzje1", "0万元"}, {"zzze", "0"}, {"qtj", "0"}}
        << QStringList{"gjrs"};

    // Empty strings are treated like null, so none of these three columns produces a text or a
    // goTo.
    QTest::newRow("empty text is skipped like null")
        << p1("研究领域, 项目名称, 鉴定结论", "'', '', ''") << Texts{}
        << QStringList{"yjly", "xmmc1", "xmmc2", "jdjl"};

    // Worked example: the planned start year '2001' and the actual end year '2004' make "2001年
    // 至2004年" at qznx, and the planned end year 2003 plays no part in it. jhwcy stays untouched
    // because its column is not set.
    QTest::newRow("qznx from planned start and actual end")
        << p1("计划起始年, 计划完成年, 实际完成年, 计划起始月, 实际完成月", "'2001', '2003', '2004', '1', '12'")
        << Texts{{"qznx", "2001年 至2004年"}, {"jhqsn", "2001"}, {"jhwcn", "2003"},
                 {"sjwcn", "2004"}, {"jhqsy", "1"}, {"sjwcy", "12"}}
        << QStringList{"jhwcy"};

    // This row and the next each drop one of the two years, and qznx stays untouched both times.
    QTest::newRow("qznx needs the actual end year")
        << p1("计划起始年, 计划完成年", "'2001', '2003'")
        << Texts{{"jhqsn", "2001"}, {"jhwcn", "2003"}} << QStringList{"qznx", "sjwcn"};

    QTest::newRow("qznx needs the planned start year")
        << p1("实际完成年", "'2004'") << Texts{{"sjwcn", "2004"}} << QStringList{"qznx", "jhqsn"};

    // char(13,10) stores a CR LF in the text, and the expected text keeps "\r\n" exactly as it
    // was.
    QTest::newRow("long texts keep their line breaks")
        << p1("研究结论, 研究内容及方法", "'第一行' || char(13,10) || '第二行', '方法'")
        << Texts{{"yjjl", "第一行\r\n第二行"}, {"yjnrjff", "方法"}} << QStringList{};

    // 系统初评 and 备注 are set but go to no bookmark, and summaryWrites checks that their values reach
    // no text. jssl stays untouched because 检索收录 is null in this row.
    QTest::newRow("columns outside the report are not typed")
        << p1("系统初评, 备注, 综合评价, 项目评价, 单位审核", "'初评', '备注文字', '优秀', '评价', '同意'")
        << Texts{{"zhpjjg", "优秀"}, {"xmpj", "评价"}, {"dwsh", "同意"}} << QStringList{"jssl"};

    // 检索收录 9 lands at jssl next to the paper counts, and 专著合计 0 is still written as "0".
    QTest::newRow("the SCI/EI/ISTP count beside the paper counts")
        << p1("论文合计, 全国会议, 检索收录, 专著合计", "12, 1, 9, 0")
        << Texts{{"lwhj", "12"}, {"qghy", "1"}, {"jssl", "9"}, {"zzhj", "0"}} << QStringList{};
}

void TestReportWriter::summaryWrites()
{
    QFETCH(QString, sql);
    QFETCH(Texts, expected);
    QFETCH(QStringList, untouched);
    auto doc = runReport(sql);
    QVERIFY(doc);
    checkTexts(*doc, expected, untouched);
    // Beyond the checks on each bookmark, every written text is scanned for the values of the two
    // columns left outside the report.
    for (const QString &t : doc->texts)
        QVERIFY2(!t.contains(QStringLiteral("初评")) && !t.contains(QStringLiteral("备注文字")), qPrintable(t));
}

void TestReportWriter::detailSections_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<Texts>("expected");
    QTest::addColumn<QStringList>("untouched");

    // With only the summary row, no researcher, result, paper or follow-on bookmark may receive a
    // text or a goTo.
    QTest::newRow("no detail rows: no section touched, no line break")
        << p1() << Texts{}
        << researcherMarks(1, 7) + kResultMarks + kPaperMarks + kFollowOnMarks;

    QString three = p1();
    // The first insert fills every column in table order: project number, name, sex, title, unit,
    // remark. 乙's sex '' is skipped, so xb2 stays untouched. The P2 row must not appear, because
    // each set is opened on P1 only. The summary's own jszw must stay untouched even though jszw1
    // is written.
    three += "insert into 研究人员 values ('P1', '甲', '男', '教授', '林业大学', '负责人');"
             "insert into 研究人员 (项目编号, 人员姓名, 性别, 技术职务) values ('P1', '乙', '', '讲师');"
             "insert into 研究人员 (项目编号, 人员姓名, 工作单位) values ('P1', '丙', '农业大学');"
             "insert into 研究人员 (项目编号, 人员姓名) values ('P2', '别的项目');";
    QTest::newRow("three researchers, one without sex")
        << three
        << Texts{{"ryxm1", "甲"}, {"xb1", "男"}, {"jszw1", "教授"}, {"gzdw1", "林业大学"},
                 {"rybz1", "负责人"}, {"ryxm2", "乙"}, {"jszw2", "讲师"}, {"ryxm3", "丙"},
                 {"gzdw3", "农业大学"}}
        << researcherMarks(4, 7) + QStringList{"xb2", "gzdw2", "rybz2", "xb3", "jszw3", "rybz3", "jszw"};

    // Worked example: nine researchers against seven numbered template rows, so only ryxm1 to
    // ryxm7 get texts (人员1 to 人员7). ryxm8 must stay untouched, and detailSections checks that 人员8
    // and 人员9 reach no bookmark text.
    QString nine = p1();
    for (int i = 1; i <= 9; ++i)
        nine += QStringLiteral("insert into 研究人员 (项目编号, 人员姓名) values ('P1', '人员%1');").arg(i);
    Texts nineTexts;
    for (int i = 1; i <= 7; ++i)
        nineTexts << qMakePair(QStringLiteral("ryxm%1").arg(i), QStringLiteral("人员%1").arg(i));
    QTest::newRow("nine researchers: the first seven") << nine << nineTexts << QStringList{"ryxm8"};

}

void TestReportWriter::detailSections()
{
    QFETCH(QString, sql);
    QFETCH(Texts, expected);
    QFETCH(QStringList, untouched);
    auto doc = runReport(sql);
    QVERIFY(doc);
    checkTexts(*doc, expected, untouched);
    // None of these strings may reach a bookmark text: the eighth and ninth researchers, the P2
    // record, and 源期刊.
    for (const QString &t : doc->texts)
        QVERIFY2(!t.contains(QStringLiteral("人员8")) && !t.contains(QStringLiteral("人员9"))
                     && !t.contains(QStringLiteral("别的项目")) && !t.contains(QStringLiteral("源期刊")),
                 qPrintable(t));
}

void TestReportWriter::detailRows_data()
{
    // sql: the project P1 and its records; bookmark: one in the section's
    // first row; rows: every row of that table below its header, as read.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("bookmark");
    QTest::addColumn<Rows>("rows");

    // With no results, the table reads as the template's single empty row of five cells.
    // detailRows then expects no added rows, no cell writes and no header setting.
    QTest::newRow("no results: the template's one empty row")
        << p1() << "cgmc" << Rows{{"", "", "", "", ""}};

    // Worked example: 鉴定年 '2003' on its own gives "2003年" in the third cell, and the empty 完成者
    // leaves the second cell empty.
    QTest::newRow("a result with only an appraisal year")
        << p1() + "insert into 研究成果 (项目编号, 成果名称, 完成者, 鉴定年) values ('P1', '成果', '', '2003');"
        << "zjjd" << Rows{{"成果", "", "2003年", "", ""}};

    // Worked example: 科技厅, 2003 and 5 join as "科技厅，2003年5月" with full-width commas, and the award
    // cell joins four values the same way. 成果二 sets only its name, 完成者 and 专利号, so its last cell
    // reads just "ZL002".
    QTest::newRow("two results, in entry order, every value in its cell")
        << p1()
               + "insert into 研究成果 values ('P1', '成果一', '甲、乙', '科技厅', '2003', '5', "
                 "'省政府', '科技进步奖', '二等', '2004', '6', '中国', '发明', 'ZL001');"
                 "insert into 研究成果 (项目编号, 成果名称, 完成者, 专利号) values ('P1', '成果二', '丙', 'ZL002');"
        << "cgmc"
        << Rows{{"成果一", "甲、乙", "科技厅，2003年5月", "省政府，科技进步奖，二等，2004年6月", "中国，发明，ZL001"},
                {"成果二", "丙", "", "", "ZL002"}};

    // A record with no values still takes its own empty row, so 前 and 后 stay separated by one row.
    QTest::newRow("a result without any value keeps its empty row")
        << p1()
               + "insert into 研究成果 (项目编号, 成果名称) values ('P1', '前');"
                 "insert into 研究成果 (项目编号) values ('P1');"
                 "insert into 研究成果 (项目编号, 成果名称) values ('P1', '后');"
        << "zl" << Rows{{"前", "", "", "", ""}, {"", "", "", "", ""}, {"后", "", "", "", ""}};

    // Worked example: rowids 10, 20 and 30 give 乙, 甲, 丙, even though rowid 30 was inserted first.
    // P2's rowid 15 is left out.
    QTest::newRow("entry order is rowid order, not name or number order")
        << p1()
               + "insert into 研究成果 (rowid, 项目编号, 成果名称) values (30, 'P1', '丙');"
                 "insert into 研究成果 (rowid, 项目编号, 成果名称) values (10, 'P1', '乙');"
                 "insert into 研究成果 (rowid, 项目编号, 成果名称) values (20, 'P1', '甲');"
                 "insert into 研究成果 (rowid, 项目编号, 成果名称) values (15, 'P2', '别的项目');"
        << "cgmc" << Rows{{"乙", "", "", "", ""}, {"甲", "", "", "", ""}, {"丙", "", "", "", ""}};

    // A CR LF in a title stays inside its cell and is read back as "\r\n" within that one row.
    QTest::newRow("a long title with a line break stays in its row")
        << p1()
               + "insert into 论文著 (项目编号, 作者, 论著名称) values ('P1', '甲', '上篇' || char(13,10) || '下篇');"
                 "insert into 论文著 (项目编号, 作者, 论著名称) values ('P1', '乙', '短');"
        << "lzmc" << Rows{{"甲", "", "上篇\r\n下篇", ""}, {"乙", "", "短", ""}};

    // 类别, 刊物级别 and 论著类型 appear in no cell. A year with a month reads "2004年3月", and a year alone
    // reads "2005年".
    QTest::newRow("papers and books, columns outside the report left out")
        << p1()
               + "insert into 论文著 (项目编号, 论著名称, 作者, 类别, 刊物级别, 论著类型, 发表年, 发表月, 刊物名称) values ('P1', '论文甲', '张三', '论文', '源期刊', '中文', '2004', '3', '林业科学');"
                 "insert into 论文著 (项目编号, 论著名称, 发表年) values ('P1', '专著乙', '2005');"
        << "zyzz" << Rows{{"张三", "2004年3月", "论文甲", "林业科学"}, {"", "2005年", "专著乙", ""}};

    // Worked example: kind 面上项目 and number NSF-12 join with nothing between them into
    // "面上项目NSF-12". Funds of 12.5 read "12.5万元", and funds of 0 read "0万元" rather than staying
    // empty.
    QTest::newRow("follow-on: kind directly before number, funds with unit")
        << p1()
               + "insert into 后续项目 values ('P1', '后续研究', '面上项目', 'NSF-12', '李四', '科技部', 12.5);"
                 "insert into 后续项目 (项目编号, 后续项目名称, 获得经费) values ('P1', '第二项', 0);"
        << "hxxmjf"
        << Rows{{"后续研究", "面上项目NSF-12", "李四", "科技部", "12.5万元"}, {"第二项", "", "", "", "0万元"}};

    // Forty records against a template with one row must give forty rows. The funds for record i
    // read "i万元", so i = 7 gives "7万元".
    QString many = p1();
    Rows manyRows;
    for (int i = 1; i <= 40; ++i) {
        many += QStringLiteral("insert into 后续项目 (项目编号, 后续项目名称, 获得经费) values ('P1', '项目%1', %1);").arg(i);
        manyRows << QStringList{QStringLiteral("项目%1").arg(i), "", "", "", QStringLiteral("%1万元").arg(i)};
    }
    QTest::newRow("forty follow-ons, forty rows") << many << "hxxmmc" << manyRows;
}

void TestReportWriter::detailRows()
{
    QFETCH(QString, sql);
    QFETCH(QString, bookmark);
    QFETCH(Rows, rows);
    auto doc = makeReport(sql);
    QVERIFY(doc);
    // detailRows goes through makeReport, the full job, and compares every row below the header,
    // including any added rows.
    const Rows read = doc->rowsOf(bookmark);
    if (read != rows)
        qWarning() << "read" << read << "expected" << rows;
    QCOMPARE(read, rows);
    // Nothing typed behind the section's bookmarks themselves (a second
    // record there would read in front of the first).
    const int t = doc->tableOf(bookmark);
    QVERIFY(t >= 0);
    // Only cells that carry a bookmark are checked; the values reach the cells through "cell"
    // calls instead.
    for (const auto &row : doc->tables.at(t).rows)
        for (const auto &cell : row)
            if (!cell.bookmark.isEmpty())
                QVERIFY2(!doc->texts.contains(cell.bookmark), qPrintable(cell.bookmark));
    // A table given records keeps each row whole and repeats its header.
    const bool records = rows.size() > 1 || rows.value(0).join(QString()).size() > 0;
    QCOMPARE(doc->tables.at(t).rowsWhole, records);
    QCOMPARE(doc->tables.at(t).headerRows, records ? 1 : 0);
    // For an empty section, no addRows, cell or keep call may be made, so the template table stays
    // exactly as it was.
    if (!records) {
        for (const QString &call : doc->calls)
            QVERIFY2(!call.startsWith("addRows") && !call.startsWith("cell") && !call.startsWith("keep"),
                     qPrintable(call));
    }
}

void TestReportWriter::researchersBeyondTheTemplateRows()
{
    // Nine researchers: the template's seven rows at their bookmarks, then
    // rows of their own for the eighth and ninth, numbered on.
    QString sql = p1();
    // Odd i gives 男 and even i gives 女. The extra P2 researcher must not show up in P1's table.
    for (int i = 1; i <= 9; ++i)
        sql += QStringLiteral("insert into 研究人员 values ('P1', '人员%1', '%2', '职务%1', '单位%1', '备注%1');")
                   .arg(i)
                   .arg(i % 2 ? "男" : "女");
    sql += "insert into 研究人员 (项目编号, 人员姓名) values ('P2', '别的项目');";
    auto doc = makeReport(sql);
    QVERIFY(doc);
    Rows expected;
    // Each row starts with its number as text, "1" to "9", followed by the five values. So the
    // rows added for the eighth and ninth researchers continue the numbering after the template's
    // seven.
    for (int i = 1; i <= 9; ++i)
        expected << QStringList{QString::number(i), QStringLiteral("人员%1").arg(i), i % 2 ? "男" : "女",
                                QStringLiteral("职务%1").arg(i), QStringLiteral("单位%1").arg(i),
                                QStringLiteral("备注%1").arg(i)};
    QCOMPARE(doc->rowsOf("ryxm1"), expected);
    // The first seven are typed at their numbered bookmarks, as ever.
    for (int i = 1; i <= 7; ++i)
        QCOMPARE(doc->texts.value(QStringLiteral("ryxm%1").arg(i)), QStringLiteral("人员%1").arg(i));
    // Once the table has records, it keeps its rows whole and repeats one header row, like the
    // other detail tables in detailRows.
    const int t = doc->tableOf("ryxm1");
    QVERIFY(doc->tables.at(t).rowsWhole);
    QCOMPARE(doc->tables.at(t).headerRows, 1);

    // Seven or fewer add no row.
    auto three = makeReport(p1() + "insert into 研究人员 (项目编号, 人员姓名) values ('P1', '甲');");
    QVERIFY(three);
    QCOMPARE(three->rowsOf("ryxm1").size(), 7);
    QCOMPARE(three->rowsOf("ryxm1").at(0), (QStringList{"1", "甲", "", "", "", ""}));
    QCOMPARE(three->rowsOf("ryxm1").at(1), (QStringList{"2", "", "", "", "", ""}));
}

void TestReportWriter::reportIsStoredBeforeItIsShown()
{
    auto doc = makeReport(p1("项目名称", "'森林'") + "insert into 研究成果 (项目编号, 成果名称) values ('P1', '成果');");
    QVERIFY(doc);
    QVERIFY(doc->saved);
    QVERIFY(doc->shown);
    // Stored once everything is typed, moved with its file to the chosen
    // name, then shown.
    QVERIFY(doc->path.endsWith(QStringLiteral("/报告.doc")));
    // The last three calls must be save, moveTo the document's final path, and show, and save must
    // occur only once. So nothing is typed after storing, and nothing is shown before the move.
    QCOMPARE(doc->calls.mid(doc->calls.size() - 3), (QStringList{"save", "moveTo " + doc->path, "show"}));
    QCOMPARE(doc->calls.count("save"), 1);
}

void TestReportWriter::evaluationComesAfterTheSections()
{
    auto doc = runReport(p1("项目评价, 单位审核, 综合评价, 研究意义与应用前景", "'好', '同意', '优', '意义'")
                         + "insert into 后续项目 (项目编号, 后续项目名称) values ('P1', '后续');"
                           "insert into 研究人员 (项目编号, 人员姓名) values ('P1', '甲');");
    QVERIFY(doc);
    const QStringList &calls = doc->calls;
    // indexOf gives -1 for a call that never happened, which fails the first QVERIFY. The chain
    // then demands summary, then researchers, then the follow-on cell, then the evaluation.
    const int lastSummary = calls.indexOf(QStringLiteral("goTo yjyy"));
    const int firstResearcher = calls.indexOf(QStringLiteral("goTo ryxm1"));
    // The follow-on project is typed into its table row.
    const int lastFollowOn = calls.lastIndexOf(QStringLiteral("cell hxxmmc 0 0 后续"));
    const int evaluation = calls.indexOf(QStringLiteral("goTo xmpj"));
    QVERIFY(lastSummary >= 0 && firstResearcher > lastSummary);
    QVERIFY(lastFollowOn > firstResearcher);
    QVERIFY(evaluation > lastFollowOn);
    // Worked example: from "goTo xmpj" to the end, there are exactly three goTo/type pairs, for
    // 项目评价, 单位审核 and 综合评价, so no other call follows the evaluation.
    QCOMPARE(calls.mid(evaluation),
             (QStringList{"goTo xmpj", "type 好", "goTo dwsh", "type 同意", "goTo zhpjjg", "type 优"}));
}

void TestReportWriter::missingBookmarkSkipsItsText()
{
    // jszw and cgmc are removed from the document, while the data still has values for both.
    QStringList marks = ReportCases::templateBookmarks();
    marks.removeAll(QStringLiteral("jszw"));
    marks.removeAll(QStringLiteral("cgmc"));
    auto doc = runReport(p1("项目负责人, 技术职务, 研究领域", "'张三', '教授', '生态'")
                             + "insert into 研究成果 (项目编号, 成果名称, 完成者) values ('P1', '成果', '甲');",
                         marks);
    QVERIFY(doc);
    // The skipped texts land nowhere, neither behind the previous write.
    QCOMPARE(doc->texts.value(QStringLiteral("xmfzr3")), QStringLiteral("张三"));
    QCOMPARE(doc->texts.value(QStringLiteral("yjly")), QStringLiteral("生态"));
    // The result row still gets 甲 in its second cell. Only the name, whose bookmark cgmc is
    // missing, is dropped.
    QCOMPARE(doc->rowsOf(QStringLiteral("zywcz")), (Rows{{"", "甲", "", "", ""}}));
    // "教授" and "成果" must appear in no text, whether at another bookmark or appended to a
    // neighbour's text.
    for (const QString &t : doc->texts)
        QVERIFY2(!t.contains(QStringLiteral("教授")) && !t.contains(QStringLiteral("成果")), qPrintable(t));
    // No text may be recorded under an empty bookmark name.
    QVERIFY(!doc->texts.contains(QString()));
}

// The record sets are built by hand so that one can fail. Dropping 论文著 makes papers.open fail, and
// results is handed over as nullptr.
void TestReportWriter::unopenedSectionIsSkipped()
{
    ProgramDir dir;
    QVERIFY(dir.isValid());
    bool ok = false;
    dir.sqlite(p1() + "insert into 研究人员 (项目编号, 人员姓名) values ('P1', '甲');"
                      "insert into 后续项目 (项目编号, 后续项目名称) values ('P1', '后续');"
                      "drop table 论文著;",
               &ok);
    QVERIFY(ok);
    Database db(dir.dbPath());
    RecordSet summary(db), researchers(db), papers(db), followOns(db);
    QVERIFY(summary.open(RecordSet::Query::forNumber(QStringLiteral("项目简表"), QStringLiteral("P1"))));
    QVERIFY(researchers.open(RecordSet::Query::forNumber(QStringLiteral("研究人员"), QStringLiteral("P1"))));
    // papers is passed to writeReport unopened, which is exactly what is being tested.
    QVERIFY(!papers.open(RecordSet::Query::forNumber(QStringLiteral("论文著"), QStringLiteral("P1"))));
    QVERIFY(followOns.open(RecordSet::Query::forNumber(QStringLiteral("后续项目"), QStringLiteral("P1"))));
    summary.moveFirst();
    auto rec = std::make_shared<RecordedDocument>();
    rec->bookmarks = ReportCases::templateBookmarks();
    rec->tables = ReportCases::templateTables();
    RecordingDocument word(rec);
    ReportWriter::writeReport(word, {{Schema::summary().name, &summary},
                                     {Schema::researchers().name, &researchers},
                                     {Schema::results().name, nullptr},
                                     {Schema::papers().name, &papers},
                                     {Schema::followOns().name, &followOns}});
    // The sections next to the skipped ones are still written: the researcher at its bookmark, and
    // the follow-on in its table row.
    QCOMPARE(rec->texts.value(QStringLiteral("ryxm1")), QStringLiteral("甲"));
    QCOMPARE(rec->rowsOf(QStringLiteral("hxxmmc")), (Rows{{"后续", "", "", "", ""}}));
    // Worked example: QStringList(n) is n empty strings. So each result bookmark must leave one
    // empty row of five cells, and each paper bookmark one empty row of four, with no text at the
    // bookmark itself.
    for (const QString &b : kResultMarks + kPaperMarks) {
        QVERIFY2(!rec->texts.contains(b), qPrintable(b));
        QVERIFY2(rec->rowsOf(b) == (Rows{QStringList(kResultMarks.contains(b) ? 5 : 4)}),
                 qPrintable(b));
    }
}

// QTEST_MAIN supplies main. The .moc include is needed because this .cpp declares a Q_OBJECT
// class.
QTEST_MAIN(TestReportWriter)
#include "tst_reportwriter.moc"
