// The detail entry windows: the entry pattern they share (states, Add,
// Confirm, Redo, what is written) and what each window does of its own
// (its checks and their order, the contributor as empty text, the funding as
// a number), and what the user meets when the database fails.

#include "common/datahome.h"
#include "common/dialoganswerer.h"
#include "common/fixture.h"
#include "common/sqltext.h"
#include "common/widgets.h"
#include "shell/appsetup.h"
#include "shell/mdifrmdsk.h"
#include "shell/windowregistry.h"
#include "store/database.h"
#include "store/projectnumbers.h"
#include "store/database.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// One input control as the user sees it and where its value goes.
struct Field {
    // objectName of the input control.
    QString control;
    QString label;     // "" for a month box (it follows "-")
    // Column of the window's table that receives the value.
    QString column;
    QString typed;     // what the "everything" input types
    QString stored;    // that value as sqlite3's quote() shows it
};

// What a test expects of one detail window: its class, captions, table and fields, and how Add,
// Redo and Confirm treat the number box TxtXmbh.
struct WindowCase {
    // Class name the registry creates by; the window's objectName is expected to equal it.
    QString cls;
    QString caption;
    QString table;
    // objectName of the window's Add button; addCaption is the text on it.
    QString addName;
    QString addCaption;
    QVector<Field> fields;       // in the order Confirm writes them
    QStringList required;        // controls Confirm insists on, besides the number
    QString missingMessage;      // the refusal when a required control is empty
    // True when Redo leaves the number box's text in place; false when Redo empties it too.
    bool redoKeepsNumber = false;
    // True when Add puts the focus in the number box.
    bool addFocusesNumber = false;
    // Fixed items of each combo, keyed by objectName. A combo not listed is expected to have none,
    // except CmbDw, of which only the count is checked.
    QHash<QString, QStringList> items;  // combo lists
};

// The stored form is the typed text as an SQL literal, e.g. 2003'A-01 gives '2003''A-01'. A field
// whose column turns the text into a number is written out in full instead.
Field f(const QString &control, const QString &label, const QString &column, const QString &typed)
{
    return {control, label, column, typed, sqlQuote(typed)};
}

const QVector<WindowCase> &windowCases()
{
    // Built once on first use; the static keeps the references handed out by windowCase valid for
    // the whole run.
    static const QVector<WindowCase> cases = [] {
        QVector<WindowCase> v;
        WindowCase ry;
        ry.cls = "FrmTjry";
        ry.caption = "自然科学基础研究计划项目研究人员情况";
        ry.table = "研究人员";
        ry.addName = "CmdTjxry";
        ry.addCaption = "添加新人员";
        // Typed values include a quote, leading and trailing blanks, and blanks only, so each one
        // is expected stored exactly as typed, not trimmed.
        ry.fields = {
            f("TxtXmbh", "结题项目编号：", "项目编号", "2003'A-01"),
            f("TxtRyxm", "人员姓名：", "人员姓名", " 张 三 "),
            f("CmbRyxb", "性别：", "性别", "不详"),
            f("TxtJszw", "技术职务：", "技术职务", "研究员"),
            f("CmbDw", "工作单位：", "工作单位", "某某师范学院"),
            f("TxtBz", "备注：", "备注", "  "),
        };
        ry.missingMessage = "请输入项目编号，谢谢！";
        ry.redoKeepsNumber = false;
        ry.addFocusesNumber = false;
        // The typed sex 不详 is in neither item, so an editable combo must store free text.
        ry.items = {{"CmbRyxb", {"男", "女"}}};
        v << ry;

        WindowCase cg;
        cg.cls = "FrmTjcg";
        cg.caption = "自然科学基础研究计划项目研究成果获得鉴定、获奖、专利授权情况";
        cg.table = "研究成果";
        cg.addName = "CmdTjxcg";
        cg.addCaption = "添加新成果";
        // A month box has an empty label, because its label is the "-" after the year box.
        cg.fields = {
            f("TxtXmbh", "项目编号：", "项目编号", "2003'A-01"),
            f("TxtCgmc", "成果名称：", "成果名称", "黄土高原 水土流失机理"),
            f("TxtZywcz", "主要完成者：", "完成者", "李四，王五"),
            f("TxtJddw", "鉴定单位：", "鉴定单位", "省科技厅"),
            f("TxtJdn", "鉴定日期（YYYY-MM）：", "鉴定年", "2004"),
            f("TxtJdy", "", "鉴定月", "7"),
            f("TxtSjdw", "授奖单位：", "授奖单位", "省人民政府"),
            f("TxtJlmc", "奖励名称：", "奖励名称", "科学技术进步奖"),
            f("TxtJldj", "奖励等级：", "奖励等级", "二等"),
            f("TxtJln", "奖励日期(YYYY-MM)：", "奖励年", "2005"),
            f("TxtJly", "", "奖励月", "12"),
            f("TxtZlgb", "专利国别：", "专利国别", "中国"),
            f("TxtZllb", "专利类别：", "专利类别", "发明"),
            f("TxtZlh", "专利号：", "专利号", "ZL 2004 1 0012345.6"),
        };
        // Of the four windows, only the result window needs a control besides the number.
        cg.required = {"TxtCgmc"};
        cg.missingMessage = "请输入项目编号与成果名称，谢谢！";
        cg.redoKeepsNumber = true;
        cg.addFocusesNumber = true;
        v << cg;

        WindowCase lwz;
        lwz.cls = "FrmTjlwz";
        lwz.caption = "自然科学基础研究计划项目发表论文著作、出版专著情况";
        lwz.table = "论文著";
        lwz.addName = "CmdTjxlwz";
        lwz.addCaption = "添加论文著作";
        // The month 03 is expected as the text '03', with its leading zero kept.
        lwz.fields = {
            f("TxtXmbh", "结题项目编号：", "项目编号", "2003'A-01"),
            f("TxtLzmc", "论文著作名称：", "论著名称", "论 O'Brien 方程"),
            f("TxtZyzz", "主要作者：", "作者", "赵六"),
            f("CmbLb", "类别：", "类别", "译著"),
            f("CmbKwjb", "刊物级别：", "刊物级别", "国内核心期刊"),
            f("CmbLzlx", "论著类型：", "论著类型", "专著"),
            f("TxtFbn", "发表时间：（YYYY-MM）", "发表年", "2006"),
            f("TxtFby", "", "发表月", "03"),
            f("TxtKwmc", "刊物名称、卷期或出版社：", "刊物名称", "物理学报，55(3)"),
            f("TxtDoi", "DOI：", "DOI", "10.7498/aps.55.1234"),
            f("TxtBzh", "ISSN或ISBN：", "标准号", "1000-3290"),
            f("TxtJuan", "卷：", "卷", "55"),
            f("TxtQi", "期：", "期", "3"),
            f("TxtYm", "页码：", "页码", "1234-1240"),
            f("TxtZzsm", "资助说明：", "资助说明", "国家自然科学基金资助项目（2003'A-01）"),
        };
        lwz.missingMessage = "请输入项目编号，谢谢！";
        lwz.redoKeepsNumber = false;
        lwz.addFocusesNumber = true;
        // 译著 is typed though the type list holds only 论文 and 论著.
        lwz.items = {{"CmbLb", {"论文", "论著"}},
                     {"CmbKwjb", {"国际检索", "源期刊", "国内核心期刊", "一般期刊", "论文集", "其他"}},
                     {"CmbLzlx", {"外文", "中文", "教材", "科普", "其他"}}};
        v << lwz;

        WindowCase hx;
        hx.cls = "FrmTjhx";
        hx.caption = "自然科学基础研究成果推广应用和获得后续发展研究情况";
        hx.table = "后续项目";
        hx.addName = "CmdTjxhx";
        hx.addCaption = "添加后续项目";
        // The funding field is spelled out: 12.5万元 is expected stored as the number 12.5, which
        // quote() shows without quotes.
        hx.fields = {
            f("TxtXmbh", "结题项目编号：", "项目编号", "2003'A-01"),
            f("TxtHxmc", "后续项目名称：", "后续项目名称", "黄土高原生态修复示范"),
            f("TxtHxlb", "后续项目类别：", "后续项目类别", "国家自然科学基金"),
            f("TxtHxbh", "后续项目编号：", "后续项目编号", "40571001"),
            f("TxtHxfzr", "项目负责人：", "后续项目负责人", "钱七"),
            f("TxtHxzgbm", "项目主管部门：", "项目主管部门", "国家自然科学基金委员会"),
            {"TxtHxjf", "获得经费(万元) ：", "获得经费", "12.5万元", "12.5"},
        };
        hx.missingMessage = "请输入项目编号，谢谢！";
        hx.redoKeepsNumber = true;
        hx.addFocusesNumber = true;
        v << hx;
        return v;
    }();
    return cases;
}

