#pragma once
// The two office actions the windows call: the spreadsheet export of a
// browser's table and the Word report of one project.

#include "shell/apppaths.h"

#include <QString>

class QProgressBar;
class QWidget;

namespace OfficeActions {

// Exports every row the SQL text selects from the database at paths.dbPath
// into a new workbook made from Excel.xls in the program directory, and
// shows it (the browsers' "导出").
void exportTable(QWidget *parent, const AppPaths &paths, const QString &sql);

// The Word report run: asks for the project number, copies word.doc with
// the progress shown on bar, fills it and shows it ("生成Word报告").
void wordReport(QWidget *parent, const AppPaths &paths, QProgressBar *bar);

}  // namespace OfficeActions
