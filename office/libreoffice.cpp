#include "libreoffice.h"

#include "officejob.h"

#include "store/tempfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

namespace Office {

namespace {

LibreOffice *g_programOffice = nullptr;
bool g_programOfficeUnseen = false;
// The profile of the office nobody sees: a temporary folder of the program,
// made fresh for this run (never one found by its name) and removed at the
// end only while it is still that folder.
TempFolder *g_unseenProfile = nullptr;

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
        if (g_unseenProfile)
            g_unseenProfile->remove();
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
        // Never destroyed, as the office: removed by endProgramOffice.
        g_unseenProfile = new TempFolder(QStringLiteral("lintora-office"));
        g_unseenProfile->setAutoRemove(false);
        // Not made: no office starts, and the job says why.
        if (g_unseenProfile->isValid())
            o.profileDir = g_unseenProfile->path();
        else
            o.profileUnmade = QStringLiteral("无法在临时文件夹“%1”中为 LibreOffice 建立配置文件夹（%2）。")
                                  .arg(QDir::toNativeSeparators(QDir::tempPath()), g_unseenProfile->errorString());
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
