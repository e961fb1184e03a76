// Several upload files in one import through the window 接收上传文件: each file
// checked and imported on its own, the choice for project numbers already
// held, the results window, and cancelling between and inside files.

#include "common/dialoganswerer.h"
#include "common/files.h"
#include "common/fixture.h"
#include "common/officejobs.h"
#include "common/widgets.h"
#include "files/frmjswj.h"
#include "officesupport/recordingoffice.h"
#include "store/database.h"
#include "store/receivingrun.h"
#include "store/uploadstore.h"
#include "shell/showntext.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QHelpEvent>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <memory>

#include <sys/stat.h>

namespace {
const QStringList kTables{QStringLiteral("项目简表"), QStringLiteral("研究人员"), QStringLiteral("论文著"),
                          QStringLiteral("研究成果"), QStringLiteral("后续项目")};

// The local database before the run: project L-1 with a row in each table
// and the office's judgements on its summary.
const char *kLocal = R"SQL(
insert into 项目简表 (项目编号,项目名称,系统初评,综合评价) values ('L-1','本地项目','本地初评','本地综合');
insert into 研究人员 (项目编号,人员姓名) values ('L-1','本地人员');
insert into 论文著 (项目编号,论著名称) values ('L-1','本地论文');
insert into 研究成果 (项目编号,成果名称) values ('L-1','本地成果');
insert into 后续项目 (项目编号,后续项目名称) values ('L-1','本地后续');
)SQL";

// A sound file of new projects P-1 and P-2.
const char *kFirst = R"SQL(
insert into 项目简表 (项目编号,项目名称,系统初评) values ('P-1','第一个文件的P','发送方初评'),('P-2','第一个文件的P2',NULL);
insert into 研究人员 (项目编号,人员姓名) values ('P-1','甲'),('P-1','乙');
insert into 论文著 (项目编号,论著名称) values ('P-1','论文一');
insert into 研究成果 (项目编号,成果名称) values ('P-1','成果一');
insert into 后续项目 (项目编号,后续项目名称) values ('P-1','后续一');
)SQL";

// A sound file that brings L-1 (held locally), P-1 (brought by the first
// file) and the new Q-1.
const char *kRepeated = R"SQL(
insert into 项目简表 (项目编号,项目名称,系统初评,综合评价) values ('L-1','文件中的L','文件初评','文件综合'),('P-1','第二个文件的P',NULL,NULL),('Q-1','新项目Q',NULL,NULL);
insert into 研究人员 (项目编号,人员姓名) values ('L-1','丙'),('L-1','丁'),('L-1','戊'),('Q-1','己');
insert into 论文著 (项目编号,论著名称) values ('L-1','文件论文');
insert into 研究成果 (项目编号,成果名称) values ('Q-1','成果Q');
insert into 后续项目 (项目编号,后续项目名称) values ('L-1','文件后续');
)SQL";

// Rows of project R-1 in every table of a file the check refuses (it holds a
// trigger).
const char *kRefused = R"SQL(
insert into 项目简表 (项目编号,项目名称) values ('R-1','拒收');
insert into 研究人员 (项目编号,人员姓名) values ('R-1','拒收人员');
insert into 论文著 (项目编号,论著名称) values ('R-1','拒收论文');
insert into 研究成果 (项目编号,成果名称) values ('R-1','拒收成果');
insert into 后续项目 (项目编号,后续项目名称) values ('R-1','拒收后续');
create trigger t after insert on 研究人员 begin select 1; end;
)SQL";

// Rows per table of each project number, "表:编号=n" joined, from plain SQL.
QString rowsByNumber(const QString &db)
{
    QStringList parts;
    for (const QString &t : kTables)
        parts << QStringLiteral("select '%1:' || ifnull(项目编号,'-') || '=' || count(*) from \"%1\" group by 项目编号").arg(t);
    return ProgramDir::sqlite(db, parts.join(QStringLiteral(" union all ")) + QStringLiteral(";"))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .join(QLatin1Char(' '));
}

// The values of a column of a grid, row by row; columns found by header.
// The column of the grid's model under this heading, -1 if none.
int columnIndex(QTableView *grid, const QString &header)
{
    QAbstractItemModel *m = grid->model();
    int column = -1;
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == header)
            column = c;
    return column;
}

QStringList gridColumn(QTableView *grid, const QString &header)
{
    if (!grid || !grid->model())
        return {QStringLiteral("<no grid>")};
    QAbstractItemModel *m = grid->model();
    const int column = columnIndex(grid, header);
    if (column < 0)
        return {QStringLiteral("<no column %1>").arg(header)};
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, column).data().toString();
    return out;
}

// Clicks a button of the choice box by its objectName, ticking its check
// box first when asked.
DialogAnswerer::Action pick(const QString &buttonName, bool forAll = false)
{
    return [buttonName, forAll](QWidget *w) {
        if (auto *check = w->findChild<QCheckBox *>(QStringLiteral("CheckAll")))
            check->setChecked(forAll);
        if (auto *b = w->findChild<QAbstractButton *>(buttonName))
            b->click();
        else if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
    };
}
// A file of L-1 (held locally) and the new Q-1; and one of the new Z-1.
const char *kHeld = R"SQL(
insert into 项目简表 (项目编号,项目名称) values ('L-1','文件中的L'),('Q-1','文件中的Q');
insert into 研究人员 (项目编号,人员姓名) values ('L-1','文件人员');
)SQL";
const char *kOther = "insert into 项目简表 (项目编号,项目名称) values ('Z-1','其他');";

// Another program changes the local database while the box is open; then
// the button is clicked.
DialogAnswerer::Action meanwhile(const QString &db, const QString &sql, const QString &buttonName)
{
    return [db, sql, buttonName](QWidget *w) {
        bool ok = false;
        ProgramDir::sqlite(db, sql, &ok);
        QVERIFY2(ok, qPrintable(sql));
        pick(buttonName)(w);
    };
}

// The seen box fits on its screen with its buttons; then the button is
// clicked (a standard one when buttonName is empty).
DialogAnswerer::Action measured(bool *fits, const QString &buttonName)
{
    return [fits, buttonName](QWidget *w) {
        const QScreen *screen = w->screen();
        *fits = screen && w->isVisible() && w->frameGeometry().height() <= screen->availableGeometry().height()
            && w->frameGeometry().width() <= screen->availableGeometry().width();
        if (!buttonName.isEmpty()) {
            pick(buttonName)(w);
        } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
            box->button(QMessageBox::Ok)->click();
        }
    };
}

using UploadStore::ReceivingRun;

// A run without a window, every question answered with mode.
QVector<UploadStore::FileOutcome> runAnswering(const QString &db, const QStringList &paths, UploadStore::Conflict mode)
{
    ReceivingRun run(db, paths);
    ReceivingRun::DirectDriver driver([mode](const QString &, const QStringList &) {
        ReceivingRun::Answer answer;
        answer.mode = mode;
        return answer;
    });
    if (!run.run(driver))
        return {};
    return run.outcomes();
}

