#pragma once
// Pieces shared by the windows of the file services.

class QProgressBar;
class QTableView;
class QWidget;

namespace FileWidgets {

// A progress bar that stays hidden until a long operation shows it; its
// place in the layout is kept while hidden, so showing it moves nothing.
QProgressBar *hiddenProgressBar(QWidget *parent, const char *objectName);

// The read-only grid that lists the records of a file (objectName DataGrid1).
QTableView *recordGrid(QWidget *parent);

}  // namespace FileWidgets
