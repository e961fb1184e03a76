// The main window: paths, menu, one window per command, welcome and help pages.

#include "common/officejobs.h"
#include "common/dialoganswerer.h"
#include "common/files.h"
#include "common/fixture.h"
#include "common/widgets.h"
#include "officesupport/recordingoffice.h"
#include "shell/appsetup.h"
#include "shell/dialogs.h"
#include "shell/frmhlp.h"
#include "shell/frmmain.h"
#include "shell/mdifrmdsk.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QFontInfo>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
// A window that counts how often it was loaded.
int g_loads = 0;
// Each construction adds one to g_loads and titles the widget with the class it was registered
// under. The counting tests compare g_loads with how many times a window was built, and
// oneWindowPerCommand finds a command's subwindow by that title.
class CountingWindow : public QWidget
{
public:
    explicit CountingWindow(const QString &caption) { ++g_loads; setWindowTitle(caption); }
};

// Starts from the shell's own registrations and then adds a CountingWindow factory for every
// command class those leave out. A registry built this way opens a window for every menu command
// without building that command's real window.
WindowRegistry countingRegistry()
{
    WindowRegistry r;
    registerShellWindows(r);
    for (const auto &cw : MDIFrmDsk::commandWindows()) {
        const QString cls = cw.second;
        // A class the shell already registers keeps its own factory and is not replaced. cls is
        // captured by value because the factory is called long after this loop has ended.
        if (!r.has(cls))
            r.add(cls, [cls](const AppPaths &) { return new CountingWindow(cls); });
    }
    return r;
}

// Looks the action up by objectName, which menuOrderAndCaptions shows is the command's short name,
// such as "tjxm". findChild returns nullptr when nothing has that name, and callers use the result
// directly.
QAction *action(MDIFrmDsk &desk, const QString &name)
{
    return desk.findChild<QAction *>(name);
}

// Sets XDG_DATA_HOME (unsets it for a null value) for the life of the object.
class XdgDataHome
{
public:
    // Records whether the variable was set, and its old bytes, before changing it, so the
    // destructor can put back exactly what was there. A null QString unsets the variable, while an
    // empty but non-null one sets it to empty; userDataFolder uses these as two different rows.
    explicit XdgDataHome(const QString &value)
        : m_had(qEnvironmentVariableIsSet("XDG_DATA_HOME")), m_old(qgetenv("XDG_DATA_HOME"))
    {
        if (value.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", QFile::encodeName(value));
    }
    // Uses m_had rather than m_old's emptiness to choose, so a variable that was set to an empty
    // value comes back set and empty, not unset.
    ~XdgDataHome()
    {
        if (m_had)
            qputenv("XDG_DATA_HOME", m_old);
        else
            qunsetenv("XDG_DATA_HOME");
    }

private:
    // Needed alongside m_old because qgetenv returns an empty array both for an unset variable and
    // for one set to empty.
    bool m_had;
    QByteArray m_old;
};

// A program directory as the package installs it: this user may not write
// there (made immutable, which holds for root too). Undone when destroyed.
class ReadOnlyProgramDir
{
public:
    // rows: SQL run on its kavro.mdb before it is made read-only.
    explicit ReadOnlyProgramDir(const QString &rows = QString()) : valid(dir.isValid())
    {
        // Each step runs only if every step before it succeeded, so valid ends false at the first
        // failure. The two files are the templates the program reads from its folder;
        // installedProgramKeepsDataWithTheUser checks later that the workbook still holds these
        // exact bytes.
        valid = valid && writeFile(dir.file("Excel.xls"), "installed workbook")
            && writeFile(dir.file("word.doc"), "installed report");
        // Passing &valid lets the query's success overwrite valid, so a failed insert makes the
        // whole directory invalid.
        if (valid && !rows.isEmpty())
            dir.sqlite(rows, &valid);
        // The snapshot is taken after the rows are added and before the folder is locked. Tests
        // compare the database's bytes with it, both for a copy that must match and for an
        // installed file that must not have changed.
        template_ = valid ? readFile(dir.dbPath()) : QByteArray();
        // The immutable flag is used because it also stops root, for whom plain permission bits
        // would not block writes. If chattr fails, immutable stays false and callers skip the test
        // instead of running it against a writable folder.
        immutable = valid && chattr(QStringLiteral("+i"), dir.dir());
    }
    // Clears the flag only if it was set, so the directory can be written and removed again once
    // this object goes away.
    ~ReadOnlyProgramDir()
    {
        if (immutable)
            chattr(QStringLiteral("-i"), dir.dir());
    }
    // Declared before valid so it is already built when valid's initializer calls dir.isValid();
    // members are initialized in declaration order.
    ProgramDir dir;
    bool valid = false;
    bool immutable = false;
    // Holds the database bytes as they were before locking, or is empty when setup failed.
    QByteArray template_;
};

// Lists every entry, hidden and system files included, whose name contains "partial".
// QStringList::filter matches substrings and is case-sensitive by default. An empty result means
// no half-written copy remains next to the database.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QStringLiteral("partial"));
}
}  // namespace

// QtTest runs the private slots in the order they are declared. initTestCase runs once before all
// of them, and each *_data slot feeds the slot of the same name without the suffix, once per row.
class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pathsFromProgramDir();
    void pathsInChineseDirWithBlanks();
    void menuOrderAndCaptions();
    void startShowsWelcomeMaximized();
    void welcomeSettlesInItsOwnFaces();
    void oneWindowPerCommand();
    void queryAndEditCommandsShareWindow();
    void reopenLoadsAfresh();
    void closingBringsLastUsedToFront_data();
    void closingBringsLastUsedToFront();
    void everyCommandOpensWithoutCrash();
    void helpText();
    void dialogsHaveTitleButtonsAndDefault();
    void closingMainWindowAsksNothing();
    void whereTheDataLives_data();
    void whereTheDataLives();
    void userDataFolder_data();
    void userDataFolder();
    void installedProgramKeepsDataWithTheUser();
    void userDatabaseMadeOnceFromTemplate_data();
    void userDatabaseMadeOnceFromTemplate();
    void userDatabaseThatCannotBeMade_data();
    void userDatabaseThatCannotBeMade();
    void simultaneousStartsMakeOneDatabase();
    void failedSetupSaidAtStart();
    void portableFolderOfAnotherUser_data();
    void portableFolderOfAnotherUser();
    void startWithoutDisplaySaysSo();
};

