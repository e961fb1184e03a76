#include "shell/windowregistry.h"

#include "frmjswj.h"
#include "frmscwj.h"
#include "frmsjzc.h"
#include "frmword.h"

// The windows of this folder, by the class names the menu opens.
void registerFileWindows(WindowRegistry &r)
{
    r.add(QStringLiteral("FrmScwj"), [](const AppPaths &p) { return new FrmScwj(p); });
    r.add(QStringLiteral("FrmJswj"), [](const AppPaths &p) { return new FrmJswj(p); });
    r.add(QStringLiteral("FrmWord"), [](const AppPaths &p) { return new FrmWord(p); });
    r.add(QStringLiteral("FrmSjzc"), [](const AppPaths &p) { return new FrmSjzc(p); });
}
