// The start-up case's anchor: a bare main window showing one Chinese label
// in the face the program's windows use, until its first event-loop turn.
// A program of its own, linked with Qt Widgets only; it prints its peak
// memory in kB as the benchmark's own child does.

#include "startup_finish.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QFont face(QStringLiteral("Noto Sans CJK SC"));
    face.setPointSize(10);
    QApplication::setFont(face);
    QMainWindow w;
    w.setCentralWidget(new QLabel(QStringLiteral("项目总结信息管理")));
    w.show();
    StartupBench::finishWhenShown(app, w);
    return app.exec();
}
