#include "browserwindow.h"

#include "datasourcebar.h"
#include "gridlook.h"
#include "store/duplicatecheck.h"
#include "recordmodel.h"
#include "tableexport.h"

#include "shell/dialogs.h"
#include "officeprogress.h"
#include "store/database.h"
#include "store/schema.h"

#include <QAbstractItemDelegate>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <memory>

// The grid: a table view that tells whether a cell is being edited and
// hands its open editor's text to the model on demand. Its project-number
// column stays at the left while the grid scrolls sideways: a second view
// over the same model and selection, laid over the grid's left edge, shows
// that column only. Cells are always edited in the grid itself (the overlay
// steps aside meanwhile), so there is one editor to take or drop.
class RecordGrid : public QTableView
{
public:
    explicit RecordGrid(QWidget *parent) : QTableView(parent)
    {
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_frozen = new QTableView(this);
        m_frozen->setObjectName(QStringLiteral("DataGrid1Frozen"));
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->verticalHeader()->hide();
        m_frozen->setFrameShape(QFrame::NoFrame);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_frozen->setWordWrap(false);
        m_frozen->horizontalHeader()->setHighlightSections(false);
        m_frozen->setStyleSheet(QStringLiteral("QTableView { border-right: 2px solid palette(mid); }"));
        viewport()->stackUnder(m_frozen);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            if (section == m_frozenColumn) {
                m_frozen->setColumnWidth(section, size);
                placeFrozen();
            }
        });
        connect(m_frozen->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this](int section, int, int size) {
                    if (section == m_frozenColumn && columnWidth(section) != size)
                        setColumnWidth(section, size);
                });
        // A double click on the overlay edits the cell in the grid.
        connect(m_frozen, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
            if (editTriggers() & QAbstractItemView::DoubleClicked)
                edit(i, QAbstractItemView::DoubleClicked, nullptr);
        });
    }

    QTableView *frozen() const { return m_frozen; }
    int frozenColumn() const { return m_frozenColumn; }

    // After a (re)load: the overlay shows the column of that name only.
    void freezeColumn(const QString &name)
    {
        if (m_frozen->model() != model()) {
            m_frozen->setModel(model());
        }
        if (m_frozen->selectionModel() != selectionModel())
            m_frozen->setSelectionModel(selectionModel());
        m_frozen->setSelectionBehavior(selectionBehavior());
        m_frozen->setSelectionMode(selectionMode());
        m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        m_frozenColumn = -1;
        for (int c = 0; c < model()->columnCount(); ++c)
            if (model()->headerData(c, Qt::Horizontal).toString() == name)
                m_frozenColumn = c;
        if (m_frozenColumn >= 0 && horizontalHeader()->visualIndex(m_frozenColumn) != 0)
            horizontalHeader()->moveSection(horizontalHeader()->visualIndex(m_frozenColumn), 0);
        if (m_frozenColumn >= 0 && m_frozen->horizontalHeader()->visualIndex(m_frozenColumn) != 0)
            m_frozen->horizontalHeader()->moveSection(m_frozen->horizontalHeader()->visualIndex(m_frozenColumn), 0);
        for (int c = 0; c < model()->columnCount(); ++c)
            m_frozen->setColumnHidden(c, c != m_frozenColumn);
        if (m_frozenColumn >= 0)
            m_frozen->setColumnWidth(m_frozenColumn, columnWidth(m_frozenColumn));
        m_frozen->setVisible(m_frozenColumn >= 0 && !m_overlayAside);
        placeFrozen();
    }

    bool isEditing() const { return state() == EditingState; }
    void commitOpenEditor()
    {
        if (!isEditing())
            return;
        if (QWidget *editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    void dropOpenEditor()
    {
        if (!isEditing())
            return;
        if (QWidget *editor = indexWidget(currentIndex()))
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override
    {
        if (!index.isValid() || m_frozenColumn < 0 || m_overlayAside) {
            QTableView::scrollTo(index, hint);
            return;
        }
        // The frozen column is always in sight: only rows scroll to it.
        const int h = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        if (index.column() == m_frozenColumn) {
            horizontalScrollBar()->setValue(h);
            return;
        }
        // A cell is never left behind the overlay.
        const int left = visualRect(index).left();
        const int covered = columnWidth(m_frozenColumn);
        if (left < covered)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (covered - left));
    }

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override
    {
        const bool frozenCell = index.isValid() && index.column() == m_frozenColumn && m_frozenColumn >= 0;
        if (!frozenCell)
            return QTableView::edit(index, trigger, event);
        // The number's cell is edited in the grid, the overlay put aside.
        const int h = horizontalScrollBar()->value();
        horizontalScrollBar()->setValue(0);
        m_overlayAside = true;
        m_frozen->hide();
        if (QTableView::edit(index, trigger, event))
            return true;
        m_overlayAside = false;
        m_frozen->show();
        horizontalScrollBar()->setValue(h);
        return false;
    }

    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        QTableView::closeEditor(editor, hint);
        if (m_overlayAside && !isEditing()) {
            m_overlayAside = false;
            if (m_frozenColumn >= 0) {
                m_frozen->show();
                placeFrozen();
            }
        }
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QTableView::resizeEvent(event);
        placeFrozen();
    }

    void updateGeometries() override
    {
        QTableView::updateGeometries();
        placeFrozen();
    }

private:
    void placeFrozen()
    {
        if (!m_frozen || m_frozenColumn < 0)
            return;
        m_frozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(),
                              columnWidth(m_frozenColumn) + 2,
                              viewport()->height() + horizontalHeader()->height());
        m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
        m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
    }

    QTableView *m_frozen = nullptr;
    int m_frozenColumn = -1;
    bool m_overlayAside = false;
};

