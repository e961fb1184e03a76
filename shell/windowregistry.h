#pragma once
// The windows the menu opens, by class name, and the windows of each table
// of the database, by the table's name. Each subsystem folder registers its
// own windows in its register function; the shell knows only the names.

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

    // What a window does for a table: adds its rows (Entry), shows them in
    // a grid (Browser), or corrects one record that its project number
    // names alone (Editor; a table without one is corrected in its grid).
    enum class Role { Entry, Browser, Editor };
    void addTableWindow(const QString &table, Role role, const QString &className)
    {
        m_tableWindows[int(role)].insert(table, className);
    }
    // The class name, or an empty text when the table has no such window.
    QString tableWindow(const QString &table, Role role) const { return m_tableWindows[int(role)].value(table); }

    // Every window of the program.
    static const WindowRegistry &instance();

private:
    QHash<QString, Factory> m_factories;
    QHash<QString, QString> m_tableWindows[3];  // by Role
};

// One per subsystem folder, each in its own register.cpp.
void registerShellWindows(WindowRegistry &r);
void registerProjectWindows(WindowRegistry &r);
void registerDetailWindows(WindowRegistry &r);
void registerBrowseWindows(WindowRegistry &r);
void registerFileWindows(WindowRegistry &r);