// Linear search over the four cases; an unknown class aborts the test program.
const WindowCase &windowCase(const QString &cls)
{
    for (const WindowCase &c : windowCases())
        if (c.cls == cls)
            return c;
    qFatal("no such window case");
}

// One data row per window, named by its class, with the single column cls.
void addWindowRows()
{
    QTest::addColumn<QString>("cls");
    for (const WindowCase &c : windowCases())
        QTest::newRow(qPrintable(c.cls)) << c.cls;
}

// A fresh registry on each call; the caller owns the window, which is built on the test's own
// program directory.
std::unique_ptr<QWidget> makeWindow(const QString &cls, const AppPaths &paths)
{
    WindowRegistry r;
    registerDetailWindows(r);
    return std::unique_ptr<QWidget>(r.create(cls, paths));
}

// Add off and Confirm and Redo on. Both this and ready check all three buttons, so a mixed state
// matches neither.
bool entering(QWidget *w, const WindowCase &c)
{
    return !button(w, c.addName)->isEnabled() && button(w, "CmdQrsr")->isEnabled()
        && button(w, "CmdCxsr")->isEnabled();
}
bool ready(QWidget *w, const WindowCase &c)
{
    return button(w, c.addName)->isEnabled() && !button(w, "CmdQrsr")->isEnabled()
        && !button(w, "CmdCxsr")->isEnabled();
}

// The rows of a table, each as its columns' quote() joined by "|", read with
// the sqlite3 shell.
QStringList rows(const QString &dbPath, const WindowCase &c)
{
    // Columns follow the fields' order, the same order expectedRow joins.
    QStringList cols;
    for (const Field &fl : c.fields)
        cols << QStringLiteral("quote(\"%1\")").arg(fl.column);
    bool ok = false;
    const QString out = ProgramDir::sqlite(
        dbPath, QStringLiteral("select %1 from \"%2\" order by rowid;").arg(cols.join(','), c.table), &ok);
    // A failed read gives a row no expected list can equal, so the comparison fails.
    if (!ok)
        return {QStringLiteral("<sqlite3 failed>")};
    // An empty table gives an empty list, not a list holding one empty string.
    return out.isEmpty() ? QStringList() : out.split('\n');
}

// A control missing from stored expects NULL, as quote() shows for a column never written.
// Example: the number alone in FrmTjhx gives '2003''A-01' followed by six NULLs.
QString expectedRow(const WindowCase &c, const QHash<QString, QString> &stored)
{
    QStringList parts;
    for (const Field &fl : c.fields)
        parts << stored.value(fl.control, QStringLiteral("NULL"));
    return parts.join('|');
}

QHash<QString, QString> everythingStored(const WindowCase &c)
{
    QHash<QString, QString> s;
    for (const Field &fl : c.fields)
        s.insert(fl.control, fl.stored);
    return s;
}

// Types in the fields' order; a field that is not a typable control fails the test.
void typeEverything(QWidget *w, const WindowCase &c)
{
    for (const Field &fl : c.fields)
        type(w, fl.control, fl.typed);
}

// The number and what else Confirm insists on.
void typeRequired(QWidget *w, const WindowCase &c)
{
    // The same number the everything input uses, so expectedRow's number column matches in both
    // cases.
    type(w, "TxtXmbh", "2003'A-01");
    for (const QString &r : c.required)
        type(w, r, "必填内容");
}

// The dialog at index, checked as a notice or an error.
void expectNotice(const DialogAnswerer &answer, int index, const QString &text)
{
    // Guards at() against an index beyond the dialogs seen so far, and names the text that was
    // expected.
    QVERIFY2(answer.seen().size() > index, qPrintable("no dialog: expected " + text));
    checkNotice(answer.seen().at(index), text);
}

void expectError(const DialogAnswerer &answer, int index, const QString &fragment)
{
    QVERIFY2(answer.seen().size() > index, qPrintable("no dialog: expected " + fragment));
    checkError(answer.seen().at(index), fragment);
}

// The notice Confirm shows after a row is stored.
const QString kStored = QStringLiteral("该信息已被成功添加！");

}  // namespace

// Each test function with a _data slot runs once per data row; most rows are the four windows from
// addWindowRows.
class TestDetails : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    // The pattern, across the four windows.
    void captionsLabelsAndLists_data() { addWindowRows(); }
    void captionsLabelsAndLists();
    void statesOfAddConfirmRedo_data() { addWindowRows(); }
    void statesOfAddConfirmRedo();
    void whatAddAndRedoEmpty_data() { addWindowRows(); }
    void whatAddAndRedoEmpty();
    void focusAndTabOrder_data();
    void focusAndTabOrder();
    void writesOnlyNonEmptyControls_data();
    void writesOnlyNonEmptyControls();
    void menuOpensWindowAndClosingDiscardsRow_data() { addWindowRows(); }
    void menuOpensWindowAndClosingDiscardsRow();
    void comboWritesTextTypedOrPicked_data();
    void comboWritesTextTypedOrPicked();

    // Each window's own checks.
    void resultChecks_data();
    void resultChecks();
    void paperChecks_data();
    void paperChecks();
    void funding_data();
    void funding();

    // Failures of the database.
    void engineFailureKeepsInput_data();
    void engineFailureKeepsInput();
    void missingFileAtLoad();

    // Guiding the user.
    void failedCheckFocusesItsBox_data();
    void failedCheckFocusesItsBox();
    void enterPressesFocusedButton_data();
    void enterPressesFocusedButton();
    void storedNumbersInPopup_data();
    void storedNumbersInPopup();
    void lastUnitHeadsItsList();
    void replacedFileGetsTheRow();
};

void TestDetails::initTestCase()
{
    AppSetup::apply(*qApp);
    // Drafts and remembered units stay inside this run.
    static PrivateDataHome home;
    Q_UNUSED(home);
}

