// Takes a picture of the main window with each window the menu opens, for
// looking at the program as a user sees it. Run under a display (xvfb-run):
//   lintora_shots OUTDIR [PROGRAM_DIR] [FrmClass ...]

#include "shell/appsetup.h"
#include "shell/mdifrmdsk.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

static void settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    AppSetup::apply(app);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        fprintf(stderr, "usage: lintora_shots OUTDIR [PROGRAM_DIR] [FrmClass ...]\n");
        return 2;
    }
    const QString out = args.at(1);
    QDir().mkpath(out);
    const QString programDir = args.size() > 2 ? args.at(2) : QString();
    QStringList classes = args.mid(3);
    if (classes.isEmpty()) {
        classes << QStringLiteral("FrmMain");
        for (const auto &cw : MDIFrmDsk::commandWindows())
            if (!classes.contains(cw.second))
                classes << cw.second;
    }
    MDIFrmDsk desk(programDir);
    desk.resize(1280, 860);
    desk.show();
    settle();
    for (const QString &cls : classes) {
        if (!WindowRegistry::instance().has(cls))
            continue;
        QWidget *w = desk.showWindow(cls);
        if (!w)
            continue;
        settle();
        // Windows with tabs: one picture per page.
        auto *tabs = w->findChild<QTabWidget *>();
        const int pages = tabs ? tabs->count() : 1;
        for (int p = 0; p < pages; ++p) {
            if (tabs)
                tabs->setCurrentIndex(p);
            settle();
            const QString name = pages > 1 ? QStringLiteral("%1-%2.png").arg(cls).arg(p + 1)
                                           : QStringLiteral("%1.png").arg(cls);
            desk.grab().save(QDir(out).filePath(name));
        }
    }
    return 0;
}
