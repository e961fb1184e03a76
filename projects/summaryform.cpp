/*
 * Builds a tabbed form from the SummaryFields tables, with one tab per page and one group box per
 * frame. The created controls are kept in m_controls by field index, so every other method
 * addresses a control by its position in fields(). Values pass through storedText and
 * setStoredText, which convert the line breaks of multi-line boxes to and from the stored form.
 * firstFailedCheck, assignments, load and untouchedColumns all loop over fields() in order on top
 * of those two. load records a snapshot that untouchedColumns compares against, and clear drops
 * it. An event filter and two shortcuts let Tab, Shift+Tab and Ctrl+PageUp/PageDown cross from
 * page to page.
 */
#include "summaryform.h"

#include "details/entrycontrols.h"
#include "store/values.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include <limits>

using namespace SummaryFields;

namespace {
// Creates the widget for one field according to its Widget value and gives it the field's
// objectName.
QWidget *makeControl(const Field &f, QWidget *parent)
{
    QWidget *w = nullptr;
    switch (f.widget) {
    case Widget::Line: {
        auto *e = new QLineEdit(parent);
        // No length limit on the box: the checks tell the user what is too long.
        e->setMaxLength(std::numeric_limits<int>::max());
        // Fixed widths keep a year/month pair compact. Number boxes get a modest minimum width and
        // text boxes a wide one.
        if (f.kind == Schema::Kind::Year)
            e->setFixedWidth(64);
        else if (f.kind == Schema::Kind::Month)
            e->setFixedWidth(44);
        else if (f.kind == Schema::Kind::Number)
            e->setMinimumWidth(90);
        else
            e->setMinimumWidth(420);
        w = e;
        break;
    }
    case Widget::Multi: {
        auto *e = new QPlainTextEdit(parent);
        // Tab moves the focus instead of inserting a tab character, so a long text that ends a
        // page still lets eventFilter take Tab to the next page.
        e->setTabChangesFocus(true);
        w = e;
        break;
    }
    case Widget::Combo: {
        // The edit text is stored as typed: no completion, nothing added to the list.
        w = EntryControls::combo(comboItems(f.objectName), EntryControls::Matches::None, parent);
        w->setMinimumWidth(420);
        break;
    }
    }
    // Every case of the switch sets w. A Widget value added without a case would leave it null
    // here.
    w->setObjectName(f.objectName);
    return w;
}
}  // namespace

SummaryForm::SummaryForm(Variant variant, QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("SSTab1"));
    // Ten pages: narrow tabs, so that every caption shows at the window's size.
    QFont tabFont = tabBar()->font();
    // Scales the tab font, for example from 10 pt to 8.5 pt.
    tabFont.setPointSizeF(tabFont.pointSizeF() * 0.85);
    tabBar()->setFont(tabFont);
    // Both vectors are sized before buildPage, because buildFrame stores into them by field index.
    // Entries of fields that have no count stay null.
    m_controls.resize(fields().size());
    m_counts.resize(fields().size());
    for (int p = 0; p < pages().size(); ++p)
        buildPage(p, variant);
    setCurrentIndex(0);

    // The live counts of the long texts.
    for (int i = 0; i < m_counts.size(); ++i)
        if (m_counts.at(i)) {
            // Each count label is updated on every change. It is also filled once right away, so
            // it shows "used/limit" before any edit.
            EntryControls::onChange(m_controls.at(i), this, [this, i] { updateCount(i); });
            updateCount(i);
        }

    // Moving from page to page by the keyboard.
    m_firstOfPage.fill(-1, pages().size());
    m_lastOfPage.fill(-1, pages().size());
    for (int i = 0; i < fields().size(); ++i) {
        const int page = frames().at(fields().at(i).frame).page;
        if (m_firstOfPage.at(page) < 0)
            m_firstOfPage[page] = i;
        m_lastOfPage[page] = i;
    }
    for (int p = 0; p < pages().size(); ++p) {
        // Only the boundary boxes of each page are watched, because eventFilter acts only on them.
        m_controls.at(m_firstOfPage.at(p))->installEventFilter(this);
        m_controls.at(m_lastOfPage.at(p))->installEventFilter(this);
    }
    // Ctrl+PageDown and Ctrl+PageUp flip pages. The WidgetWithChildrenShortcut context makes them
    // fire only while the focus is inside this form.
    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
    auto *previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
    for (QShortcut *s : {next, previous})
        s->setContext(Qt::WidgetWithChildrenShortcut);
    // goToPage wraps, so Ctrl+PageDown on the last page goes to the first page.
    connect(next, &QShortcut::activated, this, [this] { goToPage(currentIndex() + 1); });
    connect(previous, &QShortcut::activated, this, [this] { goToPage(currentIndex() - 1); });
}

