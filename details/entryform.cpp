#include "entryform.h"

#include "shell/dialogs.h"
#include "store/database.h"
#include "store/recordset.h"
#include "store/values.h"

#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

#include <sys/stat.h>

const QString EntryForm::kConfirmCaption = QStringLiteral("确认输入");
const QString EntryForm::kRedoCaption = QStringLiteral("重新输入");
const QString EntryForm::kStoredMessage = QStringLiteral("该信息已被成功添加！");

namespace {

QString notStoredText(const QString &reason)
{
    return QStringLiteral("该信息未能添加。\n%1\n\n输入的内容仍然保留，排除问题后可以再次“确认输入”。")
        .arg(reason);
}

}  // namespace

EntryForm::EntryForm(const Config &config, const AppPaths &paths, QWidget *parent)
    : QWidget(parent), m_config(config), m_paths(paths)
{
    setObjectName(m_config.className);
    setWindowTitle(m_config.caption);
    QFont song(QStringLiteral("宋体"));
    song.setPointSize(12);
    setFont(song);
    build();

    // Load: the window's own connection and record set, then Ready.
    QString error;
    if (!ensureStore(&error)) {
        // Tell the user once the window is on the screen; typing stays
        // possible, and Confirm tries to open the file again.
        QTimer::singleShot(0, this, [this, error] {
            Dialogs::error(this, QStringLiteral("%1\n\n窗口仍可输入信息，“确认输入”时将再次尝试打开数据库文件。")
                                     .arg(error));
        });
    }
    setState(State::Ready);
}

EntryForm::~EntryForm() = default;

