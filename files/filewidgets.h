#pragma once
// Pieces shared by the windows of the file services.

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QWidget;

namespace FileWidgets {

// A progress bar that stays hidden until a long operation shows it; its
// place in the layout is kept while hidden, so showing it moves nothing.
QProgressBar *hiddenProgressBar(QWidget *parent, const char *objectName);

// The label that says beside a progress bar what long work is doing, and
// the button that cancels that work: hidden with the bar, their places kept.
QLabel *progressText(QWidget *parent, const char *objectName);
QPushButton *cancelButton(QWidget *parent, const char *objectName);

// The read-only grid that lists the records of a file (objectName DataGrid1).
QTableView *recordGrid(QWidget *parent);

}  // namespace FileWidgets
