// The summary entry window FrmTjxm: its pages, its checks, what it stores,
// its states and its failures.

#include "summarytesting.h"

#include "common/datahome.h"

#include "common/sqltext.h"
#include "details/entrycontrols.h"
#include "projects/frmtjxm.h"
#include "projects/summaryfields.h"
#include "projects/summaryform.h"
#include "shell/appsetup.h"
#include "store/database.h"
#include "store/schema.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>

#include <memory>

using namespace SummaryTesting;

namespace {
// The three notices are compared verbatim with the text of the box the window shows, so kExists
// must keep its leading blank for the duplicate-number tests to pass.
const QString kMissing = QStringLiteral("请输入项目编号等基本信息！");
const QString kAdded = QStringLiteral("该条项目信息已被成功添加！");
const QString kExists = QStringLiteral(" 该编号的信息已经存在，请再次核对，或进行项目编辑！");

// The required boxes filled with sound values.
void fillRequired(QWidget *w, const QString &number = QStringLiteral("KJ2005-001"))
{
    // Used after 添加新项目 has begun a row. The default number is the one later tests expect to read
    // back from the store, for example "KJ2005-001|12.0" in storedRowEndsEntering. Tests that
    // pre-insert a row pass their own number to collide with it or to avoid it.
    type(w, QStringLiteral("TxtXmbh"), number);
    type(w, QStringLiteral("Txtxmmc"), QStringLiteral("黄土高原水土保持研究"));
    type(w, QStringLiteral("TxtXmfzr"), QStringLiteral("张三"));
    type(w, QStringLiteral("CmbSzdw"), QStringLiteral("北京大学"));
}

// Typed boxes as alternating name and text.
void typeAll(QWidget *w, const QStringList &inputs)
{
    // Pairs are read as name then text. The i + 1 < size bound drops an unpaired last name: {"A",
    // "x", "B"} types only A. An empty list types nothing, which is how a data row asks for the
    // required boxes alone.
    for (int i = 0; i + 1 < inputs.size(); i += 2)
        type(w, inputs.at(i), inputs.at(i + 1));
}

// The ready state has only CmdTjxxm enabled, and isEntering is its exact mirror. Each helper
// checks all three buttons, so a window with every button enabled, or with none, matches neither
// state.
bool isReady(QWidget *w)
{
    return button(w, QStringLiteral("CmdTjxxm"))->isEnabled()
        && !button(w, QStringLiteral("CmdQrsr"))->isEnabled()
        && !button(w, QStringLiteral("CmdCxsr"))->isEnabled();
}
bool isEntering(QWidget *w)
{
    return !button(w, QStringLiteral("CmdTjxxm"))->isEnabled()
        && button(w, QStringLiteral("CmdQrsr"))->isEnabled()
        && button(w, QStringLiteral("CmdCxsr"))->isEnabled();
}

// A column of the only row as the sqlite3 shell quotes it, line breaks spelled out.
QString storedColumn(const ProgramDir &dir, const QString &column)
{
    // quote() prints NULL bare, text in single quotes with inner quotes doubled, and reals with a
    // decimal point, so 12.5 and '12.5' differ. The replace calls turn a stored CR and LF into
    // visible markers. There is no where clause, so callers use this only when exactly one row is
    // stored.
    return dir.sqlite(QStringLiteral("select replace(replace(quote(\"%1\"), char(13), '<CR>'), char(10), '<LF>') "
                                     "from 项目简表;").arg(column));
}

// The window shown and active, so that the focus can be followed.
bool showActive(QWidget *w)
{
    // Focus is only reported for the active window. Tests that read focusedName therefore need
    // this to return true, and they call it again after a message box has taken the activation
    // away.
    w->show();
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

QString focusedName()
{
    // With no focus at all, the placeholder text makes a failed comparison show what happened
    // instead of an empty string.
    QWidget *f = QApplication::focusWidget();
    // An editable combo box's line edit stands for the box.
    if (f && f->parentWidget() && qobject_cast<QComboBox *>(f->parentWidget()))
        f = f->parentWidget();
    return f ? f->objectName() : QStringLiteral("<no focus>");
}

QString currentPage(QWidget *w)
{
    // The page is returned as its tab caption, not its index, so data rows can name the page they
    // expect to see.
    auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("SSTab1"));
    return tabs ? tabs->tabText(tabs->currentIndex()) : QStringLiteral("<no tabs>");
}

bool isOkNotice(const SeenDialog &s)
{
    // A plain notice means the message kind, the title Lintora, a lone OK button and no icon.
    // Store failures are told apart from it by their Warning icon, which the tests check
    // separately.
    return s.kind == QLatin1String("message") && s.title == QLatin1String("Lintora")
        && s.buttons == QMessageBox::StandardButtons(QMessageBox::Ok) && s.icon == QMessageBox::NoIcon;
}
}  // namespace

// Each slot with a _data partner runs once per row of that table. Every test builds its own
// ProgramDir and FrmTjxm, so rows share no window and no database file.
class TestSummaryEntry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fieldTableMatchesTheStore();
    void pagesFramesAndControls();
    void labelsBesideTheirControls_data();
    void labelsBesideTheirControls();
    void loadsReady();
    void checks_data();
    void checks();
    void storing_data();
    void storing();
    void existingNumber_data();
    void existingNumber();
    void duplicateRefusedThenRetried();
    void reenterClearsOnly();
    void storedRowEndsEntering();
    void focusAndTabOrder();
    void failedCheckShowsItsBox_data();
    void failedCheckShowsItsBox();
    void liveCount_data();
    void liveCount();
    void tabCrossesPages_data();
    void tabCrossesPages();
    void ctrlPageKeysChangePages_data();
    void ctrlPageKeysChangePages();
    void missingDatabase();
    void databaseGoneWhileEntering_data();
    void databaseGoneWhileEntering();
    void storeRefusesTheRow();
    void numberTooLargeForTheStore();
    void lockedDatabase();
};

void TestSummaryEntry::initTestCase()
{
    AppSetup::apply(*qApp);
    // Drafts and remembered units stay inside this run.
    static PrivateDataHome home;
    // The object is static, so it lives until the program exits and covers every test function. A
    // plain local would be destroyed when initTestCase returns.
    Q_UNUSED(home);
}