using GridLook::makeButton;
using GridLook::songFont;

BrowserWindow::BrowserWindow(const Config &config, const AppPaths &paths, QWidget *parent)
    : QWidget(parent), m_config(config), m_paths(paths)
{
    setObjectName(config.className);
    setWindowTitle(config.caption);
    buildUi();
    resize(960, 600);
    loadAfresh();
}

BrowserWindow::~BrowserWindow()
{
    // Taken down with the main window, without a close of its own: a changed
    // row is still written if it can be (no question can be asked now).
    m_grid->commitOpenEditor();
    if (m_model->hasPending())
        m_model->submitPending();
    // The model reads through the connection: let go of it first.
    m_grid->setModel(nullptr);
    m_model->clear();
}

void BrowserWindow::buildUi()
{
    auto *page = new QVBoxLayout(this);

    // Top right: the table's title and the export button.
    auto *label2 = new QLabel(m_config.title + QString(m_config.blanks, QLatin1Char(' '))
                                  + QStringLiteral("如需将数据导出到Excel表中请按"),
                              this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setFont(songFont());
    label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *exportButton = makeButton(this, QStringLiteral("Command5"), QStringLiteral("导出"));
    exportButton->setFont(songFont());
    auto *top = new QHBoxLayout;
    top->addWidget(label2, 1);
    top->addWidget(exportButton);
    page->addLayout(top);
    connect(exportButton, &QPushButton::clicked, this, &BrowserWindow::exportTable);
    // One office job at a time: no second export while one runs.
    OfficeProgress::disableWhileBusy(exportButton);

    if (m_config.duplicateCheck) {
        auto *label1 = new QLabel(QStringLiteral("如需核对是否存在重复编号的项目请按"), this);
        label1->setObjectName(QStringLiteral("Label1"));
        label1->setFont(songFont());
        label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *check = makeButton(this, QStringLiteral("Command6"), QStringLiteral("核对"));
        check->setFont(songFont());
        check->setMinimumWidth(exportButton->sizeHint().width());
        exportButton->setMinimumWidth(check->sizeHint().width());
        auto *second = new QHBoxLayout;
        second->addWidget(label1, 1);
        second->addWidget(check);
        page->addLayout(second);
        connect(check, &QPushButton::clicked, this, &BrowserWindow::checkDuplicates);
    }

    // The grid: one row per record, no row is ever added here.
    m_model = new RecordModel(this);
    m_grid = new RecordGrid(this);
    m_grid->setObjectName(QStringLiteral("DataGrid1"));
    m_grid->setModel(m_model);
    // Several rows may be selected, to be deleted together; editing is
    // allowed only by the window's own buttons.
    GridLook::setUpGrid(m_grid, QAbstractItemView::SelectRows, QAbstractItemView::ExtendedSelection, false);
    m_grid->installEventFilter(this);
    page->addWidget(m_grid, 1);
    // A click on a heading sorts by that column; again, the other way round.
    for (QHeaderView *header : {m_grid->horizontalHeader(), m_grid->frozen()->horizontalHeader()}) {
        header->setSectionsClickable(true);
        header->setSortIndicatorShown(true);
        connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
            sortBy(section, header->sortIndicatorOrder());
        });
    }
    // Ctrl+F finds a text in the grid, F3 the next place.
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &BrowserWindow::findText);
    auto *findNext = new QShortcut(QKeySequence(Qt::Key_F3), this);
    findNext->setContext(Qt::WidgetWithChildrenShortcut);
    connect(findNext, &QShortcut::activated, this, &BrowserWindow::findNext);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { onCurrentRowChanged(current); });
    connect(m_model, &RecordModel::readFailed, this, [this](const QString &message) {
        Dialogs::error(this, message);
    });

    // Along the bottom: the bar, refresh, allow, deny, delete, submit.
    m_bar = new DataSourceBar(m_config.barCaption, this);
    m_bar->setMinimumWidth(260);
    m_refresh = makeButton(this, m_config.refreshName, m_config.refreshCaption);
    m_allow = makeButton(this, m_config.allowButtonName, QStringLiteral("允许编辑"));
    m_deny = makeButton(this, m_config.denyButtonName, QStringLiteral("拒绝编辑"));
    m_delete = makeButton(this, QStringLiteral("Command3"), QStringLiteral("删除记录"));
    m_submit = makeButton(this, QStringLiteral("Command4"), QStringLiteral("提交编辑"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_bar);
    for (QPushButton *b : {m_refresh, m_allow, m_deny, m_delete, m_submit})
        bottom->addWidget(b);
    bottom->addStretch(1);
    page->addLayout(bottom);

    connect(m_refresh, &QPushButton::clicked, this, &BrowserWindow::refresh);
    connect(m_allow, &QPushButton::clicked, this, &BrowserWindow::allowEditing);
    connect(m_deny, &QPushButton::clicked, this, &BrowserWindow::denyEditing);
    connect(m_delete, &QPushButton::clicked, this, &BrowserWindow::deleteRecord);
    connect(m_submit, &QPushButton::clicked, this, &BrowserWindow::submitEdits);
    connect(m_bar, &DataSourceBar::moveFirst, this, [this] { goToRow(0); });
    connect(m_bar, &DataSourceBar::movePrevious, this, [this] { goToRow(qMax(0, currentRow() - 1)); });
    connect(m_bar, &DataSourceBar::moveNext, this,
            [this] { goToRow(qMin(m_model->rowCount() - 1, currentRow() + 1)); });
    connect(m_bar, &DataSourceBar::moveLast, this, [this] { goToRow(m_model->rowCount() - 1); });
}