// Applies the program's application-wide setup once, before the first test, so every window the
// tests build is made after it.
void TestShell::initTestCase()
{
    AppSetup::apply(*qApp);
}

// With a folder given, dbPath is that folder, then the native separator, then kavro.mdb. The
// default-constructed desk falls back to the running test binary's own folder, and its expected
// path is built with '/'.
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

// The multibyte names and the blanks in both path segments must reach dbPath unchanged, and the
// file must be found there.
void TestShell::pathsInChineseDirWithBlanks()
{
    ProgramDir dir(QStringLiteral("科研 项目/程序 目录"));
    QVERIFY(dir.isValid());
    MDIFrmDsk desk(dir.dir());
    QVERIFY(QFile::exists(desk.dbPath()));
    QVERIFY(desk.dbPath().contains(QStringLiteral("科研 项目/程序 目录/kavro.mdb")));
}

// Each command list is a flat run of name and caption pairs, so a menu with n actions has 2n
// entries. The first menu has five actions (three commands, a separator and cfbh), so its list has
// ten entries.
void TestShell::menuOrderAndCaptions()
{
    ProgramDir dir;
    MDIFrmDsk desk(dir.dir());
    const QList<QAction *> menus = desk.menuBar()->actions();
    const QStringList menuNames{"xmzj", "xmcy", "yjcg", "lwzz", "hxxm", "wjfw", "bz"};
    const QStringList menuCaptions{"项目总结基本信息", "项目研究人员", "成果鉴定与获奖", "发表论文著作",
                                   "成果推广与后续", "文件服务", "系统帮助与说明"};
    const QList<QStringList> commands{
        {"tjxm", "添加项目总结（简表）", "cxxm", "查询项目总结（简表）", "bjxm", "编辑项目总结（简表）", "", "",
         "cfbh", "重复项目编号一览"},
        {"tjxmry", "添加项目研究人员", "cxry", "查询项目研究人员", "bjry", "编辑项目研究人员"},
        {"tjcg", "添加成果鉴定情况", "cxcg", "查询成果鉴定情况", "bjcg", "编辑成果鉴定情况"},
        {"tjlwz", "添加论文著作信息", "cxlwz", "查询论文著作信息", "bjlwz", "编辑论文著作信息"},
        {"tjhx", "添加后续项目信息", "cxhx", "查询后续项目信息", "bjhx", "编辑后续项目信息"},
        {"scwj", "生成上传文件", "jswj", "接收上传文件", "sjbf", "数据服务与报告生成", "", "", "sjzc", "数据自查"},
        {"xtsm", "系统帮助与说明"},
    };
    QCOMPARE(menus.size(), menuNames.size());
    for (int i = 0; i < menus.size(); ++i) {
        QMenu *m = menus.at(i)->menu();
        QVERIFY(m);
        QCOMPARE(m->objectName(), menuNames.at(i));
        QCOMPARE(m->title(), menuCaptions.at(i));
        const QList<QAction *> acts = m->actions();
        // Checks the pair count before indexing, so a missing or extra action fails here instead
        // of reading past the end of the list.
        QCOMPARE(acts.size() * 2, commands.at(i).size());
        for (int j = 0; j < acts.size(); ++j) {
            // An empty name stands for a separator.
            QCOMPARE(acts.at(j)->isSeparator(), commands.at(i).at(2 * j).isEmpty());
            QCOMPARE(acts.at(j)->objectName(), commands.at(i).at(2 * j));
            QCOMPARE(acts.at(j)->text(), commands.at(i).at(2 * j + 1));
        }
    }
}

// The welcome page must be the maximized, active subwindow, with an empty title and its picture at
// its fixed size.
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
    // findChildren returns children in creation order, so this also fixes the order in which the
    // labels were created.
    QCOMPARE(texts, (QStringList{"Lintora", "欢迎您使用!", "Corvane"}));
    auto *picture = welcome->findChild<QLabel *>(QStringLiteral("Image1"));
    QVERIFY(picture);
    QCOMPARE(picture->pixmap().size(), QSize(746, 494));
    // Opening no database at start: the file is untouched even if missing.
    QFile::remove(dir.dbPath());
    // Building a desk with the database missing must not create it; the file appears only through
    // the paths tested further down.
    MDIFrmDsk noDb(dir.dir());
    QVERIFY(!QFile::exists(dir.dbPath()));
}

namespace {
// Records, for each label it watches, the font family in use at each paint.
class PaintWatch : public QObject
{
public:
    // Keyed by the label's objectName; Image1 is also a QLabel, so its paints are recorded here
    // even though no face is checked for it.
    QHash<QString, QStringList> faces;  // objectName -> face at each paint
    // Paints of any watched object that is not a QLabel; here that is only the page itself.
    int pagePaints = 0;

protected:
    // Returns false so every paint still reaches its widget. QFontInfo reports the family actually
    // matched at the moment of the paint, which may differ from the family the font asked for.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            if (auto *l = qobject_cast<QLabel *>(o))
                faces[l->objectName()] << QFontInfo(l->font()).family();
            else
                ++pagePaints;
        }
        return false;
    }
};
}  // namespace

