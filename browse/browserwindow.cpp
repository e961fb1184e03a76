#include "browserwindow.h"

#include "datasourcebar.h"
#include "store/duplicatecheck.h"
#include "recordmodel.h"
#include "tableexport.h"

#include "shell/dialogs.h"
#include "store/database.h"
#include "store/schema.h"

#include <QAbstractItemDelegate>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// The grid: a table view that tells whether a cell is being edited and
// hands its open editor's text to the model on demand.
class RecordGrid : public QTableView
{
public:
    using QTableView::QTableView;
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
};

namespace {
QFont songFont()
{
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(12);
    return f;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}
}  // namespace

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
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->installEventFilter(this);
    page->addWidget(m_grid, 1);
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
    // As on first opening: a connection of its own, all rows, editing guarded.
    m_model->clear();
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
    if (!m_db || !m_db->isOpen())
        m_db = std::make_unique<Database>(m_paths.dbPath);
    const bool ok = m_model->load(m_db.get(), query);
    // Column widths from the headings: no row is read to size them.
    const QFontMetrics fm(m_grid->horizontalHeader()->font());
    const Schema::Table *table = Schema::table(query.table);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const Schema::Column *column = table ? table->column(m_model->columnName(c)) : nullptr;
        const Schema::Kind kind = column ? column->kind : Schema::Kind::Text;
        const int least = kind == Schema::Kind::Text ? 130 : kind == Schema::Kind::Number ? 70 : 56;
        m_grid->setColumnWidth(c, qMax(fm.horizontalAdvance(m_model->columnName(c)) + 24, least));
    }
    // Positioned on the first row, like a re-queried data source.
    goToRow(0);
    return ok;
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
    m_grid->setCurrentIndex(target);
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
    const bool drop = Dialogs::ask(
        this, {m_model->lastError() + QStringLiteral("\n\n第 %1 行的修改尚未保存。是否放弃对该行的修改？\n"
                                                     "选择“否”可回到该行改正后再保存。")
                                          .arg(row + 1),
               QString(), QMessageBox::Warning, true});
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

void BrowserWindow::deleteRecord()
{
    const bool yes = Dialogs::ask(this, {QStringLiteral("真的要删除当前指向的记录么?"),
                                         QStringLiteral("信息提示"), QMessageBox::NoIcon, false});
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
    case RecordModel::Removal::Failed:
        Dialogs::error(this, m_model->lastError());
        break;
    }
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
    TableExport::run(this, m_paths, m_config.exportSql);
}

void BrowserWindow::checkDuplicates()
{
    if (!settle())
        return;
    QString number;
    DuplicateCheck::Result result;
    QString error;
    {
        // The check's own connection, released when it ends.
        Dialogs::BusyCursor busy;
        Database db(m_paths.dbPath);
        result = db.isOpen() ? DuplicateCheck::lowestRepeatedNumber(db, &number)
                             : DuplicateCheck::Result::Failed;
        error = db.lastError();
    }
    switch (result) {
    case DuplicateCheck::Result::Found:
        if (!LoadGrid(RecordSet::Query::forNumber(m_config.table, number, true))) {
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