QTableView *BrowserWindow::grid() const
{
    return m_grid;
}

RecordSet::Query BrowserWindow::loadQuery() const
{
    return RecordSet::Query::orderedByNumber(m_config.table);
}

void BrowserWindow::loadAfresh()
{
    // As on first opening: a connection of its own, all rows in project-number
    // order, editing guarded.
    m_model->clear();
    m_sortColumn.clear();
    m_sortDescending = false;
    m_db = std::make_unique<Database>(m_paths.dbPath);
    setPermissions(false);
    setState(State::Initial);
    if (!LoadGrid(loadQuery())) {
        // Told once the window is on the screen.
        const QString message = m_model->lastError();
        QTimer::singleShot(0, this, [this, message] { Dialogs::error(this, message); });
    }
}

bool BrowserWindow::LoadGrid(const RecordSet::Query &query)
{
    const bool ok = loadRows(query.sortedBy(m_sortColumn, m_sortDescending));
    fitColumns();
    // Positioned on the first row, like a re-queried data source.
    goToRow(0);
    return ok;
}

bool BrowserWindow::loadRows(const RecordSet::Query &query)
{
    if (!m_db || !m_db->isOpen())
        m_db = std::make_unique<Database>(m_paths.dbPath);
    const bool ok = m_model->load(m_db.get(), query);
    m_grid->freezeColumn(Schema::kProjectNumber);
    showSortIndicator();
    return ok;
}

