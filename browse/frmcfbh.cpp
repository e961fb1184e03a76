/*
 * Lists every project number held by more than one summary row and shows the rows of one chosen
 * number side by side. refresh asks DuplicateCheck for the repeated numbers, fills
 * RepeatedNumbersModel and chooses a number again by its stored key. A change of the list's
 * current row runs showRows, which opens a RecordSet for that number, reads up to kMostRows rows
 * with their versions and has fillDetail build one column per row. m_rowIds and m_versions hold
 * one entry per detail column, in the same order, and deleteRecord uses them to find the row and
 * delete it only if it is unchanged. m_rows reads through m_db, so it is always dropped before the
 * connection.
 */
#include "frmcfbh.h"

#include "gridlook.h"
#include "shell/dialogs.h"
#include "shell/showntext.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/values.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using GridLook::makeButton;
using GridLook::setUpGrid;
using GridLook::songFont;

namespace {
// At most this many rows of one number side by side.
constexpr int kMostRows = 200;
// A value shows at most this many characters in its cell, more in its tip.
constexpr int kCellLength = 120;
constexpr int kTipLength = 1000;
// The mark of the lines whose values differ.
const QColor kDiffers(255, 221, 170);

// Never half a character at the cut.
QString cut(const QString &text, int n, bool wasCut)
{
    // Text that was already cut further up (wasCut) gets the ellipsis even when it now fits, so a
    // shortened value never looks complete.
    if (text.size() <= n && !wasCut)
        return text;
    // The cut never leaves the high half of a surrogate pair: with n = 3 over "ab😀", index 2 is a
    // high surrogate, so k drops to 2 and the result is "ab……".
    qsizetype k = qMin<qsizetype>(text.size(), n);
    if (k > 0 && text.at(k - 1).isHighSurrogate())
        --k;
    return text.left(k) + QStringLiteral("……");
}

// A number as the list and the titles show it: its text, the empty text
// and a blob named as such.
QString numberText(const DuplicateCheck::Repeated &r)
{
    // The number is first cut to DuplicateCheck::kShownLength, then marked by how it is stored.
    const QString text = Values::valueText(r.number);
    QString shown = cut(text, DuplicateCheck::kShownLength, false);
    // Empty text gets a label of its own so the line is not blank; this applies only to storage
    // "text", so an empty blob still falls through to the blob mark.
    if (r.storage == QLatin1String("text") && text.isEmpty())
        return QStringLiteral("（空文本）");
    if (r.storage == QLatin1String("blob"))
        shown += QStringLiteral("（二进制数据）");
    return shown;
}

// Names how a value is stored, for the tips of differing cells: null, binary, Int/LongLong/Double
// as numbers, and everything else as text or empty text.
QString storageName(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("无值");
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return QStringLiteral("二进制数据");
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QStringLiteral("数值");
    default:
        return value.toString().isEmpty() ? QStringLiteral("空文本") : QStringLiteral("文本");
    }
}
}  // namespace

// The list: one line per repeated number, with how many rows hold it.
class RepeatedNumbersModel : public QAbstractTableModel
{
public:
    explicit RepeatedNumbersModel(QObject *parent) : QAbstractTableModel(parent) {}

    // The model reset makes attached views drop their rows, so no stale line can stay shown after
    // the list is replaced.
    void setNumbers(QVector<DuplicateCheck::Repeated> numbers)
    {
        beginResetModel();
        m_numbers = std::move(numbers);
        endResetModel();
    }
    const QVector<DuplicateCheck::Repeated> &numbers() const { return m_numbers; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_numbers.size();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_numbers.size())
            return {};
        const DuplicateCheck::Repeated &r = m_numbers.at(index.row());
        // Worked out once, because the tooltip and font roles both depend on it.
        const bool isEmptyText = r.storage == QLatin1String("text") && Values::valueText(r.number).isEmpty();
        switch (role) {
        case Qt::DisplayRole:
            // Column 0 shows the number, column 1 shows how many rows hold it.
            return index.column() == 0 ? numberText(r) : QString::number(r.rows);
        case Qt::ToolTipRole:
            if (index.column() != 0)
                return {};
            if (isEmptyText)
                return QStringLiteral("项目编号为空文本（不是无值）的记录");
            if (r.storage == QLatin1String("blob"))
                return QStringLiteral("该编号存储为二进制数据，与同样字样的文本编号不是同一个编号");
            return {};
        case Qt::FontRole:
            // Italics mark the lines whose text is a label (empty text, binary) rather than the
            // number's own characters.
            if (index.column() == 0 && (isEmptyText || r.storage == QLatin1String("blob"))) {
                QFont f;
                f.setItalic(true);
                return f;
            }
            return {};
        case Qt::TextAlignmentRole:
            return index.column() == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                       : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Vertical)
            return section + 1;
        return section == 0 ? Schema::kProjectNumber : QStringLiteral("记录数");
    }