// The filters are installed before show(), so the very first paint of each label is recorded.
void TestShell::welcomeSettlesInItsOwnFaces()
{
    // The welcome page is on the screen before its texts' faces are opened;
    // once the events after its first paint are handled, title and greeting
    // are in the bold Song face (15.75 pt), the department in the bold Kai
    // face (18 pt), and all four are shown. No text is ever drawn in
    // another face first.
    ProgramDir dir;
    MDIFrmDsk desk(dir.dir());
    auto *page = qobject_cast<FrmMain *>(desk.openWindow(QStringLiteral("FrmMain")));
    QVERIFY(page);
    PaintWatch watch;
    page->installEventFilter(&watch);
    const QStringList names{"Label1", "Label2", "Image1", "Label3"};
    for (const QString &name : names)
        page->findChild<QLabel *>(name)->installEventFilter(&watch);
    desk.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desk));
    // QTRY_VERIFY keeps handling events until the page reports it is complete, which lets the face
    // loading that follows the first paint finish.
    QTRY_VERIFY(page->isComplete());
    QVERIFY(watch.pagePaints > 0);

    // Resolves the family each requested name really maps to on this system, which is the value
    // the labels' QFontInfo must report.
    const QString song = QFontInfo(QFont(QStringLiteral("宋体"))).family();
    const QString kai = QFontInfo(QFont(QStringLiteral("楷体_GB2312"))).family();
    // If a face is missing on this machine it resolves to the application's default family. The
    // later comparisons would then pass without proving anything, so that case fails here.
    QVERIFY2(song != QApplication::font().family(), qPrintable(song));
    QVERIFY2(kai != QApplication::font().family(), qPrintable(kai));
    struct Expected { const char *name; QString face; qreal points; };
    for (const Expected &e : {Expected{"Label1", song, 15.75}, Expected{"Label2", song, 15.75},
                              Expected{"Label3", kai, 18}}) {
        auto *label = page->findChild<QLabel *>(QString::fromLatin1(e.name));
        QVERIFY(label->isVisible());
        QCOMPARE(QFontInfo(label->font()).family(), e.face);
        QCOMPARE(label->font().pointSizeF(), e.points);
        QVERIFY(label->font().bold());
        // Waits for at least one recorded paint of the label, then requires every recorded paint
        // to use the final face. A single paint in a fallback face before the right one fails the
        // loop.
        QTRY_VERIFY(!watch.faces.value(label->objectName()).isEmpty());
        for (const QString &drawn : watch.faces.value(label->objectName()))
            QCOMPARE(drawn, e.face);
    }
    auto *picture = page->findChild<QLabel *>(QStringLiteral("Image1"));
    QVERIFY(picture->isVisible());
    QCOMPARE(picture->pixmap().size(), QSize(746, 494));

    // Settled, the page is drawn as one completed before it was shown.
    FrmMain early;
    early.complete();
    early.resize(page->size());
    FrmMain late;
    late.resize(page->size());
    late.show();
    QVERIFY(QTest::qWaitForWindowExposed(&late));
    QTRY_VERIFY(late.isComplete());
    QCOMPARE(late.grab().toImage(), early.grab().toImage());
}

// g_loads is reset after show() so that only loads caused by the menu commands are counted.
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
    // A child holding typed text. If the second tjxm rebuilt the window, the text would be gone
    // and g_loads would be 2.
    auto *edit = new QLineEdit(first);  // state the window holds
    edit->setText(QStringLiteral("已输入"));
    // Brings another window to the front, so the second tjxm has to reactivate the first window
    // rather than find it already active.
    action(desk, QStringLiteral("xtsm"))->trigger();
    QCOMPARE(desk.mdiArea()->activeSubWindow()->widget(), desk.openWindow(QStringLiteral("FrmHlp")));
    action(desk, QStringLiteral("tjxm"))->trigger();
    QCOMPARE(desk.openWindow(QStringLiteral("FrmTjxm")), first);
    QCOMPARE(desk.mdiArea()->activeSubWindow()->widget(), first);
    QCOMPARE(edit->text(), QStringLiteral("已输入"));
    QCOMPARE(g_loads, 1);
    // CountingWindow titles itself with its class, so this counts subwindows showing FrmTjxm; the
    // bool comparison adds 0 or 1.
    int tjxmWindows = 0;
    for (QMdiSubWindow *s : desk.mdiArea()->subWindowList())
        tjxmWindows += s->widget()->windowTitle() == QLatin1String("FrmTjxm");
    QCOMPARE(tjxmWindows, 1);
}

// before is taken before the query command. A count of before + 1 after both commands means the
// edit command reused the query's window and added none of its own.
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

// Closing the frame destroys the window (w becomes null), and openWindow then reports nothing open
// for the class. The next trigger must therefore build a new window, so two constructions are
// counted in all.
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

// The steps are read left to right against one desk, so each row is a sequence whose expected
// front window depends on everything done before it.
void TestShell::closingBringsLastUsedToFront_data()
{
    // Steps, separated by blanks: "open:<command>" (a menu command),
    // "close:<window class>" (its close button), "welcome" (a click on the
    // welcome page), "min:<window class>" (minimized); each followed by
    // "=<window class>", the window that must then be in front and active
    // (nothing checked without it).
    QTest::addColumn<QString>("steps");
    // Worked example: after FrmTjcg closes, FrmXmry, the one used just before it, must come to the
    // front; after the last real window closes, the welcome page is in front.
    QTest::newRow("closed last first")
        << "open:tjxm=FrmTjxm open:cxry=FrmXmry open:tjcg=FrmTjcg "
           "close:FrmTjcg=FrmXmry close:FrmXmry=FrmTjxm close:FrmTjxm=FrmMain";
    QTest::newRow("one used again, then closed")
        << "open:tjxm=FrmTjxm open:cxry=FrmXmry open:tjcg=FrmTjcg open:tjxm=FrmTjxm "
           "close:FrmTjxm=FrmTjcg close:FrmTjcg=FrmXmry close:FrmXmry=FrmMain";
    QTest::newRow("one in the middle closed")
        << "open:tjxm=FrmTjxm open:cxry=FrmXmry open:tjcg=FrmTjcg open:bjry=FrmXmry "
           "close:FrmTjcg=FrmXmry close:FrmXmry=FrmTjxm";
    QTest::newRow("the first opened closed first")
        << "open:cxhx=FrmHxxm open:xtsm=FrmHlp open:cxry=FrmXmry open:cxhx=FrmHxxm "
           "close:FrmHxxm=FrmXmry close:FrmXmry=FrmHlp close:FrmHlp=FrmMain";
    QTest::newRow("welcome clicked stays behind")
        << "open:tjxm=FrmTjxm open:cxry=FrmXmry welcome=FrmXmry close:FrmXmry=FrmTjxm "
           "welcome=FrmTjxm close:FrmTjxm=FrmMain";
    QTest::newRow("a minimized window is passed over")
        << "open:tjxm=FrmTjxm open:cxry=FrmXmry open:tjcg=FrmTjcg open:cxry=FrmXmry min:FrmXmry "
           "open:tjcg=FrmTjcg close:FrmTjcg=FrmTjxm";
}

