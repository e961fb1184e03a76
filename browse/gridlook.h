#pragma once
// What the grid windows of this folder share in their look: the 宋体 12 of
// their titles, buttons that never take Enter for themselves, and read-only
// grids with one line per row.

#include <QAbstractItemView>
#include <QFont>

class QPushButton;
class QTableView;
class QWidget;

namespace GridLook {

// 宋体, 12 points.
QFont songFont();

// A push button of this object name and caption that is no default button.
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption);

// A grid that is not edited by itself: chosen by rows or columns as asked,
// one line per row (no word wrap), rows of a fixed height for its font.
void setUpGrid(QTableView *grid, QAbstractItemView::SelectionBehavior behavior,
               QAbstractItemView::SelectionMode mode, bool highlightSections);

}  // namespace GridLook