void TestSummaryEntry::fieldTableMatchesTheStore()
{
    // The 58 controls fill the first 58 columns of 项目简表, in the order of
    // the table, each with the kind the store gives it.
    const QVector<Schema::Column> &cols = Schema::summary().columns;
    // The same field list drives the later tests, which find controls by objectName, type into
    // them and count characters. A mismatch found here would make those tests point at the wrong
    // box.
    const QVector<SummaryFields::Field> &fs = SummaryFields::fields();
    QCOMPARE(fs.size(), 58);
    QStringList names;
    for (int i = 0; i < fs.size(); ++i) {
        // Fields and columns are compared pairwise by position. Swapping two fields therefore
        // fails at the first swapped index, even when both names exist in the schema.
        QCOMPARE(fs.at(i).column, cols.at(i).name);
        QVERIFY2(fs.at(i).kind == cols.at(i).kind, qPrintable(fs.at(i).column));
        names << fs.at(i).objectName;
    }
    // removeDuplicates returns how many entries it removed. Zero means every objectName is unique,
    // which findChild by name relies on, since it would return only one of two controls that share
    // a name.
    QCOMPARE(names.removeDuplicates(), 0);
    // And the file the build installs has those columns.
    ProgramDir dir;
    Database db(dir.dbPath());
    // Only the first 58 columns are compared. Columns after them, such as the three that storing
    // expects to stay NULL, are not constrained here.
    QCOMPARE(db.columns(Schema::summary().name).mid(0, 58), Schema::summary().columnNames().mid(0, 58));
}

void TestSummaryEntry::pagesFramesAndControls()
{
    ProgramDir dir;
    // The window is built from the program paths alone; nothing is typed or clicked in this test.
    FrmTjxm w(dir.paths());
    QCOMPARE(w.windowTitle(), QStringLiteral("添加项目总结（项目简表）"));
    auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("SSTab1"));
    QVERIFY(tabs);
    const QStringList pages{"基本情况", "人员经费与期限", "论文论著", "专利与成果获奖", "效益与人才培养",
                            "研究内容及方法", "研究的结论", "研究创新成果", "研究意义与应用", "项目评价与审核"};
    QCOMPARE(tabs->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i)
        QCOMPARE(tabs->tabText(i), pages.at(i));

    // Frame captions per page, top to bottom.
    const QList<QStringList> frames{
        {""},
        {"实际参加人数", "研究经费", "研究期限（YYYY-MM）"},
        {"发表研究论文（数量）", "发表专著（数量）"},
        {"发明专利（数量）", "成果获奖（数量）"},
        {"研究效益", "人才培养（数量）"},
        {"研究内容及方法（250字以内）"},
        {"研究的结论（250字以内）"},
        {"研究创新成果（250字以内）"},
        {"研究意义与应用前景（250字以内）"},
        {"所在单位学术委员会对项目完成质量、学术的评价（250字以内）", "所在单位审核意见（250字以内）"},
    };
    for (int p = 0; p < pages.size(); ++p) {
        QStringList captions;
        // Captions are collected in the order findChildren returns them. The first page expects
        // exactly one group box, and its title is empty.
        for (QGroupBox *g : tabs->widget(p)->findChildren<QGroupBox *>())
            captions << g->title();
        QCOMPARE(captions, frames.at(p));
    }
    // The note on the funds frame.
    bool note = false;
    // Only the second page (index 1) is searched for the note, because it holds the funds frame.
    for (QLabel *l : tabs->widget(1)->findChildren<QLabel *>())
        note = note || l->text() == QStringLiteral("（单位：万元）");
    QVERIFY(note);

    // Every control by its name and kind; multi-line boxes where long texts go.
    const QStringList multi{"TxtJdjl", "TxtYjnrjff", "TxtYjjl", "TxtYjcxcg", "TxtYjyy", "TxtXmpj", "TxtDwsh"};
    // A control's kind is decided by its name. Names in the multi list must be QPlainTextEdit,
    // names starting with Cmb must be QComboBox, and every other name must be QLineEdit.
    for (const SummaryFields::Field &f : SummaryFields::fields()) {
        QWidget *c = w.findChild<QWidget *>(f.objectName);
        QVERIFY2(c, qPrintable(f.objectName));
        if (multi.contains(f.objectName))
            QVERIFY2(qobject_cast<QPlainTextEdit *>(c), qPrintable(f.objectName));
        else if (f.objectName.startsWith(QLatin1String("Cmb")))
            QVERIFY(qobject_cast<QComboBox *>(c));
        else
            QVERIFY2(qobject_cast<QLineEdit *>(c), qPrintable(f.objectName));
    }
    auto *szdw = w.findChild<QComboBox *>(QStringLiteral("CmbSzdw"));
    auto *dwxz = w.findChild<QComboBox *>(QStringLiteral("CmbDwxz"));
    QVERIFY(szdw->isEditable() && dwxz->isEditable());
    // The institution list is checked only by its count of 11 entries. The nature list is compared
    // item by item.
    QCOMPARE(szdw->count(), 11);
    QStringList items;
    for (int i = 0; i < dwxz->count(); ++i)
        items << dwxz->itemText(i);
    QCOMPARE(items, (QStringList{"高等院校", "科研单位", "其他"}));
    // Both combo boxes start with no text, so an untouched form leaves the institution empty and
    // the required-field check refuses it.
    QVERIFY(szdw->currentText().isEmpty() && dwxz->currentText().isEmpty());

    QCOMPARE(button(&w, "CmdTjxxm")->text(), QStringLiteral("添加新项目"));
    QCOMPARE(button(&w, "CmdQrsr")->text(), QStringLiteral("确认输入"));
    QCOMPARE(button(&w, "CmdCxsr")->text(), QStringLiteral("重新输入"));
}

void TestSummaryEntry::labelsBesideTheirControls_data()
{
    // Label texts are compared exactly, including the doubled blanks, the full-width colons and
    // the trailing space, because the test compares whole strings.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::newRow("number") << "TxtXmbh" << "项目编号";
    QTest::newRow("institution") << "CmbSzdw" << "所在单位";
    QTest::newRow("granted funds") << "TxtZzze" << "其中：  资助总额：";
    QTest::newRow("planned start") << "TxtJhqsn" << "计划起始年月";
    QTest::newRow("planned end") << "TxtJhzzn" << "计划终止年月";
    QTest::newRow("actual end") << "TxtSjzzn" << "实际终止年月";
    QTest::newRow("national conferences") << "TxtQghy" << "全国性 学术会议";
    QTest::newRow("indexed") << "TxtJssl" << "SCI\\EI\\ISTP  检索收录数";
    QTest::newRow("patents") << "TxtZlhj" << "合计(项）：";
    QTest::newRow("international award") << "TxtGjj" << "国际(学术)奖";
    QTest::newRow("extension benefit") << "TxtTgxy" << "推广效益（万元）: ";
    QTest::newRow("appraisal") << "TxtJdjl" << "  鉴定结论： （250字以内）";
    QTest::newRow("masters trained") << "TxtSspy" << "硕士：";
}

