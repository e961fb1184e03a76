/*
 * Reads, sets, empties and watches a control's text the same way whether it is a combo box, a line
 * box or a multi-line box, picking the case with qobject_cast; any other widget is ignored, and
 * text gives it an empty string. It also builds the editable combo box and the year and month row,
 * brings a control on nested tab pages into view, and makes Enter press a focused button.
 */
#include "entrycontrols.h"

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>

namespace EntryControls {

QComboBox *combo(const QStringList &items, Matches matches, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setEditable(true);
    // NoInsert keeps typed text out of the item list, so the list stays as given.
    c->setInsertPolicy(QComboBox::NoInsert);
    // Either way what the user typed is what is written.
    if (matches == Matches::Listed)
        c->completer()->setCompletionMode(QCompleter::PopupCompletion);
    else
        c->setCompleter(nullptr);
    c->addItems(items);
    // addItems selects the first item of an empty box; the empty text resets that to no item.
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
    if (auto *m = qobject_cast<const QPlainTextEdit *>(control)) {
        // The raw text keeps a no-break space a no-break space.
        QString t = m->document()->toRawText();
        // A QTextDocument keeps paragraph breaks as U+2029, which a caller would not see as "\n"
        // otherwise.
        t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        t.replace(QChar::LineSeparator, QLatin1Char('\n'));
        return t;
    }
    return QString();
}

void setText(QWidget *control, const QString &text)
{
    if (auto *c = qobject_cast<QComboBox *>(control)) {
        // Index -1 first, so that no listed item stays selected behind the empty text; a non-empty
        // text changes only the edit text, not the selected index.
        if (text.isEmpty())
            c->setCurrentIndex(-1);
        c->setEditText(text);
    } else if (auto *e = qobject_cast<QLineEdit *>(control)) {
        e->setText(text);
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(control)) {
        m->setPlainText(text);
    }
}

void onChange(QWidget *control, QObject *context, const std::function<void()> &changed)
{
    if (auto *c = qobject_cast<QComboBox *>(control))
        QObject::connect(c, &QComboBox::editTextChanged, context, [changed] { changed(); });
    else if (auto *e = qobject_cast<QLineEdit *>(control))
        QObject::connect(e, &QLineEdit::textChanged, context, [changed] { changed(); });
    else if (auto *m = qobject_cast<QPlainTextEdit *>(control))
        QObject::connect(m, &QPlainTextEdit::textChanged, context, [changed] { changed(); });
}

void reveal(QWidget *control)
{
    if (!control)
        return;
    // Outermost tab control last, so that every page on the way is current.
    QWidget *child = control;
    // child is always the widget one level below w, so when w is a tab control's stack, child is
    // the page that holds the control.
    for (QWidget *w = control->parentWidget(); w; child = w, w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w);
        auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(child) >= 0)
            tabs->setCurrentWidget(child);
    }
    control->setFocus(Qt::OtherFocusReason);
}

namespace {
class EnterPresses : public QObject
{
public:
    using QObject::QObject;
    // Only a plain or keypad Return or Enter on a push button is handled; the press is consumed
    // even when the button is disabled or unfocused, so the button's own key handling never sees
    // it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        auto *b = qobject_cast<QPushButton *>(watched);
        if (!b || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (b->isEnabled() && b->hasFocus())
            b->click();
        return true;
    }
};
}  // namespace

void enterPressesButtons(QWidget *window)
{
    // The filter is owned by the window and dies with it; only buttons that already exist when
    // this is called get it.
    auto *filter = new EnterPresses(window);
    for (QPushButton *b : window->findChildren<QPushButton *>())
        b->installEventFilter(filter);
}

void empty(QWidget *control)
{
    if (auto *e = qobject_cast<QLineEdit *>(control))
        e->clear();
    else
        setText(control, QString());
}

}  // namespace EntryControls