void TestDetails::captionsLabelsAndLists()
{
    QFETCH(QString, cls);
    const WindowCase &c = windowCase(cls);
    ProgramDir dir;
    QVERIFY(dir.isValid());
    auto w = makeWindow(cls, dir.paths());
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    QCOMPARE(w->objectName(), cls);
    QCOMPARE(w->windowTitle(), c.caption);
    // The first frame carries the window's caption.
    auto *frame1 = w->findChild<QGroupBox *>("Frame1");
    QVERIFY(frame1);
    QCOMPARE(frame1->title(), c.caption);
    // Opened whole.
    QVERIFY(w->width() >= w->minimumSizeHint().width());
    QVERIFY(w->height() >= w->minimumSizeHint().height());

    // Buttons left to right, with their names and captions.
    QPushButton *add = button(w.get(), c.addName);
    QPushButton *confirm = button(w.get(), "CmdQrsr");
    QPushButton *redo = button(w.get(), "CmdCxsr");
    QCOMPARE(add->text(), c.addCaption);
    QCOMPARE(confirm->text(), QStringLiteral("确认输入"));
    QCOMPARE(redo->text(), QStringLiteral("重新输入"));
    // Order is read from each button's top-left x in window coordinates.
    QVERIFY(add->mapTo(w.get(), QPoint()).x() < confirm->mapTo(w.get(), QPoint()).x());
    QVERIFY(confirm->mapTo(w.get(), QPoint()).x() < redo->mapTo(w.get(), QPoint()).x());
    for (QPushButton *b : {add, confirm, redo}) {
        QCOMPARE(b->font().family(), QStringLiteral("宋体"));
        QCOMPARE(b->font().pointSize(), 12);
        QVERIFY2(b->width() >= b->minimumSizeHint().width(), qPrintable(b->text()));
    }

    const QList<QLabel *> labels = w->findChildren<QLabel *>();
    for (const Field &fl : c.fields) {
        QWidget *box = control(w.get(), fl.control);
        QCOMPARE(box->font().family(), QStringLiteral("宋体"));
        QCOMPARE(box->font().pointSize(), 12);
        QVERIFY2(box->isVisible(), qPrintable(fl.control));
        const QRect boxRect(box->mapTo(w.get(), QPoint()), box->size());
        // The label to the left of the box, on the same line: its own label,
        // or "-" for a month box.
        QLabel *label = nullptr;
        for (QLabel *l : labels) {
            const QRect r(l->mapTo(w.get(), QPoint()), l->size());
            // Left means the label ends before the box begins; same line means their vertical
            // spans overlap.
            const bool left = r.right() < boxRect.left();
            const bool sameLine = r.top() < boxRect.bottom() && r.bottom() > boxRect.top();
            if (!left || !sameLine)
                continue;
            // Keeps the label whose right edge lies furthest right, which is the nearest. Its
            // right edge is x + width - 1, as QRect::right() gives, e.g. x 10 and width 50 give
            // 59.
            if (!label || r.right() > label->mapTo(w.get(), QPoint()).x() + label->width() - 1)
                label = l;  // the nearest one on the left
        }
        QVERIFY2(label, qPrintable("no label beside " + fl.control));
        // A month box expects "-" and gets no buddy check, since the dash belongs to no box.
        QCOMPARE(label->text(), fl.label.isEmpty() ? QStringLiteral("-") : fl.label);
        if (!fl.label.isEmpty())
            QCOMPARE(label->buddy(), box);
        QCOMPARE(label->font().family(), QStringLiteral("宋体"));
        // Not cut off.
        if (label->wordWrap())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(fl.label));
        else
            QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(fl.label));
        QVERIFY2(box->width() >= box->minimumSizeHint().width(), qPrintable(fl.control));

        if (auto *combo = qobject_cast<QComboBox *>(box)) {
            QVERIFY(combo->isEditable());
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            // The unit list is checked by count only: 11 items.
            if (fl.control == "CmbDw")
                QCOMPARE(items.size(), 11);
            else
                QCOMPARE(items, c.items.value(fl.control));
            // Every combo starts with an empty edit field.
            QCOMPARE(combo->currentText(), QString());
        } else {
            // A control with expected items that is not a combo fails here.
            QVERIFY2(c.items.value(fl.control).isEmpty(), qPrintable(fl.control + " should be a combo box"));
            QCOMPARE(shown(w.get(), fl.control), QString());
        }
    }
    // No input control beyond those listed.
    QStringList names, expected;
    // Counts combos and line edits, but not the line edit inside an editable combo, whose parent
    // is that combo, so each combo counts once.
    for (QWidget *i : w->findChildren<QWidget *>()) {
        const bool box = qobject_cast<QComboBox *>(i)
            || (qobject_cast<QLineEdit *>(i) && !qobject_cast<QComboBox *>(i->parentWidget()));
        if (box)
            names << i->objectName();
    }
    for (const Field &fl : c.fields)
        expected << fl.control;
    // Both lists are sorted so only the set of names is compared; the order is tested in
    // focusAndTabOrder.
    names.sort();
    expected.sort();
    QCOMPARE(names, expected);
}

void TestDetails::statesOfAddConfirmRedo()
{
    QFETCH(QString, cls);
    const WindowCase &c = windowCase(cls);
    ProgramDir dir;
    auto w = makeWindow(cls, dir.paths());
    // A new window is Ready before it is shown.
    QVERIFY(ready(w.get(), c));

    DialogAnswerer answer;
    click(w.get(), c.addName);
    QVERIFY(entering(w.get(), c));

    // An empty number is refused; nothing is written and the state stays.
    for (const QString &r : c.required)
        type(w.get(), r, "必填内容");
    // The answer is queued before the click that opens the message box.
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    expectNotice(answer, 0, c.missingMessage);
    QVERIFY(entering(w.get(), c));
    QCOMPARE(rows(dir.dbPath(), c), QStringList());

    // A number of blanks is not empty.
    type(w.get(), "TxtXmbh", " ");
    click(w.get(), "CmdCxsr");
    QVERIFY(entering(w.get(), c));
    typeRequired(w.get(), c);
    type(w.get(), "TxtXmbh", " ");
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    expectNotice(answer, 1, kStored);
    QVERIFY(ready(w.get(), c));
    QCOMPARE(rows(dir.dbPath(), c).size(), 1);
    // The number is the first column in every window, so the row begins with the blank in quotes.
    QVERIFY(rows(dir.dbPath(), c).at(0).startsWith("' '|"));
    // The texts stay shown after the row is stored.
    QCOMPARE(shown(w.get(), "TxtXmbh"), QStringLiteral(" "));
    // Exactly the two dialogs: the refusal and the stored notice.
    QCOMPARE(answer.seen().size(), 2);
}

void TestDetails::focusAndTabOrder_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("afterAdd");    // the focus after Add
    QTest::addColumn<QString>("afterStore");  // and after a stored row
    // The researcher window leaves the focus on Confirm after Add; the other three put it in the
    // number box. All four return it to the number box after a stored row.
    QTest::newRow("FrmTjry") << "FrmTjry" << "CmdQrsr" << "TxtXmbh";
    QTest::newRow("FrmTjcg") << "FrmTjcg" << "TxtXmbh" << "TxtXmbh";
    QTest::newRow("FrmTjlwz") << "FrmTjlwz" << "TxtXmbh" << "TxtXmbh";
    QTest::newRow("FrmTjhx") << "FrmTjhx" << "TxtXmbh" << "TxtXmbh";
}

