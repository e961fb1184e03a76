// The program as a user meets it, for a run under a real display: the main
// window opens, the steps given run through the menu and the buttons ("导出"
// of the project browser, "生成Word报告" of the report window), then the main
// window is closed and the program ends as lintora does, through its event
// loop and the teardown of everything static. tst_officeexit runs it under
// xvfb-run.
//
//   lintora_officerun PROGRAM_DIR PROJECT_NUMBER REPORT_FILE STEP[,STEP]
//
// STEP is "export" or "report". Every dialog met is printed as a line
// "seen <kind>: <text>"; the report's input box and file dialog are answered
// with the number and the file, a message box with OK. The exit status is the
// program's own; 2 when a menu command or a button is missing.

#include "common/dialoganswerer.h"
#include "common/officejobs.h"
#include "shell/appsetup.h"
#include "shell/mdifrmdsk.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

// Runs the menu command and clicks the button in the window it opened.
bool clickIn(MDIFrmDsk &desk, const QString &command, const QString &button)
{
    auto *action = desk.findChild<QAction *>(command);
    if (!action) {
        std::fprintf(stderr, "no menu command %s\n", qPrintable(command));
        return false;
    }
    action->trigger();
    QPushButton *b = nullptr;
    for (const auto &cw : MDIFrmDsk::commandWindows()) {
        if (cw.first == command && desk.openWindow(cw.second))
            b = desk.openWindow(cw.second)->findChild<QPushButton *>(button);
    }
    if (!b) {
        std::fprintf(stderr, "no button %s in the window of %s\n", qPrintable(button), qPrintable(command));
        return false;
    }
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    AppSetup::apply(app);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: lintora_officerun PROGRAM_DIR PROJECT_NUMBER REPORT_FILE STEP[,STEP]\n");
        return 2;
    }
    MDIFrmDsk desk(args.at(1));
    desk.show();
    bool missing = false;
    QTimer::singleShot(0, &desk, [&] {
        for (const QString &step : args.at(4).split(QLatin1Char(','))) {
            DialogAnswerer answerer;
            if (step == QLatin1String("export")) {
                missing = !clickIn(desk, QStringLiteral("cxxm"), QStringLiteral("Command5"));
            } else if (step == QLatin1String("report")) {
                answerer.push(DialogAnswerer::inputText(args.at(2)));
                answerer.push(DialogAnswerer::chooseFile(args.at(3)));
                answerer.push(DialogAnswerer::button(QMessageBox::Ok));
                missing = !clickIn(desk, QStringLiteral("sjbf"), QStringLiteral("Command1"));
            } else {
                std::fprintf(stderr, "unknown step %s\n", qPrintable(step));
                missing = true;
            }
            // The office's part runs on after the click: its end (and the
            // message it may bring) belongs to the step.
            if (!missing && !waitForOfficeJob())
                std::fprintf(stderr, "step %s did not end\n", qPrintable(step));
            for (const SeenDialog &s : answerer.seen())
                std::printf("seen %s: %s\n", qPrintable(s.kind), qPrintable(s.text));
            std::fflush(stdout);
            if (missing)
                break;
        }
        desk.close();  // the last window: the program ends
    });
    const int code = app.exec();
    return missing ? 2 : code;
}