private:
    QVector<DuplicateCheck::Repeated> m_numbers;
};

// refresh runs before the window is shown, so any read error goes through tell's deferred path.
FrmCfbh::FrmCfbh(const AppPaths &paths, QWidget *parent) : QWidget(parent), m_paths(paths)
{
    setObjectName(QStringLiteral("FrmCfbh"));
    setWindowTitle(QStringLiteral("重复项目编号一览"));
    buildUi();
    resize(960, 600);
    refresh();
}

FrmCfbh::~FrmCfbh()
{
    // The record set reads through the connection: it goes first.
    m_rows.reset();
    m_db.reset();
}

const QVector<DuplicateCheck::Repeated> &FrmCfbh::numbers() const
{
    return m_list->numbers();
}

void FrmCfbh::buildUi()
{
    auto *page = new QVBoxLayout(this);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("Label1"));
    m_summary->setFont(songFont());
    m_summary->setTextFormat(Qt::PlainText);
    page->addWidget(m_summary);

    auto *middle = new QHBoxLayout;
    m_list = new RepeatedNumbersModel(this);
    m_numbersGrid = new QTableView(this);
    m_numbersGrid->setObjectName(QStringLiteral("DataGrid1"));
    m_numbersGrid->setModel(m_list);
    setUpGrid(m_numbersGrid, QAbstractItemView::SelectRows, QAbstractItemView::SingleSelection, false);
    m_numbersGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_numbersGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The list keeps a fixed 300 pixels, and the detail grid takes the rest of the row through its
    // stretch.
    m_numbersGrid->setFixedWidth(300);
    middle->addWidget(m_numbersGrid);
    connect(m_numbersGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { showRows(current.isValid() ? current.row() : -1); });

    auto *right = new QVBoxLayout;
    m_rowsTitle = new QLabel(this);
    m_rowsTitle->setObjectName(QStringLiteral("Label2"));
    m_rowsTitle->setTextFormat(Qt::PlainText);
    m_rowsTitle->setWordWrap(true);
    right->addWidget(m_rowsTitle);
    m_detail = new QStandardItemModel(this);
    m_rowsGrid = new QTableView(this);
    m_rowsGrid->setObjectName(QStringLiteral("DataGrid2"));
    m_rowsGrid->setModel(m_detail);
    // Each record is one column, so selection runs by column, and the highlighted header shows
    // which record is current.
    setUpGrid(m_rowsGrid, QAbstractItemView::SelectColumns, QAbstractItemView::SingleSelection, true);
    right->addWidget(m_rowsGrid, 1);
    middle->addLayout(right, 1);
    page->addLayout(middle, 1);

    auto *refreshButton = makeButton(this, QStringLiteral("Command1"), QStringLiteral("刷新"));
    m_delete = makeButton(this, QStringLiteral("Command2"), QStringLiteral("删除记录"));
    m_delete->setEnabled(false);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(refreshButton);
    bottom->addWidget(m_delete);
    auto *hint = new QLabel(QStringLiteral("在右边表格中选中一个记录（一列）后，可将其删除。"), this);
    hint->setObjectName(QStringLiteral("Label3"));
    bottom->addWidget(hint);
    bottom->addStretch(1);
    page->addLayout(bottom);
    connect(refreshButton, &QPushButton::clicked, this, &FrmCfbh::refresh);
    connect(m_delete, &QPushButton::clicked, this, &FrmCfbh::deleteRecord);
    connect(m_rowsGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // Enabled only when the current column has a row id, which rules out columns when
                // no rows were read.
                m_delete->setEnabled(current.isValid() && current.column() < m_rowIds.size());
            });
}

