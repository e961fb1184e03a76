// The start-up case's own side: the program's start (as shell/main.cpp
// does it) with the program's own libraries only, until the main window with
// the welcome page has had its first event-loop turn; with "settled", until
// the welcome page has its texts' faces and shows them with the picture.
// Prints its peak memory in kB.
//
//   lintora_startup_ours <program dir> [settled]

#include "startup_finish.h"

#include "shell/appsetup.h"
#include "shell/frmmain.h"
#include "shell/mdifrmdsk.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const bool settled = argc > 2 && qstrcmp(argv[2], "settled") == 0;
    AppSetup::apply(app);
    MDIFrmDsk desk(QString::fromLocal8Bit(argv[1]));
    desk.show();
    std::function<bool()> ready;
    if (settled)
        ready = [&desk] {
            auto *page = qobject_cast<FrmMain *>(desk.openWindow(QStringLiteral("FrmMain")));
            return page && page->isComplete();
        };
    StartupBench::finishWhenShown(app, desk, ready);
    return app.exec();
}
