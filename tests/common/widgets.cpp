/*
 * Finds a window's controls by objectName, then types into them or reads them. Each helper works
 * by checking whether the control is a line edit, a plain text edit or a combo box.
 */
#include "common/widgets.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

QWidget *control(QWidget *window, const QString &name)
{
    auto *w = window->findChild<QWidget *>(name);
    // qFatal aborts the whole test program, not only the current test function.
    if (!w)
        qFatal("no control %s", qPrintable(name));
    return w;
}

QPushButton *button(QWidget *window, const QString &name)
{
    auto *b = window->findChild<QPushButton *>(name);
    if (!b)
        qFatal("no button %s", qPrintable(name));
    return b;
}

void click(QWidget *window, const QString &name)
{
    auto *b = window->findChild<QPushButton *>(name);
    // QVERIFY2 and QFAIL return only from this helper; the calling test function goes on after a
    // failure here.
    QVERIFY2(b, qPrintable(QStringLiteral("no button ") + name));
    QVERIFY2(b->isEnabled(), qPrintable(name + QStringLiteral(" is disabled")));
    QTest::mouseClick(b, Qt::LeftButton);
}

void type(QWidget *window, const QString &name, const QString &text)
{
    QWidget *w = control(window, name);
    // A combo box takes the text in its edit field; its item list is left unchanged.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        m->setPlainText(text);
    else if (auto *c = qobject_cast<QComboBox *>(w))
        c->setEditText(text);
    else
        QFAIL(qPrintable(name + QStringLiteral(" takes no typing")));
}

QString shown(QWidget *window, const QString &name)
{
    QWidget *w = control(window, name);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    // A sentinel that no control in these tests is expected to show.
    return QStringLiteral("<none>");
}