void TestSummaryEntry::labelsBesideTheirControls()
{
    QFETCH(QString, name);
    QFETCH(QString, label);
    ProgramDir dir;
    FrmTjxm w(dir.paths());
    QWidget *c = control(&w, name);
    QVERIFY(c);
    QStringList found;
    // The expected result has exactly one entry, so the test also fails if two labels name the
    // same control as their buddy, or if none does.
    for (QLabel *l : w.findChildren<QLabel *>())
        if (l->buddy() == c)
            found << l->text();
    QCOMPARE(found, QStringList{label});
}

void TestSummaryEntry::loadsReady()
{
    ProgramDir dir;
    // The answerer records every dialog the window raises. An empty seen() after show() proves
    // that loading with the database in place raises no notice.
    DialogAnswerer answer;
    FrmTjxm w(dir.paths());
    w.show();
    QVERIFY(isReady(&w));
    QCOMPARE(w.findChild<QTabWidget *>("SSTab1")->currentIndex(), 0);
    QVERIFY(answer.seen().isEmpty());
    // Confirming without a begun row is not possible.
    QVERIFY(clickExpectingNoBox(&w, "CmdQrsr"));
    QCOMPARE(rowCount(dir), 0);
}

void TestSummaryEntry::checks_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("message");

    const QString ok = kAdded;
    // An empty list means only the required boxes are filled, so this row must be stored.
    QTest::newRow("required filled") << QStringList{} << ok;
    QTest::newRow("no number") << QStringList{"TxtXmbh", ""} << kMissing;
    QTest::newRow("no name") << QStringList{"Txtxmmc", ""} << kMissing;
    QTest::newRow("no leader") << QStringList{"TxtXmfzr", ""} << kMissing;
    QTest::newRow("no institution") << QStringList{"CmbSzdw", ""} << kMissing;
    // Single spaces and an ideographic space (U+3000) count as filled, which shows the required
    // check does not trim what is typed.
    QTest::newRow("blanks are filled")
        << QStringList{"TxtXmbh", " ", "Txtxmmc", "  ", "TxtXmfzr", " ", "CmbSzdw", "\u3000"} << ok;

    QTest::newRow("number 15") << QStringList{"TxtXmbh", repeat("7", 15)} << ok;
    // The number may hold 15 characters and fails at 16, whatever the script: 15 Chinese
    // characters also pass.
    QTest::newRow("number 16") << QStringList{"TxtXmbh", repeat("7", 16)} << "项目编号过长，请检查。";
    QTest::newRow("number 15 chinese") << QStringList{"TxtXmbh", repeat("编", 15)} << ok;
    // A character outside the Basic Multilingual Plane counts one.
    QTest::newRow("number 15 astral") << QStringList{"TxtXmbh", repeat("𠀀", 15)} << ok;
    // 𠀀 takes two UTF-16 units, so 15 of them are 30 units, yet they pass. This means length is
    // counted in code points, not in QString::size().
    QTest::newRow("number 16 astral") << QStringList{"TxtXmbh", repeat("𠀀", 16)} << "项目编号过长，请检查。";
    QTest::newRow("name 50") << QStringList{"Txtxmmc", repeat("研", 50)} << ok;
    QTest::newRow("name 51") << QStringList{"Txtxmmc", repeat("研", 51)} << "项目名称过长，请检查。";

    const QString dateMsg = QStringLiteral("日期输入错误，请检查。");
    // Dates are checked by length alone: four characters for a year and two for a month. Letters,
    // Chinese numerals and "1 " (a digit and a blank) therefore all pass.
    QTest::newRow("dates at their limits, letters")
        << QStringList{"TxtJhqsn", "abcd", "TxtJhqsy", "xy", "TxtJhzzn", "二〇〇五", "TxtJhzzy", "十二",
                       "TxtSjzzn", "2006", "TxtSjzzy", "1 "}
        << ok;
    // Each of the three year boxes fails at five characters.
    for (const QString &year : {"TxtJhqsn", "TxtJhzzn", "TxtSjzzn"})
        QTest::newRow(qPrintable(year + " 5")) << QStringList{year, "20051"} << dateMsg;
    // Each of the three month boxes fails at three characters.
    for (const QString &month : {"TxtJhqsy", "TxtJhzzy", "TxtSjzzy"})
        QTest::newRow(qPrintable(month + " 3")) << QStringList{month, "012"} << dateMsg;

    const QList<QPair<QString, QString>> longs{
        {"TxtJdjl", "鉴定结论过长，请检查。"},
        {"TxtYjnrjff", "研究内容及方法过长，请检查。"},
        {"TxtYjjl", "研究结论过长，请检查。"},
        {"TxtYjcxcg", "研究创新成果过长，请检查。"},
        {"TxtYjyy", "研究意义与成果应用前景过长，请检查。"},
        {"TxtXmpj", "所在单位对项目的评价过长，请检查。"},
        {"TxtDwsh", "所在单位审核意见过长，请检查。"},
    };
    for (const auto &l : longs) {
        // Every long text passes at 250 characters, fails at 251, and fails with its own message.
        QTest::newRow(qPrintable(l.first + " 250")) << QStringList{l.first, repeat("论", 250)} << ok;
        QTest::newRow(qPrintable(l.first + " 251")) << QStringList{l.first, repeat("论", 251)} << l.second;
        // A line break counts two: 249 characters and one break are 251.
        QTest::newRow(qPrintable(l.first + " 249 and a break"))
            << QStringList{l.first, repeat("论", 200) + "\n" + repeat("论", 49)} << l.second;
    }
    // Traced example: 124 characters, plus 2 for the break, plus 124 more makes 250, which is at
    // the limit and therefore stored.
    QTest::newRow("248 and a break") << QStringList{"TxtDwsh", repeat("论", 124) + "\n" + repeat("论", 124)} << ok;

    // The first failing check speaks.
    QTest::newRow("missing before too long")
        << QStringList{"TxtXmfzr", "", "TxtXmbh", repeat("7", 16)} << kMissing;
    QTest::newRow("number before name")
        << QStringList{"TxtXmbh", repeat("7", 16), "Txtxmmc", repeat("研", 51)} << "项目编号过长，请检查。";
    QTest::newRow("name before dates")
        << QStringList{"Txtxmmc", repeat("研", 51), "TxtSjzzy", "123"} << "项目名称过长，请检查。";
    QTest::newRow("dates before appraisal")
        << QStringList{"TxtJdjl", repeat("论", 251), "TxtSjzzy", "123"} << dateMsg;
    QTest::newRow("evaluation before review")
        << QStringList{"TxtDwsh", repeat("论", 251), "TxtXmpj", repeat("论", 251)} << "所在单位对项目的评价过长，请检查。";
    QTest::newRow("content before conclusion")
        << QStringList{"TxtYjjl", repeat("论", 251), "TxtYjnrjff", repeat("论", 251)} << "研究内容及方法过长，请检查。";
}

