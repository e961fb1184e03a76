#pragma once
// The data self-check: what is missing or does not add up in the project
// database, before a report is sent.
//
// One table of rules (rules()): each has an id, a severity (错误 for what
// cannot be right, 提示 for what is unusual), a short Chinese name and its
// check. A finding is a fact about the stored values, with the values shown;
// a rule whose inputs are missing (a value not given, or not a number where a
// number is compared) says nothing.
//
// The rules read the tables through one plain SQL scan per table (the
// columns the rules of that table look at, in row order); each rule is a test
// of the values a scan hands over:
//  - row checks look at one row of one table (required fields, lengths,
//    totals against their parts, dates, a text where a number belongs);
//  - project checks look at what the scans gather per project number (the
//    summary against its detail rows, repeated numbers, titles and patent
//    numbers, detail rows without a summary, outputs dated before the
//    start) and at the patent numbers of the results.
// (The same tests written as SQL conditions cost the engine a function call
// per term and row: 9.7 s for 100,000 projects with their details, against
// 2.4 s for the values read once and tested here, on one thread.)
//
// The check only reads: it opens the file read-only with connections of its
// own, each made and used on one thread (one connection per thread), two
// threads reading at once, inside read transactions that hold the file
// still, so that every finding belongs to the same state of the file.

#include "failure.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>

namespace SelfCheck {

enum class Severity { Error, Notice };
// "错误" or "提示".
QString severityText(Severity severity);

struct Rule {
    QString id;          // stable, ASCII: names the rule in tests and notes
    Severity severity;
    QString name;        // 问题: the short Chinese name shown in the list
    QString table;       // the table its findings point at ("" : the row's own table)
};

// Every rule, in the order the findings of one project are listed.
const QVector<Rule> &rules();
// The index of a rule in rules() by its id (-1 when unknown).
int ruleIndex(const QString &id);

struct Finding {
    int rule = -1;        // index into rules()
    QString number;       // 项目编号 of the row (as stored; empty when none)
    QString table;        // 表: the table of the row to correct
    qint64 rowId = -1;    // that row
    // The row's version as the check read it (Database::rowVersionOf over
    // every column of the table): the row found later by its id is the row
    // reported only while its version is the same, since a deleted row's id
    // can be taken by a new row of another project.
    QByteArray rowVersion;
    QString column;       // the value to correct, when the finding names one
    QString note;         // 说明: the values involved
    // True when the row's project number names exactly one summary, so that
    // the summary editor can open it.
    bool uniqueSummary = false;

    const Rule &ruleInfo() const { return rules().at(rule); }
    Severity severity() const { return ruleInfo().severity; }
};

}  // namespace SelfCheck

// Findings are moved as their bytes when a list grows (QString is).
Q_DECLARE_TYPEINFO(SelfCheck::Finding, Q_RELOCATABLE_TYPE);

namespace SelfCheck {

struct Options {
    // Only the rows of this project number (compared as stored); every
    // project when it is empty.
    QString number;
    // The day that dates must not be after.
    QDate today = QDate::currentDate();
    // Set (from any thread) to stop the check; it then fails with Cancelled.
    const std::atomic<bool> *cancel = nullptr;
    // Called now and then with the rows read so far and the rows to read in
    // all (an estimate that the done count never passes), from the check's
    // threads: it must be safe to call from any thread.
    std::function<void(qint64 done, qint64 total)> progress;
};

struct Result {
    int summaries = 0;              // rows of 项目简表 checked
    QVector<Finding> findings;      // ordered by project number
};

// Runs every rule over the database file at dbPath. False with *failure
// (Cancelled when stopped) when the check could not finish; *result is then
// empty.
bool run(const QString &dbPath, const Options &options, Result *result, Failure *failure);

// The check digit of a Chinese patent application number's digits (the 8 or
// 12 digits before it): weights 2, 3, ..., 9 repeating, the sum mod 11, 10
// written X. '\0' when digits is not 8 or 12 ASCII digits.
char patentCheckDigit(const QString &digits);

// An SQL text that selects the findings as a table with the columns
// 项目编号, 表, 问题, 说明, in their order: what the export writes.
QString listingSql(const QVector<Finding> &findings);

}  // namespace SelfCheck
