#pragma once
// Writes the rows a query selects into a new workbook and shows it: the
// office half of the browsers' "导出" (the window keeps the cursor and the
// messages).

#include <QString>

class Database;

namespace Office {

// Every row the SQL text selects from db goes into a new workbook made from
// the template at templatePath, under a header row of the column names, and
// the workbook is shown. The rows are handed over block by block while they
// are read. A query without rows makes no workbook (and does not need the
// template). False with the Chinese message in failure when the rows cannot
// be read or the workbook cannot be made, filled or shown; a workbook begun
// is then closed, never left behind hidden.
bool exportRows(Database &db, const QString &sql, const QString &templatePath, QString *failure);

}  // namespace Office
