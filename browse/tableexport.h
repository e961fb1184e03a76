#pragma once
// The browsers' "导出": the rows of a table into a new workbook made from
// Excel.xls beside the database, shown to the user.

#include <QString>

class QWidget;

namespace TableExport {

// Exports every row the SQL text selects from the database at dbPath; a
// failure ends in a message box on parent.
void run(QWidget *parent, const QString &dbPath, const QString &sql);

}  // namespace TableExport