void BrowserWindow::fitColumns()
{
    // Each column as wide as its heading and the values of the first rows
    // (those read for the first screen anyway), within a bounded width; a
    // long text shows its beginning, the rest in a wider column if dragged.
    constexpr int kSampleRows = 50;
    constexpr int kMostWidth = 320;
    constexpr int kMeasuredLength = 80;
    const QFontMetrics head(m_grid->horizontalHeader()->font());
    const QFontMetrics cell(m_grid->font());
    const int rows = qMin(m_model->rowCount(), kSampleRows);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        int width = head.horizontalAdvance(m_model->columnName(c)) + 28;
        for (int r = 0; r < rows; ++r) {
            QString text = m_model->index(r, c).data().toString();
            text = text.left(kMeasuredLength).section(QLatin1Char('\n'), 0, 0);
            width = qMax(width, cell.horizontalAdvance(text) + 16);
            if (width >= kMostWidth)
                break;
        }
        m_grid->setColumnWidth(c, qMin(width, kMostWidth));
    }
}

void BrowserWindow::showSortIndicator()
{
    const int column = m_model->columnOf(m_sortColumn.isEmpty() ? Schema::kProjectNumber : m_sortColumn);
    const Qt::SortOrder order = m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
    for (QHeaderView *header : {m_grid->horizontalHeader(), m_grid->frozen()->horizontalHeader()}) {
        const QSignalBlocker quiet(header);
        header->setSortIndicator(column, order);
    }
}

void BrowserWindow::sortBy(int column, Qt::SortOrder order)
{
    const QString name = m_model->columnName(column);
    // A changed row is written first, as before a refresh; if it cannot be,
    // the order stays.
    if (name.isEmpty() || !m_model->isLoaded() || !settle()) {
        showSortIndicator();
        return;
    }
    const qint64 current = m_model->rowId(currentRow());
    // The project number ascending is the window's first order.
    if (name == Schema::kProjectNumber && order == Qt::AscendingOrder) {
        m_sortColumn.clear();
        m_sortDescending = false;
    } else {
        m_sortColumn = name;
        m_sortDescending = order == Qt::DescendingOrder;
    }
    QVector<int> widths;
    for (int c = 0; c < m_model->columnCount(); ++c)
        widths << m_grid->columnWidth(c);
    const int sideways = m_grid->horizontalScrollBar()->value();
    bool ok;
    {
        Dialogs::BusyCursor busy;
        ok = loadRows(m_model->query().sortedBy(m_sortColumn, m_sortDescending));
    }
    for (int c = 0; c < widths.size() && c < m_model->columnCount(); ++c)
        m_grid->setColumnWidth(c, widths.at(c));
    m_grid->horizontalScrollBar()->setValue(sideways);
    // The same record stays the current one.
    const int row = current >= 0 ? m_model->rowOf(current) : -1;
    goToRow(row >= 0 ? row : 0);
    if (!ok)
        Dialogs::error(this, m_model->lastError());
}

void BrowserWindow::findText()
{
    bool ok = false;
    const QString text = Dialogs::input(this, QStringLiteral("请输入要查找的内容："), QString(), &ok);
    if (!ok || text.isEmpty())
        return;
    m_findText = text;
    findNext();
}

