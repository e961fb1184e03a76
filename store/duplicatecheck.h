#pragma once
// The lowest project number that more than one project summary holds.
//
// Walking the summaries in number order and counting, for each row, the rows
// whose number equals it (a row without a number being looked up as the empty
// text) finds the lowest number held by two or more rows; rows without a
// number are thus never reported themselves, while two rows holding the empty
// text are. One grouped query gives the same answer without a query per row.

#include <QString>

class Database;

namespace DuplicateCheck {

enum class Result { None, Found, Failed };

// number receives the number found; on Failed db.lastError() says why.
Result lowestRepeatedNumber(Database &db, QString *number);

}  // namespace DuplicateCheck
