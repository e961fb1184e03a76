#include "entryform.h"

#include "entrycontrols.h"
#include "entrytable.h"
#include "numberbox.h"

#include "shell/dialogs.h"
#include "shell/userstate.h"
#include "store/database.h"
#include "store/recordset.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

const QString EntryForm::kConfirmCaption = QStringLiteral("确认输入");
const QString EntryForm::kRedoCaption = QStringLiteral("重新输入");
const QString EntryForm::kStoredMessage = QStringLiteral("该信息已被成功添加！");
const QString EntryForm::kNotStored =
    QStringLiteral("该信息未能添加。\n%1\n\n输入的内容仍然保留，排除问题后可以再次“确认输入”。");
const QString EntryForm::kDraftQuestion = QStringLiteral("上次未确认的输入已保留，是否恢复？");
const QString EntryForm::kDraftNotKept = QStringLiteral("未确认的输入无法保存：%1，仍要关闭吗？");

namespace {
const QString kValues = QStringLiteral("values");
// The table's last row id when the draft was written.
const QString kAfter = QStringLiteral("after");
}

EntryForm::EntryForm(const Config &config, const AppPaths &paths, QWidget *parent)
    : EntryForm(config, std::make_unique<EntryTable>(config), paths, parent)
{
}

EntryForm::EntryForm(const Config &config, std::unique_ptr<EntryBody> body, const AppPaths &paths,
                     QWidget *parent)
    : QWidget(parent), m_config(config), m_body(std::move(body)), m_paths(paths)
{
    setObjectName(m_config.className);
    setWindowTitle(m_config.caption);
    if (m_config.songFont) {
        QFont song(QStringLiteral("宋体"));
        song.setPointSize(12);
        setFont(song);
    }
    build();

    // Load: the window's own connection and record set, then Ready.
    QString error;
    if (!ensureStore(&error)) {
        // Tell the user once the window is on the screen; typing stays
        // possible, and Add or Confirm tries to open the file again.
        if (!m_config.addOpensStore)
            error = QStringLiteral("%1\n\n窗口仍可输入信息，“确认输入”时将再次尝试打开数据库文件。").arg(error);
        QTimer::singleShot(0, this, [this, error] { Dialogs::error(this, error); });
    }
    setState(State::Ready);

    // Whatever the user types is kept until it is confirmed.
    m_draftTimer = new QTimer(this);
    m_draftTimer->setSingleShot(true);
    m_draftTimer->setInterval(kDraftDelayMs);
    connect(m_draftTimer, &QTimer::timeout, this, [this] { keepDraft(); });
    for (QWidget *input : m_body->inputs())
        EntryControls::onChange(input, this, [this] { edited(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { keepDraft(); });

    // The stored numbers under the number box; the last unit atop its list.
    if (auto *number = qobject_cast<QLineEdit *>(m_body->numberControl()))
        NumberBox::offerStoredNumbers(number, m_paths);
    if (!m_config.unitBox.isEmpty())
        if (auto *unit = findChild<QComboBox *>(m_config.unitBox))
            NumberBox::restoreLastUnit(unit, m_paths, m_config.className);
    // The draft of an earlier window whose program has ended, asked about
    // once the window is shown; a live program's draft is never seen here.
    m_draftFile = std::make_unique<UserState::Draft>(m_paths, m_config.className);
    bool found = false;
    m_draft = m_draftFile->takeSlot(&found);
    if (found)
        QTimer::singleShot(0, this, &EntryForm::offerDraft);
}

EntryForm::~EntryForm()
{
    // The program ends or the window is deleted without closing: the
    // controls are still there to be read.
    keepDraft();
}

void EntryForm::closeEvent(QCloseEvent *event)
{
    const Dialogs::WindowGuard guard(this);
    const bool close = mayClose();
    if (guard.gone())
        return;
    if (!close) {
        event->ignore();
        return;
    }
    m_closed = true;
    QWidget::closeEvent(event);
}

bool EntryForm::mayClose()
{
    QString why;
    if (keepDraft(&why))
        return true;
    // Closing would lose what was typed: the user decides.
    while (why.endsWith(QStringLiteral("。")))
        why.chop(1);
    Dialogs::Question q;
    q.text = kDraftNotKept.arg(why);
    q.icon = QMessageBox::Warning;
    q.defaultNo = true;
    return Dialogs::ask(this, q);
}

void EntryForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (QWidget *top = window(); top != this)
        top->installEventFilter(this);  // once: installing again moves it to the front
}

bool EntryForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched == window() && watched != this) {
        const Dialogs::WindowGuard guard(this);
        if (!mayClose() && !guard.gone()) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EntryForm::edited()
{
    if (m_quiet > 0)
        return;
    m_typed = true;
    m_draftTimer->start();
}

bool EntryForm::keepDraft(QString *why, bool force)
{
    if (m_draftTimer)
        m_draftTimer->stop();
    // Nothing typed since the window opened or the last confirm: a draft not
    // yet offered stays as it is.
    if (!m_typed && !force)
        return true;
    QJsonArray values;
    for (QWidget *input : m_body->inputs()) {
        const QString text = EntryControls::text(input);
        if (!text.isEmpty())
            values.append(QJsonArray{input->objectName(), text});
    }
    if (values.isEmpty()) {
        dropDraft();
        return true;
    }
    QJsonObject draft{{kValues, values}};
    // Where the table ended (as far as the window knows it, without asking
    // the file) when this input was kept: a row of it added later shows that
    // it was confirmed.
    if (m_rs && m_rs->isOpen())
        draft.insert(kAfter, QString::number(m_rs->highestRowId()));
    // While typing, the program says nothing of a draft it cannot write; the
    // window's closing asks (closeEvent).
    QString error;
    if (m_draftFile && m_draftFile->write(draft, &error))
        return true;
    if (why)
        *why = error.isEmpty() ? QStringLiteral("没有保存输入内容的位置") : error;
    return false;
}

void EntryForm::dropDraft()
{
    if (m_draftTimer)
        m_draftTimer->stop();
    if (m_draftFile)
        m_draftFile->remove();
}

bool EntryForm::draftStoredAlready(const QHash<QString, QString> &byName, qint64 after)
{
    QString error;
    if (!ensureStore(&error))
        return false;  // cannot tell: offered
    // What Confirm would store for that input, read by the body itself.
    ++m_quiet;
    for (QWidget *input : m_body->inputs())
        EntryControls::setText(input, byName.value(input->objectName()));
    QVector<EntryBody::Value> values;
    const bool readable = m_body->values(&values, &error);
    m_body->clear(false);
    --m_quiet;
    if (!readable)
        return false;
    QVector<RecordSet::Assignment> row;
    row.reserve(values.size());
    for (const EntryBody::Value &v : std::as_const(values))
        row.append({v.column, v.value});
    return m_rs->holdsAddedRow(row, after) == 1;
}

void EntryForm::offerDraft()
{
    // Closed before it was asked, or typed over meanwhile: the draft is what
    // the window keeps now.
    if (m_closed || m_typed)
        return;
    const QJsonArray values = m_draft.value(kValues).toArray();
    const QString draftAfter = m_draft.value(kAfter).toString();
    m_draft = QJsonObject();
    QHash<QString, QString> byName;
    for (const QJsonValue &v : values) {
        const QJsonArray pair = v.toArray();
        if (pair.size() == 2 && pair.at(0).isString() && pair.at(1).isString())
            byName.insert(pair.at(0).toString(), pair.at(1).toString());
    }
    bool known = false;
    for (QWidget *input : m_body->inputs())
        known = known || byName.contains(input->objectName());
    if (!known) {
        // Empty, damaged or of another form: nothing to offer.
        dropDraft();
        return;
    }
    // Confirmed already, but left behind (it could not be removed then):
    // offering it would add the row a second time.
    bool afterKnown = false;
    const qint64 after = draftAfter.toLongLong(&afterKnown);
    if (afterKnown && draftStoredAlready(byName, after)) {
        dropDraft();
        return;
    }
    Dialogs::Question q;
    q.text = kDraftQuestion;
    q.icon = QMessageBox::Question;
    const Dialogs::WindowGuard guard(this);
    const bool restore = Dialogs::ask(this, q);
    if (guard.gone())
        return;  // the draft stays for the next time
    if (!restore) {
        dropDraft();
        return;
    }
    // Back to where the user was: a row begun, the values typed again.
    if (m_state == State::Ready)
        add();
    if (guard.gone())
        return;
    ++m_quiet;
    for (QWidget *input : m_body->inputs())
        EntryControls::setText(input, byName.value(input->objectName()));
    --m_quiet;
    // Still not confirmed: kept as before until it is.
    m_typed = true;
}

void EntryForm::build()
{
    auto *outer = new QVBoxLayout(this);
    m_body->build(this, outer);

    // The buttons, left to right, in a frame of their own.
    auto *buttons = new QGroupBox(this);
    buttons->setObjectName(!m_config.buttonFrame.isEmpty()
                               ? m_config.buttonFrame
                               : QStringLiteral("Frame%1").arg(m_config.frameCaptions.size() + 1));
    auto *row = new QHBoxLayout(buttons);
    row->addStretch(1);
    m_add = new QPushButton(m_config.addCaption, buttons);
    m_add->setObjectName(m_config.addName);
    m_confirm = new QPushButton(kConfirmCaption, buttons);
    m_confirm->setObjectName(QStringLiteral("CmdQrsr"));
    m_redo = new QPushButton(kRedoCaption, buttons);
    m_redo->setObjectName(QStringLiteral("CmdCxsr"));
    const int width = m_config.buttonWidth > 0
                          ? m_config.buttonWidth
                          : QFontMetrics(font()).horizontalAdvance(QStringLiteral("添加后续项目")) + 28;
    for (QPushButton *b : {m_add, m_confirm, m_redo}) {
        // Enter on a focused button presses it (enterPressesButtons below);
        // no button takes Enter typed in a box.
        b->setAutoDefault(false);
        b->setMinimumWidth(width);
        row->addWidget(b);
        if (m_config.buttonsSpread) {
            row->addStretch(1);
        } else {
            row->addSpacing(24);
        }
    }
    if (!m_config.buttonsSpread)
        row->addStretch(1);
    outer->addWidget(buttons);

    connect(m_add, &QPushButton::clicked, this, &EntryForm::add);
    connect(m_confirm, &QPushButton::clicked, this, &EntryForm::confirm);
    connect(m_redo, &QPushButton::clicked, this, &EntryForm::redo);
    EntryControls::enterPressesButtons(this);

    // The buttons come after the inputs when tabbing.
    if (QWidget *prev = m_body->orderTabs()) {
        for (QPushButton *b : {m_add, m_confirm, m_redo}) {
            setTabOrder(prev, b);
            prev = b;
        }
    }

    // A body sized as it needs leaves the room below the buttons empty; one
    // given the window's size takes the room itself.
    if (m_config.size.isEmpty()) {
        outer->addStretch(1);
        resize(sizeHint().expandedTo(QSize(640, 0)));
    } else {
        resize(m_config.size);
    }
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

void EntryForm::add()
{
    if (m_config.addOpensStore) {
        // A file that could not be opened when the window loaded is tried
        // again, so that the user can go on once it is back.
        QString error;
        if (!ensureStore(&error)) {
            Dialogs::error(this, m_config.notOpened.arg(error));
            return;
        }
    }
    // A new row begins; it reaches the table only through Confirm.
    if (m_rs)
        m_rs->addNew();
    ++m_quiet;
    m_body->clear(m_config.addKeepsNumber);
    --m_quiet;
    if (!m_config.enteringCaption.isEmpty())
        setWindowTitle(m_config.enteringCaption);
    setState(State::Entering);
    if (m_config.addFocusesBody)
        m_body->firstControl()->setFocus();
    else if (m_config.addFocusesNumber)
        m_body->numberControl()->setFocus();
}

void EntryForm::redo()
{
    ++m_quiet;
    m_body->clear(m_config.redoKeepsNumber);
    --m_quiet;
    // The user gave up what was typed.
    m_typed = false;
    dropDraft();
}

void EntryForm::confirm()
{
    if (m_state != State::Entering)
        return;
    QWidget *where = nullptr;
    const QString failed = m_body->firstFailedCheck(&where);
    if (!failed.isEmpty()) {
        // The box the check is about is in sight and has the focus, also
        // after the message is gone.
        EntryControls::reveal(where);
        const Dialogs::WindowGuard guard(this);
        Dialogs::notice(this, failed);
        if (!guard.gone())
            EntryControls::reveal(where);
        return;
    }

    // What the row will hold, in the order of the controls. Nothing touches
    // the database until every value is known to be storable.
    QVector<EntryBody::Value> values;
    QString error;
    if (!m_body->values(&values, &error)) {
        Dialogs::error(this, m_config.valueRefused.arg(error));
        return;
    }
    // Written only into the file that is at dbPath now.
    if (!ensureStore(&error)) {
        Dialogs::error(this, m_config.notOpened.arg(error));
        return;
    }
    if (!m_config.numberTaken.isEmpty()) {
        // The number is bound as a parameter, so a quote in it is only a character.
        RecordSet existing(*m_db);
        if (!existing.open(RecordSet::Query::forNumber(m_config.table, m_body->number()))) {
            Dialogs::error(this, m_config.notOpened.arg(existing.lastError()));
            return;
        }
        if (!existing.eof()) {
            Dialogs::notice(this, m_config.numberTaken);
            return;
        }
    }

    // The draft of exactly this input, with the table's last row id, before
    // the row goes in: should the draft not be removed afterwards, the row
    // added shows that it was confirmed. (A draft that cannot be written
    // here leaves the one written last, recognised the same way when it
    // holds this input.)
    keepDraft(nullptr, true);
    // The pending row gets exactly these columns: assignments of an earlier
    // attempt that failed do not carry over.
    m_rs->cancelUpdate();
    m_rs->addNew();
    for (const EntryBody::Value &v : std::as_const(values))
        m_rs->setValue(v.column, v.value);
    if (!m_rs->update()) {
        const QString reason = m_rs->lastError();
        // The next Confirm starts on a fresh connection: one that met a
        // read-only or damaged file keeps treating it so after it was mended.
        m_rs.reset();
        m_db.reset();
        Dialogs::error(this, m_config.notWritten.arg(reason));
        return;
    }
    setState(State::Ready);
    if (!m_config.unitBox.isEmpty())
        if (auto *unit = findChild<QComboBox *>(m_config.unitBox)) {
            ++m_quiet;
            NumberBox::rememberLastUnit(unit, m_paths, m_config.className);
            --m_quiet;
        }
    // Stored: nothing left to keep.
    m_typed = false;
    dropDraft();
    Dialogs::notice(this, m_config.storedMessage);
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