void FrmCfbh::refresh()
{
    // The number chosen before, by its exact value.
    const int before = m_numbersGrid->currentIndex().isValid() ? m_numbersGrid->currentIndex().row() : 0;
    // The key is taken before the list is replaced; an out-of-range place gives an empty key, and
    // the search below skips it.
    const QByteArray chosen = before < numbers().size() ? numbers().at(before).key : QByteArray();
    // The record set is dropped before the connection may be replaced, because it reads through
    // that connection.
    m_rows.reset();
    // A connection of its own, afresh when the file at the path is another one now.
    if (!m_db || !m_db->isOpen() || !m_db->isOnOpenedFile())
        m_db = std::make_unique<Database>(m_paths.dbPath);
    QVector<DuplicateCheck::Repeated> found;
    bool ok;
    QString error;
    {
        // The error is copied while the busy cursor is still up, straight after the query that may
        // set it.
        Dialogs::BusyCursor busy;
        // A connection that did not open skips the query and leaves ok false; lastError then
        // carries why it failed.
        ok = m_db->isOpen() && DuplicateCheck::repeatedNumbers(*m_db, &found);
        error = m_db->lastError();
    }
    // The list is replaced even on failure, so numbers from an earlier read do not stay on show.
    m_list->setNumbers(found);
    qint64 rows = 0;
    int at = -1;
    // This sums the rows for the summary (counts 3 and 2 give 2 numbers and 5 records) and looks
    // for the earlier key.
    for (int i = 0; i < found.size(); ++i) {
        rows += found.at(i).rows;
        if (!chosen.isEmpty() && found.at(i).key == chosen)
            at = i;
    }
    if (!ok) {
        m_summary->setText(QStringLiteral("未能读取项目总结。"));
    } else if (found.isEmpty()) {
        m_summary->setText(QStringLiteral("数据库中不存在相同项目编号的记录!"));
    } else {
        m_summary->setText(QStringLiteral("共有 %1 个项目编号被多个记录使用，涉及 %2 个记录（按项目编号排列）。")
                               .arg(found.size())
                               .arg(rows));
    }
    if (at < 0)
        at = qMin(before, int(found.size()) - 1);
    // chooseNumber can open a modal error through showRows, during which the window may be closed,
    // so nothing is touched afterwards unless it still exists.
    const Dialogs::WindowGuard guard(this);
    chooseNumber(at);  // may say why the rows cannot be read
    if (!ok && !guard.gone())
        tell(error);
}

void FrmCfbh::tell(const QString &error)
{
    // Told once the window is on the screen when it is just opening.
    if (isVisible())
        Dialogs::error(this, error);
    else
        QTimer::singleShot(0, this, [this, error] { Dialogs::error(this, error); });
}

void FrmCfbh::chooseNumber(int index)
{
    // An index outside the list clears the current row and empties the detail.
    if (index < 0 || index >= numbers().size()) {
        m_numbersGrid->selectionModel()->clearCurrentIndex();
        showRows(-1);
        return;
    }
    const QModelIndex target = m_list->index(index, 0);
    const Dialogs::WindowGuard guard(this);
    if (m_numbersGrid->currentIndex() == target)
        showRows(index);  // the same place, read anew
    else
        m_numbersGrid->selectionModel()->setCurrentIndex(
            target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!guard.gone())
        m_numbersGrid->scrollTo(target);
}