void TestShell::closingBringsLastUsedToFront()
{
    QFETCH(QString, steps);
    ProgramDir dir;
    const WindowRegistry reg = countingRegistry();
    MDIFrmDsk desk(dir.dir(), reg);
    desk.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desk));
    QMdiArea *area = desk.mdiArea();
    // Maps a window class to its subwindow frame, or to null when no window of that class is open.
    auto subOf = [&](const QString &cls) -> QMdiSubWindow * {
        QWidget *w = desk.openWindow(cls);
        return w ? qobject_cast<QMdiSubWindow *>(w->parentWidget()) : nullptr;
    };
    QMdiSubWindow *welcome = subOf(QStringLiteral("FrmMain"));
    QVERIFY(welcome);
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // For "close:FrmTjcg=FrmXmry" this gives action "close:FrmTjcg", front "FrmXmry" and what
        // "FrmTjcg". A step without '=' leaves front empty, and a step without ':' leaves what
        // empty.
        const QString action = step.section(QLatin1Char('='), 0, 0);
        const QString front = step.section(QLatin1Char('='), 1);
        const QString what = action.section(QLatin1Char(':'), 1);
        if (action.startsWith(QLatin1String("open:"))) {
            ::action(desk, what)->trigger();
        } else if (action.startsWith(QLatin1String("close:"))) {
            // A QPointer, so the frame's deletion after a successful close() can be waited for.
            // The next step must not start while the closed frame still exists.
            QPointer<QMdiSubWindow> sub = subOf(what);
            QVERIFY2(sub, qPrintable(step));
            QVERIFY(sub->close());
            QTRY_VERIFY(!sub);
        } else if (action.startsWith(QLatin1String("min:"))) {
            subOf(what)->showMinimized();
        } else {
            QCOMPARE(action, QStringLiteral("welcome"));
            // The click lands at a point inside the welcome page's widget; the row that uses it
            // expects the previously active window to stay in front.
            QTest::mouseClick(welcome->widget(), Qt::LeftButton, {}, QPoint(5, 5));
        }
        if (front.isEmpty())
            continue;  // what comes to the front is the area's own choice
        QMdiSubWindow *expected = subOf(front);
        QVERIFY2(expected, qPrintable(step));
        // Activation may settle only after events are handled, so this waits up to two seconds
        // instead of reading the active subwindow at once.
        QTRY_COMPARE_WITH_TIMEOUT(area->activeSubWindow(), expected, 2000);
        // In front of every other window; the welcome page behind them all.
        QList<QMdiSubWindow *> stacked;
        for (QMdiSubWindow *s : area->subWindowList(QMdiArea::StackingOrder))
            if (s->isVisible() && !s->isMinimized())
                stacked << s;
        QVERIFY2(!stacked.isEmpty(), qPrintable(step));
        QVERIFY2(stacked.constLast() == expected, qPrintable(step));
        QVERIFY2(area->subWindowList(QMdiArea::StackingOrder).constFirst() == welcome, qPrintable(step));
        QVERIFY(welcome->isMaximized());
    }
}

// Uses the registry the program really has. A class that is absent from it makes the command show
// a message box, which must be answered.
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
        // Pushed before the trigger because the box is modal and is answered from inside its own
        // event loop, while trigger() is still running.
        if (!exists)
            answer.push(DialogAnswerer::button(QMessageBox::Ok));
        action(desk, cw.first)->trigger();
        // Lets pending events run before the check, so the window or the box has had its chance to
        // appear.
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
    // A box shown with no answer waiting for it is marked unexpected; none may have appeared
    // during the whole run.
    for (const SeenDialog &s : answer.seen())
        QVERIFY2(!s.unexpected, qPrintable(s.text));
}

void TestShell::helpText()
{
    // Lines are joined by CRLF. Without a trailing newline, split gives exactly 17 parts, while a
    // trailing CRLF would add an empty 18th.
    const QString text = FrmHlp::helpText();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 17);
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
    QCOMPARE(lines.at(0), QStringLiteral("1。本系统主要用于科研项目的成果上报。"));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("  主要包括")));
    for (int blank : {2, 4, 7, 11, 15})
        QVERIFY(lines.at(blank).isEmpty());
    // This line begins with an ideographic space (U+3000) followed by an ASCII space, unlike the
    // lines indented with plain spaces.
    QVERIFY(lines.at(9).startsWith(QStringLiteral("\u3000 在选择")));
    QVERIFY(lines.at(10).startsWith(QStringLiteral("    在对数据")));
    QVERIFY(lines.at(13).startsWith(QStringLiteral("    指定项目")));
    QCOMPARE(lines.at(14), QStringLiteral("注意：Word报告生成服务只支持Office2003版本。所生成的上传文件格式为mdb格式，即文件显示为“**.mdb”"));
    QCOMPARE(lines.at(16), QStringLiteral("6。若要清空系统中的项目信息，请确认您已经对系统数据文件作好了备份，以免数据丢失引起不便！"));

    // The page shows helpText() unchanged in Label2, CRLFs included, under a 15-point heading.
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
    // Answers are used in the order they are pushed, one for each dialog as it opens. The five
    // calls below therefore get No, Yes, Ok, the text "A'1", and cancel.
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::No));
    answer.push(DialogAnswerer::button(QMessageBox::Yes));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    answer.push(DialogAnswerer::inputText(QStringLiteral("A'1")));
    answer.push(DialogAnswerer::cancel());
    // An empty title is recorded as the program's own title, and with the fourth field true the
    // recorded default is No. The second call, with only text and title, has Yes as its default.
    QVERIFY(!Dialogs::ask(nullptr, {QStringLiteral("是否提交修改?"), QString(), QMessageBox::Question, true}));
    QVERIFY(Dialogs::ask(nullptr, {QStringLiteral("真的要删除当前指向的记录么?"), QStringLiteral("信息提示")}));
    Dialogs::notice(nullptr, QStringLiteral("已删除了一个记录！"));
    bool ok = false;
    QCOMPARE(Dialogs::input(nullptr, QStringLiteral("请输入项目编号"), QString(), &ok), QStringLiteral("A'1"));
    QVERIFY(ok);
    // The save dialog is cancelled, so the result is an empty string. Its record shows it as a
    // save dialog with the one filter passed in.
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
    // WA_DeleteOnClose makes close() delete the desk, and with it the child window, which the
    // QPointer shows going null.
    auto *desk = new MDIFrmDsk(dir.dir(), reg);
    desk->setAttribute(Qt::WA_DeleteOnClose);
    desk->show();
    action(*desk, QStringLiteral("tjcg"))->trigger();
    QPointer<QWidget> child = desk->openWindow(QStringLiteral("FrmTjcg"));
    // Nothing is pushed, so any box shown during closing would be recorded; an empty record shows
    // that closing asked nothing.
    DialogAnswerer answer;
    QVERIFY(desk->close());
    QTRY_VERIFY(!child);
    QVERIFY(answer.seen().isEmpty());
}