void BrowserWindow::findNext()
{
    if (m_findText.isEmpty()) {
        findText();
        return;
    }
    if (!m_model->isLoaded())
        return;
    const QModelIndex at = m_grid->currentIndex();
    int row = -1, column = -1;
    RecordModel::Found found;
    const Dialogs::WindowGuard guard(this);
    {
        // A search through many rows shows its progress after half a second
        // and can be cancelled; the window takes no other input meanwhile.
        // The events let in may close or destroy this window, taking its
        // model with it: the search then stops and nothing is touched. The
        // dialog is the search's own, not a child of the window, so that it
        // is never destroyed inside its own setValue, which lets those
        // events in and goes on using the dialog afterwards.
        Dialogs::BusyCursor busy;
        const QString shownText = m_findText.size() > 40 ? m_findText.left(40) + QStringLiteral("…") : m_findText;
        const auto progress = std::make_unique<QProgressDialog>(
            QStringLiteral("正在查找“%1”…").arg(shownText), QStringLiteral("取消"), 0, m_model->rowCount() + 1);
        progress->setObjectName(QStringLiteral("FindProgress"));
        progress->setWindowTitle(Dialogs::kAppTitle);
        progress->setWindowModality(Qt::ApplicationModal);
        progress->winId();  // its native window, placed over this one
        progress->windowHandle()->setTransientParent(window()->windowHandle());
        progress->setMinimumDuration(m_findProgressDelay);
        progress->setAutoReset(false);
        progress->setAutoClose(false);
        progress->setValue(0);
        found = m_model->find(m_findText, at.isValid() ? at.row() : -1, at.isValid() ? at.column() : -1,
                              &row, &column, [&progress, &guard](int done, int total) {
                                  progress->setMaximum(total);
                                  progress->setValue(done);  // shows it in time, and lets events in
                                  return !guard.gone() && !progress->wasCanceled();
                              });
    }
    if (guard.gone() || !m_model->isLoaded())
        return;
    switch (found) {
    case RecordModel::Found::Yes:
        goToRow(row, column);
        break;
    case RecordModel::Found::No:
        Dialogs::notice(this, QStringLiteral("表格中没有找到“%1”。").arg(m_findText));
        break;
    case RecordModel::Found::Failed:
        Dialogs::error(this, m_model->lastError());
        break;
    case RecordModel::Found::Cancelled:
        break;  // the current cell stays
    }
}

int BrowserWindow::currentRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void BrowserWindow::goToRow(int row, int column)
{
    if (row < 0 || row >= m_model->rowCount()) {
        if (RecordSet *rs = m_model->recordSet())
            rs->moveTo(row < 0 ? -1 : rs->count());
        return;
    }
    const int col = column >= 0 ? column : qMax(0, m_grid->currentIndex().column());
    const QModelIndex target = m_model->index(row, qMin(col, m_model->columnCount() - 1));
    m_grid->selectionModel()->setCurrentIndex(
        target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_grid->scrollTo(target);
    // Also when the row was current already (after a load).
    if (RecordSet *rs = m_model->recordSet())
        rs->moveTo(row);
}

void BrowserWindow::onCurrentRowChanged(const QModelIndex &current)
{
    // The grid's current row is the data source's current row.
    if (RecordSet *rs = m_model->recordSet())
        rs->moveTo(current.isValid() ? current.row() : -1);
    // The row just left is written from the event loop, once the grid is done moving.
    if (m_model->hasPending() && m_model->pendingRow() != currentRow() && !m_settleQueued) {
        m_settleQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_settleQueued = false;
            if (m_model->hasPending() && m_model->pendingRow() != currentRow())
                settle(false);
        });
    }
}

void BrowserWindow::commitEditor()
{
    // A cell still being edited (a button worked by the keyboard) is taken first.
    m_grid->commitOpenEditor();
}

bool BrowserWindow::settle(bool commitOpenEditor)
{
    if (m_settling)
        return false;
    if (commitOpenEditor)
        commitEditor();
    if (!m_model->hasPending() || m_model->submitPending())
        return true;
    m_settling = true;
    const int row = m_model->pendingRow();
    const int refused = m_model->refusedColumn();
    const Dialogs::WindowGuard guard(this);
    const bool drop = Dialogs::ask(
        this, {m_model->lastError() + QStringLiteral("\n\n第 %1 行的修改尚未保存。是否放弃对该行的修改？\n"
                                                     "选择“否”可回到该行改正后再保存。")
                                          .arg(row + 1),
               QString(), QMessageBox::Warning, true});
    if (guard.gone())
        return false;
    m_settling = false;
    if (drop) {
        m_model->revertPending();
        return true;
    }
    // Back to the row, the change still shown as typed, for correction.
    if (m_model->hasPending())
        goToRow(m_model->pendingRow(), refused);
    return false;
}

