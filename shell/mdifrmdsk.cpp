#include "mdifrmdsk.h"

#include "dialogs.h"
#include "windowregistry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

namespace {
struct MenuCommand {
    const char *name;  // nullptr: a separator
    QString caption;
    QString window;
};
struct MenuEntry {
    const char *name;
    QString caption;
    QVector<MenuCommand> commands;
};

const QVector<MenuEntry> &menuTable()
{
    static const QVector<MenuEntry> table{
        {"xmzj", QStringLiteral("项目总结基本信息"), {
            {"tjxm", QStringLiteral("添加项目总结（简表）"), QStringLiteral("FrmTjxm")},
            {"cxxm", QStringLiteral("查询项目总结（简表）"), QStringLiteral("FrmXmzj")},
            {"bjxm", QStringLiteral("编辑项目总结（简表）"), QStringLiteral("FrmBjxm")},
            {nullptr, QString(), QString()},
            {"cfbh", QStringLiteral("重复项目编号一览"), QStringLiteral("FrmCfbh")}}},
        {"xmcy", QStringLiteral("项目研究人员"), {
            {"tjxmry", QStringLiteral("添加项目研究人员"), QStringLiteral("FrmTjry")},
            {"cxry", QStringLiteral("查询项目研究人员"), QStringLiteral("FrmXmry")},
            {"bjry", QStringLiteral("编辑项目研究人员"), QStringLiteral("FrmXmry")}}},
        {"yjcg", QStringLiteral("成果鉴定与获奖"), {
            {"tjcg", QStringLiteral("添加成果鉴定情况"), QStringLiteral("FrmTjcg")},
            {"cxcg", QStringLiteral("查询成果鉴定情况"), QStringLiteral("FrmYjcg")},
            {"bjcg", QStringLiteral("编辑成果鉴定情况"), QStringLiteral("FrmYjcg")}}},
        {"lwzz", QStringLiteral("发表论文著作"), {
            {"tjlwz", QStringLiteral("添加论文著作信息"), QStringLiteral("FrmTjlwz")},
            {"cxlwz", QStringLiteral("查询论文著作信息"), QStringLiteral("FrmLwz")},
            {"bjlwz", QStringLiteral("编辑论文著作信息"), QStringLiteral("FrmLwz")}}},
        {"hxxm", QStringLiteral("成果推广与后续"), {
            {"tjhx", QStringLiteral("添加后续项目信息"), QStringLiteral("FrmTjhx")},
            {"cxhx", QStringLiteral("查询后续项目信息"), QStringLiteral("FrmHxxm")},
            {"bjhx", QStringLiteral("编辑后续项目信息"), QStringLiteral("FrmHxxm")}}},
        {"wjfw", QStringLiteral("文件服务"), {
            {"scwj", QStringLiteral("生成上传文件"), QStringLiteral("FrmScwj")},
            {"jswj", QStringLiteral("接收上传文件"), QStringLiteral("FrmJswj")},
            {"sjbf", QStringLiteral("数据服务与报告生成"), QStringLiteral("FrmWord")},
            {nullptr, QString(), QString()},
            {"sjzc", QStringLiteral("数据自查"), QStringLiteral("FrmSjzc")}}},
        {"bz", QStringLiteral("系统帮助与说明"), {
            {"xtsm", QStringLiteral("系统帮助与说明"), QStringLiteral("FrmHlp")}}},
    };
    return table;
}
}  // namespace

const QList<QPair<QString, QString>> &MDIFrmDsk::commandWindows()
{
    static const QList<QPair<QString, QString>> list = [] {
        QList<QPair<QString, QString>> l;
        for (const MenuEntry &m : menuTable())
            for (const MenuCommand &c : m.commands)
                if (c.name)
                    l << qMakePair(QString::fromLatin1(c.name), c.window);
        return l;
    }();
    return list;
}

MDIFrmDsk::MDIFrmDsk(const QString &programDir, QWidget *parent)
    : MDIFrmDsk(programDir, WindowRegistry::instance(), parent)
{
}

MDIFrmDsk::MDIFrmDsk(const QString &programDir, const WindowRegistry &registry, QWidget *parent)
    : QMainWindow(parent), m_registry(registry)
{
    setObjectName(QStringLiteral("MDIFrmDsk"));
    setWindowTitle(QStringLiteral("Lintora"));
    // The program's icon, read once: a window without an icon of its own
    // shows the application's (set at the program's start, AppSetup).
    if (QApplication::windowIcon().isNull())
        setWindowIcon(QIcon(QStringLiteral(":/lintora/icon.png")));
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIArea"));
    // The workspace colour of the desktop: the palette's dark shade.
    m_mdi->setBackground(palette().brush(QPalette::Dark));
    // The welcome page stays maximized behind the windows opened over it.
    m_mdi->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    m_mdi->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &MDIFrmDsk::onActivated);
    setCentralWidget(m_mdi);
    buildMenu();
    resize(1024, 720);
    load(programDir);
}

MDIFrmDsk::~MDIFrmDsk()
{
    // The windows go with the main window: nothing is brought to the front now.
    disconnect(m_mdi, nullptr, this, nullptr);
    for (const QPointer<QMdiSubWindow> &s : std::as_const(m_windows))
        if (s)
            disconnect(s, nullptr, this, nullptr);
}