void TestDetails::focusAndTabOrder()
{
    // Tab runs frame by frame, row by row, left to right, then through the
    // three buttons; the focus after each button stays where users know it.
    QFETCH(QString, cls);
    QFETCH(QString, afterAdd);
    QFETCH(QString, afterStore);
    const WindowCase &c = windowCase(cls);
    ProgramDir dir;
    auto w = makeWindow(cls, dir.paths());
    w->show();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));

    QStringList names;
    for (const Field &fl : c.fields)
        names << fl.control;
    const QStringList buttons{c.addName, QStringLiteral("CmdQrsr"), QStringLiteral("CmdCxsr")};
    QStringList chain;
    // Walks the focus chain once round, from the window back to itself, keeping only the inputs
    // and the three buttons.
    for (QWidget *x = w->nextInFocusChain(); x != w.get(); x = x->nextInFocusChain())
        if (names.contains(x->objectName()) || buttons.contains(x->objectName()))
            chain << x->objectName();
    // Each input and each button appear once, and the buttons come last, in their order.
    QCOMPARE(chain.size(), names.size() + 3);
    QCOMPARE(chain.mid(names.size()), buttons);
    // Each input lies in the same frame as the one before it, lower, or on
    // the same line further right; or in a later frame.
    auto frameOf = [&](const QString &name) {
        QWidget *p = control(w.get(), name);
        while (p && !qobject_cast<QGroupBox *>(p))
            p = p->parentWidget();
        return p ? p->objectName() : QString();
    };
    // Compares each pair of consecutive inputs, by each one's left edge at half its height.
    for (int i = 1; i < names.size(); ++i) {
        QWidget *a = control(w.get(), chain.at(i - 1));
        QWidget *b = control(w.get(), chain.at(i));
        const QPoint pa = a->mapTo(w.get(), QPoint(0, a->height() / 2));
        const QPoint pb = b->mapTo(w.get(), QPoint(0, b->height() / 2));
        const bool sameFrame = frameOf(chain.at(i - 1)) == frameOf(chain.at(i));
        // Onward means lower, or on the same height and further right.
        const bool onward = pb.y() > pa.y() || (pb.y() == pa.y() && pb.x() > pa.x());
        QVERIFY2(!sameFrame || onward, qPrintable(chain.at(i - 1) + " before " + chain.at(i)));
        // Across frames, the next input must lie strictly lower.
        QVERIFY2(sameFrame || pb.y() > pa.y(), qPrintable(chain.at(i - 1) + " before " + chain.at(i)));
    }

    DialogAnswerer answer;
    click(w.get(), c.addName);
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), afterAdd);
    typeRequired(w.get(), c);
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    expectNotice(answer, 0, kStored);
    // Made active again, so that the application's focus widget is this window's once more.
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), afterStore);
}

void TestDetails::whatAddAndRedoEmpty()
{
    QFETCH(QString, cls);
    const WindowCase &c = windowCase(cls);
    ProgramDir dir;
    auto w = makeWindow(cls, dir.paths());
    w->show();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    DialogAnswerer answer;

    click(w.get(), c.addName);
    // Checked right after Add, before typing moves the focus.
    if (c.addFocusesNumber)
        QVERIFY(control(w.get(), "TxtXmbh")->hasFocus());
    typeEverything(w.get(), c);
    click(w.get(), "CmdCxsr");
    QVERIFY(entering(w.get(), c));
    // After Redo every box is empty, except the number in windows that keep it.
    for (const Field &fl : c.fields) {
        const bool kept = fl.control == "TxtXmbh" && c.redoKeepsNumber;
        QCOMPARE(shown(w.get(), fl.control), kept ? fl.typed : QString());
    }
    // Redo writes nothing.
    QCOMPARE(rows(dir.dbPath(), c), QStringList());

    // Confirm after Redo: the number is either still there or refused.
    typeEverything(w.get(), c);
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    expectNotice(answer, 0, kStored);
    QVERIFY(ready(w.get(), c));
    // A stored row leaves every typed text shown.
    for (const Field &fl : c.fields)
        QCOMPARE(shown(w.get(), fl.control), fl.typed);

    // Add empties all but the number; a second row under the same number
    // needs only the other controls.
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // The focus is moved off the number box first, so the check after Add shows that Add moved it
    // back.
    control(w.get(), c.fields.last().control)->setFocus();
    QVERIFY(!control(w.get(), "TxtXmbh")->hasFocus());
    click(w.get(), c.addName);
    QVERIFY(entering(w.get(), c));
    for (const Field &fl : c.fields)
        QCOMPARE(shown(w.get(), fl.control), fl.control == "TxtXmbh" ? fl.typed : QString());
    if (c.addFocusesNumber)
        QVERIFY(control(w.get(), "TxtXmbh")->hasFocus());
    for (const QString &r : c.required)
        type(w.get(), r, "第二条");
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    expectNotice(answer, 1, kStored);

    // The second row has the same number, the required controls' text, and NULL everywhere else.
    QHash<QString, QString> second{{"TxtXmbh", sqlQuote("2003'A-01")}};
    for (const QString &r : c.required)
        second.insert(r, sqlQuote("第二条"));
    // The result window stores its contributor as the empty text even when the box is left empty.
    if (cls == "FrmTjcg")
        second.insert("TxtZywcz", "''");
    // The two rows come back in rowid order: the full row first.
    QCOMPARE(rows(dir.dbPath(), c), (QStringList{expectedRow(c, everythingStored(c)), expectedRow(c, second)}));

    // Redo of a window that empties the number: the next Confirm is refused.
    click(w.get(), c.addName);
    typeRequired(w.get(), c);
    click(w.get(), "CmdCxsr");
    if (!c.redoKeepsNumber) {
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        click(w.get(), "CmdQrsr");
        expectNotice(answer, 2, c.missingMessage);
        QVERIFY(entering(w.get(), c));
        // The refused Confirm added no third row.
        QCOMPARE(rows(dir.dbPath(), c).size(), 2);
    } else {
        // The kept number is the one typed before Redo.
        QCOMPARE(shown(w.get(), "TxtXmbh"), QStringLiteral("2003'A-01"));
    }
}

void TestDetails::writesOnlyNonEmptyControls_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<bool>("everything");
    for (const WindowCase &c : windowCases()) {
        // Two rows per window, eight in all.
        QTest::addRow("%s, number only", qPrintable(c.cls)) << c.cls << false;
        QTest::addRow("%s, every control", qPrintable(c.cls)) << c.cls << true;
    }
}

void TestDetails::writesOnlyNonEmptyControls()
{
    QFETCH(QString, cls);
    QFETCH(bool, everything);
    const WindowCase &c = windowCase(cls);
    ProgramDir dir;
    auto w = makeWindow(cls, dir.paths());
    DialogAnswerer answer;
    click(w.get(), c.addName);
    QHash<QString, QString> stored;
    if (everything) {
        typeEverything(w.get(), c);
        stored = everythingStored(c);
    } else {
        typeRequired(w.get(), c);
        stored.insert("TxtXmbh", sqlQuote("2003'A-01"));
        for (const QString &r : c.required)
            stored.insert(r, sqlQuote("必填内容"));
        if (cls == "FrmTjcg")
            stored.insert("TxtZywcz", "''");  // the contributor: the empty text, not null
    }
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    expectNotice(answer, 0, kStored);
    QCOMPARE(rows(dir.dbPath(), c), QStringList{expectedRow(c, stored)});
    // No lookup in 项目简表: the number is stored though no summary has it.
    QCOMPARE(ProgramDir::sqlite(dir.dbPath(), "select count(*) from 项目简表;"), QStringLiteral("0"));
}

