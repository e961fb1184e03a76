/*
 * Registers the two shell windows by class name; each factory makes a new window and ignores the
 * paths.
 */
#include "frmhlp.h"
#include "frmmain.h"
#include "windowregistry.h"

void registerShellWindows(WindowRegistry &r)
{
    r.add(QStringLiteral("FrmMain"), [](const AppPaths &) { return new FrmMain; });
    r.add(QStringLiteral("FrmHlp"), [](const AppPaths &) { return new FrmHlp; });
}
