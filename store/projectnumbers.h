#pragma once
// The project numbers the summaries hold, for the boxes in which a number is
// typed to offer them while typing.

#include "failure.h"

#include <QStringList>

class Database;

namespace ProjectNumbers {

// Every distinct project number of 项目简表, in the engine's text order,
// without the rows that hold none or the empty text; at most limit of them.
// False on a failure, which db.lastFailure() and *failure (when given) hold;
// *out is then empty.
bool stored(Database &db, QStringList *out, Failure *failure = nullptr, int limit = 100000);

}  // namespace ProjectNumbers