void SummaryForm::goToPage(int page, bool last)
{
    // Adding count() before the modulo maps -1 to the last page. With 10 pages, -1 becomes 9 and
    // 10 becomes 0. count() is never zero here, since the constructor adds a tab for every page.
    page = (page + count()) % count();
    setCurrentIndex(page);
    // With TabFocusReason a line edit selects its whole text, as it does when reached by Tab.
    m_controls.at(last ? m_lastOfPage.at(page) : m_firstOfPage.at(page))->setFocus(Qt::TabFocusReason);
}

bool SummaryForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is ignored, so a Tab reported with that modifier still counts as a plain
        // Tab.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool forward = key->key() == Qt::Key_Tab && mods == Qt::NoModifier;
        // Qt usually delivers Shift+Tab as Backtab, so both forms are accepted.
        const bool backward = key->key() == Qt::Key_Backtab
                              || (key->key() == Qt::Key_Tab && mods == Qt::ShiftModifier);
        const int page = currentIndex();
        // Only the last box of the current page passes Tab on. On the last page nothing happens
        // here, so Tab keeps Qt's normal focus order and does not wrap as the shortcuts do.
        if (forward && page + 1 < count() && watched == m_controls.at(m_lastOfPage.at(page))) {
            goToPage(page + 1);
            // Consuming the key keeps Qt from also moving the focus in its own order.
            return true;
        }
        if (backward && page > 0 && watched == m_controls.at(m_firstOfPage.at(page))) {
            goToPage(page - 1, true);
            return true;
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

void SummaryForm::updateCount(int field)
{
    // Measures the stored text with Values::formLength and compares it with the field's limit, the
    // same text and measure that firstFailedCheck uses, so the label and the check agree.
    QLabel *label = m_counts.at(field);
    const int limit = fields().at(field).limit;
    const int used = Values::formLength(storedText(field));
    label->setText(QStringLiteral("%1/%2").arg(used).arg(limit));
    // The palette is copied from the parent on every update, so a count that drops back to the
    // limit loses its red. For example, 251/250 is red and 250/250 is in the normal colour.
    QPalette pal = label->parentWidget()->palette();
    if (used > limit)
        pal.setColor(QPalette::WindowText, QColor(Qt::red));
    label->setPalette(pal);
}

void SummaryForm::reveal(QWidget *control)
{
    EntryControls::reveal(control);
}

void SummaryForm::buildPage(int page, Variant variant)
{
    // Looks through all frames in table order and builds those that belong to this page.
    auto *pageWidget = new QWidget;
    auto *pageLayout = new QVBoxLayout(pageWidget);
    bool expanding = false;
    for (int fr = 0; fr < frames().size(); ++fr) {
        if (frames().at(fr).page != page)
            continue;
        bool frameHasMulti = false;
        QGroupBox *box = buildFrame(fr, variant, pageWidget, &frameHasMulti);
        // A frame holding a multi-line box gets stretch 1 and shares the height left over; the
        // other frames get 0.
        pageLayout->addWidget(box, frameHasMulti ? 1 : 0);
        expanding = expanding || frameHasMulti;
    }
    // Without a multi-line frame, a trailing stretch keeps the frames at the top of the page.
    if (!expanding)
        pageLayout->addStretch(1);
    // Tabs are added in page order, so a tab index equals its page index. assignments relies on
    // this through tabText and setCurrentIndex.
    addTab(pageWidget, pageCaption(page, variant));
}

// One frame of a page, its fields placed pair by pair; frameHasMulti tells
// whether it holds a text of many lines (the frame then takes the room left).
QGroupBox *SummaryForm::buildFrame(int fr, Variant variant, QWidget *pageWidget, bool *frameHasMulti)
{
    // The grid has 2 × pairsPerRow columns: labels go in even columns and controls in odd ones.
    const Frame &frame = frames().at(fr);
    auto *box = new QGroupBox(frameCaption(fr, variant), pageWidget);
    // Object names run Frame1 to Frame16, one more than the frame index.
    box->setObjectName(QStringLiteral("Frame%1").arg(fr + 1));
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    int row = 0;
    if (!frame.note.isEmpty()) {
        auto *note = new QLabel(frame.note, box);
        // The note spans the whole row, aligned right. For frame 2 with 3 pairs it takes row 0
        // across 6 columns, and the fields start on row 1.
        grid->addWidget(note, row++, 0, 1, 2 * frame.pairsPerRow, Qt::AlignRight);
    }
    int col = 0;
    *frameHasMulti = false;
    for (int i = 0; i < fields().size(); ++i) {
        const Field &f = fields().at(i);
        if (f.frame != fr || f.followsPrevious)
            continue;  // a month is placed with its year
        QWidget *c = makeControl(f, box);
        // The control is stored at its field index, which storedText, the checks and the focus
        // moves all use.
        m_controls[i] = c;
        if (f.widget == Widget::Multi) {
            *frameHasMulti = true;
            // A multi-line box starts on a fresh row when pairs already sit on the current one. In
            // frame 8 the three numbers fill row 0 and wrap col to 0, so the conclusion text
            // starts on row 1 without a further bump.
            if (col != 0) {
                ++row;
                col = 0;
            }
            // A count label is made only when there is a limit; every long text in the table has
            // 250.
            QLabel *count = nullptr;
            if (f.limit > 0) {
                count = new QLabel(box);
                count->setObjectName(countName(f.objectName));
                m_counts[i] = count;
            }
            if (!f.label.isEmpty()) {
                auto *label = new QLabel(f.label, box);
                label->setBuddy(c);
                grid->addWidget(label, row, 0, 1, 2 * frame.pairsPerRow);
            }
            // The count shares the label's row and span, aligned right.
            if (count)
                grid->addWidget(count, row, 0, 1, 2 * frame.pairsPerRow, Qt::AlignRight);
            // The row advances only when a label or a count used it. The long texts of pages 6 to
            // 10 have no label but still get a row for their count.
            if (count || !f.label.isEmpty())
                ++row;
            grid->addWidget(c, row++, 0, 1, 2 * frame.pairsPerRow);
            continue;
        }
        auto *label = new QLabel(f.label, box);
        label->setBuddy(c);
        grid->addWidget(label, row, 2 * col, Qt::AlignRight | Qt::AlignVCenter);
        // A year followed by its month fills one control column with a "YYYY - MM" layout. In
        // frame 3, with 3 pairs per row, the three date pairs therefore fill a single row.
        if (f.kind == Schema::Kind::Year && i + 1 < fields().size() && fields().at(i + 1).followsPrevious) {
            // The month behind its year: "YYYY" - "MM".
            QWidget *month = makeControl(fields().at(i + 1), box);
            // The month's control is stored here, because the loop skips its own entry.
            m_controls[i + 1] = month;
            grid->addLayout(EntryControls::datePair(c, new QLabel(QStringLiteral("-"), box), month), row,
                            2 * col + 1);
        } else if (f.kind == Schema::Kind::Text) {
            // Names and titles: wide enough to read, not the whole page.
            c->setMaximumWidth(480);
            grid->addWidget(c, row, 2 * col + 1, Qt::AlignLeft | Qt::AlignVCenter);
        } else {
            grid->addWidget(c, row, 2 * col + 1);
        }
        // Wraps to a new row after pairsPerRow pairs.
        if (++col == frame.pairsPerRow) {
            col = 0;
            ++row;
        }
    }
    // Only the control columns stretch, and they stretch equally; the label columns keep their
    // natural width.
    for (int k = 0; k < frame.pairsPerRow; ++k)
        grid->setColumnStretch(2 * k + 1, 1);
    return box;
}

void SummaryForm::clear()
{
    // Each control is emptied through setStoredText. Clearing the snapshot makes untouchedColumns
    // return an empty list until the next load.
    for (int i = 0; i < m_controls.size(); ++i)
        setStoredText(i, QString());
    m_loadedText.clear();
    m_filledByLoad.clear();
}

QString SummaryForm::storedText(int i) const
{
    QWidget *w = m_controls.at(i);
    // qobject_cast picks out the multi-line boxes; every other control is read through
    // EntryControls::text.
    if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
        // The raw text keeps what was typed (a no-break space stays one);
        // only the paragraph and line separators become line breaks.
        QString t = m->document()->toRawText();
        t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        t.replace(QChar::LineSeparator, QLatin1Char('\n'));
        // After the separators become "\n", they are turned into the stored line breaks.
        return Values::toStoredLineBreaks(t);
    }
    return EntryControls::text(w);
}