void BrowserWindow::setState(State state)
{
    const bool allowed = state == State::Allowed;
    m_allow->setEnabled(!allowed);
    m_deny->setEnabled(allowed);
    m_delete->setEnabled(allowed);
    m_submit->setEnabled(allowed);
}

void BrowserWindow::setPermissions(bool allowed)
{
    m_allowed = allowed;
    m_model->setEditable(allowed);
    m_grid->setEditTriggers(allowed ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                          | QAbstractItemView::AnyKeyPressed
                                    : QAbstractItemView::NoEditTriggers);
}

void BrowserWindow::refresh()
{
    if (!settle())
        return;
    if (!LoadGrid(loadQuery()))
        Dialogs::error(this, m_model->lastError());
}

void BrowserWindow::allowEditing()
{
    setPermissions(true);
    setState(State::Allowed);
}

void BrowserWindow::denyEditing()
{
    if (!settle())
        return;
    setPermissions(false);
    setState(State::Denied);
}

QList<int> BrowserWindow::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : m_grid->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void BrowserWindow::deleteRecord()
{
    const QList<int> selected = selectedRows();
    if (selected.size() > 1) {
        deleteSelected(selected);
        return;
    }
    const Dialogs::WindowGuard guard(this);
    const bool yes = Dialogs::ask(this, {QStringLiteral("真的要删除当前指向的记录么?"),
                                         QStringLiteral("信息提示"), QMessageBox::NoIcon, false});
    if (guard.gone())
        return;
    RecordSet *rs = m_model->recordSet();
    if (!yes || !rs || rs->eof())
        return;
    const int row = rs->position();
    // A cell of this row still being edited goes with the row.
    m_grid->dropOpenEditor();
    // Changes of another row are written first.
    if (m_model->hasPending() && m_model->pendingRow() != row && !settle(false))
        return;
    switch (m_model->removeRecord(row)) {
    case RecordModel::Removal::Deleted:
        goToRow(qMin(row, m_model->rowCount() - 1));
        Dialogs::notice(this, QStringLiteral("已删除了一个记录！"));
        break;
    case RecordModel::Removal::AlreadyGone:
        goToRow(qMin(row, m_model->rowCount() - 1));
        Dialogs::error(this, m_model->lastError() + QStringLiteral("\n表格中已将其移去，没有删除其他记录。"));
        break;
    case RecordModel::Removal::Changed:
    case RecordModel::Removal::Failed:
        Dialogs::error(this, m_model->lastError());
        break;
    }
}

void BrowserWindow::deleteSelected(const QList<int> &rows)
{
    const int n = rows.size();
    const Dialogs::WindowGuard guard(this);
    const bool yes = Dialogs::ask(this, {QStringLiteral("真的要删除选中的 %1 个记录么?").arg(n),
                                         QStringLiteral("信息提示"), QMessageBox::NoIcon, false});
    if (guard.gone() || !yes || !m_model->recordSet())
        return;
    // A cell of a selected row still being edited goes with its row; one of
    // another row is taken, and changes of another row are written first.
    if (rows.contains(currentRow()))
        m_grid->dropOpenEditor();
    else
        commitEditor();
    if (m_model->hasPending() && !rows.contains(m_model->pendingRow()) && !settle(false))
        return;
    int deleted = 0, gone = 0, changed = 0;
    QString failure;
    int notTried = 0;
    {
        Dialogs::BusyCursor busy;
        // From the last row up: the rows above keep their places.
        for (int i = n - 1; i >= 0; --i) {
            switch (m_model->removeRecord(rows.at(i))) {
            case RecordModel::Removal::Deleted:
                ++deleted;
                break;
            case RecordModel::Removal::AlreadyGone:
                ++gone;
                break;
            case RecordModel::Removal::Changed:
                ++changed;
                break;
            case RecordModel::Removal::Failed:
                failure = m_model->lastError();
                notTried = i;
                i = -1;  // a failing file fails the rest too: stop here
                break;
            }
        }
    }
    goToRow(qMin(rows.first(), m_model->rowCount() - 1));
    if (deleted == n) {
        Dialogs::notice(this, QStringLiteral("已删除了 %1 个记录！").arg(n));
        return;
    }
    QStringList report{QStringLiteral("已删除了 %1 个记录。").arg(deleted)};
    if (changed > 0)
        report << QStringLiteral("%1 个记录已在其他窗口中被修改，没有删除，仍在表格中。请刷新后再试。").arg(changed);
    if (gone > 0)
        report << QStringLiteral("%1 个记录已不在数据库中（可能已在其他窗口中删除），表格中已将其移去。").arg(gone);
    if (!failure.isEmpty())
        report << QStringLiteral("删除未能完成：%1\n另有 %2 个选中的记录没有删除。").arg(failure).arg(notTried + 1);
    Dialogs::error(this, report.join(QLatin1Char('\n')));
}

