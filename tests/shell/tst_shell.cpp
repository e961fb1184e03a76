// The main window: paths, menu, one window per command, welcome and help pages.

#include "common/dialoganswerer.h"
#include "common/fixture.h"
#include "shell/appsetup.h"
#include "shell/dialogs.h"
#include "shell/frmhlp.h"
#include "shell/mdifrmdsk.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {
// A window that counts how often it was loaded.
int g_loads = 0;
class CountingWindow : public QWidget
{
public:
    explicit CountingWindow(const QString &caption) { ++g_loads; setWindowTitle(caption); }
};

WindowRegistry countingRegistry()
{
    WindowRegistry r;
    registerShellWindows(r);
    for (const auto &cw : MDIFrmDsk::commandWindows()) {
        const QString cls = cw.second;
        if (!r.has(cls))
            r.add(cls, [cls](const AppPaths &) { return new CountingWindow(cls); });
    }
    return r;
}

QAction *action(MDIFrmDsk &desk, const QString &name)
{
    return desk.findChild<QAction *>(name);
}
}  // namespace

class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pathsFromProgramDir();
    void pathsInChineseDirWithBlanks();
    void menuOrderAndCaptions();
    void startShowsWelcomeMaximized();
    void oneWindowPerCommand();
    void queryAndEditCommandsShareWindow();
    void reopenLoadsAfresh();
    void everyCommandOpensWithoutCrash();
    void helpText();
    void dialogsHaveTitleButtonsAndDefault();
    void closingMainWindowAsksNothing();
};

void TestShell::initTestCase()
{
    AppSetup::apply(*qApp);
}

void TestShell::pathsFromProgramDir()
{
    ProgramDir dir;
    MDIFrmDsk desk(dir.dir());
    QCOMPARE(desk.proPath(), dir.dir());
    QCOMPARE(desk.dbPath(), dir.dir() + QDir::separator() + QStringLiteral("kavro.mdb"));
    QCOMPARE(desk.windowTitle(), QStringLiteral("Lintora"));
    QVERIFY(!desk.windowIcon().isNull());
    // Without a directory the running program's own is taken.
    MDIFrmDsk own;
    QCOMPARE(own.proPath(), QCoreApplication::applicationDirPath());
    QCOMPARE(own.dbPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/kavro.mdb"));
}

void TestShell::pathsInChineseDirWithBlanks()
{
    ProgramDir dir(QStringLiteral("科研 项目/程序 目录"));
    QVERIFY(dir.isValid());
    MDIFrmDsk desk(dir.dir());
    QVERIFY(QFile::exists(desk.dbPath()));
    QVERIFY(desk.dbPath().contains(QStringLiteral("科研 项目/程序 目录/kavro.mdb")));
}

void TestShell::menuOrderAndCaptions()
{
    ProgramDir dir;
    MDIFrmDsk desk(dir.dir());
    const QList<QAction *> menus = desk.menuBar()->actions();
    const QStringList menuNames{"xmzj", "xmcy", "yjcg", "lwzz", "hxxm", "wjfw", "bz"};
    const QStringList menuCaptions{"项目总结基本信息", "项目研究人员", "成果鉴定与获奖", "发表论文著作",
                                   "成果推广与后续", "文件服务", "系统帮助与说明"};
    const QList<QStringList> commands{
        {"tjxm", "添加项目总结（简表）", "cxxm", "查询项目总结（简表）", "bjxm", "编辑项目总结（简表）"},
        {"tjxmry", "添加项目研究人员", "cxry", "查询项目研究人员", "bjry", "编辑项目研究人员"},
        {"tjcg", "添加成果鉴定情况", "cxcg", "查询成果鉴定情况", "bjcg", "编辑成果鉴定情况"},
        {"tjlwz", "添加论文著作信息", "cxlwz", "查询论文著作信息", "bjlwz", "编辑论文著作信息"},
        {"tjhx", "添加后续项目信息", "cxhx", "查询后续项目信息", "bjhx", "编辑后续项目信息"},
        {"scwj", "生成上传文件", "jswj", "接收上传文件", "sjbf", "数据服务与报告生成"},
        {"xtsm", "系统帮助与说明"},
    };
    QCOMPARE(menus.size(), menuNames.size());
    for (int i = 0; i < menus.size(); ++i) {
        QMenu *m = menus.at(i)->menu();
        QVERIFY(m);
        QCOMPARE(m->objectName(), menuNames.at(i));
        QCOMPARE(m->title(), menuCaptions.at(i));
        const QList<QAction *> acts = m->actions();
        QCOMPARE(acts.size() * 2, commands.at(i).size());
        for (int j = 0; j < acts.size(); ++j) {
            QCOMPARE(acts.at(j)->objectName(), commands.at(i).at(2 * j));
            QCOMPARE(acts.at(j)->text(), commands.at(i).at(2 * j + 1));
        }
    }
}

void TestShell::startShowsWelcomeMaximized()
{
    ProgramDir dir;
    MDIFrmDsk desk(dir.dir());
    desk.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desk));
    QWidget *welcome = desk.openWindow(QStringLiteral("FrmMain"));
    QVERIFY(welcome);
    auto *sub = qobject_cast<QMdiSubWindow *>(welcome->parentWidget());
    QVERIFY(sub);
    QVERIFY(sub->isMaximized());
    QCOMPARE(desk.mdiArea()->activeSubWindow(), sub);
    QVERIFY(welcome->windowTitle().isEmpty());
    QStringList texts;
    for (QLabel *l : welcome->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            texts << l->text();
    QCOMPARE(texts, (QStringList{"Lintora", "欢迎您使用!", "Corvane"}));
    auto *picture = welcome->findChild<QLabel *>(QStringLiteral("Image1"));
    QVERIFY(picture);
    QCOMPARE(picture->pixmap().size(), QSize(746, 494));
    // Opening no database at start: the file is untouched even if missing.
    QFile::remove(dir.dbPath());
    MDIFrmDsk noDb(dir.dir());
    QVERIFY(!QFile::exists(dir.dbPath()));
}

