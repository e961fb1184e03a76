#pragma once
// Helpers for driving the summary windows through their controls.

#include "common/dialoganswerer.h"
#include "common/fixture.h"
#include "common/widgets.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace SummaryTesting {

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

// Clicks a button that must show no box at all; also a disabled one, as a
// user's click on it, which must do nothing.
inline bool clickExpectingNoBox(QWidget *window, const QString &name)
{
    DialogAnswerer answer;
    QTest::mouseClick(button(window, name), Qt::LeftButton);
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
