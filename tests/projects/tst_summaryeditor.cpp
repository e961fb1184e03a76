// The summary editor FrmBjxm: lookup, loading, submitting as one replacement,
// abandoning, and what survives a failure.

#include "summarytesting.h"

#include "common/datahome.h"

#include "common/sqltext.h"
#include "projects/frmbjxm.h"
#include "projects/frmtjxm.h"
#include "projects/summaryfields.h"
#include "shell/appsetup.h"
#include "store/database.h"

#include <QApplication>
#include <QGroupBox>
#include <QTabWidget>

#include <memory>

using namespace SummaryTesting;

namespace {
// Exact box texts the editor shows: kNoNumber for an empty or blank lookup, kNotOne when the
// number matches no row or several, kChanged after a successful submission.
const QString kNoNumber = QStringLiteral("请输入项目编号！");
const QString kNotOne = QStringLiteral("不存在记录或存在多条记录，请输入正确的项目编号！");
const QString kChanged = QStringLiteral("该条项目信息已被成功修改！");

// A stored summary row with the required columns and a few more.
const char *kStoredRow =
    "insert into 项目简表(项目编号, 项目名称, 项目负责人, 所在单位, 单位性质, 高级人数, 中级人数, 初级人数,"
    " 实际支出, 研究领域, 计划起始年, 计划起始月, 鉴定结论, 检索收录, 系统初评, 综合评价, 备注)"
    " values('KJ-1', '黄土高原研究', '张三', '西北农林科技大学', '其他', 3, 0, NULL, 12.5, '', 'abcd', '03',"
    " '第一行' || char(13, 10) || '第二行', 2, '合格', '', NULL);";

// Runs the SQL through the directory's sqlite shell and fails with the SQL itself as the message,
// so a broken fixture statement is named in the output.
void store(const ProgramDir &dir, const QString &sql)
{
    bool ok = false;
    dir.sqlite(sql, &ok);
    QVERIFY2(ok, qPrintable(sql));
}

// The two modes are told apart only by which of the four controls are enabled; a mixed state
// matches neither isSearching nor isEditing.
bool isSearching(QWidget *w)
{
    return control(w, "TxtChaxun")->isEnabled() && button(w, "CmdChaxun")->isEnabled()
        && !button(w, "cmdTijiao")->isEnabled() && !button(w, "CmdFqxg")->isEnabled();
}
bool isEditing(QWidget *w)
{
    return !control(w, "TxtChaxun")->isEnabled() && !button(w, "CmdChaxun")->isEnabled()
        && button(w, "cmdTijiao")->isEnabled() && button(w, "CmdFqxg")->isEnabled();
}

// Covers every field from SummaryFields::fields(); the lookup box is not among them, since tests
// expect it to keep the number while these are all empty.
bool allControlsEmpty(QWidget *w)
{
    for (const SummaryFields::Field &f : SummaryFields::fields())
        if (!shown(w, f.objectName).isEmpty())
            return false;
    return true;
}

// Looks a number up; the lookup must find its row and show no box.
bool lookUp(QWidget *w, const QString &number)
{
    // True only when no box appeared and the window switched to editing, so a refused or failed
    // lookup makes the calling QVERIFY fail.
    type(w, "TxtChaxun", number);
    return clickExpectingNoBox(w, "CmdChaxun") && isEditing(w);
}
}  // namespace

class TestSummaryEditor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loadsSearching();
    void lookupRefused_data();
    void lookupRefused();
    void lookupAsTyped_data();
    void lookupAsTyped();
    void lookupLoadsValues();
    void roundTrip();
    void changedNumberIsNotTested();
    void carriedColumnsSurvive();
    void submitChecks_data();
    void submitChecks();
    void failedReplacementKeepsRow_data();
    void failedReplacementKeepsRow();
    void lockedDatabaseKeepsRow();
    void rowDeletedElsewhere();
    void databaseGoneAfterLookup_data();
    void databaseGoneAfterLookup();
    void numberTooLargeKeepsRow();
    void abandon();
    void missingDatabaseOnLookup();
    void rowChangedSinceLookupRefused_data();
    void rowChangedSinceLookupRefused();
    void untouchedValuesWrittenBackExactly();
};

