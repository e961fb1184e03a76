#pragma once
// Driving a window through its controls, found by objectName.

#include <QPushButton>
#include <QString>
#include <QWidget>

// A child widget by objectName, or null when there is none.
template <typename T = QPushButton>
T *child(QWidget *window, const QString &name)
{
    return window->findChild<T *>(name);
}

// A control by objectName; stops the test program when there is none.
QWidget *control(QWidget *window, const QString &name);

// A push button by objectName; stops the test program when there is none.
QPushButton *button(QWidget *window, const QString &name);

// Clicks a button the way a user does: the test fails when the button is
// missing or disabled. Dialogs it opens are answered by a DialogAnswerer.
void click(QWidget *window, const QString &name);

// Types into a text box, a multi-line box or a combo box's edit field; the
// test fails when the control is none of these.
void type(QWidget *window, const QString &name, const QString &text);

// What a text box, multi-line box or combo box shows (a multi-line box with
// "\n" line breaks); "<none>" for any other control.
QString shown(QWidget *window, const QString &name);
