/*
 * Builds the detail windows' input controls from the config's table and answers EntryForm's calls
 * on them. build makes one group box per frame caption, each with a four-column grid (label,
 * input, label, input), creates that frame's inputs at their config index in m_inputs, then places
 * labels and inputs, and finally aligns the label columns across frames. The later calls (clear,
 * firstFailedCheck, values, number) all read those inputs by index, so build has to run before
 * them. Index 0 is taken as the project number box throughout.
 */
#include "entrytable.h"

#include "entrycontrols.h"

#include "store/values.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

using Control = EntryForm::Control;
using Check = EntryForm::Check;

namespace {
// The label columns line up from frame to frame.
void lineUpLabelColumns(const QList<QGroupBox *> &frames)
{
    // Slot 0 holds the widest label of grid column 0 (left side), slot 1 that of column 2 (right
    // side); col / 2 maps a label's column to its slot.
    int labelWidth[2] = {0, 0};
    for (QGroupBox *frame : std::as_const(frames))
        if (auto *grid = qobject_cast<QGridLayout *>(frame->layout()))
            for (int k = 0; k < grid->count(); ++k) {
                int r, col, rs, cs;
                grid->getItemPosition(k, &r, &col, &rs, &cs);
                if (auto *l = qobject_cast<QLabel *>(grid->itemAt(k)->widget()); l && (col == 0 || col == 2))
                    labelWidth[col / 2] = std::max(labelWidth[col / 2], l->sizeHint().width());
            }
    for (QGroupBox *frame : std::as_const(frames))
        if (auto *grid = qobject_cast<QGridLayout *>(frame->layout())) {
            // Giving every grid the widest label as its minimum makes inputs start at the same x
            // in each frame: left labels 60 and 84 px wide give both frames a left label column of
            // at least 84.
            grid->setColumnMinimumWidth(0, labelWidth[0]);
            grid->setColumnMinimumWidth(2, labelWidth[1]);
        }
}
}  // namespace

EntryTable::EntryTable(const EntryForm::Config &config) : m_config(config) {}

void EntryTable::build(QWidget *window, QVBoxLayout *outer)
{
    const QFontMetrics fm(window->font());
    // A normal box fits eleven wide characters plus 12 px of padding; year and month boxes below
    // fit five and three digits plus 14 px.
    const int boxWidth = fm.horizontalAdvance(QString(11, QChar(0x4E2D))) + 12;
    const int yearWidth = fm.horizontalAdvance(QStringLiteral("00000")) + 14;
    const int monthWidth = fm.horizontalAdvance(QStringLiteral("000")) + 14;

    // Labels are numbered across all frames in creation order, the "-" separators included.
    int labelNo = 0;
    auto newLabel = [&](const QString &text, QWidget *parent) {
        auto *l = new QLabel(text, parent);
        l->setObjectName(QStringLiteral("Label%1").arg(++labelNo));
        return l;
    };

    QList<QGroupBox *> frames;
    // Sized to every control up front, so each input can be stored at its config index whatever
    // frame it belongs to.
    m_inputs.resize(m_config.controls.size());
    for (int f = 0; f < m_config.frameCaptions.size(); ++f) {
        auto *frame = new QGroupBox(m_config.frameCaptions.at(f), window);
        frame->setObjectName(QStringLiteral("Frame%1").arg(f + 1));
        frames << frame;
        auto *grid = new QGridLayout(frame);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(10);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
        // The controls of this frame first, then their places.
        for (int i = 0; i < m_config.controls.size(); ++i) {
            const Control &c = m_config.controls.at(i);
            if (c.frame != f)
                continue;
            QWidget *input = nullptr;
            if (c.kind == Control::Kind::Combo) {
                // Pick an item or type any text.
                input = EntryControls::combo(c.items, EntryControls::Matches::Listed, frame);
                input->setMinimumWidth(boxWidth);
            } else {
                auto *edit = new QLineEdit(frame);
                if (c.narrow)
                    edit->setFixedWidth(std::max(yearWidth, edit->minimumSizeHint().width()));
                else if (c.afterDash)
                    edit->setFixedWidth(std::max(monthWidth, edit->minimumSizeHint().width()));
                else
                    edit->setMinimumWidth(boxWidth);
                input = edit;
            }
            input->setObjectName(c.name);
            m_inputs[i] = input;
        }
        for (int i = 0; i < m_config.controls.size(); ++i) {
            const Control &c = m_config.controls.at(i);
            // A month box gets no label and no cell of its own.
            if (c.frame != f || c.afterDash)
                continue;  // a month box goes beside its year box
            QWidget *input = m_inputs.at(i);
            QLabel *label = newLabel(c.label, frame);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setBuddy(input);
            // The fixed width is the longer of the two halves plus 4 px, so word wrap breaks the
            // label near character labelBreak.
            if (c.labelBreak > 0) {
                label->setWordWrap(true);
                const int w = std::max(fm.horizontalAdvance(c.label.left(c.labelBreak)),
                                       fm.horizontalAdvance(c.label.mid(c.labelBreak)));
                label->setFixedWidth(w + 4);
            }
            // Side 0 uses columns 0 and 1, side 1 columns 2 and 3, the input columns being the
            // ones stretched above.
            const int col = c.side * 2;
            grid->addWidget(label, c.row, col);
            // A control followed directly by an afterDash control is its year box; both go into
            // one cell with a "-" label between them, so the config must list the month box right
            // after its year box.
            if (i + 1 < m_config.controls.size() && m_config.controls.at(i + 1).afterDash)
                grid->addLayout(EntryControls::datePair(input, newLabel(QStringLiteral("-"), frame), m_inputs.at(i + 1)),
                                c.row, col + 1);
            else
                grid->addWidget(input, c.row, col + 1);
        }
        outer->addWidget(frame);
    }
    lineUpLabelColumns(frames);
}