// Drives a run headless, as the benchmark does, telling which piece of work
// runs: its steps stop the import of file stopAt once more than stopAfter
// rows are done.
class StoppingDriver : public ReceivingRun::DirectDriver
{
public:
    StoppingDriver(int stopAt, qint64 stopAfter, int *steps)
        : DirectDriver({}, [this, stopAt, stopAfter, steps](qint64 done, qint64) {
              ++*steps;
              return !(current.file == stopAt && current.phase == Work::Importing && done > stopAfter);
          })
    {
    }
    bool run(const Work &work, const std::function<void(const UploadStore::Steps &)> &body) override
    {
        current = work;
        return DirectDriver::run(work, body);
    }
    Work current{Work::Taking, -1, 0, {}};
};
}  // namespace

class TestUploadRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void runOfSoundRefusedRepeatedAndIdenticalFiles_data();
    void runOfSoundRefusedRepeatedAndIdenticalFiles();
    void choiceForTheRestOfTheRun_data();
    void choiceForTheRestOfTheRun();
    void cancelBetweenFilesKeepsTheFilesDone();
    void cancelInsideAFileRollsBackOnlyThatFile();
    void replaceKeepsJudgementsOnlyWhereTheyAgree();
    void numbersOfOtherBytesNeverMatch();
    void decisionFollowsTheLocalDatabaseAtImport_data();
    void decisionFollowsTheLocalDatabaseAtImport();
    void oneFileAsksAsSeveralDo_data();
    void oneFileAsksAsSeveralDo();
    void craftedNumbersAreComparedAsWritten_data();
    void craftedNumbersAreComparedAsWritten();
    void longValuesAreShownShortened();
    void valuesArriveAsTheFileHoldsThem_data();
    void valuesArriveAsTheFileHoldsThem();
    void fileInUtf16ArrivesAsInUtf8();

private:
    QString makeFile(const QString &name, const char *sql);
    QTemporaryDir m_tmp;
    QTemporaryDir m_temp;
};

void TestUploadRun::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QVERIFY(m_temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
}

QString TestUploadRun::makeFile(const QString &name, const char *sql)
{
    const QString path = m_tmp.filePath(name);
    if (!ProgramDir::makeDatabase(path))
        return QString();
    bool ok = false;
    ProgramDir::sqlite(path, QString::fromUtf8(sql), &ok);
    return ok ? path : QString();
}

void TestUploadRun::runOfSoundRefusedRepeatedAndIdenticalFiles_data()
{
    QTest::addColumn<QString>("choice");  // the button clicked for the repeated file
    QTest::addColumn<QString>("rows");    // rows per table and number afterwards
    QTest::addColumn<QStringList>("listed");  // the numbers the window then lists
    QTest::addColumn<QString>("judgements");  // 项目名称|系统初评|综合评价 of L-1 and P-1
    // Append keeps both; the first file's rows and the local ones stay.
    QTest::newRow("追加") << "Choice0"
        << "项目简表:L-1=2 项目简表:P-1=2 项目简表:P-2=1 项目简表:Q-1=1 研究人员:L-1=4 研究人员:P-1=2 研究人员:Q-1=1 "
           "论文著:L-1=2 论文著:P-1=1 研究成果:L-1=1 研究成果:P-1=1 研究成果:Q-1=1 后续项目:L-1=2 后续项目:P-1=1"
        << QStringList{"L-1", "P-1", "P-1", "P-2", "Q-1"}
        << "L-1|本地项目|本地初评|本地综合 L-1|文件中的L|文件初评|文件综合 P-1|第一个文件的P|发送方初评| P-1|第二个文件的P||";
    // Replace: every table of L-1 and P-1 holds the second file's rows only
    // (no 研究成果 of L-1, nothing but the summary of P-1); the judgements
    // of the rows replaced stay.
    QTest::newRow("替换") << "Choice1"
        << "项目简表:L-1=1 项目简表:P-1=1 项目简表:P-2=1 项目简表:Q-1=1 研究人员:L-1=3 研究人员:Q-1=1 "
           "论文著:L-1=1 研究成果:Q-1=1 后续项目:L-1=1"
        << QStringList{"L-1", "P-1", "P-1", "P-2", "Q-1"}
        << "L-1|文件中的L|本地初评|本地综合 P-1|第二个文件的P|发送方初评|";
    // Skip: of the second file only Q-1 arrives.
    QTest::newRow("跳过") << "Choice2"
        << "项目简表:L-1=1 项目简表:P-1=1 项目简表:P-2=1 项目简表:Q-1=1 研究人员:L-1=1 研究人员:P-1=2 研究人员:Q-1=1 "
           "论文著:L-1=1 论文著:P-1=1 研究成果:L-1=1 研究成果:P-1=1 研究成果:Q-1=1 后续项目:L-1=1 后续项目:P-1=1"
        << QStringList{"P-1", "P-2", "Q-1"}
        << "L-1|本地项目|本地初评|本地综合 P-1|第一个文件的P|发送方初评|";
}

