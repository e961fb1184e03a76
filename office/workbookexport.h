#pragma once
// Writes the rows a query selects into a new workbook and shows it: the
// office half of the browsers' "导出" (the window keeps the progress and the
// messages).

#include <QString>

struct Failure;

namespace Office {

class Backend;

// The work of the export's office job (officejob.h), on the job's thread:
// every row the SQL text selects from the database at dbPath (through a
// connection of this thread) goes into a new workbook made from the template
// at templatePath, under a header row of the column names, and the workbook
// is shown, going by name (see Backend::newWorkbook). A stored number goes
// in as a number when the workbook holds it exactly (a finite real, a whole
// number within 2^53 either way); everything else, and every value of a
// column declared as text, goes in as its text, kept as it is. The rows are read first, in one go, into a temporary file, so
// that no read of the database stays open while the office works and a
// large table is never held whole in memory; they reach the workbook block
// by block from there. A query without rows makes no workbook (and does not
// need the template). False with the failure and its Chinese message when
// the rows cannot be read or the workbook cannot be made, filled or shown,
// or when the job was cancelled (Cancelled); a workbook begun is then
// closed, never left behind hidden.
bool exportRows(Backend &office, const QString &dbPath, const QString &sql, const QString &templatePath,
                const QString &name, Failure *failure);

}  // namespace Office
