#pragma once
// The definition (schema.h) made into files: the empty database, and the
// upgrade of a database an earlier version of the program made.

#include "failure.h"

#include <QString>

class Database;

namespace Schema {

class Definition;

// Makes the empty database of the definition at path, which must not exist
// yet. False with *error (in English: it runs in the build and the tests) on
// failure, leaving no file behind.
bool makeEmptyDatabase(const QString &path, const Definition &definition, QString *error);

// Brings our database open on db (read-write) to the version of current():
// a file of an earlier version is upgraded in one transaction before
// anything else reads it (all or nothing; its rows as they were, the new
// columns empty); a file of a later version is refused, nothing written. A
// file without our application id is left as it is. False with *failure
// (Chinese) when the file may not be used.
bool bringUpToDate(Database &db, Failure *failure);
// Whether db is our database of a later version than current() (then
// *failure says so), or cannot be read; nothing is written.
bool isNewerFile(Database &db, Failure *failure);

}  // namespace Schema