void TestSummaryEntry::checks()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, message);
    ProgramDir dir;
    FrmTjxm w(dir.paths());
    w.show();
    // 添加新项目 begins the pending row. Without it the confirm button is disabled and nothing can be
    // stored.
    click(&w, "CmdTjxxm");
    fillRequired(&w);
    typeAll(&w, inputs);

    const SeenDialog box = clickExpectingBox(&w, "CmdQrsr");
    QCOMPARE(box.text, message);
    QVERIFY(isOkNotice(box));
    // On success the row is written and the window returns to ready. No input or title check is
    // made on this path.
    if (message == kAdded) {
        QCOMPARE(rowCount(dir), 1);
        QVERIFY(isReady(&w));
        return;
    }
    // A failed check writes nothing and leaves input and state as they were.
    QCOMPARE(rowCount(dir), 0);
    QVERIFY(isEntering(&w));
    // The entering caption stays after a refused confirm, just as it stays after a success in
    // storedRowEndsEntering.
    QCOMPARE(w.windowTitle(), QStringLiteral("请输入新项目的信息!"));
    // Each typed text is shown unchanged after the refusal, so no check trims or cuts a box.
    for (int i = 0; i + 1 < inputs.size(); i += 2)
        QCOMPARE(shown(&w, inputs.at(i)), inputs.at(i + 1));
}

void TestSummaryEntry::storing_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");  // as sqlite3 quotes it

    // An empty number box is stored as NULL. A single blank (see "blank alone reads 0") is stored
    // as 0.0, so empty and blank differ.
    QTest::newRow("empty number box stays null") << "TxtRshj" << "" << "实际参加人数" << "NULL";
    QTest::newRow("zero is zero") << "TxtGj" << "0" << "高级人数" << "0.0";
    // Text with no leading number reads as 0 and is stored, not refused.
    QTest::newRow("words read as 0") << "TxtZj" << "若干" << "中级人数" << "0.0";
    // A leading number is read and the rest ignored: "7篇" gives 7.0 and "12.5万元" gives 12.5.
    QTest::newRow("count with a unit") << "TxtJssl" << "7篇" << "检索收录" << "7.0";
    QTest::newRow("fraction with a unit") << "TxtSjzc" << "12.5万元" << "实际支出" << "12.5";
    // Blanks are removed before reading, so " 1 000 " reads as 1000 and is stored as 1000.0.
    QTest::newRow("blanks inside are skipped") << "TxtZzze" << " 1 000 " << "资助经费" << "1000.0";
    // Sign and exponent are honoured: -2.5e1 is -25, and the trailing 元 is ignored.
    QTest::newRow("sign and exponent") << "TxtDwpt" << "-2.5e1元" << "单位配套" << "-25.0";
    // Typed in full-width mode: the number meant, not 0.
    QTest::newRow("full-width digits and point") << "TxtSjzc" << "１２．５" << "实际支出" << "12.5";
    QTest::newRow("full-width sign, ascii point, unit") << "TxtDwpt" << "－２.５万元" << "单位配套" << "-2.5";
    QTest::newRow("blank alone reads 0") << "TxtQtj" << " " << "其他奖" << "0.0";
    // Text columns keep what was typed, including leading, inner and trailing blanks.
    QTest::newRow("text as typed") << "Txtxmmc" << "  黄土 高原 " << "项目名称" << "'  黄土 高原 '";
    // The expected value shows one stored apostrophe, doubled by quote(), together with the double
    // quotes as typed.
    QTest::newRow("quote in text") << "TxtJszw" << "O'Neil \"教授\"" << "技术职务" << "'O''Neil \"教授\"'";
    QTest::newRow("empty text box stays null") << "TxtYjly" << "" << "研究领域" << "NULL";
    // Year and month columns are text, so "abcd" and "03" are stored as written, not as numbers.
    QTest::newRow("year of letters") << "TxtJhqsn" << "abcd" << "计划起始年" << "'abcd'";
    QTest::newRow("empty month stays null") << "TxtJhqsy" << "" << "计划起始月" << "NULL";
    QTest::newRow("month as typed") << "TxtSjzzy" << "03" << "实际完成月" << "'03'";
    QTest::newRow("institution typed") << "CmbSzdw" << "西北农林科技大学" << "所在单位" << "'西北农林科技大学'";
    QTest::newRow("kind from the list") << "CmbDwxz" << "科研单位" << "单位性质" << "'科研单位'";
    // A line break typed as LF is stored as CR followed by LF.
    QTest::newRow("line break stored as CR LF")
        << "TxtJdjl" << "达到国际先进水平。\n建议推广。" << "鉴定结论" << "'达到国际先进水平。<CR><LF>建议推广。'";
    QTest::newRow("no-break space kept")
        << "TxtDwsh" << "同意\u00a0上报 " << "单位审核" << "'同意\u00a0上报 '";
    // A character outside the Basic Multilingual Plane is stored whole.
    QTest::newRow("astral character") << "TxtYjyy" << "𠀀应用" << "研究意义与应用前景" << "'𠀀应用'";
}

void TestSummaryEntry::storing()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    ProgramDir dir;
    FrmTjxm w(dir.paths());
    w.show();
    click(&w, "CmdTjxxm");
    fillRequired(&w);
    type(&w, box, typed);
    QCOMPARE(clickExpectingBox(&w, "CmdQrsr").text, kAdded);
    QCOMPARE(rowCount(dir), 1);
    QCOMPARE(storedColumn(dir, column), stored);
    // Columns no form writes stay empty.
    for (const char *c : {"系统初评", "综合评价", "备注"})
        QCOMPARE(storedColumn(dir, c), QStringLiteral("NULL"));
}