void TestDetails::menuOpensWindowAndClosingDiscardsRow()
{
    QFETCH(QString, cls);
    const WindowCase &c = windowCase(cls);
    ProgramDir dir;
    // The desk opens the window from its menu, inside an MDI sub-window.
    MDIFrmDsk desk(dir.dir());
    desk.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desk));
    DialogAnswerer answer;
    QWidget *w = desk.showWindow(cls);
    QVERIFY(w);
    QCOMPARE(w->objectName(), cls);
    click(w, c.addName);
    typeEverything(w, c);
    // The guard turns null once the widget is deleted, so QTRY_VERIFY waits for the close to
    // finish deleting it.
    QPointer<QWidget> guard(w);
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QVERIFY(sub);
    sub->close();
    QTRY_VERIFY(!guard);
    // Closing discards the typed row without writing it.
    QCOMPARE(rows(dir.dbPath(), c), QStringList());
    QVERIFY(answer.seen().isEmpty());  // closing asks nothing

    // Opened again: the typed values are offered back; declined, the
    // window is fresh, Ready and empty.
    answer.push(DialogAnswerer::button(QMessageBox::No));
    w = desk.showWindow(cls);
    QVERIFY(w);
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(answer.seen().at(0).text, QStringLiteral("上次未确认的输入已保留，是否恢复？"));
    // The offer has Yes and No buttons.
    QCOMPARE(answer.seen().at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(ready(w, c));
    for (const Field &fl : c.fields)
        QCOMPARE(shown(w, fl.control), QString());

    // Declined once, offered no more.
    guard = w;
    qobject_cast<QMdiSubWindow *>(w->parentWidget())->close();
    QTRY_VERIFY(!guard);
    w = desk.showWindow(cls);
    QVERIFY(w);
    // A short wait lets any offer appear before the dialogs are counted; the count must stay at
    // one.
    QTest::qWait(50);
    QCOMPARE(answer.seen().size(), 1);
    QVERIFY(ready(w, c));
}

void TestDetails::comboWritesTextTypedOrPicked_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("combo");
    // Typed text expects exactly what was typed, e.g. 论 stays 论 and is not completed to 论文.
    QTest::addColumn<QString>("typed");     // "": picked with the arrow key instead
    QTest::addColumn<QString>("expected");
    QTest::newRow("institution typed") << "FrmTjry" << "CmbDw" << "中国" << "中国";
    QTest::newRow("journal level typed") << "FrmTjlwz" << "CmbKwjb" << "国内" << "国内";
    QTest::newRow("kind of publication typed") << "FrmTjlwz" << "CmbLzlx" << "科" << "科";
    QTest::newRow("paper or book typed") << "FrmTjlwz" << "CmbLb" << "论" << "论";
    // Two Down presses from the empty field pick the second item: 女 of 男, 女, and 源期刊 of the
    // journal levels.
    QTest::newRow("sex picked") << "FrmTjry" << "CmbRyxb" << "" << "女";
    QTest::newRow("journal level picked") << "FrmTjlwz" << "CmbKwjb" << "" << "源期刊";
}

void TestDetails::comboWritesTextTypedOrPicked()
{
    QFETCH(QString, cls);
    QFETCH(QString, combo);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    const WindowCase &c = windowCase(cls);
    ProgramDir dir;
    auto w = makeWindow(cls, dir.paths());
    w->show();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    DialogAnswerer answer;
    click(w.get(), c.addName);
    // The number is filled, so Confirm stores the row.
    type(w.get(), "TxtXmbh", "D4");
    auto *box = qobject_cast<QComboBox *>(control(w.get(), combo));
    QVERIFY(box);
    box->setFocus();
    // Typed key by key, or the second item picked, as a user does.
    for (const QChar ch : typed)
        QTest::sendKeyEvent(QTest::Click, box->lineEdit(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    if (typed.isEmpty()) {
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Down);
    }
    QCOMPARE(box->currentText(), expected);
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    expectNotice(answer, 0, kStored);
    QString column;
    // Finds the column of the combo under test from the window's fields.
    for (const Field &fl : c.fields)
        if (fl.control == combo)
            column = fl.column;
    // Read back without quote mode, so the plain text is compared.
    QCOMPARE(ProgramDir::sqlite(dir.dbPath(), QStringLiteral("select \"%1\" from \"%2\";").arg(column, c.table)),
             expected);
}

void TestDetails::resultChecks_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("jdn");
    QTest::addColumn<QString>("jdy");
    QTest::addColumn<QString>("jln");
    QTest::addColumn<QString>("jly");
    QTest::addColumn<QString>("message");  // "" when stored

    const QString jd = "鉴定日期不合格，请检查。";
    const QString jl = "奖励日期不合格，请检查。";
    const QString nn = "请输入项目编号与成果名称，谢谢！";
    // Years over four characters and months over two are refused, and the appraisal date is
    // checked before the award date, so both wrong give the appraisal message.
    QTest::newRow("appraisal year of 5, award wrong too") << "A1" << "成果" << "20041" << "" << "20051" << "123" << jd;
    QTest::newRow("appraisal month of 3") << "A1" << "成果" << "2004" << "012" << "" << "" << jd;
    QTest::newRow("award year of 5") << "A1" << "成果" << "2004" << "01" << "二〇〇五年" << "" << jl;
    QTest::newRow("award month of 3") << "A1" << "成果" << "" << "" << "2005" << "十二月" << jl;
    // Date checks come before the number and name check: a bad month is reported though both are
    // empty.
    QTest::newRow("date before missing number") << "" << "" << "" << "123" << "" << "" << jd;
    QTest::newRow("award date before missing name") << "A1" << "" << "" << "" << "" << "123" << jl;
    QTest::newRow("name missing") << "A1" << "" << "2004" << "01" << "" << "" << nn;
    QTest::newRow("number missing") << "" << "成果" << "" << "" << "" << "" << nn;
    // Only the length is checked: month 13 and letters pass.
    QTest::newRow("month 13 and letters pass") << "A1" << "成果" << "abcd" << "13" << "2005" << "xy" << "";
    QTest::newRow("four Chinese characters") << "A1" << "成果" << "二〇〇四" << "七月" << "" << "" << "";
    // 𠀀𠀁𠀂𠀃 is eight UTF-16 units but four characters, and it passes, so length counts characters.
    QTest::newRow("four characters beyond the BMP") << "A1" << "成果" << "𠀀𠀁𠀂𠀃" << "𠀄𠀅" << "" << ""
                                                    << "";
    QTest::newRow("dates empty") << "A1" << "成果" << "" << "" << "" << "" << "";
}

void TestDetails::resultChecks()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, jdn);
    QFETCH(QString, jdy);
    QFETCH(QString, jln);
    QFETCH(QString, jly);
    QFETCH(QString, message);
    const WindowCase &c = windowCase("FrmTjcg");
    ProgramDir dir;
    auto w = makeWindow(c.cls, dir.paths());
    DialogAnswerer answer;
    click(w.get(), c.addName);
    type(w.get(), "TxtXmbh", number);
    type(w.get(), "TxtCgmc", name);
    type(w.get(), "TxtJdn", jdn);
    type(w.get(), "TxtJdy", jdy);
    type(w.get(), "TxtJln", jln);
    type(w.get(), "TxtJly", jly);
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    if (!message.isEmpty()) {
        expectNotice(answer, 0, message);
        // A refusal keeps the window entering, keeps the typed dates and writes nothing.
        QVERIFY(entering(w.get(), c));
        QCOMPARE(shown(w.get(), "TxtJdn"), jdn);
        QCOMPARE(rows(dir.dbPath(), c), QStringList());
        return;
    }
    expectNotice(answer, 0, kStored);
    // An empty date box is stored as NULL; a filled one as its text.
    auto orNull = [](const QString &t) { return t.isEmpty() ? QStringLiteral("NULL") : sqlQuote(t); };
    // The contributor is stored as the empty text though it is never typed.
    const QHash<QString, QString> stored{{"TxtXmbh", sqlQuote(number)}, {"TxtCgmc", sqlQuote(name)}, {"TxtZywcz", "''"},
                                         {"TxtJdn", orNull(jdn)},  {"TxtJdy", orNull(jdy)}, {"TxtJln", orNull(jln)},
                                         {"TxtJly", orNull(jly)}};
    QCOMPARE(rows(dir.dbPath(), c), QStringList{expectedRow(c, stored)});
}

