#pragma once
// The windows the menu opens, by class name. Each subsystem folder registers
// its own windows in its register function; the shell knows only the names.

#include "apppaths.h"

#include <QHash>
#include <QString>

#include <functional>

class QWidget;

class WindowRegistry
{
public:
    using Factory = std::function<QWidget *(const AppPaths &)>;

    void add(const QString &className, Factory factory) { m_factories.insert(className, std::move(factory)); }
    bool has(const QString &className) const { return m_factories.contains(className); }
    // A new window of that class, or nullptr when the program has none yet.
    QWidget *create(const QString &className, const AppPaths &paths) const;

    // Every window of the program.
    static const WindowRegistry &instance();

private:
    QHash<QString, Factory> m_factories;
};

// One per subsystem folder, each in its own register.cpp.
void registerShellWindows(WindowRegistry &r);
void registerProjectWindows(WindowRegistry &r);
void registerDetailWindows(WindowRegistry &r);
void registerBrowseWindows(WindowRegistry &r);
void registerFileWindows(WindowRegistry &r);