void TestShell::whereTheDataLives_data()
{
    // beside: whether the database stays in the program's folder, with no template, or moves to
    // the user's data folder, with the program's copy as template.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("beside");
    QTest::newRow("writable folder and database") << "" << true;
    QTest::newRow("writable folder, database missing") << "no database" << true;
    QTest::newRow("the package's folder, writable (as for root)") << "package" << false;
    QTest::newRow("the package's folder reached through a link") << "package link" << false;
    QTest::newRow("folder not writable") << "immutable folder" << false;
    QTest::newRow("database not writable") << "immutable database" << false;
}

// By default the installed location is a path that does not exist, so the program folder is never
// taken for the package's. The "package" rows set it to the program folder itself.
void TestShell::whereTheDataLives()
{
    QFETCH(QString, setup);
    QFETCH(bool, beside);
    ProgramDir dir(QStringLiteral("程序 目录"));
    QVERIFY(dir.isValid());
    QTemporaryDir home;
    XdgDataHome xdg(home.path());
    QString programDir = dir.dir();
    QString installed = QStringLiteral("/nonexistent/lib/lintora");
    QString immutable;
    if (setup == QLatin1String("no database"))
        QVERIFY(QFile::remove(dir.dbPath()));
    if (setup.startsWith(QLatin1String("package")))
        installed = dir.dir();
    // The program folder is reached through a symlink. proPath and templatePath keep the link path
    // as given, while the expected database path is still the real folder's.
    if (setup == QLatin1String("package link")) {
        programDir = home.path() + QStringLiteral("/link");
        QVERIFY(QFile::link(dir.dir(), programDir));
    }
    if (setup == QLatin1String("immutable folder"))
        immutable = dir.dir();
    if (setup == QLatin1String("immutable database"))
        immutable = dir.dbPath();
    // Skips before locate() if the immutable flag cannot be set, since the row would otherwise
    // test a writable location.
    if (!immutable.isEmpty() && !chattr(QStringLiteral("+i"), immutable))
        QSKIP("chattr +i is not available here");
    const AppPaths p = AppPaths::locate(programDir, installed);
    // The flag is cleared right after locate(), before any comparison can fail and end the test,
    // so the temporary folder can still be removed.
    if (!immutable.isEmpty())
        QVERIFY(chattr(QStringLiteral("-i"), immutable));
    QCOMPARE(p.proPath, programDir);
    if (beside) {
        QCOMPARE(p.dbPath, dir.dbPath());
        QVERIFY(p.templatePath.isEmpty());
    } else {
        QCOMPARE(p.dbPath, home.path() + QStringLiteral("/Lintora/kavro.mdb"));
        QCOMPARE(p.templatePath, programDir + QStringLiteral("/kavro.mdb"));
    }
    // Deciding makes nothing.
    QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/Lintora")));
}

void TestShell::userDataFolder_data()
{
    // Null and empty are different inputs to XdgDataHome (unset versus set to empty), but both
    // must fall back to the same default.
    QTest::addColumn<QString>("xdg");        // null: unset
    QTest::addColumn<QString>("expected");   // "~": the home folder
    QTest::newRow("unset") << QString() << "~/.local/share/Lintora";
    QTest::newRow("empty") << "" << "~/.local/share/Lintora";
    QTest::newRow("relative, so ignored") << "data/here" << "~/.local/share/Lintora";
    QTest::newRow("absolute") << "/srv/用户 数据" << "/srv/用户 数据/Lintora";
    QTest::newRow("absolute, untidy") << "/srv//data/./x/../" << "/srv/data/Lintora";
}

// cleanPath normalises the expected value. For example "/srv//data/./x/../Lintora" loses the
// doubled slash, the "./" and the "x/../", giving "/srv/data/Lintora".
void TestShell::userDataFolder()
{
    QFETCH(QString, xdg);
    QFETCH(QString, expected);
    XdgDataHome set(xdg);
    expected.replace(QLatin1Char('~'), QDir::homePath());
    QCOMPARE(AppPaths::userDataDir(), QDir::cleanPath(expected));
}