void TestSummaryEditor::initTestCase()
{
    AppSetup::apply(*qApp);
    // Drafts and remembered units stay inside this run.
    static PrivateDataHome home;
    Q_UNUSED(home);
}

void TestSummaryEditor::loadsSearching()
{
    ProgramDir dir;
    // Created before the window so any box shown while building or showing it is recorded and
    // checked below.
    DialogAnswerer answer;
    FrmBjxm w(dir.paths());
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("编辑项目总结信息"));
    QVERIFY(isSearching(&w));
    QVERIFY(answer.seen().isEmpty());
    auto *tabs = w.findChild<QTabWidget *>("SSTab1");
    QVERIFY(tabs);
    QCOMPARE(tabs->currentIndex(), 0);
    // The same pages as the entry window but for the wording of page 7.
    FrmTjxm entry(dir.paths());
    auto *entryTabs = entry.findChild<QTabWidget *>("SSTab1");
    QCOMPARE(tabs->count(), 10);
    for (int p = 0; p < 10; ++p) {
        QStringList mine, theirs;
        for (QGroupBox *g : tabs->widget(p)->findChildren<QGroupBox *>())
            mine << g->title();
        for (QGroupBox *g : entryTabs->widget(p)->findChildren<QGroupBox *>())
            theirs << g->title();
        // Index 6 is the seventh page, the only one whose wording differs from the entry window.
        if (p == 6) {
            QCOMPARE(tabs->tabText(p), QStringLiteral("研究进展与结论"));
            QCOMPARE(mine, QStringList{QStringLiteral("研究进展与结论（250字以内）")});
        } else {
            QCOMPARE(tabs->tabText(p), entryTabs->tabText(p));
            QCOMPARE(mine, theirs);
        }
    }
    // Every field control is enabled already in searching mode, before any lookup.
    for (const SummaryFields::Field &f : SummaryFields::fields())
        QVERIFY2(control(&w, f.objectName) && control(&w, f.objectName)->isEnabled(), qPrintable(f.objectName));
    auto *bar = w.findChild<QGroupBox *>("Frame1");
    QVERIFY(bar);
    QCOMPARE(bar->title(), QStringLiteral("请输入所要编辑的项目的编号"));
    QCOMPARE(button(&w, "CmdChaxun")->text(), QStringLiteral("查询"));
    QCOMPARE(button(&w, "cmdTijiao")->text(), QStringLiteral("提交修改"));
    QCOMPARE(button(&w, "CmdFqxg")->text(), QStringLiteral("放弃修改"));
    // The lookup box and the buttons sit in that frame, from left to right.
    const QStringList order{"TxtChaxun", "CmdChaxun", "cmdTijiao", "CmdFqxg"};
    // Checks each neighbouring pair: both sit directly in Frame1 and the left one ends before the
    // right one starts.
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget *a = control(&w, order.at(i));
        QWidget *b = control(&w, order.at(i + 1));
        QCOMPARE(a->parentWidget(), bar);
        QVERIFY(a->geometry().right() < b->geometry().left());
    }
}

void TestSummaryEditor::lookupRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "" << kNoNumber;
    QTest::newRow("blanks only") << "   " << kNoNumber;
    QTest::newRow("no such number") << "KJ-404" << kNotOne;
    QTest::newRow("two rows") << "KJ-2" << kNotOne;
    // Blanks alone count as no number, yet blanks around a number are kept for the lookup, so "
    // KJ-1 " does not match the stored 'KJ-1'.
    QTest::newRow("blanks around are kept") << " KJ-1 " << kNotOne;
    // Text that would match every row if spliced into the SQL; getting kNotOne shows it is
    // compared as a plain value.
    QTest::newRow("quote does not reach the SQL") << "x' or '1'='1" << kNotOne;
}

