/*
 * Registers the browse windows with the shell's WindowRegistry. It adds six factories keyed by
 * class name, each building its window from the AppPaths it is given. It then adds five links that
 * make one of those classes the Browser-role window for a schema table.
 */
#include "shell/windowregistry.h"

#include "browsers.h"
#include "frmcfbh.h"
#include "store/schema.h"

// The windows of this folder, by the class names the menu opens.
void registerBrowseWindows(WindowRegistry &r)
{
    // The keys added here are the same strings the addTableWindow calls below name. FrmCfbh gets a
    // factory but is linked to no table in this function.
    r.add(QStringLiteral("FrmXmzj"), [](const AppPaths &p) { return new FrmXmzj(p); });
    r.add(QStringLiteral("FrmXmry"), [](const AppPaths &p) { return new FrmXmry(p); });
    r.add(QStringLiteral("FrmYjcg"), [](const AppPaths &p) { return new FrmYjcg(p); });
    r.add(QStringLiteral("FrmLwz"), [](const AppPaths &p) { return new FrmLwz(p); });
    r.add(QStringLiteral("FrmHxxm"), [](const AppPaths &p) { return new FrmHxxm(p); });
    r.add(QStringLiteral("FrmCfbh"), [](const AppPaths &p) { return new FrmCfbh(p); });
    // The grid of each table.
    r.addTableWindow(Schema::summary().name, WindowRegistry::Role::Browser, QStringLiteral("FrmXmzj"));
    r.addTableWindow(Schema::researchers().name, WindowRegistry::Role::Browser, QStringLiteral("FrmXmry"));
    r.addTableWindow(Schema::results().name, WindowRegistry::Role::Browser, QStringLiteral("FrmYjcg"));
    r.addTableWindow(Schema::papers().name, WindowRegistry::Role::Browser, QStringLiteral("FrmLwz"));
    r.addTableWindow(Schema::followOns().name, WindowRegistry::Role::Browser, QStringLiteral("FrmHxxm"));
}
