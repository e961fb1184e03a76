#include "shell/windowregistry.h"

#include "frmbjxm.h"
#include "frmtjxm.h"
#include "store/schema.h"

// The windows of this folder, by the class names the menu opens.
void registerProjectWindows(WindowRegistry &r)
{
    r.add(QStringLiteral("FrmTjxm"), [](const AppPaths &p) { return new FrmTjxm(p); });
    r.add(QStringLiteral("FrmBjxm"), [](const AppPaths &p) { return new FrmBjxm(p); });
    r.addTableWindow(Schema::summary().name, WindowRegistry::Role::Entry, QStringLiteral("FrmTjxm"));
    r.addTableWindow(Schema::summary().name, WindowRegistry::Role::Editor, QStringLiteral("FrmBjxm"));
}