void TestUploadRun::runOfSoundRefusedRepeatedAndIdenticalFiles()
{
    QFETCH(QString, choice);
    QFETCH(QString, rows);
    QFETCH(QStringList, listed);
    QFETCH(QString, judgements);
    ProgramDir dir;
    QVERIFY(dir.isValid());
    bool ok = false;
    dir.sqlite(QString::fromUtf8(kLocal), &ok);
    QVERIFY(ok);
    const QString first = makeFile(QStringLiteral("第一.mdb"), kFirst);
    const QString refused = makeFile(QStringLiteral("拒收.mdb"), kRefused);
    const QString repeated = makeFile(QStringLiteral("重复 编号.mdb"), kRepeated);
    const QString identical = m_tmp.filePath(QStringLiteral("第一的副本.mdb"));
    QFile::remove(identical);
    QVERIFY(!first.isEmpty() && !refused.isEmpty() && !repeated.isEmpty());
    QVERIFY(QFile::copy(first, identical));
    // A pipe in place of a file is refused without being opened.
    const QString pipe = m_tmp.filePath(QStringLiteral("管道.mdb"));
    QFile::remove(pipe);
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    FrmJswj w(dir.paths());
    w.show();
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFiles({first, refused, repeated, identical, pipe}));
    answer.push(pick(choice));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, QStringLiteral("Command1"));
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 3);
    // The question names the file and the two numbers it brings again.
    const SeenDialog &question = answer.seen().at(1);
    QVERIFY2(question.text.contains(QDir::toNativeSeparators(repeated)), qPrintable(question.text));
    QVERIFY2(question.text.contains(QStringLiteral("2 个项目编号")) && question.text.contains(QStringLiteral("“L-1”"))
                 && question.text.contains(QStringLiteral("“P-1”")),
             qPrintable(question.text));
    checkNotice(answer.seen().at(2), QStringLiteral("已处理所选的 5 个上传文件：已导入 2 个，未导入 2 个，已跳过 1 个。"));

    // Nothing of the refused file, everything of the sound ones (as chosen).
    QCOMPARE(rowsByNumber(dir.dbPath()), rows);
    QCOMPARE(ProgramDir::sqlite(dir.dbPath(), QStringLiteral("select 项目编号||'|'||项目名称||'|'||ifnull(系统初评,'')||'|'||"
                                                             "ifnull(综合评价,'') from 项目简表 where 项目编号 in ('L-1','P-1') "
                                                             "order by 项目编号, rowid;"))
                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                 .join(QLatin1Char(' ')),
             judgements);

    // The window lists the summaries of every file imported in the run.
    QCOMPARE(gridColumn(w.findChild<QTableView *>(QStringLiteral("DataGrid1")), QStringLiteral("项目编号")), listed);

    // The results window: a row per file in the order chosen.
    auto *results = w.findChild<QWidget *>(QStringLiteral("FrmDrjg"));
    QVERIFY(results);
    QVERIFY(results->isVisible());
    QCOMPARE(results->windowTitle(), QStringLiteral("导入结果"));
    auto *grid = results->findChild<QTableView *>(QStringLiteral("DataGrid1"));
    QCOMPARE(gridColumn(grid, QStringLiteral("文件")),
             QStringList({QDir::toNativeSeparators(first), QDir::toNativeSeparators(refused),
                          QDir::toNativeSeparators(repeated), QDir::toNativeSeparators(identical),
                          QDir::toNativeSeparators(pipe)}));
    QCOMPARE(gridColumn(grid, QStringLiteral("结果")), QStringList({"已导入", "未导入", "已导入", "已跳过", "未导入"}));
    const QStringList reasons = gridColumn(grid, QStringLiteral("原因"));
    QVERIFY2(reasons.at(1).contains(QStringLiteral("触发器")), qPrintable(reasons.at(1)));
    QVERIFY2(reasons.at(3).contains(QStringLiteral("内容相同")) && reasons.at(3).contains(QDir::toNativeSeparators(first)),
             qPrintable(reasons.at(3)));
    QVERIFY2(reasons.at(4).contains(QStringLiteral("管道")), qPrintable(reasons.at(4)));
    QCOMPARE(gridColumn(grid, QStringLiteral("本次重复")), QStringList({"0", "0", "1", "0", "0"}));
    QCOMPARE(gridColumn(grid, QStringLiteral("本地已有")), QStringList({"0", "0", "1", "0", "0"}));
    const bool skipping = choice == QLatin1String("Choice2");
    const bool replacing = choice == QLatin1String("Choice1");
    QCOMPARE(gridColumn(grid, QStringLiteral("研究人员")),
             QStringList({"2", "0", skipping ? "1" : "4", "0", "0"}));
    // Replaced: L-1's five local rows and the first file's six of P-1.
    QCOMPARE(gridColumn(grid, QStringLiteral("替换行数")), QStringList({"0", "0", replacing ? "11" : "0", "0", "0"}));
    // Counts stand to the right as numbers do; texts to the left.
    const auto alignmentOf = [grid](const QString &heading) {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == heading)
                return Qt::Alignment(grid->model()->index(0, c).data(Qt::TextAlignmentRole).toInt())
                       & Qt::AlignHorizontal_Mask;
        return Qt::Alignment();
    };
    for (const char *count : {"序号", "项目数", "研究人员", "本次重复", "本地已有", "替换行数"})
        QVERIFY2(alignmentOf(QString::fromUtf8(count)) == Qt::AlignRight, count);
    for (const char *text : {"文件", "结果", "原因"})
        QVERIFY2(alignmentOf(QString::fromUtf8(text)) == Qt::AlignLeft, text);
    // The repeated numbers, listed.
    auto *numbers = results->findChild<QTableView *>(QStringLiteral("DataGrid2"));
    QCOMPARE(gridColumn(numbers, QStringLiteral("项目编号")), QStringList({"P-1", "L-1"}));
    QCOMPARE(gridColumn(numbers, QStringLiteral("文件")),
             QStringList({QDir::toNativeSeparators(repeated), QDir::toNativeSeparators(repeated)}));
    QVERIFY(results->findChild<QPushButton *>(QStringLiteral("Command1")));
    QCOMPARE(results->findChild<QPushButton *>(QStringLiteral("Command1"))->text(), QStringLiteral("导出"));

    // Read at a glance: each file's result in sight without scrolling
    // sideways; a reason longer than its cell shown whole in the cell's tip;
    // the case of each repeated number whole in its cell.
    QVERIFY(QTest::qWaitForWindowExposed(results));
    const int resultColumn = columnIndex(grid, QStringLiteral("结果"));
    QVERIFY(resultColumn >= 0);
    const int resultRight = grid->columnViewportPosition(resultColumn) + grid->columnWidth(resultColumn);
    QVERIFY2(grid->columnViewportPosition(resultColumn) >= 0 && resultRight <= grid->viewport()->width(),
             qPrintable(QStringLiteral("结果 ends at %1 of %2").arg(resultRight).arg(grid->viewport()->width())));
    const QModelIndex refusedReason = grid->model()->index(1, columnIndex(grid, QStringLiteral("原因")));
    grid->scrollTo(refusedReason);
    const QRect cell = grid->visualRect(refusedReason);
    QVERIFY2(grid->fontMetrics().horizontalAdvance(reasons.at(1)) > cell.width(), "the reason is not cut: no tip to see");
    QHelpEvent help(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(grid->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), reasons.at(1));
    const int caseColumn = columnIndex(numbers, QStringLiteral("情况"));
    QVERIFY(caseColumn >= 0);
    for (const QString &text : gridColumn(numbers, QStringLiteral("情况")))
        QVERIFY2(numbers->fontMetrics().horizontalAdvance(text) + 8 <= numbers->columnWidth(caseColumn),
                 qPrintable(QStringLiteral("“%1” cut at %2").arg(text).arg(numbers->columnWidth(caseColumn))));
    QToolTip::hideText();
}

void TestUploadRun::choiceForTheRestOfTheRun_data()
{
    QTest::addColumn<bool>("forAll");  // "以后的文件都这样处理" ticked
    QTest::addColumn<int>("questions");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QString>("rows");
    // Ticked: the second file with numbers already held is skipped without
    // a question; of the first nothing is left (它们本地都已有), so it is 已跳过.
    QTest::newRow("ticked") << true << 1 << QStringList{"已跳过", "已跳过"}
                            << "项目简表:L-1=1 研究人员:L-1=1 论文著:L-1=1 研究成果:L-1=1 后续项目:L-1=1";
    // Not ticked: the second file is asked about again (and appended).
    QTest::newRow("not ticked") << false << 2 << QStringList{"已跳过", "已导入"}
                                << "项目简表:L-1=2 研究人员:L-1=2 论文著:L-1=1 研究成果:L-1=1 后续项目:L-1=1";
}

