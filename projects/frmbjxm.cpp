/*
 * Looks up one project's summary row by number and lets it be edited and written back. The
 * constructor builds the form and a bar with a number box and three buttons, starting in
 * Searching. lookUp opens a new Database and RecordSet for the typed number, needs exactly one
 * row, remembers its version, loads the form and enables editing. submit runs the form's checks,
 * then replaceRow writes the row through the same record set, guarded by that version. showRecord
 * lets other windows send a project here to be looked up and focused.
 */
#include "frmbjxm.h"

#include "summaryform.h"

#include "details/entrycontrols.h"
#include "details/numberbox.h"
#include "shell/dialogs.h"
#include "store/database.h"
#include "store/recordset.h"
#include "store/schema.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kNoNumber = QStringLiteral("请输入项目编号！");
// Shown both when no row and when several rows match.
const QString kNotOne = QStringLiteral("不存在记录或存在多条记录，请输入正确的项目编号！");
const QString kChanged = QStringLiteral("该条项目信息已被成功修改！");

// The columns no form shows; a replaced row keeps them.
const QStringList &carriedColumns()
{
    // Built once, on the first call.
    static const QStringList c{QStringLiteral("系统初评"), QStringLiteral("综合评价"),
                               QStringLiteral("备注")};
    return c;
}
}  // namespace

FrmBjxm::FrmBjxm(const AppPaths &paths, QWidget *parent) : QWidget(parent), m_paths(paths)
{
    // Set before restoreLastUnit below, which is keyed by objectName().
    setObjectName(QStringLiteral("FrmBjxm"));
    setWindowTitle(QStringLiteral("编辑项目总结信息"));

    m_form = new SummaryForm(SummaryFields::Variant::Editor, this);
    auto *bar = new QGroupBox(QStringLiteral("请输入所要编辑的项目的编号"), this);
    bar->setObjectName(QStringLiteral("Frame1"));
    auto *row = new QHBoxLayout(bar);
    m_number = new QLineEdit(bar);
    m_number->setObjectName(QStringLiteral("TxtChaxun"));
    m_number->setMinimumWidth(220);
    m_lookUp = new QPushButton(QStringLiteral("查询"), bar);
    m_lookUp->setObjectName(QStringLiteral("CmdChaxun"));
    m_submit = new QPushButton(QStringLiteral("提交修改"), bar);
    m_submit->setObjectName(QStringLiteral("cmdTijiao"));
    m_abandon = new QPushButton(QStringLiteral("放弃修改"), bar);
    m_abandon->setObjectName(QStringLiteral("CmdFqxg"));
    row->addWidget(m_number, 2);
    // Each button gets the same minimum width and a 12-pixel gap before it.
    for (QPushButton *b : {m_lookUp, m_submit, m_abandon}) {
        b->setMinimumWidth(110);
        row->addSpacing(12);
        row->addWidget(b);
    }
    row->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_form, 1);
    layout->addWidget(bar);

    connect(m_lookUp, &QPushButton::clicked, this, &FrmBjxm::lookUp);
    // Enter in the number box looks up too; lookUp itself refuses while Editing.
    connect(m_number, &QLineEdit::returnPressed, this, &FrmBjxm::lookUp);
    connect(m_submit, &QPushButton::clicked, this, &FrmBjxm::submit);
    connect(m_abandon, &QPushButton::clicked, this, &FrmBjxm::abandon);
    EntryControls::enterPressesButtons(this);
    // The stored numbers under both number boxes; the last unit atop its list.
    NumberBox::offerStoredNumbers(m_number, m_paths);
    // The qobject_cast gives null if that control is not a QLineEdit, and it is then skipped.
    if (auto *number = qobject_cast<QLineEdit *>(m_form->control(SummaryFields::indexOf(QStringLiteral("TxtXmbh")))))
        NumberBox::offerStoredNumbers(number, m_paths);
    if (auto *unit = findChild<QComboBox *>(QStringLiteral("CmbSzdw")))
        NumberBox::restoreLastUnit(unit, m_paths, objectName());

    resize(996, 620);

    // Loading: page 1, Searching; no connection until the first lookup.
    m_form->setCurrentIndex(0);
    setEditing(false);
}

FrmBjxm::~FrmBjxm() = default;

// The number box and 查询 are enabled exactly when the two edit buttons are not, so the two states
// never overlap.
void FrmBjxm::setEditing(bool editing)
{
    m_number->setEnabled(!editing);
    m_lookUp->setEnabled(!editing);
    m_submit->setEnabled(editing);
    m_abandon->setEnabled(editing);
}

void FrmBjxm::lookUp()
{
    // Returns silently while Editing, however it is reached.
    if (!m_lookUp->isEnabled())
        return;
    // Only the emptiness test trims; the number is looked up as typed.
    const QString typed = m_number->text();
    // "  " is refused here, while " A1 " is looked up with its spaces.
    if (typed.trimmed().isEmpty()) {
        Dialogs::notice(this, kNoNumber);
        return;
    }
    // A new connection and record set replace those of the last lookup.
    m_rs.reset();
    m_db = std::make_unique<Database>(m_paths.dbPath);
    // m_rs stays null here, so submit's !m_rs test blocks any write.
    if (!m_db->isOpen()) {
        Dialogs::error(this, m_db->lastError());
        return;
    }
    m_rs = std::make_unique<RecordSet>(*m_db);
    if (!m_rs->open(RecordSet::Query::forNumber(Schema::summary().name, typed))) {
        Dialogs::error(this, m_rs->lastError());
        m_rs.reset();
        return;
    }
    // The record set stays open, but editing is not enabled, so nothing can be written through it.
    if (m_rs->count() != 1) {
        Dialogs::notice(this, kNotOne);
        return;
    }
    // An empty row is taken as a failed read.
    const QVector<QVariant> row = m_rs->rowValues(m_rs->rowId());
    if (row.isEmpty()) {
        Dialogs::error(this, m_rs->lastError());
        return;
    }
    // A new lookup clears any stale mark left by an earlier failed submit.
    m_version = m_rs->rowVersion(m_rs->rowId());
    m_stale = false;
    m_form->load(m_rs->fieldNames(), row);
    setEditing(true);
}