void FrmCfbh::showRows(int index)
{
    // Everything is cleared first, so a failed read leaves no old rows and no enabled delete
    // button.
    m_detail->clear();
    m_rowIds.clear();
    m_versions.clear();
    m_delete->setEnabled(false);
    if (index < 0 || index >= numbers().size() || !m_db || !m_db->isOpen()) {
        // The prompt appears only when there are numbers to pick from.
        m_rowsTitle->setText(numbers().isEmpty() ? QString() : QStringLiteral("请在左边选择一个项目编号。"));
        return;
    }
    const DuplicateCheck::Repeated &number = numbers().at(index);
    const QString table = Schema::summary().name;
    m_rows = std::make_unique<RecordSet>(*m_db);
    ReadRows read;
    QVector<qint64> ids;
    QStringList differing;
    bool ok;
    {
        Dialogs::BusyCursor busy;
        // The query is built from the number's exact stored key and its first row id.
        ok = m_rows->open(RecordSet::Query::sameNumber(table, number.key, number.firstRowId));
        // Only the first kMostRows (200) rows of the set are taken.
        for (int i = 0; ok && i < m_rows->count() && i < kMostRows; ++i)
            ids << m_rows->rowIdAt(i);
        ok = ok && m_rows->readRows(ids, kTipLength, true,
                                    [&](qint64 id, QVector<QVariant> &values, const QByteArray &version) {
                                        // Each row read is stored by id with its values and
                                        // version; fillDetail and deleteRecord rely on the
                                        // version.
                                        read.insert(id, qMakePair(values, version));
                                    });
        // Only the rows read: one gone meanwhile is not shown.
        QVector<qint64> present;
        for (qint64 id : std::as_const(ids))
            if (read.contains(id))
                present << id;
        ids = present;
        // The fields are compared only over the rows actually read.
        if (ok && !DuplicateCheck::differingColumns(*m_db, table, ids, &differing)) {
            ok = false;
        }
    }
    if (!ok) {
        // The record set's error comes first; otherwise the connection's, which differingColumns
        // uses.
        const QString error = m_rows->lastError().isEmpty() ? m_db->lastError() : m_rows->lastError();
        m_rowsTitle->setText(QStringLiteral("未能读取该编号的记录。"));
        tell(error);
        return;
    }
    m_rowIds = ids;
    fillDetail(ids, read, differing);
    fitColumns();
    QString title = QStringLiteral("项目编号“%1”的 %2 个记录，字段内容不同之处以底色和“≠”标出：")
                        .arg(numberText(number))
                        .arg(ids.size());
    // With fewer than 2 rows read, the number no longer repeats, and the title says so instead of
    // listing.
    if (ids.size() < 2)
        title = QStringLiteral("项目编号“%1”现在只有 %2 个记录，已不再重复（可能已在其他窗口中修改或删除）。请按“刷新”。")
                    .arg(numberText(number))
                    .arg(ids.size());
    else if (m_rows->count() > ids.size() && ids.size() == kMostRows)
        title += QStringLiteral("（共 %1 个，只列出前 %2 个）").arg(m_rows->count()).arg(kMostRows);
    m_rowsTitle->setText(ShownText::forBox(title));
}

// One column per row read, one line per field. The fields whose values
// differ are marked; a cell's tip holds more of its text (and, where the
// values differ, how the value is stored).
void FrmCfbh::fillDetail(const QVector<qint64> &ids, const ReadRows &read, const QStringList &differing)
{
    // Values are looked up by field position, so the field list gives both the line order and the
    // index into each row's values.
    const QStringList fields = m_rows->fieldNames();
    m_detail->setRowCount(fields.size());
    m_detail->setColumnCount(ids.size());
    for (int c = 0; c < ids.size(); ++c) {
        m_detail->setHorizontalHeaderItem(c, new QStandardItem(QStringLiteral("第 %1 个记录").arg(c + 1)));
        // m_versions is filled in column order, keeping it aligned with m_rowIds for deleteRecord.
        m_versions << read.value(ids.at(c)).second;
    }
    for (int f = 0; f < fields.size(); ++f) {
        const bool differs = differing.contains(fields.at(f));
        auto *head = new QStandardItem(differs ? QStringLiteral("≠ ") + fields.at(f) : fields.at(f));
        if (differs) {
            head->setBackground(kDiffers);
            head->setToolTip(QStringLiteral("各记录的“%1”不相同").arg(fields.at(f)));
        }
        m_detail->setVerticalHeaderItem(f, head);
        for (int c = 0; c < ids.size(); ++c) {
            const QVariant value = read.value(ids.at(c)).first.value(f);
            const QString full = Values::fromStoredLineBreaks(Values::valueText(value));
            // A text longer than the tip limit is marked cut in both the cell and the tip.
            const bool wasCut = full.size() > kTipLength;
            // One line per field: a line break shows as a mark.
            QString line = cut(full, kCellLength, wasCut);
            // The line breaks are marked after the cut, so the marks do not count toward the 120
            // characters.
            line.replace(QLatin1Char('\n'), QStringLiteral(" ↵ "));
            auto *cell = new QStandardItem(line);
            if (differs) {
                cell->setBackground(kDiffers);
                cell->setToolTip(ShownText::forTip(QStringLiteral("%1\n（%2）").arg(cut(full, kTipLength, wasCut),
                                                                                   storageName(value))));
            } else if (line != full) {
                cell->setToolTip(ShownText::forTip(cut(full, kTipLength, wasCut)));
            }
            m_detail->setItem(f, c, cell);
        }
    }
}