void TestUploadRun::choiceForTheRestOfTheRun()
{
    QFETCH(bool, forAll);
    QFETCH(int, questions);
    QFETCH(QStringList, results);
    QFETCH(QString, rows);
    ProgramDir dir;
    bool ok = false;
    dir.sqlite(QString::fromUtf8(kLocal), &ok);
    QVERIFY(ok);
    const QString a = makeFile(QStringLiteral("只有L一.mdb"),
                               "insert into 项目简表 (项目编号,项目名称) values ('L-1','一');"
                               "insert into 研究人员 (项目编号,人员姓名) values ('L-1','一');");
    const QString b = makeFile(QStringLiteral("只有L二.mdb"),
                               "insert into 项目简表 (项目编号,项目名称) values ('L-1','二');"
                               "insert into 研究人员 (项目编号,人员姓名) values ('L-1','二');");
    FrmJswj w(dir.paths());
    w.show();
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFiles({a, b}));
    answer.push(pick(QStringLiteral("Choice2"), forAll));  // 跳过
    if (!forAll)
        answer.push(pick(QStringLiteral("Choice0")));  // 追加
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, QStringLiteral("Command1"));
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), questions + 2);
    for (int i = 1; i <= questions; ++i) {
        QCOMPARE(answer.seen().at(i).kind, QStringLiteral("message"));
        QVERIFY(!answer.seen().at(i).unexpected);
    }
    QCOMPARE(rowsByNumber(dir.dbPath()), rows);
    auto *runWindow = w.findChild<QWidget *>(QStringLiteral("FrmDrjg"));
    QVERIFY(runWindow);
    auto *grid = runWindow->findChild<QTableView *>(QStringLiteral("DataGrid1"));
    QCOMPARE(gridColumn(grid, QStringLiteral("结果")), results);
    QVERIFY2(gridColumn(grid, QStringLiteral("原因")).at(0).contains(QStringLiteral("跳过")),
             qPrintable(gridColumn(grid, QStringLiteral("原因")).at(0)));
}

void TestUploadRun::cancelBetweenFilesKeepsTheFilesDone()
{
    ProgramDir dir;
    bool ok = false;
    dir.sqlite(QString::fromUtf8(kLocal), &ok);
    QVERIFY(ok);
    const QString first = makeFile(QStringLiteral("先.mdb"), kFirst);
    const QString repeated = makeFile(QStringLiteral("后.mdb"), kRepeated);
    const QString third = makeFile(QStringLiteral("第三.mdb"), "insert into 项目简表 (项目编号) values ('Z-9');");
    FrmJswj w(dir.paths());
    w.show();
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFiles({first, repeated, third}));
    answer.push(pick(QStringLiteral("Choice3")));  // 取消接收
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, QStringLiteral("Command1"));
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 3);
    checkNotice(answer.seen().at(2), QStringLiteral("接收已取消：已导入的 1 个文件保留在数据库中，其余 2 个文件没有导入。"));
    // The first file stays, nothing of the others arrived.
    QCOMPARE(rowsByNumber(dir.dbPath()),
             QStringLiteral("项目简表:L-1=1 项目简表:P-1=1 项目简表:P-2=1 研究人员:L-1=1 研究人员:P-1=2 论文著:L-1=1 "
                            "论文著:P-1=1 研究成果:L-1=1 研究成果:P-1=1 后续项目:L-1=1 后续项目:P-1=1"));
    auto *results = w.findChild<QWidget *>(QStringLiteral("FrmDrjg"));
    QVERIFY(results);
    auto *grid = results->findChild<QTableView *>(QStringLiteral("DataGrid1"));
    QCOMPARE(gridColumn(grid, QStringLiteral("结果")), QStringList({"已导入", "未导入", "未导入"}));
    QCOMPARE(gridColumn(grid, QStringLiteral("原因")).at(2), QStringLiteral("接收已取消，没有处理这个文件。"));

    // The results go out through the program's export, a row per file.
    Office::RecordingBackend office;
    Office::setBackend(&office);
    QVERIFY(writeFile(dir.file(QStringLiteral("Excel.xls")), "workbook"));
    DialogAnswerer quiet;
    click(results, QStringLiteral("Command1"));
    QVERIFY(waitForOfficeJob());
    QVERIFY2(quiet.seen().isEmpty(), qPrintable(quiet.seen().value(0).text));
    Office::setBackend(nullptr);
    QCOMPARE(office.workbooks.size(), 1);
    const auto &book = *office.workbooks.at(0);
    QVERIFY(book.shown);
    QCOMPARE(book.cell(1, 2), QStringLiteral("文件"));
    QCOMPARE(book.cell(1, 12), QStringLiteral("结果"));
    QCOMPARE(book.cell(2, 2), QDir::toNativeSeparators(first));
    QCOMPARE(book.cell(2, 12), QStringLiteral("已导入"));
    QCOMPARE(book.cell(4, 12), QStringLiteral("未导入"));
    QVERIFY(!book.hasCell(5, 1));
}

void TestUploadRun::cancelInsideAFileRollsBackOnlyThatFile()
{
    // Headless, as a benchmark drives the run: the second file is stopped
    // in the middle of its rows, the third never started.
    ProgramDir dir;
    const QString first = makeFile(QStringLiteral("甲.mdb"), kFirst);
    QString many = QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i < 3000) "
                                  "insert into 研究人员 (项目编号,人员姓名) select 'M-1', i from n;"
                                  "insert into 项目简表 (项目编号) values ('M-1');");
    const QString second = makeFile(QStringLiteral("乙.mdb"), many.toUtf8().constData());
    const QString third = makeFile(QStringLiteral("丙.mdb"), "insert into 项目简表 (项目编号) values ('Z-9');");
    int asked = 0;
    StoppingDriver driver(1, 1000, &asked);
    ReceivingRun run(dir.dbPath(), {first, second, third});
    QVERIFY(run.run(driver));
    const QVector<UploadStore::FileOutcome> &outcomes = run.outcomes();
    const int current = driver.current.file;
    QCOMPARE(driver.current.files, 3);
    QCOMPARE(outcomes.size(), 3);
    QCOMPARE(outcomes.at(0).result, UploadStore::FileOutcome::Imported);
    QCOMPARE(outcomes.at(1).result, UploadStore::FileOutcome::NotImported);
    QVERIFY(outcomes.at(1).cancelled);
    QCOMPARE(outcomes.at(1).reason, UploadStore::kImportStopped);
    QVERIFY(outcomes.at(2).cancelled);
    QCOMPARE(current, 1);  // the third was never begun
    QCOMPARE(driver.current.phase, ReceivingRun::Work::Importing);  // stopped among the second's rows
    QVERIFY(asked > 0);
    QCOMPARE(rowsByNumber(dir.dbPath()),
             QStringLiteral("项目简表:P-1=1 项目简表:P-2=1 研究人员:P-1=2 论文著:P-1=1 研究成果:P-1=1 后续项目:P-1=1"));
}