void SummaryForm::setStoredText(int i, const QString &text)
{
    QWidget *w = m_controls.at(i);
    // Converts the stored line breaks back before the text goes into a multi-line box.
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        m->setPlainText(Values::fromStoredLineBreaks(text));
    else
        EntryControls::setText(w, text);
}

QString SummaryForm::firstFailedCheck(QWidget **where) const
{
    const QVector<Field> &fs = fields();
    // Records the failing control only when the caller passed a place for it, so where may be
    // null.
    auto failed = [&](int i, const QString &message) {
        if (where)
            *where = m_controls.at(i);
        return message;
    };
    // Two passes. Every required box is tested for emptiness before any length is measured, so an
    // empty project number is reported even when a later box is too long.
    for (int i = 0; i < fs.size(); ++i)
        if (fs.at(i).required && storedText(i).isEmpty())
            return failed(i, kMissingRequired);
    // Only fields with a limit above 0 are measured. The first box over its limit returns that
    // field's own message.
    for (int i = 0; i < fs.size(); ++i)
        if (fs.at(i).limit > 0 && Values::formLength(storedText(i)) > fs.at(i).limit)
            return failed(i, fs.at(i).tooLong);
    // An empty string means every check passed.
    return QString();
}

bool SummaryForm::assignments(QVector<Assignment> *out, QString *error, const QStringList &skip)
{
    // out is emptied at the start and again on failure, so the caller never receives a partial
    // list.
    out->clear();
    const QVector<Field> &fs = fields();
    for (int i = 0; i < fs.size(); ++i) {
        const Field &f = fs.at(i);
        // A skipped column is neither read nor checked as a number.
        if (skip.contains(f.column))
            continue;
        const QString text = storedText(i);
        // An empty control adds no assignment, so its column is left out of the write rather than
        // set to empty.
        if (text.isEmpty())
            continue;
        if (f.kind != Schema::Kind::Number) {
            out->append({f.column, text});
            continue;
        }
        // The numeric reading decides both refusal and the value written. Text columns keep the
        // typed text.
        const Values::Reading r = Values::numericReading(text);
        if (!r.ok) {
            // Name the box by its label, frame and page, as the user sees them.
            QString label = f.label.trimmed();
            while (label.endsWith(QStringLiteral("：")) || label.endsWith(QLatin1Char(':')))
                label.chop(1);
            const Frame &frame = frames().at(f.frame);
            // tabText(frame.page) works because tab index equals page index, and it gives the
            // caption of this form's variant.
            QString where = tabText(frame.page);
            if (!frame.caption.isEmpty())
                where += QStringLiteral("，") + frame.caption;
            *error = QStringLiteral("“%1”（%2）：%3\n请修改后再确认。").arg(label.trimmed(), where, r.error);
            // Shows the page and focuses the box, so the user sees the value the message refers
            // to.
            setCurrentIndex(frames().at(f.frame).page);
            m_controls.at(i)->setFocus();
            out->clear();
            return false;
        }
        out->append({f.column, r.value});
    }
    return true;
}

