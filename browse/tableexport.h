#pragma once
// The browsers' "导出": the rows of a table into a new workbook made from
// Excel.xls in the program directory, shown to the user. The work is an
// office job (office/officejob.h), off the window thread, with its progress
// in a dialog that can cancel it.

#include "shell/apppaths.h"

#include <QString>

class QWidget;

namespace TableExport {

// Exports every row the SQL text selects from the database at
// paths.dbPath into a workbook going by name (the table's name: saving it
// proposes "<name>.xls", an Excel 97 workbook); returns once the job has
// begun. A failure ends in a message box on parent (when it is still there),
// a cancelled export quietly.
void run(QWidget *parent, const AppPaths &paths, const QString &sql, const QString &name);

}  // namespace TableExport
