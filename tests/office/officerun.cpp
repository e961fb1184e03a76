// The program as a user meets it, for a run under a real display: the main
// window opens, the steps given run through the menu and the buttons ("导出"
// of the project browser, "生成Word报告" of the report window), then the main
// window is closed and the program ends as lintora does, through its event
// loop and the teardown of everything static. tst_officeexit runs it under
// xvfb-run.
//
//   lintora_officerun PROGRAM_DIR PROJECT_NUMBER REPORT_FILE STEP[,STEP]
//
// STEP is "export" or "report", optionally followed by "-stopped" (the
// office is stopped with SIGSTOP in the middle of the step's office job, the
// time limit then lowered to 3 s), "-killed" (the office is killed with
// SIGKILL there), "-brokenpipe" (killed there, and the job's thread then
// gets the SIGPIPE of a write to the dead office's pipe) or "-quit" (the job is held there and the main window
// closed meanwhile; the steps after it are not run). Every dialog met is printed as a line "seen <kind>:
// <text>"; the report's input box and file dialog are answered with the
// number and the file, a message box with OK. The exit status is the
// program's own; 2 when a menu command or a button is missing.

#include "common/dialoganswerer.h"
#include "common/officejobs.h"
#include "office/libreoffice.h"
#include "office/officejob.h"
#include "shell/appsetup.h"
#include "shell/mdifrmdsk.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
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

// What happens when the running office job first reaches step, once its
// office runs (an export may only start it within the step), on the job's
// thread, so that the job meets it with its next call: the program's office
// gets sig, or (sig 0) the job is held until it is cancelled.
class OfficeHook
{
public:
    OfficeHook(const QString &step, int sig)
    {
        m_connection = QObject::connect(
            &Office::Jobs::instance(), &Office::Jobs::progressed, &Office::Jobs::instance(),
            [this, step, sig](const QString &now) {
                const qint64 pid = Office::programOffice().processId();
                if (now != step || pid <= 0 || m_reached.exchange(true))
                    return;
                if (sig == SIGSTOP)
                    Office::Jobs::instance().setSilenceLimitMs(3000);
                if (sig == SIGPIPE) {
                    // The office dies, and this thread's next write to its
                    // pipe meets the closed end before the bridge has seen
                    // it close: the kernel sends SIGPIPE to the writer.
                    ::kill(pid_t(pid), SIGKILL);
                    for (int i = 0; i < 500 && ::kill(pid_t(pid), 0) == 0; ++i)
                        QThread::msleep(10);
                    ::raise(SIGPIPE);
                    return;
                }
                if (sig != 0) {
                    ::kill(pid_t(pid), sig);
                    return;
                }
                for (int i = 0; i < 6000 && !Office::Job::cancelled(); ++i) {
                    Office::Job::alive();
                    QThread::msleep(10);
                }
            },
            Qt::DirectConnection);
    }
    ~OfficeHook()
    {
        QObject::disconnect(m_connection);
        Office::Jobs::instance().setSilenceLimitMs(20000);
    }
    bool reached() const { return m_reached; }

private:
    QMetaObject::Connection m_connection;
    std::atomic<bool> m_reached{false};
};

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
    bool quit = false;
    QTimer::singleShot(0, &desk, [&] {
        for (QString step : args.at(4).split(QLatin1Char(','))) {
            DialogAnswerer answerer;
            std::unique_ptr<OfficeHook> hook;
            for (const auto &ending : {std::make_pair("-stopped", SIGSTOP), std::make_pair("-killed", SIGKILL),
                                       std::make_pair("-brokenpipe", SIGPIPE), std::make_pair("-quit", 0)}) {
                if (step.endsWith(QLatin1String(ending.first))) {
                    step.chop(int(qstrlen(ending.first)));
                    hook = std::make_unique<OfficeHook>(
                        step == QLatin1String("report") ? QStringLiteral("正在填写报告…")
                                                        : QStringLiteral("正在写入电子表格…"),
                        ending.second);
                    quit = ending.second == 0;
                }
            }
            if (step == QLatin1String("export")) {
                answerer.push(DialogAnswerer::button(QMessageBox::Ok));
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
            // message it may bring) belongs to the step; to quit, the job is
            // held in the middle.
            if (quit && !missing && !QTest::qWaitFor([&hook] { return hook->reached(); }, 120000))
                std::fprintf(stderr, "step %s did not reach its middle\n", qPrintable(step));
            if (!quit && !missing && !waitForOfficeJob())
                std::fprintf(stderr, "step %s did not end\n", qPrintable(step));
            for (const SeenDialog &s : answerer.seen())
                std::printf("seen %s: %s\n", qPrintable(s.kind), qPrintable(s.text));
            std::fflush(stdout);
            if (missing || quit)
                break;
        }
        desk.close();  // the last window: the program ends
    });
    const int code = app.exec();
    return missing ? 2 : code;
}