void TestSummaryEntry::existingNumber_data()
{
    // refused means the window answers with kExists and stores nothing.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::newRow("same number") << "KJ2005-001" << "KJ2005-001" << true;
    QTest::newRow("same number with a quote") << "KJ'05" << "KJ'05" << true;
    QTest::newRow("chinese number") << "科技〇五" << "科技〇五" << true;
    // The typed text is matched as one whole value, so it equals no stored number and a second row
    // is added.
    QTest::newRow("quote does not reach the SQL") << "KJ" << "KJ' or '1'='1" << false;
    // Numbers are compared exactly, so a trailing blank makes a different number.
    QTest::newRow("trailing blank is another number") << "KJ1" << "KJ1 " << false;
    QTest::newRow("other number") << "KJ1" << "KJ2" << false;
}

void TestSummaryEntry::existingNumber()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    ProgramDir dir;
    bool ok = false;
    // ok starts false so that a failed insert through the shell fails the test here, before the
    // window is built.
    dir.sqlite(QStringLiteral("insert into 项目简表(项目编号, 项目名称) values(%1, '旧项目');").arg(sqlQuote(stored)), &ok);
    QVERIFY(ok);
    FrmTjxm w(dir.paths());
    w.show();
    click(&w, "CmdTjxxm");
    fillRequired(&w, typed);
    const SeenDialog box = clickExpectingBox(&w, "CmdQrsr");
    QVERIFY(isOkNotice(box));
    QCOMPARE(box.text, refused ? kExists : kAdded);
    // After a refusal only the pre-inserted row exists; after an acceptance there are two.
    QCOMPARE(rowCount(dir), refused ? 1 : 2);
    // A refusal keeps the window entering, while a stored row returns it to ready.
    QCOMPARE(isEntering(&w), refused);
}

void TestSummaryEntry::duplicateRefusedThenRetried()
{
    ProgramDir dir;
    dir.sqlite(QStringLiteral("insert into 项目简表(项目编号, 项目名称) values('KJ-1', '旧项目');"));
    FrmTjxm w(dir.paths());
    w.show();
    click(&w, "CmdTjxxm");
    fillRequired(&w, "KJ-1");
    type(&w, "TxtGj", "4");
    type(&w, "TxtYjjl", "结论");
    QCOMPARE(clickExpectingBox(&w, "CmdQrsr").text, kExists);
    // Everything typed is still there; a new number goes through.
    QCOMPARE(shown(&w, "TxtXmbh"), QStringLiteral("KJ-1"));
    QCOMPARE(shown(&w, "TxtGj"), QStringLiteral("4"));
    QCOMPARE(shown(&w, "TxtYjjl"), QStringLiteral("结论"));
    QCOMPARE(w.windowTitle(), QStringLiteral("请输入新项目的信息!"));
    type(&w, "TxtXmbh", "KJ-2");
    QCOMPARE(clickExpectingBox(&w, "CmdQrsr").text, kAdded);
    // The old row has only its number and name, so the shell prints its other columns as empty
    // ("KJ-1||"). The retried row carries 4.0 and the conclusion typed before the refusal.
    QCOMPARE(dir.sqlite("select 项目编号, 高级人数, 研究结论 from 项目简表 order by rowid;"),
             QStringLiteral("KJ-1||\nKJ-2|4.0|结论"));
}

