#pragma once
// The input controls the entry windows and the summary form share: the
// editable combo box whose text is written as typed, the year and month
// boxes on one line, and reading, setting and emptying a line or combo box.

#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QObject;
class QWidget;

namespace EntryControls {

// What typing in a combo box offers besides the list.
enum class Matches {
    Listed,  // the matching items in a popup list, never filled into the box
    None,    // nothing: no completion at all
};

// An editable combo box with the items in order, showing no item and an
// empty text; typing never adds to the list.
QComboBox *combo(const QStringList &items, Matches matches, QWidget *parent);

// Year, "-" (the label dash) and month on one line, pushed to the left.
QHBoxLayout *datePair(QWidget *year, QLabel *dash, QWidget *month);

// The text of a line box, the edit text of a combo box, or the text of a
// multi-line box (line breaks as "\n", every other character as typed).
QString text(const QWidget *control);
// Sets it; the empty text leaves a combo box with no item selected.
void setText(QWidget *control, const QString &text);
// Calls changed whenever the control's text changes.
void onChange(QWidget *control, QObject *context, const std::function<void()> &changed);

// Shows the control where it is (the page of every tab control it is on)
// and gives it the focus.
void reveal(QWidget *control);

// Enter or Return on a focused push button of window presses it.
void enterPressesButtons(QWidget *window);
// Empties it as the user's select-all and delete does (a line box can undo it).
void empty(QWidget *control);

}  // namespace EntryControls