void TestSummaryEditor::lookupRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    ProgramDir dir;
    store(dir, kStoredRow);
    // Two rows share KJ-2 for the "two rows" case.
    store(dir, "insert into 项目简表(项目编号, 项目名称) values('KJ-2', '甲'), ('KJ-2', '乙');");
    FrmBjxm w(dir.paths());
    w.show();
    // Typed before the lookup to show that a refused lookup leaves the form as it was.
    type(&w, "TxtGj", "预填");
    type(&w, "TxtChaxun", typed);
    const SeenDialog box = clickExpectingBox(&w, "CmdChaxun");
    QCOMPARE(box.text, message);
    QCOMPARE(box.title, QStringLiteral("Lintora"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(isSearching(&w));
    QCOMPARE(shown(&w, "TxtGj"), QStringLiteral("预填"));
    QCOMPARE(shown(&w, "TxtChaxun"), typed);
    QVERIFY(shown(&w, "TxtXmbh").isEmpty());
}

void TestSummaryEditor::lookupAsTyped_data()
{
    QTest::addColumn<QString>("number");
    QTest::newRow("blanks around") << " KJ 1 ";
    QTest::newRow("quote") << "KJ'05";
    QTest::newRow("chinese") << "科技〇五";
}

void TestSummaryEditor::lookupAsTyped()
{
    QFETCH(QString, number);
    ProgramDir dir;
    // The second row 'KJ' is what a number cut at its quote would match, so finding 甲 shows the
    // whole number was used.
    store(dir, QStringLiteral("insert into 项目简表(项目编号, 项目名称) values(%1, '甲'), ('KJ', '乙');").arg(sqlQuote(number)));
    FrmBjxm w(dir.paths());
    w.show();
    QVERIFY(lookUp(&w, number));
    QCOMPARE(shown(&w, "TxtXmbh"), number);
    QCOMPARE(shown(&w, "Txtxmmc"), QStringLiteral("甲"));
}

void TestSummaryEditor::lookupLoadsValues()
{
    ProgramDir dir;
    store(dir, kStoredRow);
    FrmBjxm w(dir.paths());
    w.show();
    // Typed before the lookup: kept where the row holds null or the empty text.
    type(&w, "TxtCj", "预填");
    type(&w, "TxtYjly", "预填");
    type(&w, "TxtGj", "预填");
    QVERIFY(lookUp(&w, "KJ-1"));
    // The unit shows although not in the combo's list; TxtCj and TxtYjly keep their typed text
    // because the row holds null and empty text there; the stored CR LF shows as one line break;
    // whole numbers show without decimals.
    const QList<QPair<QString, QString>> expected{
        {"TxtXmbh", "KJ-1"},
        {"Txtxmmc", "黄土高原研究"},
        {"CmbSzdw", "西北农林科技大学"},  // not in the list
        {"CmbDwxz", "其他"},
        {"TxtGj", "3"},
        {"TxtZj", "0"},
        {"TxtCj", "预填"},    // null
        {"TxtYjly", "预填"},  // empty text
        {"TxtSjzc", "12.5"},
        {"TxtJhqsn", "abcd"},
        {"TxtJhqsy", "03"},
        {"TxtJdjl", "第一行\n第二行"},
        {"TxtJssl", "2"},
        {"TxtRshj", ""},
    };
    for (const auto &e : expected)
        QVERIFY2(shown(&w, e.first) == e.second,
                 qPrintable(e.first + ": " + shown(&w, e.first) + " != " + e.second));
    // The lookup box keeps the number after a successful lookup.
    QCOMPARE(shown(&w, "TxtChaxun"), QStringLiteral("KJ-1"));
}

void TestSummaryEditor::roundTrip()
{
    ProgramDir dir;
    {
        // Entered in the entry window.
        FrmTjxm entry(dir.paths());
        entry.show();
        click(&entry, "CmdTjxxm");
        type(&entry, "TxtXmbh", "KJ2005-007");
        type(&entry, "Txtxmmc", "旧名称");
        type(&entry, "TxtXmfzr", "李四");
        type(&entry, "CmbSzdw", "北京大学");
        type(&entry, "TxtGj", "4");
        type(&entry, "TxtZj", "2");
        type(&entry, "TxtYjjl", "初步结论");
        QCOMPARE(clickExpectingBox(&entry, "CmdQrsr").text, QStringLiteral("该条项目信息已被成功添加！"));
    }
    FrmBjxm w(dir.paths());
    w.show();
    QVERIFY(lookUp(&w, "KJ2005-007"));
    QCOMPARE(shown(&w, "Txtxmmc"), QStringLiteral("旧名称"));
    type(&w, "Txtxmmc", "新名称");
    type(&w, "TxtGj", "");      // emptied: null, not 0
    type(&w, "TxtZj", "0");     // zero stays zero
    type(&w, "TxtYjjl", "结论一\n结论二");
    type(&w, "TxtJssl", "6篇");
    const SeenDialog box = clickExpectingBox(&w, "cmdTijiao");
    QCOMPARE(box.text, kChanged);
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QVERIFY(isSearching(&w));
    QVERIFY(allControlsEmpty(&w));
    QCOMPARE(shown(&w, "TxtChaxun"), QStringLiteral("KJ2005-007"));
    QCOMPARE(rowCount(dir), 1);
    // Expected: the emptied TxtGj stored as NULL, "0" as the real 0.0, the line break as CR LF
    // (the replace marks the CR, the LF stays), and "6篇" as 6.0, its leading number.
    QCOMPARE(dir.sqlite("select 项目名称, quote(高级人数), quote(中级人数), replace(研究结论, char(13), '<CR>'), 检索收录 "
                        "from 项目简表;"),
             QStringLiteral("新名称|NULL|0.0|结论一<CR>\n结论二|6.0"));
    // Looked up again, as the editor stored it.
    QVERIFY(clickExpectingNoBox(&w, "CmdChaxun"));
    QVERIFY(isEditing(&w));
    QCOMPARE(shown(&w, "Txtxmmc"), QStringLiteral("新名称"));
    // A null column shows as an empty box.
    QCOMPARE(shown(&w, "TxtGj"), QString());
    QCOMPARE(shown(&w, "TxtZj"), QStringLiteral("0"));
    QCOMPARE(shown(&w, "TxtYjjl"), QStringLiteral("结论一\n结论二"));
}

void TestSummaryEditor::changedNumberIsNotTested()
{
    ProgramDir dir;
    store(dir, kStoredRow);
    store(dir, "insert into 项目简表(项目编号, 项目名称) values('KJ-9', '别的项目');"
               "insert into 研究人员(项目编号, 人员姓名) values('KJ-1', '王五');");
    FrmBjxm w(dir.paths());
    w.show();
    QVERIFY(lookUp(&w, "KJ-1"));
    // Changing the number to one another row already holds is accepted, leaving two rows with
    // KJ-9.
    type(&w, "TxtXmbh", "KJ-9");
    QCOMPARE(clickExpectingBox(&w, "cmdTijiao").text, kChanged);
    QCOMPARE(dir.sqlite("select 项目编号, 项目名称 from 项目简表 order by 项目名称;"),
             QStringLiteral("KJ-9|别的项目\nKJ-9|黄土高原研究"));
    // The detail rows keep the old number.
    QCOMPARE(dir.sqlite("select 项目编号 from 研究人员;"), QStringLiteral("KJ-1"));
    // The lookup box still says KJ-1, which is gone now.
    QCOMPARE(clickExpectingBox(&w, "CmdChaxun").text, kNotOne);
}

void TestSummaryEditor::carriedColumnsSurvive()
{
    ProgramDir dir;
    store(dir, kStoredRow);
    // The doubled quote in the literal stores one quote; quote() below doubles it again in the
    // expected text.
    store(dir, "update 项目简表 set 备注 = '备注'' 一';");
    FrmBjxm w(dir.paths());
    w.show();
    QVERIFY(lookUp(&w, "KJ-1"));
    type(&w, "TxtXmfzr", "赵六");
    QCOMPARE(clickExpectingBox(&w, "cmdTijiao").text, kChanged);
    // 系统初评, 综合评价 and 备注 are not typed on the form, yet keep their stored values after the
    // submission.
    QCOMPARE(dir.sqlite("select 项目负责人, quote(系统初评), quote(综合评价), quote(备注) from 项目简表;"),
             QStringLiteral("赵六|'合格'|''|'备注'' 一'"));
    // A null stays null.
    store(dir, "update 项目简表 set 系统初评 = NULL;");
    // Works without typing because after submitting the window is searching again with KJ-1 still
    // in the lookup box.
    QVERIFY(lookUp(&w, "KJ-1"));
    QCOMPARE(clickExpectingBox(&w, "cmdTijiao").text, kChanged);
    QCOMPARE(dir.sqlite("select quote(系统初评), quote(综合评价) from 项目简表;"), QStringLiteral("NULL|''"));
}

void TestSummaryEditor::submitChecks_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("message");
    // Each inputs list holds pairs of object name and text; the last row uses several pairs at
    // once.
    QTest::newRow("no leader") << QStringList{"TxtXmfzr", ""} << "请输入项目编号等基本信息！";
    QTest::newRow("no institution") << QStringList{"CmbSzdw", ""} << "请输入项目编号等基本信息！";
    // One character past the 15 the "at the limits" row uses.
    QTest::newRow("number 16") << QStringList{"TxtXmbh", repeat("K", 16)} << "项目编号过长，请检查。";
    QTest::newRow("name 51") << QStringList{"Txtxmmc", repeat("名", 51)} << "项目名称过长，请检查。";
    QTest::newRow("year 5") << QStringList{"TxtSjzzn", "20061"} << "日期输入错误，请检查。";
    QTest::newRow("month 3") << QStringList{"TxtJhqsy", "003"} << "日期输入错误，请检查。";
    // Refused although only 249 characters stand besides the single break.
    QTest::newRow("conclusion 249 and a break")
        << QStringList{"TxtYjjl", repeat("论", 100) + "\n" + repeat("论", 149)} << "研究结论过长，请检查。";
    QTest::newRow("review 251") << QStringList{"TxtDwsh", repeat("审", 251)} << "所在单位审核意见过长，请检查。";
    // A blank leader passes the required check, and a four-character year passes although not
    // written in digits, while the five-digit year above is refused.
    QTest::newRow("at the limits")
        << QStringList{"TxtXmbh", repeat("K", 15), "Txtxmmc", repeat("名", 50), "TxtSjzzn", "二〇〇六",
                       "TxtDwsh", repeat("审", 250), "TxtXmfzr", " "}
        << kChanged;
}