void TestShell::oneWindowPerCommand()
{
    ProgramDir dir;
    const WindowRegistry reg = countingRegistry();
    MDIFrmDsk desk(dir.dir(), reg);
    desk.show();
    g_loads = 0;
    action(desk, QStringLiteral("tjxm"))->trigger();
    QWidget *first = desk.openWindow(QStringLiteral("FrmTjxm"));
    QVERIFY(first);
    auto *edit = new QLineEdit(first);  // state the window holds
    edit->setText(QStringLiteral("已输入"));
    action(desk, QStringLiteral("xtsm"))->trigger();
    QCOMPARE(desk.mdiArea()->activeSubWindow()->widget(), desk.openWindow(QStringLiteral("FrmHlp")));
    action(desk, QStringLiteral("tjxm"))->trigger();
    QCOMPARE(desk.openWindow(QStringLiteral("FrmTjxm")), first);
    QCOMPARE(desk.mdiArea()->activeSubWindow()->widget(), first);
    QCOMPARE(edit->text(), QStringLiteral("已输入"));
    QCOMPARE(g_loads, 1);
    int tjxmWindows = 0;
    for (QMdiSubWindow *s : desk.mdiArea()->subWindowList())
        tjxmWindows += s->widget()->windowTitle() == QLatin1String("FrmTjxm");
    QCOMPARE(tjxmWindows, 1);
}

void TestShell::queryAndEditCommandsShareWindow()
{
    ProgramDir dir;
    const WindowRegistry reg = countingRegistry();
    MDIFrmDsk desk(dir.dir(), reg);
    const QList<QPair<QString, QString>> pairs{
        {"cxry", "bjry"}, {"cxcg", "bjcg"}, {"cxlwz", "bjlwz"}, {"cxhx", "bjhx"}};
    for (const auto &p : pairs) {
        const int before = desk.mdiArea()->subWindowList().size();
        action(desk, p.first)->trigger();
        QWidget *w = desk.mdiArea()->activeSubWindow()->widget();
        action(desk, p.second)->trigger();
        QCOMPARE(desk.mdiArea()->activeSubWindow()->widget(), w);
        QCOMPARE(desk.mdiArea()->subWindowList().size(), before + 1);
    }
    // The summary has an editor of its own.
    action(desk, QStringLiteral("cxxm"))->trigger();
    QWidget *browser = desk.mdiArea()->activeSubWindow()->widget();
    action(desk, QStringLiteral("bjxm"))->trigger();
    QVERIFY(desk.mdiArea()->activeSubWindow()->widget() != browser);
}

void TestShell::reopenLoadsAfresh()
{
    ProgramDir dir;
    const WindowRegistry reg = countingRegistry();
    MDIFrmDsk desk(dir.dir(), reg);
    desk.show();
    g_loads = 0;
    action(desk, QStringLiteral("cxhx"))->trigger();
    QPointer<QWidget> w = desk.openWindow(QStringLiteral("FrmHxxm"));
    QVERIFY(w);
    w->parentWidget()->close();
    QTRY_VERIFY(!w);
    QVERIFY(!desk.openWindow(QStringLiteral("FrmHxxm")));
    action(desk, QStringLiteral("cxhx"))->trigger();
    QVERIFY(desk.openWindow(QStringLiteral("FrmHxxm")));
    QCOMPARE(g_loads, 2);
}