// The program folder is immutable, so the database must be made under XDG_DATA_HOME, in a folder
// whose name has a blank and multibyte characters.
void TestShell::installedProgramKeepsDataWithTheUser()
{
    // Installed where this user may not write: the database is the user's
    // own, made at the first start from the empty one installed beside the
    // program; rows go there; the templates are read from the program's
    // folder; a second start keeps the user's rows; nothing installed changes.
    ReadOnlyProgramDir installed;
    QVERIFY(installed.valid);
    if (!installed.immutable)
        QSKIP("chattr +i is not available here");
    QTemporaryDir home;
    XdgDataHome xdg(home.path() + QStringLiteral("/数据 目录"));
    const QString folder = home.path() + QStringLiteral("/数据 目录/Lintora");
    const QString userDb = folder + QStringLiteral("/kavro.mdb");
    Office::RecordingBackend office;
    Office::setBackend(&office);
    {
        MDIFrmDsk desk(installed.dir.dir());
        desk.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desk));
        QCOMPARE(desk.proPath(), installed.dir.dir());
        QCOMPARE(desk.dbPath(), userDb);
        // The first start copied the installed empty database byte for byte.
        QCOMPARE(readFile(userDb), installed.template_);
        // Only the permission bits are compared: the file is 0600 and its folder 0700, readable by
        // this user alone.
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(userDb).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        QVERIFY(leftovers(folder).isEmpty());
        auto *where = desk.statusBar()->findChild<QLabel *>(QStringLiteral("LblDbPath"));
        QVERIFY(where && where->isVisible());
        QCOMPARE(where->text(), QStringLiteral("数据库文件：") + userDb);

        DialogAnswerer answer;
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        action(desk, QStringLiteral("tjxmry"))->trigger();
        QWidget *entry = desk.openWindow(QStringLiteral("FrmTjry"));
        QVERIFY(entry);
        // Starts a new entry, fills the number and name, and confirms it. The Ok pushed above
        // answers the resulting message.
        click(entry, QStringLiteral("CmdTjxry"));
        type(entry, QStringLiteral("TxtXmbh"), QStringLiteral("P1"));
        type(entry, QStringLiteral("TxtRyxm"), QStringLiteral("甲"));
        click(entry, QStringLiteral("CmdQrsr"));
        QVERIFY(answer.waitUntilAnswered());
        QCOMPARE(answer.seen().constLast().text, QStringLiteral("该信息已被成功添加！"));
        QCOMPARE(ProgramDir::sqlite(userDb, "select 项目编号 || '|' || 人员姓名 from 研究人员;"), QStringLiteral("P1|甲"));

        // The browser's export opens the workbook installed beside the program.
        action(desk, QStringLiteral("cxry"))->trigger();
        QWidget *browser = desk.openWindow(QStringLiteral("FrmXmry"));
        QVERIFY(browser);
        click(browser, QStringLiteral("Command5"));
        QVERIFY(waitForOfficeJob());  // the export runs as an office job
        QCOMPARE(office.workbooks.size(), 1);
        QCOMPARE(office.workbooks.at(0)->templatePath, installed.dir.file("Excel.xls"));
        // The recording backend keeps the workbook the export filled. Its template is the workbook
        // installed beside the program, and the row just added is in it.
        QCOMPARE(office.workbooks.at(0)->cell(2, 1), QStringLiteral("P1"));
        // Still one box in all: the export itself showed nothing.
        QCOMPARE(answer.seen().size(), 1);
    }
    Office::setBackend(nullptr);
    {
        // A second start finds the user's database with its one row, so an existing database is
        // never replaced by the template.
        MDIFrmDsk again(installed.dir.dir());
        QCOMPARE(again.dbPath(), userDb);
        QCOMPARE(ProgramDir::sqlite(userDb, "select count(*) from 研究人员;"), QStringLiteral("1"));
    }
    // Both installed files still hold exactly their bytes from before the first start.
    QCOMPARE(readFile(installed.dir.dbPath()), installed.template_);
    QCOMPARE(readFile(installed.dir.file("Excel.xls")), QByteArray("installed workbook"));
    QVERIFY(leftovers(folder).isEmpty());
}

void TestShell::userDatabaseMadeOnceFromTemplate_data()
{
    QTest::addColumn<QString>("there");  // what is at the user's place before the start
    QTest::newRow("nothing, folder missing") << "";
    QTest::newRow("the user's database with rows") << "database";
    QTest::newRow("an empty file") << "empty file";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a link to nowhere") << "dangling link";
    QTest::newRow("a FIFO") << "fifo";
}