void TestSummaryEditor::submitChecks()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, message);
    ProgramDir dir;
    store(dir, kStoredRow);
    // Taken before the form opens so a refused submission can be shown to leave every column as it
    // was.
    const QString before = storedRows(dir);
    FrmBjxm w(dir.paths());
    w.show();
    QVERIFY(lookUp(&w, "KJ-1"));
    for (int i = 0; i + 1 < inputs.size(); i += 2)
        type(&w, inputs.at(i), inputs.at(i + 1));
    const SeenDialog box = clickExpectingBox(&w, "cmdTijiao");
    QCOMPARE(box.text, message);
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(rowCount(dir), 1);
    // On success only the mode is checked; the stored values are covered by the other tests.
    if (message == kChanged) {
        QVERIFY(isSearching(&w));
        return;
    }
    // A refused submission writes nothing, stays editing and leaves each control with the text
    // typed into it.
    QCOMPARE(storedRows(dir), before);
    QVERIFY(isEditing(&w));
    for (int i = 0; i + 1 < inputs.size(); i += 2)
        QCOMPARE(shown(&w, inputs.at(i)), inputs.at(i + 1));
}

void TestSummaryEditor::failedReplacementKeepsRow_data()
{
    QTest::addColumn<QString>("trigger");
    // Either trigger aborts one half of the replacement; the test expects the other half not to
    // remain either.
    QTest::newRow("new row refused")
        << "create trigger refuse before insert on 项目简表 begin select raise(abort, '不接受'); end;";
    QTest::newRow("old row cannot go")
        << "create trigger refuse before delete on 项目简表 begin select raise(abort, '不能删除'); end;";
}

