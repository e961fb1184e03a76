#include "libreoffice.h"

#include "officejob.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

namespace Office {

namespace {

LibreOffice *g_programOffice = nullptr;
bool g_programOfficeUnseen = false;

// The program's end for its office, before anything static goes: when the
// event loop ends (aboutToQuit), and for a program that never ran one when
// the application object goes. Both may come; the second finds nothing left.
void endProgramOffice()
{
    // A report or an export still running stops first (its office ended
    // when it does not). A job that would not end still holds the office:
    // it is left as it is.
    if (!Jobs::stopAll() || !g_programOffice)
        return;
    if (g_programOfficeUnseen) {
        g_programOffice->shutdown();
        QDir(g_programOffice->options().profileDir).removeRecursively();
    } else {
        g_programOffice->leave();
    }
    LibreOffice::releaseRuntime();
}

}  // namespace

LibreOffice &programOffice()
{
    if (g_programOffice)
        return *g_programOffice;
    // Under the offscreen platform (tests, scripted runs) nobody can see an
    // office window: the office then runs headless in a profile of its own
    // and ends with the program.
    g_programOfficeUnseen = QGuiApplication::platformName() == QLatin1String("offscreen");
    LibreOffice::Options o;
    if (g_programOfficeUnseen) {
        o.headless = true;
        o.endWithClient = true;
        o.profileDir = QDir(QDir::tempPath())
                           .filePath(QStringLiteral("lintora-office-%1").arg(QCoreApplication::applicationPid()));
    } else {
        o.profileDir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                           .filePath(QStringLiteral("Lintora/office-profile"));
    }
    // Never destroyed: it holds references into the office, which must not
    // be released by the teardown of the statics (see releaseRuntime).
    g_programOffice = new LibreOffice(o);
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, &endProgramOffice);
    qAddPostRoutine(&endProgramOffice);
    return *g_programOffice;
}

}  // namespace Office
