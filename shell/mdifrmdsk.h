#pragma once
// The main window: the menu bar and the area in which every window opens.

#include "apppaths.h"
#include "recordtarget.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;
class WindowRegistry;

class MDIFrmDsk : public QMainWindow
{
    Q_OBJECT
public:
    // programDir: the program directory (the running program's when empty).
    explicit MDIFrmDsk(const QString &programDir = QString(), QWidget *parent = nullptr);
    // For tests: a registry of one's own.
    MDIFrmDsk(const QString &programDir, const WindowRegistry &registry, QWidget *parent = nullptr);
    ~MDIFrmDsk() override;

    const QString &proPath() const { return m_paths.proPath; }
    const QString &dbPath() const { return m_paths.dbPath; }
    const AppPaths &paths() const { return m_paths; }

    QMdiArea *mdiArea() const { return m_mdi; }

    // Shows the window of that class as a child window and focuses it; a window
    // already open is only brought to the front. Returns it (nullptr if the
    // program has no such window).
    QWidget *showWindow(const QString &className);
    // The open window of that class, or nullptr.
    QWidget *openWindow(const QString &className) const;
    // Shows the window of that class (as showWindow()) and the record in it,
    // when the window is a RecordTarget. False with a Chinese message in
    // *message (empty when a window has said why itself).
    bool showRecord(const QString &className, const RecordRef &record, QString *message);

    // The menu commands: objectName of the action -> window class.
    static const QList<QPair<QString, QString>> &commandWindows();

private:
    void load(const QString &programDir);
    void buildMenu();
    void placeInside(QMdiSubWindow *sub);
    // Keeps the welcome page behind every other window and the order in
    // which the windows were used.
    void onActivated(QMdiSubWindow *sub);
    // Brings the window used last (of those still open and not minimized) to
    // the front; the welcome page only when no other is left.
    void activateLastUsed();
    QMdiSubWindow *welcome() const;

    const WindowRegistry &m_registry;
    AppPaths m_paths;
    QMdiArea *m_mdi = nullptr;
    QHash<QString, QPointer<QMdiSubWindow>> m_windows;
    // The windows in the order they were used, the latest last.
    QList<QPointer<QMdiSubWindow>> m_used;
};