void TestSummaryEditor::failedReplacementKeepsRow()
{
    QFETCH(QString, trigger);
    ProgramDir dir;
    store(dir, kStoredRow);
    const QString before = storedRows(dir);
    store(dir, trigger);
    FrmBjxm w(dir.paths());
    w.show();
    QVERIFY(lookUp(&w, "KJ-1"));
    type(&w, "Txtxmmc", "改过的名称");
    type(&w, "TxtGj", "");
    const SeenDialog box = clickExpectingBox(&w, "cmdTijiao");
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY2(box.text.contains(QStringLiteral("未能修改")) && box.text.contains(QStringLiteral("没有改变")),
             qPrintable(box.text));
    QVERIFY(!box.text.contains(kChanged));
    // The stored row is exactly as it was; the edit is still on the form.
    QCOMPARE(storedRows(dir), before);
    QVERIFY(isEditing(&w));
    QCOMPARE(shown(&w, "Txtxmmc"), QStringLiteral("改过的名称"));
    // Once the cause is gone the same edit goes through.
    store(dir, "drop trigger refuse;");
    QCOMPARE(clickExpectingBox(&w, "cmdTijiao").text, kChanged);
    // The retried edit stores the new name and the emptied count as NULL while 系统初评 keeps its
    // value.
    QCOMPARE(dir.sqlite("select 项目名称, quote(高级人数), 系统初评 from 项目简表;"),
             QStringLiteral("改过的名称|NULL|合格"));
}