QWidget *EntryTable::orderTabs()
{
    // Frame by frame, row by row, left to right.
    QVector<int> order(m_config.controls.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // stable_sort keeps config order among controls sharing frame, row and side, such as a year
    // box and the month box beside it.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        const Control &x = m_config.controls.at(a);
        const Control &y = m_config.controls.at(b);
        return std::make_tuple(x.frame, x.row, x.side) < std::make_tuple(y.frame, y.row, y.side);
    });
    QWidget *prev = nullptr;
    for (int i : order) {
        if (prev)
            QWidget::setTabOrder(prev, m_inputs.at(i));
        prev = m_inputs.at(i);
    }
    // The last control in tab order, or nullptr when the config has no controls.
    return prev;
}

QString EntryTable::text(int index) const
{
    return EntryControls::text(m_inputs.at(index));
}

int EntryTable::indexOf(const QString &name) const
{
    for (int i = 0; i < m_config.controls.size(); ++i)
        if (m_config.controls.at(i).name == name)
            return i;
    return -1;
}

void EntryTable::clear(bool keepNumber)
{
    // The project number box is the first control.
    for (int i = keepNumber ? 1 : 0; i < m_inputs.size(); ++i)
        EntryControls::empty(m_inputs.at(i));
}

QString EntryTable::firstFailedCheck(QWidget **where) const
{
    for (const Check &check : std::as_const(m_config.checks)) {
        // The first control the check finds wanting.
        QWidget *wanting = nullptr;
        // controls[0] is read as the year box and controls[1] as the month box; the year is tested
        // first, so when both are too long only the year box is reported.
        if (check.kind == Check::Kind::DateLengths) {
            const int year = indexOf(check.controls.at(0));
            const int month = indexOf(check.controls.at(1));
            if (Values::formLength(text(year)) > 4)
                wanting = m_inputs.at(year);
            else if (Values::formLength(text(month)) > 2)
                wanting = m_inputs.at(month);
        } else {
            // The !wanting test keeps the first empty control in the check's own order.
            for (const QString &name : check.controls)
                if (!wanting && text(indexOf(name)).isEmpty())
                    wanting = m_inputs.at(indexOf(name));
        }
        if (wanting) {
            if (where)
                *where = wanting;
            return check.message;
        }
    }
    return QString();
}

QList<QWidget *> EntryTable::inputs() const
{
    return QList<QWidget *>(m_inputs.cbegin(), m_inputs.cend());
}

bool EntryTable::values(QVector<Value> *out, QString *error)
{
    out->clear();
    for (int i = 0; i < m_config.controls.size(); ++i) {
        const Control &c = m_config.controls.at(i);
        const QString t = text(i);
        switch (c.write) {
        case Control::Write::Always:
            // The empty text, never null.
            out->append({c.column, t.isEmpty() ? QStringLiteral("") : t});
            break;
        case Control::Write::IfNotEmpty:
            if (!t.isEmpty())
                out->append({c.column, t});
            break;
        case Control::Write::NumberIfNotEmpty:
            if (!t.isEmpty()) {
                // A text that does not read as a number stops the whole list: the message names
                // the column and the reason, the box gets the focus, and out is emptied so no
                // partial list reaches the caller.
                const Values::Reading r = Values::numericReading(t);
                if (!r.ok) {
                    *error = QStringLiteral("“%1”：%2").arg(c.column, r.error);
                    m_inputs.at(i)->setFocus();
                    out->clear();
                    return false;
                }
                out->append({c.column, r.value});
            }
            break;
        }
    }
    return true;
}

QString EntryTable::number() const
{
    // The number is stored exactly as typed in the first control, with no numeric reading.
    return text(0);
}

QWidget *EntryTable::numberControl() const
{
    return m_inputs.constFirst();
}

QWidget *EntryTable::firstControl() const
{
    return m_inputs.constFirst();
}