void SummaryForm::load(const QStringList &names, const QVector<QVariant> &values)
{
    const QVector<Field> &fs = fields();
    // Only columns found in names, with an index inside values and a value that is not blank, are
    // applied. Every other control keeps its current text, so loading over a filled form mixes old
    // and new text.
    QVector<bool> filled(fs.size(), false);
    for (int i = 0; i < fs.size(); ++i) {
        const int at = names.indexOf(fs.at(i).column);
        if (at < 0 || at >= values.size())
            continue;
        const QVariant &v = values.at(at);
        if (Values::isBlank(v))
            continue;
        setStoredText(i, Values::valueText(v));
        filled[i] = true;
    }
    // filled marks the controls that this load set.
    m_filledByLoad = filled;
    // The snapshot is read back through storedText after setting, so it matches what
    // untouchedColumns later reads, even where a control altered the text when it was set.
    m_loadedText.resize(fs.size());
    for (int i = 0; i < fs.size(); ++i)
        m_loadedText[i] = storedText(i);
}

QStringList SummaryForm::untouchedColumns() const
{
    QStringList columns;
    const QVector<Field> &fs = fields();
    // The sizes differ only when there has been no load since construction or since clear(), and
    // then the result is empty.
    if (m_loadedText.size() != fs.size())
        return columns;
    for (int i = 0; i < fs.size(); ++i) {
        const QString now = storedText(i);
        // A column counts when its text still equals the snapshot and either the load filled it or
        // it is empty. A control that the load skipped but that still held older text is left out
        // even if unchanged.
        if (now == m_loadedText.at(i) && (m_filledByLoad.at(i) || now.isEmpty()))
            columns << fs.at(i).column;
    }
    return columns;
}
