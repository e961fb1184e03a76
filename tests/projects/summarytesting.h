#pragma once
// Helpers for driving the summary windows through their controls.

#include "common/dialoganswerer.h"
#include "common/fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace SummaryTesting {

inline QWidget *control(QWidget *window, const QString &name)
{
    auto *w = window->findChild<QWidget *>(name);
    if (!w)
        qWarning("no control %s", qPrintable(name));
    return w;
}

// Types into a text box, a multi-line box or a combo box's edit field.
inline void type(QWidget *window, const QString &name, const QString &text)
{
    QWidget *w = control(window, name);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        m->setPlainText(text);
    else if (auto *c = qobject_cast<QComboBox *>(w))
        c->setEditText(text);
}

// What a control shows (a multi-line box with "\n" line breaks).
inline QString shown(QWidget *window, const QString &name)
{
    QWidget *w = control(window, name);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    return QStringLiteral("<none>");
}

inline QPushButton *button(QWidget *window, const QString &name)
{
    return window->findChild<QPushButton *>(name);
}

inline void click(QWidget *window, const QString &name)
{
    QPushButton *b = button(window, name);
    if (!b) {
        qWarning("no button %s", qPrintable(name));
        return;
    }
    QTest::mouseClick(b, Qt::LeftButton);
}

// Clicks a button that shows one OK box, and returns that box.
inline SeenDialog clickExpectingBox(QWidget *window, const QString &name)
{
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(window, name);
    answer.waitUntilAnswered(2000);
    if (answer.seen().size() != 1) {
        SeenDialog none;
        none.text = QStringLiteral("<%1 boxes>").arg(answer.seen().size());
        return none;
    }
    return answer.seen().constFirst();
}

// Clicks a button that must show no box at all.
inline bool clickExpectingNoBox(QWidget *window, const QString &name)
{
    DialogAnswerer answer;
    click(window, name);
    QTest::qWait(20);
    return answer.seen().isEmpty();
}

inline QString repeat(const QString &s, int n)
{
    QString r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// One row of 项目简表 as the sqlite3 shell quotes it: every column, in order.
inline QString storedRows(const ProgramDir &dir, const QString &where = QString())
{
    QStringList cols;
    const QString names = dir.sqlite(QStringLiteral("select group_concat(name, ',') from pragma_table_info('项目简表');"));
    for (const QString &c : names.split(QLatin1Char(',')))
        cols << QStringLiteral("quote(\"%1\")").arg(c);
    return dir.sqlite(QStringLiteral("select %1 from 项目简表 %2 order by rowid;")
                          .arg(cols.join(QStringLiteral("||'|'||")), where));
}

inline int rowCount(const ProgramDir &dir)
{
    return dir.sqlite(QStringLiteral("select count(*) from 项目简表;")).toInt();
}

}  // namespace SummaryTesting