void BrowserWindow::submitEdits()
{
    if (!Dialogs::ask(this, {QStringLiteral("是否提交修改?"), QString(), QMessageBox::Question, true}))
        return;
    // Closing ends the editing: a row still being changed is written.
    if (!settle())
        return;
    loadAfresh();
}

void BrowserWindow::exportTable()
{
    // What is exported is what is stored: a changed row is written first.
    if (!settle())
        return;
    TableExport::run(this, m_paths, m_config.exportSql, m_config.table);
}

void BrowserWindow::checkDuplicates()
{
    if (!settle())
        return;
    QString number;
    DuplicateCheck::Repeated repeated;
    DuplicateCheck::Result result;
    QString error;
    {
        // The check's own connection, released when it ends.
        Dialogs::BusyCursor busy;
        Database db(m_paths.dbPath);
        result = db.isOpen() ? DuplicateCheck::lowestRepeatedNumber(db, &number, &repeated)
                             : DuplicateCheck::Result::Failed;
        error = db.lastError();
    }
    switch (result) {
    case DuplicateCheck::Result::Found:
        // The rows of the number exactly as stored (a blob, an integer or
        // bytes that are no UTF-8 never match the text they read as).
        if (!LoadGrid(RecordSet::Query::sameNumber(m_config.table, repeated.key, repeated.firstRowId))) {
            Dialogs::error(this, m_model->lastError());
            return;
        }
        Dialogs::notice(this, QStringLiteral("存在相同项目编号的记录,请核对!"));
        break;
    case DuplicateCheck::Result::None:
        Dialogs::notice(this, QStringLiteral("数据库中不存在相同项目编号的记录!"));
        break;
    case DuplicateCheck::Result::Failed:
        Dialogs::error(this, error);
        break;
    }
}

bool BrowserWindow::showRecord(const RecordRef &record, QString *message)
{
    message->clear();
    // A changed row is written first (settle() asks when it cannot be).
    if (!settle())
        return false;
    int row = m_model->rowOf(record.rowId);
    if (row < 0) {
        if (!LoadGrid(loadQuery())) {
            *message = m_model->lastError();
            return false;
        }
        row = m_model->rowOf(record.rowId);
    }
    // The id alone is not the row: a row deleted since gives its id to the
    // next new row, perhaps of another project. The row reported is the one
    // that still holds what was read.
    if (row >= 0 && !record.version.isEmpty() && m_model->currentVersion(row) != record.version)
        row = -1;
    if (row < 0) {
        *message = QStringLiteral("要找的记录已不在“%1”中（可能已在别处被删除），请重新检查。").arg(m_config.table);
        return false;
    }
    goToRow(row, record.column.isEmpty() ? -1 : m_model->columnOf(record.column));
    m_grid->setFocus();
    return true;
}

void BrowserWindow::closeEvent(QCloseEvent *event)
{
    // Closing ends the editing: a row still being changed is written.
    if (!settle()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool BrowserWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The grid's own deletion of the selected row, once editing is allowed.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier
            && !m_grid->isEditing()) {
            if (m_allowed)
                deleteRecord();
            return true;
        }
        // Escape drops the changes of the current row.
        if (key->key() == Qt::Key_Escape && !m_grid->isEditing()
            && m_model->hasPending() && m_model->pendingRow() == currentRow()) {
            m_model->revertPending();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
