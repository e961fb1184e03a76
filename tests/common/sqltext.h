#pragma once
// SQL written by the tests themselves, for the sqlite3 shell.

#include <QString>
#include <QStringList>

// The five tables of the database, in the order an upload file is read.
extern const QStringList kFiveTables;

// text as an SQL string literal: in single quotes, a quote doubled.
QString sqlQuote(const QString &text);

// Every value of the five tables, storage class and all, each table under
// its name and in stored order (the sqlite3 shell's quote mode).
QString dumpTables(const QString &dbPath);