void TestDetails::paperChecks_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("message");

    const QString bad = "发表时间不合格，请检查。";
    // The publication date is checked before the number: a five-character year is refused while
    // the number is empty.
    QTest::newRow("year of 5 before missing number") << "" << "20061" << "" << bad;
    QTest::newRow("year of 5") << "B2" << "20061" << "03" << bad;
    QTest::newRow("month of 3") << "B2" << "2006" << "003" << bad;
    QTest::newRow("number missing") << "" << "2006" << "03" << "请输入项目编号，谢谢！";
    QTest::newRow("letters pass") << "B2" << "abcd" << "xy" << "";
    // A year without a month is stored with the month NULL.
    QTest::newRow("year only") << "B2" << "2006" << "" << "";
}

void TestDetails::paperChecks()
{
    QFETCH(QString, number);
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(QString, message);
    const WindowCase &c = windowCase("FrmTjlwz");
    ProgramDir dir;
    auto w = makeWindow(c.cls, dir.paths());
    DialogAnswerer answer;
    click(w.get(), c.addName);
    type(w.get(), "TxtXmbh", number);
    type(w.get(), "TxtFbn", year);
    type(w.get(), "TxtFby", month);
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    if (!message.isEmpty()) {
        expectNotice(answer, 0, message);
        QVERIFY(entering(w.get(), c));
        QCOMPARE(rows(dir.dbPath(), c), QStringList());
        return;
    }
    expectNotice(answer, 0, kStored);
    QHash<QString, QString> stored{{"TxtXmbh", sqlQuote(number)}, {"TxtFbn", sqlQuote(year)}};
    if (!month.isEmpty())
        stored.insert("TxtFby", sqlQuote(month));
    QCOMPARE(rows(dir.dbPath(), c), QStringList{expectedRow(c, stored)});
}

void TestDetails::funding_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // quote() and typeof(); "" when refused

    // The leading number is read and the rest ignored: 12万元 gives 12.0 as a real.
    QTest::newRow("number and unit") << "12万元" << "12.0|real";
    // Text with no number, or blanks only, gives 0.0; an empty box gives NULL.
    QTest::newRow("letters") << "abc" << "0.0|real";
    QTest::newRow("empty") << "" << "NULL|null";
    QTest::newRow("blanks and fraction") << " 3.5 " << "3.5|real";
    QTest::newRow("blanks only") << "  " << "0.0|real";
    // Sign and exponent are read: -2.5e1 is -25.0, and the x after it is ignored.
    QTest::newRow("signed exponent") << "-2.5e1x" << "-25.0|real";
    // A value past the double range is refused with an error rather than stored.
    QTest::newRow("too large for a double") << "1e999" << "";
    // A Chinese input method in full-width mode types these: the number meant.
    QTest::newRow("full-width digits, ascii point") << "１２.５" << "12.5|real";
    QTest::newRow("full-width point and unit") << "１２．５万元" << "12.5|real";
    // Full-width sign, digits and e are read as their ASCII forms: －２ｅ３ gives -2000.0.
    QTest::newRow("full-width sign and exponent") << "－２ｅ３" << "-2000.0|real";
    QTest::newRow("ideographic space before") << "　７" << "7.0|real";
    QTest::newRow("full-width too large") << "１ｅ９９９" << "";
}

void TestDetails::funding()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const WindowCase &c = windowCase("FrmTjhx");
    ProgramDir dir;
    auto w = makeWindow(c.cls, dir.paths());
    DialogAnswerer answer;
    click(w.get(), c.addName);
    type(w.get(), "TxtXmbh", "C3");
    type(w.get(), "TxtHxjf", typed);
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    // Read before checking the dialog; the result is empty when no row was written.
    const QString read = ProgramDir::sqlite(dir.dbPath(), "select quote(获得经费), typeof(获得经费) from 后续项目;");
    if (stored.isEmpty()) {
        expectError(answer, 0, QStringLiteral("超出了可以保存的范围"));
        QVERIFY(entering(w.get(), c));
        // A refused value stays in its box, exactly as typed.
        QCOMPARE(shown(w.get(), "TxtHxjf"), typed);
        QCOMPARE(read, QString());
        return;
    }
    expectNotice(answer, 0, kStored);
    QCOMPARE(read, stored);
}

namespace {
// A failure of the database brought about from outside the window, and its end.
enum class Fault { Refused, Locked, ReadOnly, Removed };

}  // namespace

void TestDetails::engineFailureKeepsInput_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("fragment");  // in the message
    for (const WindowCase &c : windowCases()) {
        // Four faults for each window, sixteen rows; each fragment is expected in the error's
        // text.
        QTest::addRow("%s, value refused", qPrintable(c.cls)) << c.cls << int(Fault::Refused) << "数据库拒绝保存该值";
        QTest::addRow("%s, file locked", qPrintable(c.cls)) << c.cls << int(Fault::Locked) << "正被其他程序使用";
        QTest::addRow("%s, file read-only", qPrintable(c.cls)) << c.cls << int(Fault::ReadOnly) << "是只读的";
        QTest::addRow("%s, file removed", qPrintable(c.cls)) << c.cls << int(Fault::Removed) << "找不到数据库文件";
    }
}

void TestDetails::engineFailureKeepsInput()
{
    QFETCH(QString, cls);
    QFETCH(int, fault);
    QFETCH(QString, fragment);
    const WindowCase &c = windowCase(cls);
    ProgramDir dir;
    auto w = makeWindow(cls, dir.paths());
    DialogAnswerer answer;
    click(w.get(), c.addName);
    typeEverything(w.get(), c);

    std::unique_ptr<Database> holder;
    switch (Fault(fault)) {
    case Fault::Refused:
        // Every insert into the window's table is aborted by the trigger.
        ProgramDir::sqlite(dir.dbPath(), QStringLiteral("create trigger refuse before insert on \"%1\" "
                                                        "begin select raise(abort, 'refused'); end;")
                                             .arg(c.table));
        break;
    case Fault::Locked:
        // A second connection to the same file; its open transaction keeps the window from
        // writing.
        holder = std::make_unique<Database>(dir.dbPath());
        QVERIFY(holder->isOpen());
        QVERIFY(holder->begin());  // holds the write lock
        break;
    case Fault::ReadOnly:
        // A write version above 2 in an SQLite file's header makes the file read-only to SQLite.
        QVERIFY(ProgramDir::setWriteVersion(dir.dbPath(), 3));
        break;
    case Fault::Removed:
        // The file is renamed away, so nothing exists at the path.
        QVERIFY(QFile::rename(dir.dbPath(), dir.dbPath() + ".away"));
        break;
    }

    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    expectError(answer, 0, fragment);
    // The error says the row was not added, and names the cause.
    QVERIFY(answer.seen().at(0).text.contains("未能添加"));
    QCOMPARE(answer.seen().size(), 1);
    // Still entering, with everything typed.
    QVERIFY(entering(w.get(), c));
    for (const Field &fl : c.fields)
        QCOMPARE(shown(w.get(), fl.control), fl.typed);

    // Nothing half-written; the cause removed, Confirm stores the row once.
    switch (Fault(fault)) {
    case Fault::Refused:
        QCOMPARE(rows(dir.dbPath(), c), QStringList());
        ProgramDir::sqlite(dir.dbPath(), "drop trigger refuse;");
        break;
    case Fault::Locked:
        // Committing the empty transaction and closing the connection release the lock.
        QVERIFY(holder->commit());
        holder.reset();
        // The refused insert left nothing behind in the file.
        QCOMPARE(rows(dir.dbPath(), c), QStringList());
        break;
    case Fault::ReadOnly:
        QCOMPARE(rows(dir.dbPath(), c), QStringList());
        // Write version 1 makes the file writable again.
        QVERIFY(ProgramDir::setWriteVersion(dir.dbPath(), 1));
        break;
    case Fault::Removed:
        // A fresh copy of the file is put back in its place.
        QVERIFY(QFile::rename(dir.dbPath() + ".away", dir.dbPath() + ".old"));
        QVERIFY(ProgramDir::makeDatabase(dir.dbPath()));
        break;
    }
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    expectNotice(answer, 1, kStored);
    QVERIFY(ready(w.get(), c));
    QCOMPARE(rows(dir.dbPath(), c), QStringList{expectedRow(c, everythingStored(c))});
    // The moved-away file got nothing; the row went only into the new file at the path.
    if (Fault(fault) == Fault::Removed)
        QCOMPARE(rows(dir.dbPath() + ".old", c), QStringList());
}