void EntryForm::build()
{
    const QFontMetrics fm(font());
    const int boxWidth = fm.horizontalAdvance(QString(11, QChar(0x4E2D))) + 12;
    const int yearWidth = fm.horizontalAdvance(QStringLiteral("00000")) + 14;
    const int monthWidth = fm.horizontalAdvance(QStringLiteral("000")) + 14;

    auto *outer = new QVBoxLayout(this);
    int labelNo = 0;
    auto newLabel = [&](const QString &text, QWidget *parent) {
        auto *l = new QLabel(text, parent);
        l->setObjectName(QStringLiteral("Label%1").arg(++labelNo));
        return l;
    };

    m_inputs.resize(m_config.controls.size());
    for (int f = 0; f < m_config.frameCaptions.size(); ++f) {
        auto *frame = new QGroupBox(m_config.frameCaptions.at(f), this);
        frame->setObjectName(QStringLiteral("Frame%1").arg(f + 1));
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
                // Pick an item or type any text; typing never adds to the list.
                auto *combo = new QComboBox(frame);
                combo->setEditable(true);
                combo->setInsertPolicy(QComboBox::NoInsert);
                // Matching items are offered in a list, never filled into
                // the box: what the user typed is what is written.
                combo->completer()->setCompletionMode(QCompleter::PopupCompletion);
                combo->addItems(c.items);
                combo->setCurrentIndex(-1);
                combo->setEditText(QString());
                combo->setMinimumWidth(boxWidth);
                input = combo;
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
            if (c.frame != f || c.afterDash)
                continue;  // a month box goes beside its year box
            QWidget *input = m_inputs.at(i);
            QLabel *label = newLabel(c.label, frame);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setBuddy(input);
            if (c.labelBreak > 0) {
                label->setWordWrap(true);
                const int w = std::max(fm.horizontalAdvance(c.label.left(c.labelBreak)),
                                       fm.horizontalAdvance(c.label.mid(c.labelBreak)));
                label->setFixedWidth(w + 4);
            }
            const int col = c.side * 2;
            grid->addWidget(label, c.row, col);
            if (i + 1 < m_config.controls.size() && m_config.controls.at(i + 1).afterDash) {
                // Year, "-", month on one line.
                auto *cell = new QHBoxLayout;
                cell->setSpacing(4);
                cell->addWidget(input);
                cell->addWidget(newLabel(QStringLiteral("-"), frame));
                cell->addWidget(m_inputs.at(i + 1));
                cell->addStretch(1);
                grid->addLayout(cell, c.row, col + 1);
            } else {
                grid->addWidget(input, c.row, col + 1);
            }
        }
        outer->addWidget(frame);
    }

    // The label columns line up from frame to frame.
    const QList<QGroupBox *> frames = findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly);
    int labelWidth[2] = {0, 0};
    for (QGroupBox *frame : frames)
        if (auto *grid = qobject_cast<QGridLayout *>(frame->layout()))
            for (int k = 0; k < grid->count(); ++k) {
                int r, col, rs, cs;
                grid->getItemPosition(k, &r, &col, &rs, &cs);
                if (auto *l = qobject_cast<QLabel *>(grid->itemAt(k)->widget()); l && (col == 0 || col == 2))
                    labelWidth[col / 2] = std::max(labelWidth[col / 2], l->sizeHint().width());
            }
    for (QGroupBox *frame : frames)
        if (auto *grid = qobject_cast<QGridLayout *>(frame->layout())) {
            grid->setColumnMinimumWidth(0, labelWidth[0]);
            grid->setColumnMinimumWidth(2, labelWidth[1]);
        }

    // The buttons, left to right, in a frame of their own.
    auto *buttons = new QGroupBox(this);
    buttons->setObjectName(QStringLiteral("Frame%1").arg(m_config.frameCaptions.size() + 1));
    auto *row = new QHBoxLayout(buttons);
    row->addStretch(1);
    m_add = new QPushButton(m_config.addCaption, buttons);
    m_add->setObjectName(m_config.addName);
    m_confirm = new QPushButton(kConfirmCaption, buttons);
    m_confirm->setObjectName(QStringLiteral("CmdQrsr"));
    m_redo = new QPushButton(kRedoCaption, buttons);
    m_redo->setObjectName(QStringLiteral("CmdCxsr"));
    for (QPushButton *b : {m_add, m_confirm, m_redo}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("添加后续项目")) + 28);
        row->addWidget(b);
        row->addSpacing(24);
    }
    row->addStretch(1);
    outer->addWidget(buttons);
    outer->addStretch(1);

    connect(m_add, &QPushButton::clicked, this, &EntryForm::add);
    connect(m_confirm, &QPushButton::clicked, this, &EntryForm::confirm);
    connect(m_redo, &QPushButton::clicked, this, &EntryForm::redo);

    // Tab order: frame by frame, row by row, left to right.
    QVector<int> order(m_config.controls.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        const Control &x = m_config.controls.at(a);
        const Control &y = m_config.controls.at(b);
        return std::make_tuple(x.frame, x.row, x.side) < std::make_tuple(y.frame, y.row, y.side);
    });
    QWidget *prev = nullptr;
    for (int i : order) {
        if (prev)
            setTabOrder(prev, m_inputs.at(i));
        prev = m_inputs.at(i);
    }
    for (QPushButton *b : {m_add, m_confirm, m_redo}) {
        setTabOrder(prev, b);
        prev = b;
    }

    resize(sizeHint().expandedTo(QSize(640, 0)));
}

QString EntryForm::text(int index) const
{
    QWidget *w = m_inputs.at(index);
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    return static_cast<QLineEdit *>(w)->text();
}

int EntryForm::indexOf(const QString &name) const
{
    for (int i = 0; i < m_config.controls.size(); ++i)
        if (m_config.controls.at(i).name == name)
            return i;
    return -1;
}

void EntryForm::setState(State state)
{
    m_state = state;
    const bool entering = state == State::Entering;
    // Enable before disabling, so that the focus leaving a disabled button
    // lands on an enabled one.
    if (entering) {
        m_confirm->setEnabled(true);
        m_redo->setEnabled(true);
        m_add->setEnabled(false);
    } else {
        m_add->setEnabled(true);
        m_confirm->setEnabled(false);
        m_redo->setEnabled(false);
    }
}