void TestShell::everyCommandOpensWithoutCrash()
{
    // With the program's own windows: a command whose window is not there
    // yet says so; every other opens its window with the database present.
    ProgramDir dir;
    MDIFrmDsk desk(dir.dir());
    desk.show();
    DialogAnswerer answer;
    for (const auto &cw : MDIFrmDsk::commandWindows()) {
        const bool exists = WindowRegistry::instance().has(cw.second);
        if (!exists)
            answer.push(DialogAnswerer::button(QMessageBox::Ok));
        action(desk, cw.first)->trigger();
        QTest::qWait(0);
        if (exists) {
            QWidget *w = desk.openWindow(cw.second);
            QVERIFY2(w, qPrintable(cw.second));
            QCOMPARE(desk.mdiArea()->activeSubWindow()->widget(), w);
        } else {
            QVERIFY(answer.waitUntilAnswered());
            QCOMPARE(answer.seen().constLast().text, QStringLiteral("该功能尚未提供。"));
        }
    }
    for (const SeenDialog &s : answer.seen())
        QVERIFY2(!s.unexpected, qPrintable(s.text));
}

void TestShell::helpText()
{
    const QString text = FrmHlp::helpText();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 17);
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
    QCOMPARE(lines.at(0), QStringLiteral("1。本系统主要用于科研项目的成果上报。"));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("  主要包括")));
    for (int blank : {2, 4, 7, 11, 15})
        QVERIFY(lines.at(blank).isEmpty());
    QVERIFY(lines.at(9).startsWith(QStringLiteral("\u3000 在选择")));
    QVERIFY(lines.at(10).startsWith(QStringLiteral("    在对数据")));
    QVERIFY(lines.at(13).startsWith(QStringLiteral("    指定项目")));
    QCOMPARE(lines.at(14), QStringLiteral("注意：Word报告生成服务只支持Office2003版本。所生成的上传文件格式为mdb格式，即文件显示为“**.mdb”"));
    QCOMPARE(lines.at(16), QStringLiteral("6。若要清空系统中的项目信息，请确认您已经对系统数据文件作好了备份，以免数据丢失引起不便！"));

    FrmHlp page;
    QCOMPARE(page.windowTitle(), QStringLiteral("系统帮助与说明"));
    auto *heading = page.findChild<QLabel *>(QStringLiteral("Label1"));
    auto *body = page.findChild<QLabel *>(QStringLiteral("Label2"));
    QVERIFY(heading && body);
    QCOMPARE(heading->text(), QStringLiteral("系统帮助与说明"));
    QCOMPARE(heading->font().pointSize(), 15);
    QCOMPARE(body->text(), text);
}

void TestShell::dialogsHaveTitleButtonsAndDefault()
{
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::No));
    answer.push(DialogAnswerer::button(QMessageBox::Yes));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    answer.push(DialogAnswerer::inputText(QStringLiteral("A'1")));
    answer.push(DialogAnswerer::cancel());
    QVERIFY(!Dialogs::ask(nullptr, {QStringLiteral("是否提交修改?"), QString(), QMessageBox::Question, true}));
    QVERIFY(Dialogs::ask(nullptr, {QStringLiteral("真的要删除当前指向的记录么?"), QStringLiteral("信息提示")}));
    Dialogs::notice(nullptr, QStringLiteral("已删除了一个记录！"));
    bool ok = false;
    QCOMPARE(Dialogs::input(nullptr, QStringLiteral("请输入项目编号"), QString(), &ok), QStringLiteral("A'1"));
    QVERIFY(ok);
    QCOMPARE(Dialogs::saveFileName(nullptr, QString(), QStringLiteral("数据库文件 (*.mdb)")), QString());
    const QVector<SeenDialog> &s = answer.seen();
    QCOMPARE(s.size(), 5);
    QCOMPARE(s[0].title, QStringLiteral("Lintora"));
    QCOMPARE(s[0].icon, QMessageBox::Question);
    QCOMPARE(s[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(s[0].defaultButton, QMessageBox::No);
    QCOMPARE(s[1].title, QStringLiteral("信息提示"));
    QCOMPARE(s[1].defaultButton, QMessageBox::Yes);
    QCOMPARE(s[2].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(s[2].icon, QMessageBox::NoIcon);
    QCOMPARE(s[3].kind, QStringLiteral("input"));
    QCOMPARE(s[4].kind, QStringLiteral("file"));
    QVERIFY(s[4].saveDialog);
    QCOMPARE(s[4].nameFilters, QStringList{QStringLiteral("数据库文件 (*.mdb)")});
}

void TestShell::closingMainWindowAsksNothing()
{
    ProgramDir dir;
    const WindowRegistry reg = countingRegistry();
    auto *desk = new MDIFrmDsk(dir.dir(), reg);
    desk->setAttribute(Qt::WA_DeleteOnClose);
    desk->show();
    action(*desk, QStringLiteral("tjcg"))->trigger();
    QPointer<QWidget> child = desk->openWindow(QStringLiteral("FrmTjcg"));
    DialogAnswerer answer;
    QVERIFY(desk->close());
    QTRY_VERIFY(!child);
    QVERIFY(answer.seen().isEmpty());
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
