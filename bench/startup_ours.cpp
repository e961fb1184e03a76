// The start-up case's own side: the program's start (as shell/main.cpp
// does it) with the program's own libraries only, until the main window with
// the welcome page has had its first event-loop turn. Prints its peak
// memory in kB.
//
//   lintora_startup_ours <program dir>

#include "shell/appsetup.h"
#include "shell/mdifrmdsk.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    AppSetup::apply(app);
    MDIFrmDsk desk(QString::fromLocal8Bit(argv[1]));
    desk.show();
    QTimer::singleShot(0, [&] {
        desk.repaint();
        QFile f(QStringLiteral("/proc/self/status"));
        long long kb = -1;
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    kb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        std::printf("%lld\n", kb);
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}
