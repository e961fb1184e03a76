// The record browser: the window, its loading, moving through the rows and
// guarded editing. Sorting and finding are in browsersortfind.cpp, deleting
// in browserdeletion.cpp, the grid itself in recordgrid.cpp.

#include "browserwindow.h"

#include "datasourcebar.h"
#include "gridlook.h"
#include "store/duplicatecheck.h"
#include "recordgrid.h"
#include "recordmodel.h"
#include "tableexport.h"

#include "shell/dialogs.h"
#include "officeprogress.h"
#include "store/database.h"
#include "store/schema.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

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
    buildTitleRows(page);
    buildGrid(page);
    buildBottomRow(page);
}

// Top right: the table's title and the export button, and the duplicate
// check's row below when the window has one.
void BrowserWindow::buildTitleRows(QVBoxLayout *page)
{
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
}

void BrowserWindow::buildGrid(QVBoxLayout *page)
{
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
}

void BrowserWindow::buildBottomRow(QVBoxLayout *page)
{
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