void EntryForm::emptyControls(bool keepNumber)
{
    // The project number box is the first control.
    for (int i = keepNumber ? 1 : 0; i < m_inputs.size(); ++i) {
        QWidget *w = m_inputs.at(i);
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            combo->setCurrentIndex(-1);
            combo->setEditText(QString());
        } else {
            static_cast<QLineEdit *>(w)->clear();
        }
    }
}

void EntryForm::add()
{
    // A new row begins; it reaches the table only through Confirm.
    if (m_rs)
        m_rs->addNew();
    emptyControls(true);
    setState(State::Entering);
    if (m_config.addFocusesNumber)
        m_inputs.constFirst()->setFocus();
}

void EntryForm::redo()
{
    emptyControls(m_config.redoKeepsNumber);
}

bool EntryForm::runChecks()
{
    for (const Check &check : std::as_const(m_config.checks)) {
        bool ok = true;
        if (check.kind == Check::Kind::DateLengths) {
            ok = Values::formLength(text(indexOf(check.controls.at(0)))) <= 4
                 && Values::formLength(text(indexOf(check.controls.at(1)))) <= 2;
        } else {
            for (const QString &name : check.controls)
                if (text(indexOf(name)).isEmpty())
                    ok = false;
        }
        if (!ok) {
            Dialogs::notice(this, check.message);
            return false;
        }
    }
    return true;
}

void EntryForm::confirm()
{
    if (m_state != State::Entering)
        return;
    if (!runChecks())
        return;

    // What the row will hold, in the order of the controls. Nothing touches
    // the database until every value is known to be storable.
    QVector<QPair<QString, QVariant>> values;
    for (int i = 0; i < m_config.controls.size(); ++i) {
        const Control &c = m_config.controls.at(i);
        const QString t = text(i);
        switch (c.write) {
        case Control::Write::Always:
            // The empty text, never null.
            values.append({c.column, t.isEmpty() ? QStringLiteral("") : t});
            break;
        case Control::Write::IfNotEmpty:
            if (!t.isEmpty())
                values.append({c.column, t});
            break;
        case Control::Write::NumberIfNotEmpty:
            if (!t.isEmpty()) {
                const Values::Reading r = Values::numericReading(t);
                if (!r.ok) {
                    Dialogs::error(this, notStoredText(QStringLiteral("“%1”：%2").arg(c.column, r.error)));
                    m_inputs.at(i)->setFocus();
                    return;
                }
                values.append({c.column, r.value});
            }
            break;
        }
    }

    QString error;
    if (!ensureStore(&error)) {
        Dialogs::error(this, notStoredText(error));
        return;
    }
    // Assignments of an earlier attempt that failed do not carry over.
    m_rs->cancelUpdate();
    m_rs->addNew();
    for (const auto &v : std::as_const(values))
        m_rs->setValue(v.first, v.second);
    if (!m_rs->update()) {
        const QString reason = m_rs->lastError();
        // The next Confirm starts on a fresh connection: one that met a
        // read-only or damaged file keeps treating it so after it was mended.
        m_rs.reset();
        m_db.reset();
        Dialogs::error(this, notStoredText(reason));
        return;
    }
    setState(State::Ready);
    Dialogs::notice(this, kStoredMessage);
}

bool EntryForm::ensureStore(QString *error)
{
    if (m_db && m_db->isOpen() && m_rs && m_rs->isOpen() && m_db->isOnOpenedFile())
        return true;
    // First opening, or the file was missing, removed or replaced since: a
    // connection to a removed file would write where nobody finds it again.
    m_rs.reset();
    m_db.reset();
    m_db = std::make_unique<Database>(m_paths.dbPath);
    m_rs = std::make_unique<RecordSet>(*m_db);
    if (m_db->isOpen() && m_rs->open(RecordSet::Query::all(m_config.table))) {
        if (m_state == State::Entering)
            m_rs->addNew();
        return true;
    }
    *error = !m_rs->lastError().isEmpty() ? m_rs->lastError() : m_db->lastError();
    if (error->isEmpty())
        *error = QStringLiteral("无法打开数据库文件：%1").arg(m_paths.dbPath);
    m_rs->close();
    return false;
}