void TestUploadRun::replaceKeepsJudgementsOnlyWhereTheyAgree()
{
    // The local database holds K-1 on two summaries that agree on their
    // judgements (and 检索收录, which the import never brings) and D-1 on two
    // that do not: K-1 is replaced (its file rows take the local values), D-1
    // appended (nothing lost), and the file's own two summaries of K-1 both
    // take them.
    ProgramDir dir;
    bool ok = false;
    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号,项目名称,系统初评,综合评价,检索收录) values "
                              "('K-1','旧1','良',NULL,5),('K-1','旧2','良',NULL,5),('D-1','旧3','优','甲',1),('D-1','旧4','差','甲',1);"),
               &ok);
    QVERIFY(ok);
    const QString file = makeFile(QStringLiteral("替换.mdb"),
                                  "insert into 项目简表 (项目编号,项目名称,系统初评,综合评价) values "
                                  "('K-1','新1','文件','文件'),('K-1','新2',NULL,'文件'),('D-1','新3','文件',NULL);");
    const QVector<UploadStore::FileOutcome> outcomes = runAnswering(dir.dbPath(), {file}, UploadStore::Conflict::Replace);
    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes.at(0).result, UploadStore::FileOutcome::Imported);
    QCOMPARE(outcomes.at(0).replaced, QStringList({"K-1"}));
    QCOMPARE(outcomes.at(0).appendedInstead, QStringList({"D-1"}));
    QCOMPARE(outcomes.at(0).replacedRows, 2);
    QCOMPARE(ProgramDir::sqlite(dir.dbPath(), QStringLiteral(".mode quote\nselect 项目编号,项目名称,系统初评,综合评价,检索收录 from 项目简表 "
                                                             "order by 项目编号, rowid;")),
             QStringLiteral("'D-1','旧3','优','甲',1.0\n'D-1','旧4','差','甲',1.0\n'D-1','新3','文件',NULL,NULL\n"
                            "'K-1','新1','良',NULL,5.0\n'K-1','新2','良',NULL,5.0"));
}

void TestUploadRun::numbersOfOtherBytesNeverMatch()
{
    // Numbers that are no valid UTF-8 read alike as Qt texts (both end in
    // U+FFFD); skipping the one held locally must not skip the other.
    ProgramDir dir;
    bool ok = false;
    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号,项目名称) values (cast(x'41ff' as text),'本地');"), &ok);
    QVERIFY(ok);
    const QString file = makeFile(QStringLiteral("字节.mdb"),
                                  "insert into 项目简表 (项目编号,项目名称) values (cast(x'41ff' as text),'同'),(cast(x'41fe' as text),'异');"
                                  "insert into 研究人员 (项目编号,人员姓名) values (cast(x'41ff' as text),'同'),(cast(x'41fe' as text),'异');");
    const QVector<UploadStore::FileOutcome> outcomes = runAnswering(dir.dbPath(), {file}, UploadStore::Conflict::Skip);
    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes.at(0).result, UploadStore::FileOutcome::Imported);
    QCOMPARE(outcomes.at(0).skipped.size(), 1);
    QCOMPARE(ProgramDir::sqlite(dir.dbPath(), QStringLiteral("select hex(项目编号)||':'||count(*) from 项目简表 group by 项目编号 order by 1;"
                                                             "select hex(项目编号)||':'||count(*) from 研究人员 group by 项目编号 order by 1;"))
                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({"41FE:1", "41FF:1", "41FE:1"}));
    // Replaced by its bytes only: the local row of 41FF gives way, 41FE is appended.
    const QVector<UploadStore::FileOutcome> again = runAnswering(dir.dbPath(), {file}, UploadStore::Conflict::Replace);
    QCOMPARE(again.at(0).replaced.size(), 2);  // both are held now
    QCOMPARE(ProgramDir::sqlite(dir.dbPath(), QStringLiteral("select hex(项目编号)||':'||项目名称 from 项目简表 order by 1;"))
                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({"41FE:异", "41FF:同"}));
}

void TestUploadRun::decisionFollowsTheLocalDatabaseAtImport_data()
{
    QTest::addColumn<bool>("several");      // a run of two files (else the file alone)
    QTest::addColumn<QString>("meanwhile"); // what another program does while the question is open
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("heldLocally");  // the results window's 本地已有
    QTest::addColumn<QStringList>("cases");        // its repeated numbers: 编号=情况
    QTest::addColumn<QString>("notice");           // the last box of a file alone
    const QString deleteL1 = QStringLiteral("delete from 项目简表 where 项目编号='L-1'; delete from 研究人员 where 项目编号='L-1';"
                                            "delete from 论文著 where 项目编号='L-1'; delete from 研究成果 where 项目编号='L-1';"
                                            "delete from 后续项目 where 项目编号='L-1';");
    const QString addQ1 = QStringLiteral("insert into 项目简表 (项目编号,项目名称) values ('Q-1','别处新增');");
    // L-1, asked about, is gone when the file is imported: 跳过 does not
    // drop the file's L-1, which arrives as any new number.
    QTest::newRow("deleted, 跳过, run") << true << deleteL1 << "Choice2"
        << "项目简表:L-1=1 项目简表:Q-1=1 项目简表:Z-1=1 研究人员:L-1=1" << QStringList{"0", "0"} << QStringList{}
        << QString();
    QTest::newRow("deleted, 跳过, one file") << false << deleteL1 << "Choice2"
        << "项目简表:L-1=1 项目简表:Q-1=1 研究人员:L-1=1" << QStringList{} << QStringList{}
        << "已导入文件中的数据：询问时本地已有的 1 个项目编号导入时本地已经没有了，已导入。";
    // Q-1 arrives locally while the question names L-1 only: L-1 is
    // replaced as chosen, Q-1 (not asked about) appended, and both are
    // recorded as held locally.
    QTest::newRow("added, 替换, run") << true << addQ1 << "Choice1"
        << "项目简表:L-1=1 项目简表:Q-1=2 项目简表:Z-1=1 研究人员:L-1=1" << QStringList{"2", "0"}
        << QStringList{"L-1=本地数据库已有，已替换", "Q-1=本地数据库已有（询问后才有），已追加"} << QString();
    QTest::newRow("added, 替换, one file") << false << addQ1 << "Choice1"
        << "项目简表:L-1=1 项目简表:Q-1=2 研究人员:L-1=1" << QStringList{} << QStringList{}
        << "已导入文件中的数据：替换了 1 个项目编号的本地记录（删除 5 行，保留了本地的系统初评和综合评价）；"
           "1 个项目编号在询问后才出现在本地数据库中，已追加。";
}

