// A window that goes while one of its boxes is open: a message box, the
// input box, a file dialog or the progress of a search. The box's own event
// loop runs timers, the ends of jobs and the closing of windows; the window
// can be closed (its frame closed from such a callback), deleted at once by
// such a callback, or the whole main window deleted (the program's end)
// before the box is answered. The box
// then ends as cancelled, nothing touches the window that went, no further
// box appears over it, and the rest of the program goes on.

#include "common/dialoganswerer.h"
#include "common/fixture.h"
#include "common/officejobs.h"
#include "common/widgets.h"
#include "browse/browserwindow.h"
#include "office/officedocuments.h"
#include "officesupport/recordingoffice.h"
#include "shell/mdifrmdsk.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {
enum class Way { Closed, Deleted, WholeProgram };
QAction *action(MDIFrmDsk *desk, const QString &name) { return desk->findChild<QAction *>(name); }
}  // namespace

class TestWindowGone : public QObject
{
    Q_OBJECT
private slots:
    void goneUnderItsBox_data();
    void goneUnderItsBox();
};

void TestWindowGone::goneUnderItsBox_data()
{
    QTest::addColumn<QString>("command");  // the menu command opening the window
    QTest::addColumn<QString>("window");   // its class
    QTest::addColumn<QString>("sql");      // rows the database holds first
    QTest::addColumn<QStringList>("uploads");  // upload files (their SQL) chosen in the open dialog first
    // "click:<button>", "cell:<grid>" (its second column made current) or
    // "find:<text>" (Ctrl+F, then the text); the last opens the box, or
    // starts the job whose end opens it.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("kind");     // the box that is open when the window goes
    QTest::addColumn<QString>("text");     // how its text begins ("" when not checked)
    QTest::addColumn<QString>("stored");  // what the database holds afterwards (a query: its rows)
    QTest::addColumn<QString>("storedRows");
    QTest::addColumn<int>("way");  // how the window goes: a Way

    const QString researchers = QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 60000) "
        "insert into 研究人员 (项目编号, 人员姓名, 工作单位) select printf('R%06d', i), '人员' || i, '单位' || i from n;");
    const QString oneSummary = QStringLiteral("insert into 项目简表 (项目编号, 项目名称) values ('A-1', '项目');");
    const QString numbers = QStringLiteral("select group_concat(项目编号, ' ') from (select 项目编号 from 项目简表 order by 项目编号);");
    struct Row {
        const char *name;
        QString command, window, sql;
        QStringList steps;
        QString kind, text;
        QStringList uploads;
        QString stored, storedRows;
    };
    const QList<Row> rows{
        {"browser: delete question", "cxxm", "FrmXmzj", oneSummary, {"click:Command1", "click:Command3"},
         "message", QStringLiteral("真的要删除当前指向的记录么?")},
        {"browser: find input", "cxxm", "FrmXmzj", oneSummary, {"find:"}, "input",
         QStringLiteral("请输入要查找的内容：")},
        {"browser: find progress", "cxry", "FrmXmry", researchers, {"find:黄河"}, "QProgressDialog", QString()},
        // The export's office job ends with a failure (this program folder
        // has no workbook template): the message comes from the job's end,
        // over the window that started it.
        {"browser: export failed", "cxxm", "FrmXmzj", oneSummary, {"click:Command5"}, "message",
         QStringLiteral("导出到电子表格失败：找不到电子表格模板文件：")},
        {"repeated numbers: delete question", "cfbh", "FrmCfbh",
         QStringLiteral("insert into 项目简表 (项目编号, 项目名称) values ('A-1', '甲'), ('A-1', '乙');"),
         {"cell:DataGrid2", "click:Command2"}, "message", QStringLiteral("真的要删除当前指向的记录么?"), {}, numbers, QStringLiteral("A-1 A-1")},
        {"entry form: check failed", "tjcg", "FrmTjcg", QString(), {"click:CmdTjxcg", "click:CmdQrsr"}, "message",
         QStringLiteral("请输入项目编号与成果名称，谢谢！")},
        {"summary editor: no number", "bjxm", "FrmBjxm", QString(), {"click:CmdChaxun"}, "message",
         QStringLiteral("请输入项目编号！")},
        {"report: number", "sjbf", "FrmWord", QString(), {"click:Command1"}, "input",
         QStringLiteral("请输入所要生成Word报告的项目编号。")},
        {"backup: save dialog", "sjbf", "FrmWord", QString(), {"click:Command3"}, "file", QString()},
        {"clearing: question", "sjbf", "FrmWord", QString(), {"click:Command4"}, "message",
         QStringLiteral("真的要清空系统中已有的项目信息吗?请确认已备份了数据文件！")},
        {"receiving: open dialog", "jswj", "FrmJswj", QString(), {"click:Command1"}, "file", QString()},
        // Two files, the second bringing a number the database holds: the
        // first stays imported, nothing of the second arrives.
        {"receiving several: choice", "jswj", "FrmJswj", oneSummary, {"click:Command1"}, "message", QString(),
         {QStringLiteral("insert into 项目简表 (项目编号, 项目名称) values ('P-1', '新项目');"),
          QStringLiteral("insert into 项目简表 (项目编号, 项目名称) values ('A-1', '文件中的');"
                         "insert into 研究人员 (项目编号, 人员姓名) values ('A-1', '甲');")},
         numbers, QStringLiteral("A-1 P-1")},
    };
    const QVector<QPair<Way, const char *>> ways = {
        {Way::Closed, "window closed"}, {Way::Deleted, "window deleted at once"}, {Way::WholeProgram, "main window deleted"}};
    for (const Row &r : rows)
        for (const auto &way : ways)
            QTest::newRow(qPrintable(QString::fromLatin1(r.name) + QStringLiteral(", ") + QString::fromLatin1(way.second)))
                << r.command << r.window << r.sql << r.uploads << r.steps << r.kind << r.text << r.stored
                << r.storedRows << int(way.first);
}