void TestSummaryEntry::reenterClearsOnly()
{
    ProgramDir dir;
    FrmTjxm w(dir.paths());
    w.show();
    click(&w, "CmdTjxxm");
    // "1" is typed into all 58 boxes, so every kind of control must be emptied by the next click.
    for (const SummaryFields::Field &f : SummaryFields::fields())
        type(&w, f.objectName, "1");
    auto *tabs = w.findChild<QTabWidget *>("SSTab1");
    // A page other than the first is chosen to show that 重新输入 leaves the shown page alone.
    tabs->setCurrentIndex(4);
    QVERIFY(clickExpectingNoBox(&w, "CmdCxsr"));
    for (const SummaryFields::Field &f : SummaryFields::fields())
        QVERIFY2(shown(&w, f.objectName).isEmpty(), qPrintable(f.objectName));
    QCOMPARE(tabs->currentIndex(), 4);
    QVERIFY(isEntering(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("请输入新项目的信息!"));
    // The cleared form fails the required check, but the row begun earlier stays pending, which is
    // why the next confirm stores it.
    QCOMPARE(clickExpectingBox(&w, "CmdQrsr").text, kMissing);
    // The begun row is still pending: filling in and confirming stores it.
    fillRequired(&w);
    QCOMPARE(clickExpectingBox(&w, "CmdQrsr").text, kAdded);
    QCOMPARE(rowCount(dir), 1);
}

void TestSummaryEntry::storedRowEndsEntering()
{
    ProgramDir dir;
    FrmTjxm w(dir.paths());
    w.show();
    auto *tabs = w.findChild<QTabWidget *>("SSTab1");
    // Page 2 is chosen to show that 添加新项目 does not switch pages.
    tabs->setCurrentIndex(2);
    QVERIFY(clickExpectingNoBox(&w, "CmdTjxxm"));
    QVERIFY(isEntering(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("请输入新项目的信息!"));
    QCOMPARE(tabs->currentIndex(), 2);
    fillRequired(&w);
    type(&w, "TxtLwhj", "12");
    QCOMPARE(clickExpectingBox(&w, "CmdQrsr").text, kAdded);
    // The window is ready again, yet the caption and the stored values stay on screen, as the next
    // checks show.
    QVERIFY(isReady(&w));
    // The stored values stay in view, the caption too.
    QCOMPARE(w.windowTitle(), QStringLiteral("请输入新项目的信息!"));
    QCOMPARE(shown(&w, "TxtLwhj"), QStringLiteral("12"));
    // No second row without "添加新项目".
    QVERIFY(clickExpectingNoBox(&w, "CmdQrsr"));
    QCOMPARE(rowCount(dir), 1);
    // The next new row starts from a clear form.
    click(&w, "CmdTjxxm");
    QVERIFY(shown(&w, "TxtLwhj").isEmpty());
    QVERIFY(shown(&w, "TxtXmbh").isEmpty());
    fillRequired(&w, "KJ-9");
    QCOMPARE(clickExpectingBox(&w, "CmdQrsr").text, kAdded);
    // The second row's 论文合计 is NULL, not 12.0, so the new row did not carry over the earlier
    // value.
    QCOMPARE(dir.sqlite("select 项目编号, quote(论文合计) from 项目简表 order by rowid;"),
             QStringLiteral("KJ2005-001|12.0\nKJ-9|NULL"));
}

void TestSummaryEntry::focusAndTabOrder()
{
    // Tab runs through the controls in the order of the form, page by page,
    // then through the three buttons; the focus after each button stays
    // where users know it.
    ProgramDir dir;
    FrmTjxm w(dir.paths());
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QStringList expected;
    for (const SummaryFields::Field &f : SummaryFields::fields())
        expected << f.objectName;
    expected << "CmdTjxxm" << "CmdQrsr" << "CmdCxsr";
    QStringList chain;
    // The whole focus chain is walked from the window back to itself. Widgets not in expected,
    // such as labels and the tab bar, are skipped, but the expected names must appear in exactly
    // the listed order.
    for (QWidget *x = w.nextInFocusChain(); x != &w; x = x->nextInFocusChain())
        if (expected.contains(x->objectName()))
            chain << x->objectName();
    QCOMPARE(chain, expected);

    auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    w.findChild<QTabWidget *>("SSTab1")->setCurrentIndex(2);
    click(&w, "CmdTjxxm");
    // After 添加新项目 the focus sits on the tab widget's tab bar, which Qt names qt_tabwidget_tabbar.
    QCOMPARE(focused(), QStringLiteral("qt_tabwidget_tabbar"));
    fillRequired(&w);
    QCOMPARE(clickExpectingBox(&w, "CmdQrsr").text, kAdded);
    // The notice took the activation, so the window is made active again before the focus is read.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(focused(), QStringLiteral("qt_tabwidget_tabbar"));
}

void TestSummaryEntry::failedCheckShowsItsBox_data()
{
    // What is typed, the page shown when 确认 is pressed, and the page and
    // box the failed check then shows with the focus in it.
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("box");
    // from is a tab index counted from 0, and page is the caption expected once the check has
    // failed.
    QTest::newRow("no number, from the last page") << QStringList{"TxtXmbh", ""} << 9 << "基本情况" << "TxtXmbh";
    QTest::newRow("no institution (a combo box)") << QStringList{"CmbSzdw", ""} << 5 << "基本情况" << "CmbSzdw";
    QTest::newRow("no leader, number too long too")
        << QStringList{"TxtXmfzr", "", "TxtXmbh", repeat("7", 16)} << 3 << "基本情况" << "TxtXmfzr";
    QTest::newRow("name too long") << QStringList{"Txtxmmc", repeat("研", 51)} << 1 << "基本情况" << "Txtxmmc";
    QTest::newRow("month of the plan") << QStringList{"TxtJhzzy", "123"} << 0 << "人员经费与期限" << "TxtJhzzy";
    // Starting on the failing box's own page shows that the page is also right when no switch is
    // needed.
    QTest::newRow("year, from its own page") << QStringList{"TxtSjzzn", "20051"} << 1 << "人员经费与期限" << "TxtSjzzn";
    QTest::newRow("appraisal") << QStringList{"TxtJdjl", repeat("论", 251)} << 0 << "效益与人才培养" << "TxtJdjl";
    QTest::newRow("content") << QStringList{"TxtYjnrjff", repeat("论", 251)} << 9 << "研究内容及方法" << "TxtYjnrjff";
    QTest::newRow("conclusion") << QStringList{"TxtYjjl", repeat("论", 251)} << 0 << "研究的结论" << "TxtYjjl";
    QTest::newRow("innovation") << QStringList{"TxtYjcxcg", repeat("论", 251)} << 0 << "研究创新成果" << "TxtYjcxcg";
    QTest::newRow("significance") << QStringList{"TxtYjyy", repeat("论", 251)} << 0 << "研究意义与应用" << "TxtYjyy";
    QTest::newRow("review, behind the evaluation")
        << QStringList{"TxtDwsh", repeat("论", 200) + "\n" + repeat("论", 50)} << 2 << "项目评价与审核" << "TxtDwsh";
    QTest::newRow("evaluation before review")
        << QStringList{"TxtDwsh", repeat("论", 251), "TxtXmpj", repeat("论", 251)} << 0 << "项目评价与审核" << "TxtXmpj";
}

void TestSummaryEntry::failedCheckShowsItsBox()
{
    QFETCH(QStringList, inputs);
    QFETCH(int, from);
    QFETCH(QString, page);
    QFETCH(QString, box);
    ProgramDir dir;
    FrmTjxm w(dir.paths());
    // The window must be active, because the test ends by reading the focus.
    QVERIFY(showActive(&w));
    click(&w, "CmdTjxxm");
    fillRequired(&w);
    typeAll(&w, inputs);
    // The page is set after typing, so it is the page shown at the moment of confirming.
    w.findChild<QTabWidget *>("SSTab1")->setCurrentIndex(from);
    const SeenDialog shownBox = clickExpectingBox(&w, "CmdQrsr");
    QVERIFY(isOkNotice(shownBox));
    QCOMPARE(rowCount(dir), 0);
    // After the message is gone: the page of the box, the focus in it.
    QVERIFY(showActive(&w));
    QCOMPARE(currentPage(&w), page);
    QCOMPARE(focusedName(), box);
}

void TestSummaryEntry::liveCount_data()
{
    // The box, what is typed, the count shown and whether it is red.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("red");
    // The count is shown as typed/250 and turns red only above 250.
    QTest::newRow("empty") << "TxtYjnrjff" << "" << "0/250" << false;
    QTest::newRow("at the limit") << "TxtYjjl" << repeat("论", 250) << "250/250" << false;
    QTest::newRow("over") << "TxtYjnrjff" << repeat("论", 257) << "257/250" << true;
    // Traced example: 249 characters plus 2 for the break gives 251, so the count turns red.
    QTest::newRow("a line break counts two") << "TxtXmpj" << repeat("论", 249) + "\n" << "251/250" << true;
    // 250 astral characters count 250, the same counting as the length check.
    QTest::newRow("astral counts one") << "TxtDwsh" << repeat("𠀀", 250) << "250/250" << false;
    QTest::newRow("appraisal, beside other boxes") << "TxtJdjl" << repeat("a", 300) << "300/250" << true;
    QTest::newRow("innovation") << "TxtYjcxcg" << "研究" << "2/250" << false;
    QTest::newRow("significance") << "TxtYjyy" << repeat("论", 251) << "251/250" << true;
}

void TestSummaryEntry::liveCount()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, count);
    QFETCH(bool, red);
    ProgramDir dir;
    FrmTjxm w(dir.paths());
    w.show();
    click(&w, "CmdTjxxm");
    // The count label is found by the box name with "Count" appended, so renaming a box also means
    // renaming its label.
    auto *label = w.findChild<QLabel *>(box + "Count");
    QVERIFY(label);
    // Beside its box, in the same frame.
    QCOMPARE(label->parentWidget(), w.findChild<QWidget *>(box)->parentWidget());
    // Red means the WindowText colour of the palette equals Qt::red exactly; any other shade
    // counts as not red.
    auto isRed = [&] { return label->palette().color(QPalette::WindowText) == QColor(Qt::red); };
    // As the user types, not only at the check.
    type(&w, box, typed);
    QCOMPARE(label->text(), count);
    QCOMPARE(isRed(), red);
    // Back under the limit it is no longer red; 重新输入 shows it empty.
    type(&w, box, QStringLiteral("短"));
    QCOMPARE(label->text(), QStringLiteral("1/250"));
    QVERIFY(!isRed());
    type(&w, box, typed);
    // 重新输入 empties the box, and the count and its colour follow.
    click(&w, "CmdCxsr");
    QCOMPARE(label->text(), QStringLiteral("0/250"));
    QVERIFY(!isRed());
}

