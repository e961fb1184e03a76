#pragma once
// The self-check's rules (selfcheck.h, rules()): each rule with, when it is
// checked row by row, the row checks that test one row of one table. The
// rules checked per project are tested on what the passes gather
// (selfcheckscan.h); here they have only their Rule.
//
// Only the self-check's own files include this.

#include "selfcheck.h"
#include "selfcheckvalues.h"

#include <functional>

namespace SelfCheck {

// The day of the run, for the rules that compare dates with it.
struct Today {
    int year;
    int month;
};

// Reports a value of a row that breaks a rule: its column and the note.
using Found = std::function<void(const QString &column, const QString &note)>;

// A row check: a test of one row of one table.
struct RowCheck {
    const Schema::Table *table;
    QVector<int> uses;  // the columns it reads, by their place in the table
    std::function<void(Row &, const Found &)> test;
};

struct Definition {
    Rule rule;
    // The row checks of a rule checked row by row; none for the rules
    // checked per project (Worker, selfcheckscan.h).
    std::function<QVector<RowCheck>(const Today &)> rows;
};

// Every rule, in the order of rules().
const QVector<Definition> &definitions();

}  // namespace SelfCheck