void TestDetails::missingFileAtLoad()
{
    const WindowCase &c = windowCase("FrmTjcg");
    ProgramDir dir;
    QVERIFY(QFile::remove(dir.dbPath()));
    DialogAnswerer answer;
    // Queued before the window is built, since building it already reports the missing file.
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    auto w = makeWindow(c.cls, dir.paths());
    QVERIFY(answer.waitUntilAnswered());
    expectError(answer, 0, "找不到数据库文件");
    // Loading the window left no file at the path.
    QVERIFY(!QFile::exists(dir.dbPath()));  // never created
    // Despite the failed load, the window starts Ready.
    QVERIFY(ready(w.get(), c));

    // Typing goes on; Confirm still without the file says so and keeps it all.
    click(w.get(), c.addName);
    typeEverything(w.get(), c);
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    expectError(answer, 1, "找不到数据库文件");
    QVERIFY(entering(w.get(), c));
    QVERIFY(!QFile::exists(dir.dbPath()));

    // The file in place, the row goes in.
    QVERIFY(ProgramDir::makeDatabase(dir.dbPath()));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    expectNotice(answer, 2, kStored);
    QCOMPARE(rows(dir.dbPath(), c), QStringList{expectedRow(c, everythingStored(c))});
}

void TestDetails::replacedFileGetsTheRow()
{
    // The file is replaced by another one while the window is open (a backup
    // moved back into place): the row goes into the file now at the path.
    const WindowCase &c = windowCase("FrmTjhx");
    ProgramDir dir;
    auto w = makeWindow(c.cls, dir.paths());
    DialogAnswerer answer;
    click(w.get(), c.addName);
    typeEverything(w.get(), c);
    QVERIFY(QFile::rename(dir.dbPath(), dir.dbPath() + ".old"));
    // A new empty database takes the path while the window is still open.
    QVERIFY(ProgramDir::makeDatabase(dir.dbPath()));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    expectNotice(answer, 0, kStored);
    QCOMPARE(rows(dir.dbPath(), c), QStringList{expectedRow(c, everythingStored(c))});
    // The old file, still holding whatever the window opened, gets no row.
    QCOMPARE(rows(dir.dbPath() + ".old", c), QStringList());
}

namespace {
// The box has the focus of its window (the window's focus widget, which
// takes the keyboard whenever the window is active).
bool hasFocus(QWidget *w)
{
    // Uses the window's focus widget, which is set even while the window is not active. A focus on
    // a child, such as a combo's line edit, counts too.
    QWidget *f = w->window()->focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

// Also registers the project windows, so FrmTjxm and FrmBjxm can be built as well.
std::unique_ptr<QWidget> makeAnyWindow(const QString &cls, const AppPaths &paths)
{
    WindowRegistry r;
    registerDetailWindows(r);
    registerProjectWindows(r);
    return std::unique_ptr<QWidget>(r.create(cls, paths));
}
}  // namespace

void TestDetails::failedCheckFocusesItsBox_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QStringList>("typed");  // control, text, control, text ...
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("box");
    const QString n = "2003-01";
    QTest::newRow("researcher: no number") << "FrmTjry" << QStringList{"TxtRyxm", "张三"}
                                           << "请输入项目编号，谢谢！" << "TxtXmbh";
    QTest::newRow("result: appraisal year") << "FrmTjcg" << QStringList{"TxtXmbh", n, "TxtCgmc", "x", "TxtJdn", "20045"}
                                            << "鉴定日期不合格，请检查。" << "TxtJdn";
    // The appraisal month is refused before the award year 20055 and before the missing name,
    // since the appraisal date is checked first.
    QTest::newRow("result: appraisal month") << "FrmTjcg" << QStringList{"TxtXmbh", n, "TxtJdy", "123", "TxtJln", "20055"}
                                             << "鉴定日期不合格，请检查。" << "TxtJdy";
    QTest::newRow("result: award month") << "FrmTjcg" << QStringList{"TxtXmbh", n, "TxtCgmc", "x", "TxtJly", "123"}
                                         << "奖励日期不合格，请检查。" << "TxtJly";
    // With the number given and the name empty, the focus goes to the name box.
    QTest::newRow("result: no name") << "FrmTjcg" << QStringList{"TxtXmbh", n}
                                     << "请输入项目编号与成果名称，谢谢！" << "TxtCgmc";
    QTest::newRow("result: no number") << "FrmTjcg" << QStringList{"TxtCgmc", "x"}
                                       << "请输入项目编号与成果名称，谢谢！" << "TxtXmbh";
    QTest::newRow("paper: month") << "FrmTjlwz" << QStringList{"TxtXmbh", n, "TxtFby", "123"}
                                  << "发表时间不合格，请检查。" << "TxtFby";
    QTest::newRow("paper: no number") << "FrmTjlwz" << QStringList{"TxtLzmc", "x"}
                                      << "请输入项目编号，谢谢！" << "TxtXmbh";
    QTest::newRow("follow-on: no number") << "FrmTjhx" << QStringList{"TxtHxmc", "x"}
                                          << "请输入项目编号，谢谢！" << "TxtXmbh";
}

// The box a failed check is about has the focus once its message is gone,
// wherever the focus was before.
void TestDetails::failedCheckFocusesItsBox()
{
    QFETCH(QString, cls);
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    QFETCH(QString, box);
    const WindowCase &c = windowCase(cls);
    ProgramDir dir;
    DialogAnswerer answer;
    auto w = makeWindow(cls, dir.paths());
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    click(w.get(), c.addName);
    // The number is emptied first, so only the row's pairs decide what is filled.
    type(w.get(), "TxtXmbh", QString());
    // Pairs are read two at a time; an unpaired last entry would be skipped.
    for (int i = 0; i + 1 < typed.size(); i += 2)
        type(w.get(), typed.at(i), typed.at(i + 1));
    // The focus elsewhere, on the last control of the form.
    control(w.get(), c.fields.constLast().control)->setFocus();
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), "CmdQrsr");
    // Waits until the message box has been answered before the focus is checked.
    QVERIFY(answer.waitUntilAnswered());
    expectNotice(answer, 0, message);
    // Retried for a while, since the focus may move only after the message box has closed.
    QTRY_VERIFY2(hasFocus(control(w.get(), box)),
                 qPrintable(QStringLiteral("focus on %1").arg(w->focusWidget() ? w->focusWidget()->objectName()
                                                                                 : QStringLiteral("nothing"))));
    QVERIFY(entering(w.get(), c));
}