void TestSummaryEntry::tabCrossesPages_data()
{
    // Every border between two pages, both ways.
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("forward");
    // With n pages there are 2(n−1) rows. Row names count pages from 1, while the data holds the
    // 0-based index: p = 0 gives "Tab from page 1" with page 0 going forward, and "Shift+Tab from
    // page 2" with page 1 going back.
    for (int p = 0; p + 1 < SummaryFields::pages().size(); ++p) {
        QTest::addRow("Tab from page %d", p + 1) << p << true;
        QTest::addRow("Shift+Tab from page %d", p + 2) << p + 1 << false;
    }
}

void TestSummaryEntry::tabCrossesPages()
{
    QFETCH(int, page);
    QFETCH(bool, forward);
    ProgramDir dir;
    FrmTjxm w(dir.paths());
    QVERIFY(showActive(&w));
    click(&w, "CmdTjxxm");
    auto *tabs = w.findChild<QTabWidget *>("SSTab1");
    // The boxes of each page as the user sees them there, in the order of the form.
    auto boxesOf = [&](int p) {
        QStringList out;
        for (const SummaryFields::Field &f : SummaryFields::fields()) {
            QWidget *c = w.findChild<QWidget *>(f.objectName);
            if (c && tabs->widget(p)->isAncestorOf(c))
                out << f.objectName;
        }
        return out;
    };
    const int to = forward ? page + 1 : page - 1;
    // Forward starts on the last box of the page and expects the first box of the next page;
    // backward is the mirror.
    const QString start = forward ? boxesOf(page).constLast() : boxesOf(page).constFirst();
    const QString target = forward ? boxesOf(to).constFirst() : boxesOf(to).constLast();
    tabs->setCurrentIndex(page);
    // The page is made current before the focus is set, since a box on a hidden page cannot take
    // focus.
    w.findChild<QWidget *>(start)->setFocus(Qt::TabFocusReason);
    QCOMPARE(focusedName(), start);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
    QCOMPARE(tabs->currentIndex(), to);
    QCOMPARE(focusedName(), target);
    // The text of the box left is as it was: the key moved, it typed nothing.
    QCOMPARE(shown(&w, start), QString());
}

void TestSummaryEntry::ctrlPageKeysChangePages_data()
{
    // The box with the focus; Ctrl+PgDn or Ctrl+PgUp; the page and box after it.
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("down");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("focus");
    // In both directions the focus lands on the first box of the new page, and the keys wrap
    // around at both ends.
    QTest::newRow("from a text box") << "Txtxmmc" << true << "人员经费与期限" << "TxtRshj";
    QTest::newRow("from a combo box") << "CmbSzdw" << true << "人员经费与期限" << "TxtRshj";
    QTest::newRow("from a number box") << "TxtGj" << false << "基本情况" << "TxtXmbh";
    QTest::newRow("from a month") << "TxtSjzzy" << true << "论文论著" << "TxtLwhj";
    QTest::newRow("from a long text") << "TxtYjnrjff" << true << "研究的结论" << "TxtYjjl";
    QTest::newRow("from a long text, up") << "TxtYjjl" << false << "研究内容及方法" << "TxtYjnrjff";
    QTest::newRow("past the last page") << "TxtDwsh" << true << "基本情况" << "TxtXmbh";
    QTest::newRow("before the first page") << "TxtXmbh" << false << "项目评价与审核" << "TxtXmpj";
    // Right after 添加新项目 the page tabs have the focus.
    QTest::newRow("from the page tabs") << "qt_tabwidget_tabbar" << true << "人员经费与期限" << "TxtRshj";
}

void TestSummaryEntry::ctrlPageKeysChangePages()
{
    QFETCH(QString, box);
    QFETCH(bool, down);
    QFETCH(QString, page);
    QFETCH(QString, focus);
    ProgramDir dir;
    FrmTjxm w(dir.paths());
    QVERIFY(showActive(&w));
    click(&w, "CmdTjxxm");
    // The tab bar's name is not a field, so indexOf returns a negative value. For that row nothing
    // is typed, and the focus must already be on the tab bar from 添加新项目.
    const bool isBox = SummaryFields::indexOf(box) >= 0;
    if (isBox) {
        type(&w, box, QStringLiteral("12"));
        EntryControls::reveal(w.findChild<QWidget *>(box));
    }
    // After typing and reveal, the box itself must hold the focus. For a combo box, focusedName
    // maps its line edit back to the box.
    QCOMPARE(focusedName(), box);
    QTest::keyClick(QApplication::focusWidget(), down ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(currentPage(&w), page);
    QCOMPARE(focusedName(), focus);
    // The key changed the page without altering what the box held.
    if (isBox)
        QCOMPARE(shown(&w, box), QStringLiteral("12"));
}

void TestSummaryEntry::missingDatabase()
{
    ProgramDir dir;
    const QString path = dir.dbPath();
    // Renaming keeps the file so it can be put back later in this test.
    QVERIFY(QFile::rename(path, path + ".away"));
    // The answerer is held through a pointer so that it can be removed partway through. The later
    // clickExpectingBox calls then see the boxes themselves.
    auto answer = std::make_unique<DialogAnswerer>();
    // The queued OK closes the warning raised while the window loads. waitUntilAnswered allows up
    // to 2000 ms for it.
    answer->push(DialogAnswerer::button(QMessageBox::Ok));
    FrmTjxm w(dir.paths());
    w.show();
    QVERIFY(answer->waitUntilAnswered(2000));
    QCOMPARE(answer->seen().size(), 1);
    // The warning names the expected file by its native path.
    QVERIFY(answer->seen().at(0).text.contains(QDir::toNativeSeparators(path)));
    QCOMPARE(answer->seen().at(0).icon, QMessageBox::Warning);
    answer.reset();
    // The window only reported the missing file; it did not create an empty one at that path.
    QVERIFY(!QFile::exists(path));  // never created
    QVERIFY(isReady(&w));

    // Still missing: told again, nothing begun.
    const SeenDialog again = clickExpectingBox(&w, "CmdTjxxm");
    QVERIFY(again.text.contains(QDir::toNativeSeparators(path)));
    QVERIFY(isReady(&w));

    // Back in place: the window goes on.
    QVERIFY(QFile::rename(path + ".away", path));
    // Once the file is back, no further notice appears and a row can be stored.
    QVERIFY(clickExpectingNoBox(&w, "CmdTjxxm"));
    fillRequired(&w);
    QCOMPARE(clickExpectingBox(&w, "CmdQrsr").text, kAdded);
    QCOMPARE(rowCount(dir), 1);
}

void TestSummaryEntry::databaseGoneWhileEntering_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("removed") << false;
    QTest::newRow("replaced by another file") << true;
}