void MDIFrmDsk::load(const QString &programDir)
{
    // The paths are computed here once; no database is opened at start. A
    // user's own database is made from the empty one beside the program
    // the first time the program starts for that user.
    m_paths = AppPaths::forProgramDir(programDir);
    QString failure;
    m_paths.provideDatabase(&failure);

    // The status bar names the database file in use.
    auto *where = new QLabel(this);
    where->setObjectName(QStringLiteral("LblDbPath"));
    where->setTextFormat(Qt::PlainText);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    where->setText(QStringLiteral("数据库文件：%1").arg(QDir::toNativeSeparators(m_paths.dbPath)));
    statusBar()->addWidget(where, 1);

    showWindow(QStringLiteral("FrmMain"));
    if (!failure.isEmpty()) {
        // Said once the main window is up; every window that opens the
        // database reports the missing file again.
        QTimer::singleShot(0, this, [this, failure] { Dialogs::error(this, failure); });
    }
}

void MDIFrmDsk::buildMenu()
{
    for (const MenuEntry &m : menuTable()) {
        QMenu *menu = menuBar()->addMenu(m.caption);
        menu->setObjectName(QString::fromLatin1(m.name));
        for (const MenuCommand &c : m.commands) {
            if (!c.name) {
                menu->addSeparator();
                continue;
            }
            QAction *a = menu->addAction(c.caption);
            a->setObjectName(QString::fromLatin1(c.name));
            const QString window = c.window;
            connect(a, &QAction::triggered, this, [this, window] { showWindow(window); });
        }
    }
}

void MDIFrmDsk::placeInside(QMdiSubWindow *sub)
{
    // Cascade from the top left, and never larger than the area, so that a
    // new window is whole on the screen.
    const QSize area = m_mdi->viewport()->size().isEmpty() ? m_mdi->size() : m_mdi->viewport()->size();
    int others = 0;
    for (QMdiSubWindow *s : m_mdi->subWindowList())
        if (s != sub && !s->isMaximized() && s->isVisible())
            ++others;
    const int offset = 24 * (others % 6);
    QSize want = sub->sizeHint().expandedTo(sub->widget()->size() + QSize(8, 30));
    want = want.boundedTo(QSize(area.width() - offset, area.height() - offset));
    sub->resize(want);
    sub->move(offset, offset);
}

QWidget *MDIFrmDsk::openWindow(const QString &className) const
{
    const QPointer<QMdiSubWindow> sub = m_windows.value(className);
    return sub ? sub->widget() : nullptr;
}

QWidget *MDIFrmDsk::showWindow(const QString &className)
{
    if (QPointer<QMdiSubWindow> sub = m_windows.value(className)) {
        if (sub->isMinimized())
            sub->showNormal();
        sub->show();
        m_mdi->setActiveSubWindow(sub);
        sub->raise();
        sub->widget()->setFocus();
        return sub->widget();
    }
    QWidget *w = m_registry.create(className, m_paths);
    if (!w) {
        Dialogs::notice(this, QStringLiteral("该功能尚未提供。"));
        return nullptr;
    }
    w->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = m_mdi->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(windowIcon());
    m_windows.insert(className, sub);
    // A window closed hands the front to the one used before it.
    connect(sub, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, this, &MDIFrmDsk::activateLastUsed);
    });
    if (className == QLatin1String("FrmMain")) {
        // The welcome page: maximized, without a title bar of its own.
        sub->setWindowFlags(Qt::FramelessWindowHint);
        sub->showMaximized();
    } else {
        placeInside(sub);
        sub->show();
    }
    m_mdi->setActiveSubWindow(sub);
    w->setFocus();
    return w;
}

QMdiSubWindow *MDIFrmDsk::welcome() const
{
    return m_windows.value(QStringLiteral("FrmMain"));
}

void MDIFrmDsk::onActivated(QMdiSubWindow *sub)
{
    QMdiSubWindow *page = welcome();
    if (!sub)
        return;
    if (sub != page) {
        m_used.removeAll(sub);
        m_used.removeAll(nullptr);
        m_used.append(sub);
        if (page)
            page->lower();
        return;
    }
    // The welcome page (clicked, or chosen by the area after a close) never
    // comes over a window in use.
    page->lower();
    for (int i = m_used.size() - 1; i >= 0; --i) {
        QMdiSubWindow *s = m_used.at(i);
        if (s && s != page && s->isVisible() && !s->isMinimized()) {
            // Not from inside the area's own activation.
            QTimer::singleShot(0, this, &MDIFrmDsk::activateLastUsed);
            return;
        }
    }
}

void MDIFrmDsk::activateLastUsed()
{
    QMdiSubWindow *page = welcome();
    if (page)
        page->lower();
    m_used.removeAll(nullptr);
    for (int i = m_used.size() - 1; i >= 0; --i) {
        QMdiSubWindow *s = m_used.at(i);
        if (s == page || !s->isVisible() || s->isMinimized())
            continue;
        if (m_mdi->activeSubWindow() != s) {
            m_mdi->setActiveSubWindow(s);
            s->raise();
        }
        if (QWidget *w = s->widget())
            w->setFocus();
        return;
    }
    if (page && !m_mdi->activeSubWindow())
        m_mdi->setActiveSubWindow(page);
}

bool MDIFrmDsk::showRecord(const QString &className, const RecordRef &record, QString *message)
{
    message->clear();
    QWidget *w = showWindow(className);
    if (!w)
        return false;  // showWindow() has said so
    auto *target = dynamic_cast<RecordTarget *>(w);
    if (!target) {
        *message = QStringLiteral("该窗口不能定位到记录。");
        return false;
    }
    return target->showRecord(record, message);
}