void TestSummaryEditor::lockedDatabaseKeepsRow()
{
    ProgramDir dir;
    store(dir, kStoredRow);
    const QString before = storedRows(dir);
    FrmBjxm w(dir.paths());
    w.show();
    QVERIFY(lookUp(&w, "KJ-1"));
    type(&w, "Txtxmmc", "改过的名称");
    SeenDialog box;
    {
        // Another Database on the same file holds an open transaction while submit is clicked; the
        // editor is expected to refuse with a warning box and write nothing.
        Database other(dir.dbPath());
        QVERIFY(other.begin());
        box = clickExpectingBox(&w, "cmdTijiao");
        // Rolled back before the block ends, so the retry below meets no other transaction.
        other.rollback();
    }
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY2(box.text.contains(QStringLiteral("正被其他程序使用")), qPrintable(box.text));
    QCOMPARE(storedRows(dir), before);
    QVERIFY(isEditing(&w));
    QCOMPARE(clickExpectingBox(&w, "cmdTijiao").text, kChanged);
    QCOMPARE(dir.sqlite("select 项目名称 from 项目简表;"), QStringLiteral("改过的名称"));
}

void TestSummaryEditor::rowDeletedElsewhere()
{
    ProgramDir dir;
    store(dir, kStoredRow);
    FrmBjxm w(dir.paths());
    w.show();
    QVERIFY(lookUp(&w, "KJ-1"));
    // The row goes away after the lookup, while the form still shows it.
    store(dir, "delete from 项目简表;");
    const SeenDialog box = clickExpectingBox(&w, "cmdTijiao");
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY2(box.text.contains(QStringLiteral("已不在数据库中")), qPrintable(box.text));
    // The submission must not put the row back.
    QCOMPARE(rowCount(dir), 0);
    // Back to looking up, with what was on the form still there.
    QVERIFY(isSearching(&w));
    QCOMPARE(shown(&w, "Txtxmmc"), QStringLiteral("黄土高原研究"));
}

void TestSummaryEditor::databaseGoneAfterLookup_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("removed") << false;
    QTest::newRow("replaced by a copy") << true;
}

void TestSummaryEditor::databaseGoneAfterLookup()
{
    QFETCH(bool, replaced);
    ProgramDir dir;
    store(dir, kStoredRow);
    const QString path = dir.dbPath();
    const QString before = storedRows(dir);
    FrmBjxm w(dir.paths());
    w.show();
    QVERIFY(lookUp(&w, "KJ-1"));
    type(&w, "Txtxmmc", "改过的名称");
    // The file is moved away; in the "replaced" case a copy with the same contents takes its path,
    // and the editor still refuses, because the file at the path is no longer the one the lookup
    // read.
    QVERIFY(QFile::rename(path, path + ".old"));
    if (replaced)
        QVERIFY(QFile::copy(path + ".old", path));
    const SeenDialog box = clickExpectingBox(&w, "cmdTijiao");
    QCOMPARE(box.icon, QMessageBox::Warning);
    // The message names the database path in native separators.
    QVERIFY2(box.text.contains(QDir::toNativeSeparators(path)), qPrintable(box.text));
    QVERIFY(!box.text.contains(kChanged));
    QVERIFY(isEditing(&w));
    QCOMPARE(shown(&w, "Txtxmmc"), QStringLiteral("改过的名称"));
    // Only the removed case needs the file back; the copy already stands there.
    if (!replaced)
        QVERIFY(QFile::rename(path + ".old", path));
    QCOMPARE(storedRows(dir), before);
    // Looked up again in the file that is there, the change goes through.
    QVERIFY(clickExpectingNoBox(&w, "CmdFqxg"));
    QVERIFY(lookUp(&w, "KJ-1"));
    type(&w, "Txtxmmc", "改过的名称");
    QCOMPARE(clickExpectingBox(&w, "cmdTijiao").text, kChanged);
    QCOMPARE(dir.sqlite("select 项目名称 from 项目简表;"), QStringLiteral("改过的名称"));
}

