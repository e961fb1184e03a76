// The start-up case's anchor: a bare main window showing one Chinese label
// in the face the program's windows use, until its first event-loop turn.
// A program of its own, linked with Qt Widgets only; it prints its peak
// memory in kB as the benchmark's own child does.

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QFont face(QStringLiteral("Noto Sans CJK SC"));
    face.setPointSize(10);
    QApplication::setFont(face);
    QMainWindow w;
    w.setCentralWidget(new QLabel(QStringLiteral("项目总结信息管理")));
    w.show();
    QTimer::singleShot(0, [&] {
        w.repaint();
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
