#include "shell/windowregistry.h"

#include "entrywindows.h"
#include "store/schema.h"

// The windows of this folder, by the class names the menu opens.
void registerDetailWindows(WindowRegistry &r)
{
    r.add(QStringLiteral("FrmTjry"), [](const AppPaths &p) { return new FrmTjry(p); });
    r.add(QStringLiteral("FrmTjcg"), [](const AppPaths &p) { return new FrmTjcg(p); });
    r.add(QStringLiteral("FrmTjlwz"), [](const AppPaths &p) { return new FrmTjlwz(p); });
    r.add(QStringLiteral("FrmTjhx"), [](const AppPaths &p) { return new FrmTjhx(p); });
    // The entry window of each detail table.
    r.addTableWindow(Schema::researchers().name, WindowRegistry::Role::Entry, QStringLiteral("FrmTjry"));
    r.addTableWindow(Schema::results().name, WindowRegistry::Role::Entry, QStringLiteral("FrmTjcg"));
    r.addTableWindow(Schema::papers().name, WindowRegistry::Role::Entry, QStringLiteral("FrmTjlwz"));
    r.addTableWindow(Schema::followOns().name, WindowRegistry::Role::Entry, QStringLiteral("FrmTjhx"));
}