void TestSummaryEditor::numberTooLargeKeepsRow()
{
    ProgramDir dir;
    store(dir, kStoredRow);
    const QString before = storedRows(dir);
    FrmBjxm w(dir.paths());
    w.show();
    QVERIFY(lookUp(&w, "KJ-1"));
    // The number is beyond the range of a double; the box is expected to name the 推广效益 column and
    // nothing to be written.
    type(&w, "TxtTgxy", "-1e400万元");
    const SeenDialog box = clickExpectingBox(&w, "cmdTijiao");
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY2(box.text.contains(QStringLiteral("推广效益")), qPrintable(box.text));
    QCOMPARE(storedRows(dir), before);
    QVERIFY(isEditing(&w));
    QCOMPARE(shown(&w, "TxtTgxy"), QStringLiteral("-1e400万元"));
}

void TestSummaryEditor::abandon()
{
    ProgramDir dir;
    store(dir, kStoredRow);
    const QString before = storedRows(dir);
    FrmBjxm w(dir.paths());
    w.show();
    QVERIFY(lookUp(&w, "KJ-1"));
    type(&w, "Txtxmmc", "不要了");
    // Abandoning shows no box, empties every field and keeps the number in the lookup box.
    QVERIFY(clickExpectingNoBox(&w, "CmdFqxg"));
    QVERIFY(isSearching(&w));
    QVERIFY(allControlsEmpty(&w));
    QCOMPARE(shown(&w, "TxtChaxun"), QStringLiteral("KJ-1"));
    QCOMPARE(storedRows(dir), before);
    // The same number can be looked up again at once.
    QVERIFY(clickExpectingNoBox(&w, "CmdChaxun"));
    QVERIFY(isEditing(&w));
    QCOMPARE(shown(&w, "Txtxmmc"), QStringLiteral("黄土高原研究"));
}

void TestSummaryEditor::missingDatabaseOnLookup()
{
    ProgramDir dir;
    store(dir, kStoredRow);
    const QString path = dir.dbPath();
    QVERIFY(QFile::rename(path, path + ".away"));
    FrmBjxm w(dir.paths());
    w.show();
    type(&w, "TxtChaxun", "KJ-1");
    const SeenDialog box = clickExpectingBox(&w, "CmdChaxun");
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY2(box.text.contains(QDir::toNativeSeparators(path)), qPrintable(box.text));
    // A failed lookup must not create a database file at the path.
    QVERIFY(!QFile::exists(path));
    QVERIFY(isSearching(&w));
    QVERIFY(QFile::rename(path + ".away", path));
    QVERIFY(lookUp(&w, "KJ-1"));
}

void TestSummaryEditor::rowChangedSinceLookupRefused_data()
{
    // What another window or program does to the row after the lookup.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("stillThere");  // KJ-1 can be looked up again
    QTest::newRow("a column the form shows") << "update 项目简表 set 项目名称 = '别处改的';" << true;
    QTest::newRow("a column no form shows") << "update 项目简表 set 系统初评 = '优';" << true;
    // Cast keeps the bytes but changes the storage class, and that still counts as a change since
    // the lookup.
    QTest::newRow("same bytes, another storage class")
        << "update 项目简表 set 鉴定结论 = cast(鉴定结论 as blob);" << true;
    // The new row has another number, so KJ-1 cannot be looked up again and the second half of the
    // test is skipped.
    QTest::newRow("deleted, its id taken by a new project")
        << "delete from 项目简表; insert into 项目简表 (项目编号, 项目名称) values ('KJ-2', '另一个项目');" << false;
    QTest::newRow("deleted") << "delete from 项目简表;" << false;
}