void TestUploadRun::decisionFollowsTheLocalDatabaseAtImport()
{
    QFETCH(bool, several);
    QFETCH(QString, meanwhile);
    QFETCH(QString, choice);
    QFETCH(QString, rows);
    QFETCH(QStringList, heldLocally);
    QFETCH(QStringList, cases);
    QFETCH(QString, notice);
    ProgramDir dir;
    bool ok = false;
    dir.sqlite(QString::fromUtf8(kLocal), &ok);
    QVERIFY(ok);
    const QString held = makeFile(QStringLiteral("询问期间.mdb"), kHeld);
    const QString other = makeFile(QStringLiteral("其他.mdb"), kOther);
    QVERIFY(!held.isEmpty() && !other.isEmpty());
    FrmJswj w(dir.paths());
    w.show();
    DialogAnswerer answer;
    answer.push(several ? DialogAnswerer::chooseFiles({held, other}) : DialogAnswerer::chooseFile(held));
    answer.push(::meanwhile(dir.dbPath(), meanwhile, choice));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, QStringLiteral("Command1"));
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 3);
    // The question named L-1 only, as the local database held it then.
    const QString question = answer.seen().at(1).text;
    QVERIFY2(question.contains(QStringLiteral("1 个项目编号")) && question.contains(QStringLiteral("“L-1”")), qPrintable(question));
    QCOMPARE(rowsByNumber(dir.dbPath()), rows);
    if (!several) {
        checkNotice(answer.seen().at(2), notice);
        return;
    }
    auto *results = w.findChild<QWidget *>(QStringLiteral("FrmDrjg"));
    QVERIFY(results);
    auto *grid = results->findChild<QTableView *>(QStringLiteral("DataGrid1"));
    QCOMPARE(gridColumn(grid, QStringLiteral("结果")), QStringList({"已导入", "已导入"}));
    QCOMPARE(gridColumn(grid, QStringLiteral("本地已有")), heldLocally);
    auto *numbers = results->findChild<QTableView *>(QStringLiteral("DataGrid2"));
    const QStringList listed = gridColumn(numbers, QStringLiteral("项目编号"));
    const QStringList said = gridColumn(numbers, QStringLiteral("情况"));
    QStringList seenCases;
    for (int i = 0; i < listed.size(); ++i)
        seenCases << listed.at(i) + QLatin1Char('=') + said.value(i);
    QCOMPARE(seenCases, cases);
}

void TestUploadRun::oneFileAsksAsSeveralDo_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("notice");
    QTest::newRow("追加") << "Choice0"
        << "项目简表:L-1=2 项目简表:Q-1=1 研究人员:L-1=2 论文著:L-1=1 研究成果:L-1=1 后续项目:L-1=1"
        << "已导入文件中的所有数据！";
    QTest::newRow("替换") << "Choice1" << "项目简表:L-1=1 项目简表:Q-1=1 研究人员:L-1=1"
        << "已导入文件中的数据：替换了 1 个项目编号的本地记录（删除 5 行，保留了本地的系统初评和综合评价）。";
    QTest::newRow("跳过") << "Choice2"
        << "项目简表:L-1=1 项目简表:Q-1=1 研究人员:L-1=1 论文著:L-1=1 研究成果:L-1=1 后续项目:L-1=1"
        << "已导入文件中的数据：跳过了本地已有的 1 个项目编号的记录。";
    QTest::newRow("取消接收") << "Choice3"
        << "项目简表:L-1=1 研究人员:L-1=1 论文著:L-1=1 研究成果:L-1=1 后续项目:L-1=1"
        << "接收已取消，没有导入任何数据。";
}

void TestUploadRun::oneFileAsksAsSeveralDo()
{
    QFETCH(QString, choice);
    QFETCH(QString, rows);
    QFETCH(QString, notice);
    ProgramDir dir;
    bool ok = false;
    dir.sqlite(QString::fromUtf8(kLocal), &ok);
    QVERIFY(ok);
    const QString held = makeFile(QStringLiteral("单个文件.mdb"), kHeld);
    QVERIFY(!held.isEmpty());
    FrmJswj w(dir.paths());
    w.show();
    DialogAnswerer answer;
    bool forRest = true;
    answer.push(DialogAnswerer::chooseFile(held));
    answer.push([&forRest, choice](QWidget *box) {
        forRest = box->findChild<QCheckBox *>(QStringLiteral("CheckAll")) != nullptr;
        pick(choice)(box);
    });
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, QStringLiteral("Command1"));
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 3);
    const QString question = answer.seen().at(1).text;
    QVERIFY2(question.contains(QDir::toNativeSeparators(held)) && question.contains(QStringLiteral("1 个项目编号"))
                 && question.contains(QStringLiteral("“L-1”")),
             qPrintable(question));
    QVERIFY(!forRest);  // no later files to choose for
    checkNotice(answer.seen().at(2), notice);
    QCOMPARE(rowsByNumber(dir.dbPath()), rows);
}

void TestUploadRun::craftedNumbersAreComparedAsWritten_data()
{
    QTest::addColumn<QString>("craft");     // run on the crafted file after its rows
    QTest::addColumn<bool>("asked");        // the question comes (and is answered 跳过)
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("result");    // of the crafted file
    QTest::addColumn<QStringList>("said");  // in its reason or its counts
    const QString local = QStringLiteral("研究人员:L-1=1 论文著:L-1=1 研究成果:L-1=1 后续项目:L-1=1");
    // 项目编号 declared COLLATE NOCASE: "l-1" (first) and "L-1" are two
    // numbers, as the import writes them; L-1 is held and skipped, l-1 arrives.
    QTest::newRow("NOCASE") << "drop table 项目简表; %SUMMARY_NOCASE%; create index 项目简表_项目编号 on 项目简表 (项目编号);"
                               "insert into 项目简表 (项目编号,项目名称) values ('l-1','小写'),('L-1','大写');"
                            << true << "项目简表:L-1=1 项目简表:Z-1=1 项目简表:l-1=1 " + local << "已导入"
                            << QStringList{"1"};
    // A number stored as a blob: refused, the column named.
    QTest::newRow("blob in 项目简表") << "insert into 项目简表 (项目编号,项目名称) values (cast('L-1' as blob),'二进制');"
                                     << false << "项目简表:L-1=1 项目简表:Z-1=1 " + local << "未导入"
                                     << QStringList{"项目简表", "项目编号"};
    QTest::newRow("blob in 研究人员") << "insert into 项目简表 (项目编号,项目名称) values ('N-1','文字');"
                                       "insert into 研究人员 (项目编号,人员姓名) values (cast('L-1' as blob),'二进制');"
                                    << false << "项目简表:L-1=1 项目简表:Z-1=1 " + local << "未导入"
                                    << QStringList{"研究人员", "项目编号"};
}

