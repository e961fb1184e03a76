#include "shell/windowregistry.h"

#include "frmbjxm.h"
#include "frmtjxm.h"

// The windows of this folder, by the class names the menu opens.
void registerProjectWindows(WindowRegistry &r)
{
    r.add(QStringLiteral("FrmTjxm"), [](const AppPaths &p) { return new FrmTjxm(p); });
    r.add(QStringLiteral("FrmBjxm"), [](const AppPaths &p) { return new FrmBjxm(p); });
}