void TestSummaryEditor::rowChangedSinceLookupRefused()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, stillThere);
    ProgramDir dir;
    store(dir, kStoredRow);
    FrmBjxm w(dir.paths());
    w.show();
    QVERIFY(lookUp(&w, "KJ-1"));
    store(dir, meanwhile);
    // Taken after the other change, so the check below shows the refused submission touched
    // nothing on top of it.
    const QString after = storedRows(dir);
    type(&w, "TxtJszw", "研究员");
    const SeenDialog box = clickExpectingBox(&w, "cmdTijiao");
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY2(box.text.contains(QStringLiteral("其他窗口或其他程序")) && box.text.contains(QStringLiteral("仍保留")),
             qPrintable(box.text));
    QVERIFY(!box.text.contains(kChanged));
    // Nothing written, nobody else's row touched; the typed value kept and
    // the number can be looked up again.
    QCOMPARE(storedRows(dir), after);
    QVERIFY(isSearching(&w));
    QCOMPARE(shown(&w, "TxtJszw"), QStringLiteral("研究员"));
    if (!stillThere)
        return;
    QVERIFY(lookUp(&w, "KJ-1"));
    // Still shown after the new lookup because the stored row holds nothing in that column, and as
    // lookupLoadsValues shows, a null keeps what was typed.
    QCOMPARE(shown(&w, "TxtJszw"), QStringLiteral("研究员"));
    QCOMPARE(clickExpectingBox(&w, "cmdTijiao").text, kChanged);
    QCOMPARE(dir.sqlite("select count(*) from 项目简表 where 技术职务 = '研究员';"), QStringLiteral("1"));
}

void TestSummaryEditor::untouchedValuesWrittenBackExactly()
{
    // Values an import or another program left, which no control can hold
    // as they are: longer than a line box, words in a number column, bytes
    // that are not UTF-8, an empty blob, a number's shortest digits.
    ProgramDir dir;
    // hex of zeroblob(20000) is 40000 zero digits, each replaced by one character, giving
    // 40000-character texts; the other values are words in a number column, reals with exact
    // digits, an empty blob and text that is not UTF-8.
    store(dir, "insert into 项目简表 (项目编号, 项目名称, 项目负责人, 所在单位, 研究领域, 实际参加人数, 推广效益,"
               " 资助经费, 专利合计, 鉴定结论, 研究结论, 单位性质) values ('KJ-1', '名称', '张三',"
               " replace(hex(zeroblob(20000)), '0', '单'), replace(hex(zeroblob(20000)), '0', '领'), '十二', 0.0001,"
               " 0.1 + 0.2, x'', cast(x'e794b2ff' as text), '', 'x');");
    // Storage class plus hex or quote per column, so any change of type, byte or digit shows as a
    // difference.
    const QString exact = "select typeof(所在单位) || hex(所在单位) || typeof(研究领域) || hex(研究领域)"
                          " || typeof(实际参加人数) || hex(实际参加人数) || typeof(推广效益) || quote(推广效益)"
                          " || typeof(资助经费) || quote(资助经费) || typeof(专利合计) || hex(专利合计)"
                          " || typeof(鉴定结论) || hex(鉴定结论) || typeof(研究结论) || typeof(单位性质) from 项目简表;";
    const QString before = dir.sqlite(exact);
    FrmBjxm w(dir.paths());
    w.show();
    QVERIFY(lookUp(&w, "KJ-1"));
    type(&w, "TxtJszw", "研究员");
    // A control changed and changed back is unchanged too.
    type(&w, "TxtRshj", "3");
    type(&w, "TxtRshj", "十二");
    QCOMPARE(clickExpectingBox(&w, "cmdTijiao").text, kChanged);
    QCOMPARE(rowCount(dir), 1);
    QCOMPARE(dir.sqlite(exact), before);
    QCOMPARE(dir.sqlite("select 技术职务 from 项目简表;"), QStringLiteral("研究员"));
    // A changed control still writes its own value.
    QVERIFY(lookUp(&w, "KJ-1"));
    type(&w, "TxtRshj", "7");
    QCOMPARE(clickExpectingBox(&w, "cmdTijiao").text, kChanged);
    // Typed "7" is stored as the real 7.0, replacing the text 十二.
    QCOMPARE(dir.sqlite("select quote(实际参加人数) from 项目简表;"), QStringLiteral("7.0"));
}

QTEST_MAIN(TestSummaryEditor)
#include "tst_summaryeditor.moc"
