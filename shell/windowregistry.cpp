/*
 * Builds a window of a named class from its registered factory, naming it after the class when the
 * factory did not, and keeps the one registry that every subsystem's register function fills on
 * first use.
 */
#include "windowregistry.h"

#include <QWidget>

QWidget *WindowRegistry::create(const QString &className, const AppPaths &paths) const
{
    auto it = m_factories.constFind(className);
    if (it == m_factories.constEnd())
        return nullptr;
    QWidget *w = it.value()(paths);
    if (w && w->objectName().isEmpty())
        w->setObjectName(className);
    return w;
}

const WindowRegistry &WindowRegistry::instance()
{
    // Built once, on the first call; being const, nothing can add to it afterwards.
    static const WindowRegistry r = [] {
        WindowRegistry reg;
        registerShellWindows(reg);
        registerProjectWindows(reg);
        registerDetailWindows(reg);
        registerBrowseWindows(reg);
        registerFileWindows(reg);
        return reg;
    }();
    return r;
}
