/*
 * Three helpers give the grid windows a shared look: a 12-point 宋体 font, push buttons that are not
 * auto-default, and setUpGrid, which applies the requested selection, turns off in-cell editing
 * and word wrap, and fixes row heights to the font.
 */
#include "gridlook.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

namespace GridLook {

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

void setUpGrid(QTableView *grid, QAbstractItemView::SelectionBehavior behavior,
               QAbstractItemView::SelectionMode mode, bool highlightSections)
{
    grid->setSelectionBehavior(behavior);
    grid->setSelectionMode(mode);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setWordWrap(false);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's line height plus 8, so a 16-pixel line gives 24-pixel rows.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->horizontalHeader()->setHighlightSections(highlightSections);
}

}  // namespace GridLook
