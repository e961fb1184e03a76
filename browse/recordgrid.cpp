/*
 * Keeps one column of the grid in sight while the grid scrolls sideways, by laying a second
 * QTableView over the grid's left edge. The constructor links the two views' vertical scrolling
 * and the frozen column's width. freezeColumn(), called after the grid has its model, gives the
 * overlay the same model and selection model and moves the named column to the far left in both
 * views. The overlay shows that column only. placeFrozen() sizes the overlay to that column, and
 * it runs again on every resize and geometry update. Editing a frozen cell hides the overlay and
 * scrolls the grid fully left, so the grid's own editor is used; closeEditor() brings the overlay
 * back.
 */
#include "recordgrid.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QScrollBar>

RecordGrid::RecordGrid(QWidget *parent) : QTableView(parent)
{
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The overlay only shows the column and passes double clicks on. It takes no focus, has no
    // scroll bars of its own and opens no editor.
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
    // Puts the grid's viewport below the overlay in stacking order, so the overlay is painted over
    // the grid's cells.
    viewport()->stackUnder(m_frozen);
    // Each vertical scroll bar follows the other. setValue emits valueChanged only on a real
    // change, so the two connections do not loop.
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
                // The width check stops the two sectionResized handlers from setting each other's
                // width back and forth.
                if (section == m_frozenColumn && columnWidth(section) != size)
                    setColumnWidth(section, size);
            });
    // A double click on the overlay edits the cell in the grid.
    connect(m_frozen, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        if (editTriggers() & QAbstractItemView::DoubleClicked)
            edit(i, QAbstractItemView::DoubleClicked, nullptr);
    });
}

void RecordGrid::freezeColumn(const QString &name)
{
    // setModel is called only for a new model; calling it again would give the overlay a fresh
    // selection model.
    if (m_frozen->model() != model()) {
        m_frozen->setModel(model());
    }
    if (m_frozen->selectionModel() != selectionModel())
        m_frozen->setSelectionModel(selectionModel());
    m_frozen->setSelectionBehavior(selectionBehavior());
    m_frozen->setSelectionMode(selectionMode());
    m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    // When no heading matches, the column stays -1 and the overlay is hidden. When two headings
    // match, the last one wins.
    m_frozenColumn = -1;
    for (int c = 0; c < model()->columnCount(); ++c)
        if (model()->headerData(c, Qt::Horizontal).toString() == name)
            m_frozenColumn = c;
    // Each view has its own header, so each moves the column to visual position 0 on its own; the
    // overlay then covers the grid's copy exactly.
    if (m_frozenColumn >= 0 && horizontalHeader()->visualIndex(m_frozenColumn) != 0)
        horizontalHeader()->moveSection(horizontalHeader()->visualIndex(m_frozenColumn), 0);
    if (m_frozenColumn >= 0 && m_frozen->horizontalHeader()->visualIndex(m_frozenColumn) != 0)
        m_frozen->horizontalHeader()->moveSection(m_frozen->horizontalHeader()->visualIndex(m_frozenColumn), 0);
    for (int c = 0; c < model()->columnCount(); ++c)
        m_frozen->setColumnHidden(c, c != m_frozenColumn);
    if (m_frozenColumn >= 0)
        m_frozen->setColumnWidth(m_frozenColumn, columnWidth(m_frozenColumn));
    // While an edit has put the overlay aside, it stays hidden until closeEditor().
    m_frozen->setVisible(m_frozenColumn >= 0 && !m_overlayAside);
    placeFrozen();
}

void RecordGrid::commitOpenEditor()
{
    if (!isEditing())
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void RecordGrid::dropOpenEditor()
{
    if (!isEditing())
        return;
    if (QWidget *editor = indexWidget(currentIndex()))
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void RecordGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || m_frozenColumn < 0 || m_overlayAside) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // The frozen column is always in sight: only rows scroll to it.
    const int h = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    // For the frozen column, only the vertical scroll is kept: the horizontal offset h is
    // restored.
    if (index.column() == m_frozenColumn) {
        horizontalScrollBar()->setValue(h);
        return;
    }
    // A cell is never left behind the overlay.
    const int left = visualRect(index).left();
    // Example: the frozen column is 120 px wide and the cell's left edge is at 80 px, so the bar
    // moves back 40 px and the cell now starts at 120 px, just right of the overlay.
    const int covered = columnWidth(m_frozenColumn);
    if (left < covered)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (covered - left));
}

bool RecordGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool frozenCell = index.isValid() && index.column() == m_frozenColumn && m_frozenColumn >= 0;
    if (!frozenCell)
        return QTableView::edit(index, trigger, event);
    // The number's cell is edited in the grid, the overlay put aside.
    const int h = horizontalScrollBar()->value();
    // At offset 0 the grid's own frozen column sits where the overlay was. If no editor opens, the
    // overlay and the offset are restored.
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

void RecordGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // The overlay returns only when no editor is left open.
    if (m_overlayAside && !isEditing()) {
        m_overlayAside = false;
        if (m_frozenColumn >= 0) {
            m_frozen->show();
            placeFrozen();
        }
    }
}

void RecordGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeFrozen();
}

void RecordGrid::updateGeometries()
{
    QTableView::updateGeometries();
    placeFrozen();
}

void RecordGrid::placeFrozen()
{
    if (!m_frozen || m_frozenColumn < 0)
        return;
    // The width adds 2 px for the overlay's 2 px right border, and the height covers the header
    // and the viewport.
    m_frozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(),
                          columnWidth(m_frozenColumn) + 2,
                          viewport()->height() + horizontalHeader()->height());
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    // Brings a re-shown or resized overlay to the grid's current row offset.
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
}