void TestWindowGone::goneUnderItsBox()
{
    QFETCH(QString, command);
    QFETCH(QString, window);
    QFETCH(QString, sql);
    QFETCH(QStringList, uploads);
    QFETCH(QStringList, steps);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QFETCH(QString, storedRows);
    QFETCH(int, way);
    const bool wholeProgram = way == int(Way::WholeProgram);

    ProgramDir dir;
    QVERIFY(dir.isValid());
    if (!sql.isEmpty()) {
        bool ok = false;
        dir.sqlite(sql, &ok);
        QVERIFY(ok);
    }
    QTemporaryDir files;
    QStringList uploadPaths;
    for (int i = 0; i < uploads.size(); ++i) {
        const QString path = files.filePath(QStringLiteral("上传%1.mdb").arg(i + 1));
        QVERIFY(ProgramDir::makeDatabase(path));
        bool ok = false;
        ProgramDir::sqlite(path, uploads.at(i), &ok);
        QVERIFY(ok);
        uploadPaths << path;
    }
    Office::RecordingBackend office;
    Office::setBackend(&office);
    struct Restore {
        ~Restore() { Office::setBackend(nullptr); }
    } restore;

    QPointer<MDIFrmDsk> desk = new MDIFrmDsk(dir.dir());
    desk->show();
    QVERIFY(QTest::qWaitForWindowExposed(desk));
    action(desk, command)->trigger();
    QPointer<QWidget> w = desk->openWindow(window);
    QVERIFY(w);
    QPointer<QWidget> frame = w->parentWidget();
    QVERIFY(qobject_cast<QMdiSubWindow *>(frame.data()));
    if (auto *browser = qobject_cast<BrowserWindow *>(w.data()))
        browser->setFindProgressDelay(0);  // the search meets its dialog at once

    // The window goes from inside its box's event loop, as a callback or a
    // timer running there would make it go.
    DialogAnswerer answer;
    const DialogAnswerer::Action goAway = [&](QWidget *) {
        switch (Way(way)) {
        case Way::Closed:
            frame->close();
            break;
        case Way::Deleted:
            delete frame.data();
            break;
        case Way::WholeProgram:
            desk->deleteLater();
            break;
        }
    };
    for (int i = 0; i < steps.size(); ++i) {
        const QString step = steps.at(i);
        const bool last = i == steps.size() - 1;
        QVERIFY(w);
        if (step.startsWith(QLatin1String("click:"))) {
            if (last && !uploadPaths.isEmpty())
                answer.push(DialogAnswerer::chooseFiles(uploadPaths));
            if (last)
                answer.push(goAway);
            QPushButton *b = button(w, step.mid(6));
            QVERIFY2(b->isEnabled(), qPrintable(step));
            b->click();  // as a user's click; the button may go with its window
        } else if (step.startsWith(QLatin1String("cell:"))) {
            auto *grid = w->findChild<QTableView *>(step.mid(5));
            QVERIFY2(grid && grid->model() && grid->model()->columnCount() > 1, qPrintable(step));
            grid->setCurrentIndex(grid->model()->index(0, 1));
        } else if (step.startsWith(QLatin1String("find:"))) {
            const QString wanted = step.mid(5);
            if (wanted.isEmpty()) {
                answer.push(goAway);
            } else {
                answer.push(DialogAnswerer::inputText(wanted));
                answer.push(goAway);
            }
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            auto *grid = w->findChild<QTableView *>();
            QVERIFY(grid);
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
        }
    }
    QVERIFY(answer.waitUntilAnswered(60000));
    QVERIFY(waitForOfficeJob());
    QTRY_VERIFY(!w);
    QTRY_VERIFY(!frame);
    QTest::qWait(100);  // what the window's code still did after its box

    // The box was the one meant, over that window; after it nothing more
    // was shown (a box over a window that went would be one).
    const QVector<SeenDialog> &seen = answer.seen();
    QVERIFY(!seen.isEmpty());
    const SeenDialog &box = seen.constLast();
    QCOMPARE(box.kind, kind);
    if (!text.isEmpty())
        QVERIFY2(box.text.startsWith(text), qPrintable(box.text));
    for (const SeenDialog &s : seen)
        QVERIFY2(!s.unexpected, qPrintable(s.kind + QLatin1Char(' ') + s.text));
    QVERIFY(!QApplication::activeModalWidget());
    if (!stored.isEmpty())
        QCOMPARE(dir.sqlite(stored).trimmed(), storedRows);

    if (wholeProgram) {
        QTRY_VERIFY(!desk);
        return;
    }
    // The program goes on: the same window opens anew.
    QVERIFY(desk);
    action(desk, command)->trigger();
    QVERIFY(desk->openWindow(window));
    delete desk;
}

QTEST_MAIN(TestWindowGone)
#include "tst_windowgone.moc"