void TestDetails::enterPressesFocusedButton_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<int>("key");
    for (const WindowCase &c : windowCases()) {
        // Return and keypad Enter for each window: eight rows.
        QTest::newRow(qPrintable(c.cls + " Return")) << c.cls << int(Qt::Key_Return);
        QTest::newRow(qPrintable(c.cls + " Enter")) << c.cls << int(Qt::Key_Enter);
    }
}

// Enter on a focused button presses it; Enter in a box presses nothing.
void TestDetails::enterPressesFocusedButton()
{
    QFETCH(QString, cls);
    QFETCH(int, key);
    const WindowCase &c = windowCase(cls);
    ProgramDir dir;
    DialogAnswerer answer;
    auto w = makeWindow(cls, dir.paths());
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // Keypad Enter comes with the keypad modifier, as from a real keypad.
    const Qt::KeyboardModifiers mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;

    button(w.get(), c.addName)->setFocus();
    // Add pressed by key alone puts the window into entering.
    QTest::keyClick(button(w.get(), c.addName), Qt::Key(key), mods);
    QVERIFY(entering(w.get(), c));

    typeEverything(w.get(), c);
    control(w.get(), "TxtXmbh")->setFocus();
    // Enter in the number box opens no dialog and leaves the window entering.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
    // A short wait, so a dialog opened by the key would be seen.
    QTest::qWait(20);
    QVERIFY(answer.seen().isEmpty());
    QVERIFY(entering(w.get(), c));

    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    button(w.get(), "CmdQrsr")->setFocus();
    // Enter on Confirm stores the full row, just as a click does.
    QTest::keyClick(button(w.get(), "CmdQrsr"), Qt::Key(key), mods);
    QVERIFY(answer.waitUntilAnswered());
    expectNotice(answer, 0, kStored);
    QCOMPARE(rows(dir.dbPath(), c), QStringList{expectedRow(c, everythingStored(c))});
    QVERIFY(ready(w.get(), c));
}

void TestDetails::storedNumbersInPopup_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("before");  // a button that makes the box usable ("": none)
    for (const WindowCase &c : windowCases())
        QTest::newRow(qPrintable(c.cls)) << c.cls << "TxtXmbh" << c.addName;
    QTest::newRow("FrmTjxm") << "FrmTjxm" << "TxtXmbh" << "CmdTjxxm";
    // The lookup box of FrmBjxm is usable at once, so no button is pressed first.
    QTest::newRow("FrmBjxm lookup") << "FrmBjxm" << "TxtChaxun" << "";
    QTest::newRow("FrmBjxm number") << "FrmBjxm" << "TxtXmbh" << "";
}

// The popup lists the stored numbers that begin with the typed text,
// stored also after the window opened; the box keeps exactly what was typed.
void TestDetails::storedNumbersInPopup()
{
    QFETCH(QString, cls);
    QFETCH(QString, box);
    QFETCH(QString, before);
    ProgramDir dir;
    // A duplicate, an empty text and a NULL are stored too. The popup must list 2003-01 only once,
    // and show no blank entry.
    QVERIFY(dir.sqlite("insert into 项目简表(项目编号) values('2003-01'),('2003-02'),('2004-01'),('2003-01'),(''),(null);")
                .isEmpty());
    DialogAnswerer answer;
    auto w = makeAnyWindow(cls, dir.paths());
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // A number stored by another window after this one opened.
    QVERIFY(dir.sqlite("insert into 项目简表(项目编号) values('2003-0Z');").isEmpty());
    if (!before.isEmpty())
        click(w.get(), before);
    auto *edit = qobject_cast<QLineEdit *>(control(w.get(), box));
    QVERIFY(edit);
    // Any text the box holds is removed, so only the typed prefix counts.
    edit->clear();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, "2003-0");
    QCompleter *completer = edit->completer();
    QVERIFY(completer);
    // Popup mode shows the matches in a list without filling text into the box.
    QCOMPARE(completer->completionMode(), QCompleter::PopupCompletion);
    QTRY_VERIFY(completer->popup()->isVisible());
    QStringList offered;
    for (int i = 0; i < completer->completionModel()->rowCount(); ++i)
        offered << completer->completionModel()->index(i, 0).data().toString();
    // 2004-01 does not begin with 2003-0 and is left out; the matches come in ascending order,
    // each once.
    QCOMPARE(offered, (QStringList{"2003-01", "2003-02", "2003-0Z"}));
    QCOMPARE(edit->text(), QStringLiteral("2003-0"));  // nothing filled in
    // No completed text is selected in the box.
    QCOMPARE(edit->selectedText(), QString());
    QVERIFY(answer.seen().isEmpty());
}

// The unit of the last stored researcher heads the unit list, above the
// fixed list, also in a window opened later; the box itself stays empty.
void TestDetails::lastUnitHeadsItsList()
{
    ProgramDir dir;
    DialogAnswerer answer;
    const WindowCase &c = windowCase("FrmTjry");
    QStringList fixed;
    {
        auto w = makeWindow("FrmTjry", dir.paths());
        auto *unit = qobject_cast<QComboBox *>(control(w.get(), "CmbDw"));
        for (int i = 0; i < unit->count(); ++i)
            fixed << unit->itemText(i);
        click(w.get(), c.addName);
        type(w.get(), "TxtXmbh", "2003-01");
        type(w.get(), "CmbDw", "黄河水利职业技术学院");
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        click(w.get(), "CmdQrsr");
        QVERIFY(answer.waitUntilAnswered());
        // After the row is stored, the unit heads the list and stays shown in the box.
        QCOMPARE(unit->itemText(0), QStringLiteral("黄河水利职业技术学院"));
        QCOMPARE(unit->currentText(), QStringLiteral("黄河水利职业技术学院"));
        // Another unit later: it replaces the first, the list grows by one only.
        click(w.get(), c.addName);
        // Add empties the unit box.
        QCOMPARE(unit->currentText(), QString());
        type(w.get(), "CmbDw", fixed.at(3));
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        click(w.get(), "CmdQrsr");
        QVERIFY(answer.waitUntilAnswered());
        // A unit already in the fixed list still goes to the head and replaces the earlier head,
        // so the list is only one longer than the fixed list.
        QCOMPARE(unit->count(), fixed.size() + 1);
        QCOMPARE(unit->itemText(0), fixed.at(3));
    }
    auto w = makeWindow("FrmTjry", dir.paths());
    auto *unit = qobject_cast<QComboBox *>(control(w.get(), "CmbDw"));
    QStringList now;
    for (int i = 0; i < unit->count(); ++i)
        now << unit->itemText(i);
    // A new window starts with the last unit above the whole fixed list, which keeps its own copy.
    QCOMPARE(now, QStringList{fixed.at(3)} + fixed);
    QCOMPARE(unit->currentText(), QString());
    QCOMPARE(rows(dir.dbPath(), c).size(), 2);
    // A short wait lets any further dialog appear; only the two stored notices may have been seen.
    QTest::qWait(20);
    QCOMPARE(answer.seen().size(), 2);
}

// Creates the QApplication and runs every private slot of TestDetails, each test function once per
// data row.
QTEST_MAIN(TestDetails)
#include "tst_details.moc"