void FrmCfbh::fitColumns()
{
    // The rows side by side in the room there is, none narrower than 120
    // points or wider than 240: more rows scroll sideways.
    const int n = m_detail->columnCount();
    if (n == 0)
        return;
    const int room = m_rowsGrid->viewport()->width();
    // With a viewport 604 wide, 3 rows get (604 − 4) / 3 = 200 each; 10 rows would get 60, which
    // is raised to 120, and the grid scrolls.
    const int width = qBound(120, (room - 4) / n, 240);
    for (int c = 0; c < n; ++c)
        m_rowsGrid->setColumnWidth(c, width);
}

void FrmCfbh::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Once the layout has placed the grid.
    QTimer::singleShot(0, this, &FrmCfbh::fitColumns);
}

void FrmCfbh::deleteRecord()
{
    const Dialogs::WindowGuard guard(this);
    // The question is modal; the window may be closed while it is open, hence the guard.
    const bool yes = Dialogs::ask(this, {QStringLiteral("真的要删除当前指向的记录么?"),
                                         QStringLiteral("信息提示"), QMessageBox::NoIcon, false});
    if (guard.gone())
        return;
    const QModelIndex current = m_rowsGrid->currentIndex();
    const int column = current.isValid() ? current.column() : -1;
    // This stops when the answer is no, no rows are loaded, or the current column has no row id.
    if (!yes || !m_rows || column < 0 || column >= m_rowIds.size())
        return;
    const qint64 id = m_rowIds.at(column);
    const QByteArray version = m_versions.value(column);
    int position = -1;
    // Finds the row's position in the record set by id, because moveTo works by position.
    for (int i = 0; i < m_rows->count(); ++i)
        if (m_rows->rowIdAt(i) == id)
            position = i;
    // An empty version means the row was never read, so there is nothing to check the delete
    // against.
    if (position < 0 || version.isEmpty()) {
        Dialogs::error(this, QStringLiteral("该记录无法读取，未能删除。请刷新后再试。"));
        return;
    }
    // Deleted only while the row still holds exactly what is shown.
    m_rows->moveTo(position);
    // With the version expected, deleteCurrent fails with RowChanged or RowGone instead of
    // deleting a row that differs from what is shown.
    m_rows->expectVersion(id, version);
    const bool deleted = m_rows->deleteCurrent();
    const Failure failure = m_rows->lastFailure();
    const bool gone = failure.is(Failure::RowGone), changed = failure.is(Failure::RowChanged);
    // Read again when the table changed (here or elsewhere); a delete that
    // failed on the file changed nothing, and the rows stay as shown.
    if (deleted || gone || changed)
        refresh();  // may say why the table cannot be read
    // refresh can show an error dialog, during which the window may close.
    if (guard.gone())
        return;
    if (deleted)
        Dialogs::notice(this, QStringLiteral("已删除了一个记录！"));
    else if (gone)
        Dialogs::error(this, failure.message + QStringLiteral("\n表格中已将其移去，没有删除其他记录。"));
    else
        Dialogs::error(this, failure.message);
}