// Runs provideDatabase against whatever was already at the user's place, and then runs it a second
// time.
void TestShell::userDatabaseMadeOnceFromTemplate()
{
    QFETCH(QString, there);
    ProgramDir dir;
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/a/b/Lintora");
    // The fields are program folder, user database and template. The database sits two folders
    // deep under a/b, so missing parent folders must be made as well.
    const AppPaths p{dir.dir(), folder + QStringLiteral("/kavro.mdb"), dir.dbPath()};
    const QString pointedAt = home.path() + QStringLiteral("/pointed-at.mdb");
    // Only the "nothing" row leaves the folder missing; every other row needs it before placing
    // something at the database's path.
    if (!there.isEmpty())
        QVERIFY(QDir().mkpath(folder));
    if (there == QLatin1String("database")) {
        QVERIFY(ProgramDir::makeDatabase(p.dbPath));
        ProgramDir::sqlite(p.dbPath, "insert into 研究人员 (项目编号) values ('P1');");
    } else if (there == QLatin1String("empty file")) {
        QVERIFY(writeFile(p.dbPath, QByteArray()));
    } else if (there == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(p.dbPath));
    } else if (there == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(pointedAt, p.dbPath));
    } else if (there == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(p.dbPath).constData(), 0600), 0);
    }
    struct stat before {};
    // lstat, not stat, so a dangling link counts as present as the link itself, instead of looking
    // missing because its target does not exist.
    const bool existed = ::lstat(QFile::encodeName(p.dbPath).constData(), &before) == 0;
    // Contents are read only for the real database; opening a FIFO for reading would block with no
    // writer.
    const QByteArray old = there == QLatin1String("database") ? readFile(p.dbPath) : QByteArray();

    QString error;
    QVERIFY2(p.provideDatabase(&error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QVERIFY(leftovers(folder).isEmpty());
    struct stat after {};
    QCOMPARE(::lstat(QFile::encodeName(p.dbPath).constData(), &after), 0);
    // A new file must be a byte copy of the template with mode 0600. Anything already there, of
    // any type, must be left as it was: same inode, mode and size, and a dangling link is not
    // followed to create its target.
    if (!existed) {
        QCOMPARE(readFile(p.dbPath), readFile(dir.dbPath()));
        QCOMPARE(after.st_mode & 0777, mode_t(0600));
    } else {
        // Whatever was there is the same file, unchanged.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_size, before.st_size);
        if (!old.isEmpty())
            QCOMPARE(readFile(p.dbPath), old);
        QVERIFY(!QFileInfo::exists(pointedAt));
    }
    // A second start finds it and changes nothing.
    QVERIFY(p.provideDatabase(&error));
    // Same inode and the same nanosecond modification time on a second call show the file was
    // neither replaced nor rewritten.
    struct stat again {};
    QCOMPARE(::lstat(QFile::encodeName(p.dbPath).constData(), &again), 0);
    QCOMPARE(again.st_ino, after.st_ino);
    QCOMPARE(again.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

void TestShell::userDatabaseThatCannotBeMade_data()
{
    QTest::addColumn<QString>("fault");
    // %T and %F are replaced by the template path and the folder path before the message is
    // searched.
    QTest::addColumn<QString>("says");  // in the message, after the file's name; %T the template, %F the folder
    QTest::newRow("template missing") << "no template" << "无法读取空数据库模板 %T";
    QTest::newRow("template is a FIFO") << "fifo template" << "空数据库模板 %T 不是普通文件。";
    QTest::newRow("template is a folder") << "folder template" << "空数据库模板 %T 不是普通文件。";
    QTest::newRow("template is not a database") << "text template" << "空数据库模板 %T 不是数据库文件。";
    QTest::newRow("template is empty") << "empty template" << "空数据库模板 %T 是空文件。";
    QTest::newRow("data folder is a file") << "folder is a file" << "无法建立文件夹 %F";
    QTest::newRow("data folder not writable") << "immutable folder" << "（不允许的操作）。";
}

void TestShell::userDatabaseThatCannotBeMade()
{
    QFETCH(QString, fault);
    QFETCH(QString, says);
    ProgramDir dir;
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/Lintora");
    const QString templ = home.path() + QStringLiteral("/模板/kavro.mdb");
    QVERIFY(QDir().mkpath(QFileInfo(templ).absolutePath()));
    const AppPaths p{dir.dir(), folder + QStringLiteral("/kavro.mdb"), templ};
    // Rows whose fault is about the template ("no template" or a name ending in " template") get
    // no copy, so the path stays free for the FIFO, folder or file that row puts there. "folder is
    // a file" and "immutable folder" do get a valid template.
    if (fault != QLatin1String("no template") && !fault.endsWith(QLatin1String(" template")))
        QVERIFY(QFile::copy(dir.dbPath(), templ));
    if (fault == QLatin1String("fifo template"))
        QCOMPARE(::mkfifo(QFile::encodeName(templ).constData(), 0600), 0);
    if (fault == QLatin1String("folder template"))
        QVERIFY(QDir().mkpath(templ));
    if (fault == QLatin1String("text template"))
        QVERIFY(writeFile(templ, "CREATE TABLE 研究人员 (项目编号 TEXT);\n"));
    if (fault == QLatin1String("empty template"))
        QVERIFY(writeFile(templ, QByteArray()));
    if (fault == QLatin1String("folder is a file"))
        QVERIFY(writeFile(folder, "not a folder"));
    bool undo = false;
    if (fault == QLatin1String("immutable folder")) {
        QVERIFY(QDir().mkpath(folder));
        // The flag is set inside the condition; undo records that it must be cleared again right
        // after provideDatabase, before any check can end the test.
        if (!(undo = chattr(QStringLiteral("+i"), folder)))
            QSKIP("chattr +i is not available here");
    }
    QString error;
    const bool made = p.provideDatabase(&error);
    if (undo)
        QVERIFY(chattr(QStringLiteral("-i"), folder));
    QVERIFY(!made);
    // Every message begins with the database path and then gives the reason, so each row checks
    // its reason after that common beginning.
    QVERIFY2(error.startsWith(QStringLiteral("无法建立数据库文件 ") + p.dbPath), qPrintable(error));
    says.replace(QStringLiteral("%T"), templ).replace(QStringLiteral("%F"), folder);
    QVERIFY2(error.contains(says), qPrintable(error));
    // Nothing at the user's place, nothing half-made beside it.
    QVERIFY(!QFileInfo::exists(p.dbPath));
    // Only checked when the folder exists as a directory; in the "folder is a file" row it is a
    // regular file.
    if (QFileInfo(folder).isDir())
        QVERIFY(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

void TestShell::simultaneousStartsMakeOneDatabase()
{
    // Several first starts at once, each from a template of its own: one
    // copy wins whole, the others are dropped, nothing is left over.
    ProgramDir dir;
    QTemporaryDir home;
    const QByteArray empty = readFile(dir.dbPath());
    constexpr int kStarts = 6;
    QVector<QByteArray> templates;
    QVector<AppPaths> starts;
    for (int i = 0; i < kStarts; ++i) {
        const QString t = home.path() + QStringLiteral("/template%1.mdb").arg(i);
        // Each template is the empty database followed by 4096 bytes of its own letter ('a' + i,
        // so 'c' for i = 2). A whole winning copy matches exactly one template, and a mixture of
        // two matches none.
        templates << empty + QByteArray(4096, char('a' + i));
        QVERIFY(writeFile(t, templates.constLast()));
    }
    // Twenty rounds, each in a fresh folder, give the race several chances to interleave
    // differently.
    for (int round = 0; round < 20; ++round) {
        const QString folder = home.path() + QStringLiteral("/round%1/Lintora").arg(round);
        starts.clear();
        // Each template stands for the package's (any other is copied only
        // when it is the program's own empty database).
        for (int i = 0; i < kStarts; ++i)
            starts << AppPaths{dir.dir(), folder + QStringLiteral("/kavro.mdb"),
                               home.path() + QStringLiteral("/template%1.mdb").arg(i), true};
        // The threads spin until go is set, so all six calls start as close together as possible.
        std::atomic<bool> go{false};
        std::atomic<int> succeeded{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kStarts; ++i)
            threads.emplace_back([&, i] {
                while (!go.load())
                    std::this_thread::yield();
                succeeded += starts.at(i).provideDatabase() ? 1 : 0;
            });
        go = true;
        for (std::thread &t : threads)
            t.join();
        // Every start reports success, including those whose copy lost, because a whole database
        // is in place once each call returns.
        QCOMPARE(succeeded.load(), kStarts);
        QVERIFY(templates.contains(readFile(folder + QStringLiteral("/kavro.mdb"))));
        // Only kavro.mdb remains, with no temporary or partial file from the copies that were
        // dropped.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("kavro.mdb")});
    }
}

void TestShell::failedSetupSaidAtStart()
{
    // The user's database cannot be made: the main window says so once it
    // is up, names the file in its status bar, and creates nothing else.
    ReadOnlyProgramDir installed;
    QVERIFY(installed.valid);
    if (!installed.immutable)
        QSKIP("chattr +i is not available here");
    QTemporaryDir home;
    const QString notAFolder = home.path() + QStringLiteral("/data");
    // A regular file sits where the data folder must go, so creating the folder fails.
    QVERIFY(writeFile(notAFolder, "a file where the data folder goes"));
    XdgDataHome xdg(notAFolder);
    DialogAnswerer answer;
    // Pushed before the desk is built, because the warning appears once the window is up and must
    // be answered from inside its own loop.
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    MDIFrmDsk desk(installed.dir.dir());
    desk.show();
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 1);
    const SeenDialog &box = answer.seen().at(0);
    QCOMPARE(box.title, QStringLiteral("Lintora"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.text, QStringLiteral("无法建立数据库文件 %1/Lintora/kavro.mdb：无法建立文件夹 %1（不是文件夹）。")
                           .arg(notAFolder));
    // The status bar still names the database path that was intended, even though that file could
    // not be made.
    QCOMPARE(desk.statusBar()->findChild<QLabel *>(QStringLiteral("LblDbPath"))->text(),
             QStringLiteral("数据库文件：%1/Lintora/kavro.mdb").arg(notAFolder));
    QCOMPARE(readFile(notAFolder), QByteArray("a file where the data folder goes"));
    QCOMPARE(readFile(installed.dir.dbPath()), installed.template_);
}

void TestShell::portableFolderOfAnotherUser_data()
{
    // A portable program folder this user may read but not write: its
    // kavro.mdb is its owner's database. rows: what the owner did to it.
    QTest::addColumn<QString>("rows");
    // copied: whether the user's database is made as a copy of the folder's kavro.mdb.
    QTest::addColumn<bool>("copied");  // made the user's database
    QTest::newRow("the owner's rows") << "insert into 研究人员 (项目编号, 人员姓名) values ('OWN-1', '所有者');" << false;
    // Even with no rows left after the delete, the file must not be taken for the program's own
    // empty database.
    QTest::newRow("the owner's rows, deleted again")
        << "insert into 研究人员 (项目编号, 人员姓名) values ('OWN-1', '所有者'); delete from 研究人员;" << false;
    QTest::newRow("untouched since it was made") << "" << true;
}

void TestShell::portableFolderOfAnotherUser()
{
    // The user's database is made only from the program's own empty
    // database; a filled one is its owner's data: the user is told where it
    // is and why it cannot be used, and nothing of it is copied.
    QFETCH(QString, rows);
    QFETCH(bool, copied);
    ReadOnlyProgramDir portable(rows);
    QVERIFY(portable.valid);
    if (!portable.immutable)
        QSKIP("chattr +i is not available here");
    QTemporaryDir home;
    XdgDataHome xdg(home.path());
    const QString userDb = home.path() + QStringLiteral("/Lintora/kavro.mdb");
    DialogAnswerer answer;
    // A warning is expected only when nothing is copied; in the other row no box may appear at
    // all.
    if (!copied)
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
    {
        MDIFrmDsk desk(portable.dir.dir());
        desk.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desk));
        QCOMPARE(desk.dbPath(), userDb);
        if (copied) {
            QCOMPARE(readFile(userDb), portable.template_);
        } else {
            QVERIFY(answer.waitUntilAnswered());
            QCOMPARE(answer.seen().size(), 1);
            const SeenDialog &box = answer.seen().at(0);
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.text,
                     QStringLiteral("无法建立数据库文件 %1：程序目录中的 %2 不是本程序的空数据库，其中可能有该文件夹所有者的数据。"
                                    "您对程序目录没有写权限，不能使用那里的数据，也不能把它复制为您自己的数据库。"
                                    "请让该文件夹的所有者给您写权限，或使用您自己的程序副本。")
                         .arg(userDb, portable.dir.dbPath()));
            QVERIFY(!QFileInfo::exists(userDb));
            // An entry list of a folder that does not exist is empty too, so this passes whether
            // or not the Lintora folder was made.
            QVERIFY(QDir(home.path() + QStringLiteral("/Lintora"))
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty());
        }
    }
    // Checked after the desk is destroyed, so no box appeared while it closed either.
    if (copied)
        QVERIFY(answer.seen().isEmpty());
    QCOMPARE(readFile(portable.dir.dbPath()), portable.template_);
}

void TestShell::startWithoutDisplaySaysSo()
{
    // The program itself, started where there is no display: one clear line
    // and a failure exit, not Qt's plugin error and an abort.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM is removed as well, so the program cannot be pointed at a platform that
    // needs no display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // Points the data folder at an empty temporary folder, so anything the program makes shows up
    // in the final check.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    QProcess program;
    program.setProcessEnvironment(env);
    // LINTORA_PROGRAM_DIR is a string literal macro; the preprocessor joins it to "/lintora" at
    // compile time.
    program.start(QStringLiteral(LINTORA_PROGRAM_DIR "/lintora"), {});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    // Standard error must hold exactly the one two-language line with its trailing newline, and
    // the exit must be a normal one with code 1, not a crash.
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()),
             QStringLiteral("没有图形显示（DISPLAY 与 WAYLAND_DISPLAY 均未设置），Lintora 无法启动。"
                            " / No display (neither DISPLAY nor WAYLAND_DISPLAY is set): Lintora cannot start.\n"));
    QVERIFY(program.readAllStandardOutput().isEmpty());
    // Nothing was made for the user.
    QVERIFY(QDir(home.path()).isEmpty());
}

// Creates the QApplication that the widgets need and runs every TestShell slot.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