// Builds the column assignments and replaces the looked-up row. On failure it fills *error and
// sets m_stale when the row is gone or changed.
bool FrmBjxm::replaceRow(QString *error)
{
    // What the user did not change is carried over exactly as stored, as is
    // what no form shows.
    QStringList keep = m_form->untouchedColumns();
    // Carried columns are added only when not already kept, so keep holds no duplicates.
    for (const QString &c : carriedColumns())
        if (!keep.contains(c))
            keep << c;
    QVector<SummaryForm::Assignment> values;
    // If the form refuses a value, it fills *error itself and nothing is written.
    if (!m_form->assignments(&values, error, keep))
        return false;
    QVector<RecordSet::Assignment> row;
    row.reserve(values.size());
    for (const SummaryForm::Assignment &a : std::as_const(values))
        row.append({a.column, a.value});
    // Replaced only while the stored row is still exactly the looked-up one.
    m_rs->expectVersion(m_rs->rowId(), m_version);
    if (m_rs->replaceCurrent(row, keep))
        return true;
    const Failure &failure = m_rs->lastFailure();
    if (failure.is(Failure::RowGone)) {
        m_stale = true;
        *error = QStringLiteral("要修改的项目信息已不在数据库中（可能已在其他窗口或其他程序中被删除），未能修改。\n"
                                "您输入的内容仍保留在窗口中；请重新查询项目编号。");
    } else if (failure.is(Failure::RowChanged)) {
        m_stale = true;
        *error = QStringLiteral("该项目信息在查询之后已在其他窗口或其他程序中被修改，"
                                "本次修改未能保存，以免覆盖别处的修改。\n"
                                "您输入的内容仍保留在窗口中；请重新查询该项目编号后再修改。");
    } else if (failure.is(Failure::FileReplaced)) {
        // The looked-up row lives in the file the lookup read.
        *error = QStringLiteral("数据库文件“%1”在查询之后已被删除或替换，修改未能保存。\n"
                                "请放弃修改，再重新查询该项目编号。")
                     .arg(QDir::toNativeSeparators(m_paths.dbPath));
    } else {
        *error = QStringLiteral("项目信息未能修改：\n%1\n数据库中原有的项目信息没有改变。").arg(m_rs->lastError());
    }
    return false;
}

void FrmBjxm::submit()
{
    // m_rs is null after a lookup whose record set could not be opened.
    if (!m_submit->isEnabled() || !m_rs)
        return;
    QWidget *where = nullptr;
    const QString failed = m_form->firstFailedCheck(&where);
    if (!failed.isEmpty()) {
        // The box the check is about is in sight and has the focus.
        m_form->reveal(where);
        // The form is touched again only if guard.gone() is still false after the modal notice.
        const Dialogs::WindowGuard guard(this);
        Dialogs::notice(this, failed);
        if (!guard.gone())
            m_form->reveal(where);
        return;
    }
    const Dialogs::WindowGuard guard(this);
    QString error;
    if (!replaceRow(&error)) {
        Dialogs::error(this, error);
        if (guard.gone())
            return;
        // A row changed elsewhere is looked up again: the typed values stay
        // in the controls until then.
        if (m_stale)
            setEditing(false);
        return;
    }
    // The unit is remembered only after a successful replacement.
    if (auto *unit = findChild<QComboBox *>(QStringLiteral("CmbSzdw")))
        NumberBox::rememberLastUnit(unit, m_paths, objectName());
    setEditing(false);
    Dialogs::notice(this, kChanged);
    if (!guard.gone())
        m_form->clear();
}

// Refuses while another number is being edited. For the same number it skips the lookup and only
// moves to the box; otherwise it types the number and looks it up.
bool FrmBjxm::showRecord(const RecordRef &record, QString *message)
{
    message->clear();
    // The numbers are compared exactly as typed, so " A1" and "A1" count as different projects.
    if (m_submit->isEnabled() && m_number->text() != record.number) {
        *message = QStringLiteral("编辑窗口中正在修改项目“%1”，请先提交修改或放弃修改，再打开项目“%2”。")
                       .arg(m_number->text(), record.number);
        return false;
    }
    if (!m_submit->isEnabled()) {
        m_number->setText(record.number);
        const Dialogs::WindowGuard guard(this);
        lookUp();  // says itself why a number cannot be edited here
        // Success is read from whether lookUp reached Editing; lookUp shows its own messages.
        if (guard.gone() || !m_submit->isEnabled())
            return false;
    }
    // The page and box of the value to correct.
    const QVector<SummaryFields::Field> &fields = SummaryFields::fields();
    // Finds the field whose column matches, then shows its frame's page and focuses its control.
    // An empty column leaves the page as it is.
    for (int i = 0; i < fields.size(); ++i)
        if (!record.column.isEmpty() && fields.at(i).column == record.column) {
            m_form->setCurrentIndex(SummaryFields::frames().at(fields.at(i).frame).page);
            m_form->control(i)->setFocus();
            break;
        }
    return true;
}

void FrmBjxm::abandon()
{
    setEditing(false);
    m_form->clear();
}
