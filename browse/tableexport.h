#pragma once
// The browsers' "导出": the rows of a table into a new workbook made from
// Excel.xls in the program directory, shown to the user.

#include "shell/apppaths.h"

#include <QString>

class QWidget;

namespace TableExport {

// Exports every row the SQL text selects from the database at
// paths.dbPath; a failure ends in a message box on parent.
void run(QWidget *parent, const AppPaths &paths, const QString &sql);

}  // namespace TableExport
