/*
 * Starts the program: with no display to be found it prints a message in Chinese and English on
 * stderr and exits with code 1; otherwise it builds the application, applies the program's setup,
 * shows the main window and runs the event loop until it ends.
 */
#include "shell/appsetup.h"
#include "shell/mdifrmdsk.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {
// Without a display Qt would end with its plugin error and a core dump.
bool displayMissing(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    // A platform named on the command line is left for Qt to use.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return false;
    return true;
}
}  // namespace

int main(int argc, char *argv[])
{
    if (displayMissing(argc, argv)) {
        std::fputs("没有图形显示（DISPLAY 与 WAYLAND_DISPLAY 均未设置），Lintora 无法启动。"
                   " / No display (neither DISPLAY nor WAYLAND_DISPLAY is set): Lintora cannot start.\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    AppSetup::apply(app);
    MDIFrmDsk desk;
    desk.show();
    return app.exec();
}