void TestUploadRun::craftedNumbersAreComparedAsWritten()
{
    QFETCH(QString, craft);
    QFETCH(bool, asked);
    QFETCH(QString, rows);
    QFETCH(QString, result);
    QFETCH(QStringList, said);
    ProgramDir dir;
    bool ok = false;
    dir.sqlite(QString::fromUtf8(kLocal), &ok);
    QVERIFY(ok);
    const QString crafted = makeFile(QStringLiteral("编号.mdb"), "");
    const QString other = makeFile(QStringLiteral("其他.mdb"), kOther);
    QVERIFY(!crafted.isEmpty() && !other.isEmpty());
    if (craft.contains(QStringLiteral("%SUMMARY_NOCASE%"))) {
        QString summary = ProgramDir::sqlite(crafted, QStringLiteral("select sql from sqlite_master where name = '项目简表';")).trimmed();
        QVERIFY2(summary.contains(QStringLiteral("项目编号 TEXT")), qPrintable(summary));
        summary.replace(QStringLiteral("项目编号 TEXT"), QStringLiteral("项目编号 TEXT COLLATE NOCASE"));
        craft.replace(QStringLiteral("%SUMMARY_NOCASE%"), summary);
    }
    ProgramDir::sqlite(crafted, craft, &ok);
    QVERIFY2(ok, qPrintable(craft));

    FrmJswj w(dir.paths());
    w.show();
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFiles({crafted, other}));
    if (asked)
        answer.push(pick(QStringLiteral("Choice2")));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(&w, QStringLiteral("Command1"));
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), asked ? 3 : 2);
    if (asked) {
        const QString question = answer.seen().at(1).text;
        QVERIFY2(question.contains(QStringLiteral("1 个项目编号")) && question.contains(QStringLiteral("“L-1”")),
                 qPrintable(question));
    }
    QCOMPARE(rowsByNumber(dir.dbPath()), rows);
    auto *results = w.findChild<QWidget *>(QStringLiteral("FrmDrjg"));
    QVERIFY(results);
    auto *grid = results->findChild<QTableView *>(QStringLiteral("DataGrid1"));
    QCOMPARE(gridColumn(grid, QStringLiteral("结果")), QStringList({result, "已导入"}));
    if (result == QStringLiteral("已导入")) {
        // l-1 and L-1 are two projects; L-1 was held (and skipped), l-1 imported.
        QCOMPARE(gridColumn(grid, QStringLiteral("项目数")).value(0), QStringLiteral("1"));
        QCOMPARE(gridColumn(grid, QStringLiteral("本地已有")).value(0), said.value(0));
        return;
    }
    const QString reason = gridColumn(grid, QStringLiteral("原因")).value(0);
    for (const QString &word : said)
        QVERIFY2(reason.contains(QStringLiteral("“%1”").arg(word)), qPrintable(reason));
}

void TestUploadRun::longValuesAreShownShortened()
{
    // Project numbers and a column's name far longer than anyone reads:
    // the boxes that quote them fit on the screen, the tip of a reason
    // too; what is stored stays whole.
    constexpr int kNumberLength = 5000;
    constexpr int kNameLength = 30000;
    ProgramDir dir;
    bool ok = false;
    const QString longNumbers = QStringLiteral(
        "with recursive n(i) as (select 1 union all select i+1 from n where i < 11) "
        "insert into 项目简表 (项目编号,项目名称) select i || '-' || replace(hex(zeroblob(%1)), '00', 'N'), '长编号' from n;")
                                    .arg(kNumberLength);
    dir.sqlite(longNumbers, &ok);
    QVERIFY(ok);
    const QString numbersFile = makeFile(QStringLiteral("长编号.mdb"), longNumbers.toUtf8().constData());
    const QString other = makeFile(QStringLiteral("其他.mdb"), kOther);
    QVERIFY(!numbersFile.isEmpty() && !other.isEmpty());
    // A column the engine computes, its name 30,000 characters long: refused, by its name.
    const QString nameFile = makeFile(QStringLiteral("长列名.mdb"), "");
    QVERIFY(!nameFile.isEmpty());
    const QString longName = QString(kNameLength, QLatin1Char('C'));
    ProgramDir::sqlite(nameFile, QStringLiteral("alter table 研究人员 add column \"%1\" as (1) virtual;").arg(longName), &ok);
    QVERIFY(ok);

    // The question of a run.
    {
        FrmJswj w(dir.paths());
        w.show();
        DialogAnswerer answer;
        bool fits = false;
        answer.push(DialogAnswerer::chooseFiles({numbersFile, other}));
        answer.push(measured(&fits, QStringLiteral("Choice2")));
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        click(&w, QStringLiteral("Command1"));
        QVERIFY(answer.waitUntilAnswered());
        QCOMPARE(answer.seen().size(), 3);
        const QString question = answer.seen().at(1).text;
        QVERIFY2(question.contains(QStringLiteral("11 个项目编号")) && question.contains(QStringLiteral("…")),
                 qPrintable(question.left(300)));
        QVERIFY2(question.size() <= ShownText::kBoxLength, qPrintable(QString::number(question.size())));
        QVERIFY(fits);
        // Skipped as chosen: the numbers stored whole, once each.
        QCOMPARE(ProgramDir::sqlite(dir.dbPath(), QStringLiteral("select count(*), min(length(项目编号)) from 项目简表 "
                                                                 "where 项目名称 = '长编号';")),
                 QStringLiteral("11|%1").arg(2 + kNumberLength));
    }
    // The refusal of a file alone.
    {
        FrmJswj w(dir.paths());
        w.show();
        DialogAnswerer answer;
        bool fits = false;
        answer.push(DialogAnswerer::chooseFile(nameFile));
        answer.push(measured(&fits, QString()));
        click(&w, QStringLiteral("Command1"));
        QVERIFY(answer.waitUntilAnswered());
        QCOMPARE(answer.seen().size(), 2);
        const QString refusal = answer.seen().at(1).text;
        QVERIFY2(refusal.contains(QStringLiteral("计算列“CCC")) && refusal.contains(QStringLiteral("…"))
                     && refusal.contains(QStringLiteral("不能导入。")),
                 qPrintable(refusal));
        QVERIFY2(refusal.size() <= ShownText::kBoxLength, qPrintable(QString::number(refusal.size())));
        QVERIFY(fits);
    }
    // The reason of that file in the results of a run, in its cell's tip.
    {
        FrmJswj w(dir.paths());
        w.show();
        DialogAnswerer answer;
        answer.push(DialogAnswerer::chooseFiles({nameFile, other}));
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        click(&w, QStringLiteral("Command1"));
        QVERIFY(answer.waitUntilAnswered());
        auto *results = w.findChild<QWidget *>(QStringLiteral("FrmDrjg"));
        QVERIFY(results);
        QVERIFY(QTest::qWaitForWindowExposed(results));
        auto *grid = results->findChild<QTableView *>(QStringLiteral("DataGrid1"));
        const QModelIndex reason = grid->model()->index(0, columnIndex(grid, QStringLiteral("原因")));
        grid->scrollTo(reason);
        const QRect cell = grid->visualRect(reason);
        QHelpEvent help(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid->viewport(), &help);
        QTRY_VERIFY(!QToolTip::text().isEmpty());
        const QString tip = QToolTip::text();
        QVERIFY2(tip.startsWith(QStringLiteral("上传文件")) && tip.contains(QStringLiteral("…")), qPrintable(tip));
        QVERIFY2(tip.size() <= ShownText::kBoxLength, qPrintable(QString::number(tip.size())));
        for (const QString &line : tip.split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= ShownText::kTipLineLength, qPrintable(line));
        QToolTip::hideText();
    }
}