void TestSummaryEntry::databaseGoneWhileEntering()
{
    QFETCH(bool, replaced);
    ProgramDir dir;
    const QString path = dir.dbPath();
    FrmTjxm w(dir.paths());
    w.show();
    click(&w, "CmdTjxxm");
    fillRequired(&w);
    // The file is moved after the row was begun, so the window must find it missing only when
    // confirming.
    QVERIFY(QFile::rename(path, path + ".old"));
    if (replaced) {
        // The row goes into the file that is there now.
        QVERIFY(ProgramDir::makeDatabase(path));
        QCOMPARE(clickExpectingBox(&w, "CmdQrsr").text, kAdded);
        QCOMPARE(rowCount(dir), 1);
        QCOMPARE(ProgramDir::sqlite(path + ".old", "select count(*) from 项目简表;"), QStringLiteral("0"));
        return;
    }
    // Not written where nobody finds it again: told, and still entering.
    const SeenDialog box = clickExpectingBox(&w, "CmdQrsr");
    // The warning names the missing path. The window stays entering with the typed values, and
    // nothing is written to the moved file.
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY2(box.text.contains(QDir::toNativeSeparators(path)), qPrintable(box.text));
    QVERIFY(isEntering(&w));
    QCOMPARE(shown(&w, "TxtXmbh"), QStringLiteral("KJ2005-001"));
    QCOMPARE(ProgramDir::sqlite(path + ".old", "select count(*) from 项目简表;"), QStringLiteral("0"));
    // With the file put back, the same pending row is stored without being typed again.
    QVERIFY(QFile::rename(path + ".old", path));
    QCOMPARE(clickExpectingBox(&w, "CmdQrsr").text, kAdded);
    QCOMPARE(rowCount(dir), 1);
}

void TestSummaryEntry::storeRefusesTheRow()
{
    ProgramDir dir;
    bool ok = false;
    // The trigger aborts every insert into 项目简表, so the store refuses the row after all the checks
    // have passed.
    dir.sqlite("create trigger refuse before insert on 项目简表 begin select raise(abort, '不接受'); end;", &ok);
    QVERIFY(ok);
    FrmTjxm w(dir.paths());
    w.show();
    click(&w, "CmdTjxxm");
    fillRequired(&w);
    type(&w, "TxtGj", "5");
    type(&w, "TxtXmpj", "优秀");
    const SeenDialog box = clickExpectingBox(&w, "CmdQrsr");
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY2(box.text.contains(QStringLiteral("未能保存")), qPrintable(box.text));
    QCOMPARE(rowCount(dir), 0);
    QVERIFY(isEntering(&w));
    QCOMPARE(shown(&w, "TxtXmpj"), QStringLiteral("优秀"));

    // The pending row takes what the boxes hold at the next try, not what
    // the failed try had assigned.
    dir.sqlite("drop trigger refuse;");
    // 高级人数 is emptied before the retry. The NULL stored proves that the boxes are read again at
    // each confirm.
    type(&w, "TxtGj", "");
    QCOMPARE(clickExpectingBox(&w, "CmdQrsr").text, kAdded);
    QCOMPARE(dir.sqlite("select quote(高级人数), 项目评价 from 项目简表;"), QStringLiteral("NULL|优秀"));
}

void TestSummaryEntry::numberTooLargeForTheStore()
{
    ProgramDir dir;
    FrmTjxm w(dir.paths());
    w.show();
    click(&w, "CmdTjxxm");
    fillRequired(&w);
    // 1e999 exceeds the range of a double, so the store cannot take it. The warning names both the
    // column label and the text as typed.
    type(&w, "TxtSjzc", "1e999");
    const SeenDialog box = clickExpectingBox(&w, "CmdQrsr");
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY2(box.text.contains(QStringLiteral("实际支出金额")) && box.text.contains(QStringLiteral("1e999")),
             qPrintable(box.text));
    QCOMPARE(rowCount(dir), 0);
    QVERIFY(isEntering(&w));
    // The page of the box is shown so that it can be mended.
    QCOMPARE(w.findChild<QTabWidget *>("SSTab1")->currentIndex(), 1);
    type(&w, "TxtSjzc", "1e3");
    QCOMPARE(clickExpectingBox(&w, "CmdQrsr").text, kAdded);
    // 1e3 is read as 1000 and stored as 1000.0.
    QCOMPARE(dir.sqlite("select 实际支出 from 项目简表;"), QStringLiteral("1000.0"));
}

void TestSummaryEntry::lockedDatabase()
{
    ProgramDir dir;
    FrmTjxm w(dir.paths());
    w.show();
    click(&w, "CmdTjxxm");
    fillRequired(&w);
    SeenDialog box;
    {
        Database other(dir.dbPath());
        QVERIFY(other.begin());  // another writer holds the file
        // The click happens while the other connection's transaction is still open. Rolling back,
        // and closing that connection at the end of the block, frees the file before the retry.
        box = clickExpectingBox(&w, "CmdQrsr");
        other.rollback();
    }
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY2(box.text.contains(QStringLiteral("正被其他程序使用")), qPrintable(box.text));
    QVERIFY(isEntering(&w));
    QCOMPARE(rowCount(dir), 0);
    // The retry stores the same pending row without anything being typed again.
    QCOMPARE(clickExpectingBox(&w, "CmdQrsr").text, kAdded);
    QCOMPARE(rowCount(dir), 1);
}

// The macro creates the application object and runs the private slots in the order they are
// declared, starting with initTestCase.
QTEST_MAIN(TestSummaryEntry)
#include "tst_summaryentry.moc"
