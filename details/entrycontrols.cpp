#include "entrycontrols.h"

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace EntryControls {

QComboBox *combo(const QStringList &items, Matches matches, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    // Either way what the user typed is what is written.
    if (matches == Matches::Listed)
        c->completer()->setCompletionMode(QCompleter::PopupCompletion);
    else
        c->setCompleter(nullptr);
    c->addItems(items);
    setText(c, QString());
    return c;
}

QHBoxLayout *datePair(QWidget *year, QLabel *dash, QWidget *month)
{
    auto *pair = new QHBoxLayout;
    pair->setSpacing(4);
    pair->addWidget(year);
    pair->addWidget(dash);
    pair->addWidget(month);
    pair->addStretch(1);
    return pair;
}

QString text(const QWidget *control)
{
    if (auto *c = qobject_cast<const QComboBox *>(control))
        return c->currentText();
    if (auto *e = qobject_cast<const QLineEdit *>(control))
        return e->text();
    return QString();
}

void setText(QWidget *control, const QString &text)
{
    if (auto *c = qobject_cast<QComboBox *>(control)) {
        if (text.isEmpty())
            c->setCurrentIndex(-1);
        c->setEditText(text);
    } else if (auto *e = qobject_cast<QLineEdit *>(control)) {
        e->setText(text);
    }
}

void empty(QWidget *control)
{
    if (auto *e = qobject_cast<QLineEdit *>(control))
        e->clear();
    else
        setText(control, QString());
}

}  // namespace EntryControls
