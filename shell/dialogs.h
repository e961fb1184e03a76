#pragma once
// The message boxes, the input box and the file dialogs of the program.
// Every one is a real modal Qt dialog, so that a test can answer it.

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

// Every text a box shows (a message, a question, a prompt) is cut to what a
// person can read, line by line and in lines (ShownText::forBox()): a value
// of a file or the database quoted in it may be of any length.

namespace Dialogs {

// The title of every box that has none of its own.
extern const QString kAppTitle;  // "Lintora"

// A notice: OK only, no icon.
void notice(QWidget *parent, const QString &text, const QString &title = QString());

// A failure the user must know of: OK only, warning icon.
void error(QWidget *parent, const QString &text);

// A question with Yes and No; true on Yes.
struct Question {
    QString text;
    QString title;  // empty: the application title
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool defaultNo = false;
};
bool ask(QWidget *parent, const Question &q);

// The input box: a prompt and a text box with OK and Cancel. Returns the
// typed text; ok is false when the user cancelled.
QString input(QWidget *parent, const QString &prompt, const QString &title = QString(),
              bool *ok = nullptr);

// File dialogs. The filter is a list of "描述(*.ext)" joined by ";;", shown
// as written; "*.*" matches every name, also one without a dot. The dialog
// starts in the folder a file dialog last showed a file in (shared by every
// database; at first the user's documents folder) and remembers the chosen
// file's folder for the next one. "" when cancelled.
//
// The save dialog adds the first filter's extension to a typed name that has
// none ("报告" gives "报告.doc"; "报告.txt" and "报告." stay as typed, and so
// does a name that exists already, such as a file without a dot chosen under
// "所有文件"), before it asks whether to replace an existing file: what it
// returns is the final name. It offers suggestedName (a file name, not a path; characters that
// cannot stand in a file name become "_", a very long one is shortened).
QString saveFileName(QWidget *parent, const QString &caption, const QString &filter,
                     const QString &suggestedName = QString());
QString openFileName(QWidget *parent, const QString &caption, const QString &filter);

// The suggestion made of a text of the user's (a project number): see above.
QString fileNameFrom(const QString &text);
// Today as it stands in suggested names: yyyyMMdd.
QString dateForName();
// The open dialog taking several existing files (multi-select, or several
// quoted names typed in the name box), in the order chosen; empty when
// cancelled. Starts and remembers its folder as the others.
QStringList openFileNames(QWidget *parent, const QString &caption, const QString &filter);

// A question with buttons of its own (objectNames Choice0, Choice1, ...; the
// first one the default, Escape the last one's) and, when checkText is not
// empty, a check box under it (CheckAll). Returns the index of the button
// clicked (-1 should the box close otherwise); *checked tells the check box.
int choose(QWidget *parent, const QString &text, const QStringList &buttons, const QString &checkText = QString(),
           bool *checked = nullptr);

// A window can go while one of its boxes is open: the box's event loop runs
// timers, the ends of jobs, the closing of windows and the program's end. The
// box then ends as cancelled (No, an empty text or name, -1) and is not
// touched again; the code that showed it must touch nothing of the window
// either. A guard made before the box tells it afterwards:
//
//   const Dialogs::WindowGuard guard(this);
//   Dialogs::notice(this, text);
//   if (guard.gone())
//       return;
//   m_grid->setFocus();
class WindowGuard
{
public:
    explicit WindowGuard(QObject *window) : m_window(window), m_hadWindow(window != nullptr) {}
    // The window has been destroyed since the guard was made (never for a
    // guard made without a window: work asked for by no window goes on).
    bool gone() const { return m_hadWindow && m_window.isNull(); }

private:
    QPointer<QObject> m_window;
    bool m_hadWindow;
};

// The hourglass: shown for the life of the object, restored on every path.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

}  // namespace Dialogs