void TestUploadRun::valuesArriveAsTheFileHoldsThem_data()
{
    QTest::addColumn<QString>("column");  // of 后续项目: 后续项目名称 is TEXT, 获得经费 REAL
    QTest::addColumn<QString>("value");   // as SQL, written into the file
    QTest::addColumn<QString>("arrived"); // its storage class and bytes locally; empty: refused
    const QString text = QStringLiteral("后续项目名称"), number = QStringLiteral("获得经费");
    QTest::newRow("text in a number column") << number << "'12万元'" << "text:3132E4B887E58583";
    QTest::newRow("whole number in a number column") << number << "7" << "real:7.0";
    QTest::newRow("fraction") << number << "0.1" << "real:0.10000000000000001";
    QTest::newRow("large number") << number << "1e300" << "real:1.0e+300";
    QTest::newRow("blob in a number column") << number << "x'01'" << "blob:01";
    QTest::newRow("NaN arrives as null") << number << "9e999 - 9e999" << "null:";
    QTest::newRow("infinite number") << number << "9e999" << "";
    QTest::newRow("negative infinite number") << number << "-9e999" << "";
    QTest::newRow("invalid UTF-8") << text << "cast(x'E4B8FF41' as text)" << "text:E4B8FF41";
    QTest::newRow("text holding NUL") << text << "'a' || char(0) || 'b'" << "text:610062";
    QTest::newRow("empty text") << text << "''" << "text:";
    QTest::newRow("blob in a text column") << text << "x'00FF10'" << "blob:00FF10";
    QTest::newRow("empty blob") << text << "zeroblob(0)" << "blob:";
    QTest::newRow("number in a text column") << text << "42" << "text:3432";
    QTest::newRow("null") << text << "NULL" << "null:";
}

void TestUploadRun::valuesArriveAsTheFileHoldsThem()
{
    // A value of the file crosses into the local database through the
    // receiving run with its storage class and its bytes (a real to its last
    // digit), or the file is refused naming the table and the column.
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, arrived);
    ProgramDir dir;
    const QString file = makeFile(QStringLiteral("值.mdb"), "");
    QVERIFY(!file.isEmpty());
    bool ok = false;
    ProgramDir::sqlite(file, QStringLiteral("insert into 项目简表 (项目编号,项目名称) values ('N-1','值');"
                                            "insert into 后续项目 (项目编号,%1) values ('N-1',%2);")
                                 .arg(column, value),
                       &ok);
    QVERIFY(ok);
    const QVector<UploadStore::FileOutcome> outcomes = runAnswering(dir.dbPath(), {file}, UploadStore::Conflict::Append);
    QCOMPARE(outcomes.size(), 1);
    const UploadStore::FileOutcome &o = outcomes.first();
    const QString held = ProgramDir::sqlite(
        dir.dbPath(), QStringLiteral("select typeof(%1) || ':' || case typeof(%1) when 'real' then printf('%!.17g', %1) "
                                     "else coalesce(hex(%1), '') end from 后续项目 where 项目编号 = 'N-1';")
                          .arg(column)).trimmed();
    if (arrived.isEmpty()) {
        QCOMPARE(o.result, UploadStore::FileOutcome::NotImported);
        for (const QString &word : {QStringLiteral("后续项目"), column})
            QVERIFY2(o.reason.contains(QStringLiteral("“%1”").arg(word)), qPrintable(o.reason));
        QCOMPARE(held, QString());
        return;
    }
    QVERIFY2(o.result == UploadStore::FileOutcome::Imported, qPrintable(o.reason));
    QCOMPARE(o.rows, QVector<qint64>({1, 0, 0, 0, 1}));
    QCOMPARE(held, arrived);
}

void TestUploadRun::fileInUtf16ArrivesAsInUtf8()
{
    // The engine attaches no file of another text encoding than the local
    // database's: a file in UTF-16 goes over row by row, and arrives as the
    // same file in UTF-8 does.
    const QString utf8 = makeFile(QStringLiteral("八位.mdb"), kFirst);
    QVERIFY(!utf8.isEmpty());
    const QString utf16 = m_tmp.filePath(QStringLiteral("十六位.mdb"));
    bool ok = false;
    ProgramDir::sqlite(utf16, QStringLiteral("PRAGMA encoding = 'UTF-16le';\n%1\nPRAGMA application_id = %2;\n"
                                             "PRAGMA user_version = %3;")
                                  .arg(ProgramDir::sqlite(utf8, QStringLiteral(".dump")),
                                       ProgramDir::sqlite(utf8, QStringLiteral("PRAGMA application_id;")),
                                       ProgramDir::sqlite(utf8, QStringLiteral("PRAGMA user_version;"))),
                       &ok);
    QVERIFY(ok);
    QCOMPARE(ProgramDir::sqlite(utf16, QStringLiteral("PRAGMA encoding;")), QStringLiteral("UTF-16le"));
    QString arrived[2];
    for (int i = 0; i < 2; ++i) {
        ProgramDir dir;
        const QVector<UploadStore::FileOutcome> outcomes =
            runAnswering(dir.dbPath(), {i == 0 ? utf8 : utf16}, UploadStore::Conflict::Append);
        QCOMPARE(outcomes.size(), 1);
        QVERIFY2(outcomes.first().result == UploadStore::FileOutcome::Imported, qPrintable(outcomes.first().reason));
        QCOMPARE(outcomes.first().rows, QVector<qint64>({2, 2, 1, 1, 1}));
        arrived[i] = rowsByNumber(dir.dbPath());
    }
    QVERIFY(!arrived[0].isEmpty());
    QCOMPARE(arrived[1], arrived[0]);
}

QTEST_MAIN(TestUploadRun)
#include "tst_uploadrun.moc"
