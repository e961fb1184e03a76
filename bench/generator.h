#pragma once
// Test data for the benchmarks: a database of our schema with N projects and
// their detail rows, the same bytes of data for the same seed.

#include <QString>

namespace BenchData {

struct Options {
    int projects = 0;
    quint64 seed = 1;
    qint64 firstNumber = 20200000;  // project numbers are firstNumber, firstNumber + 1, ...
    bool summariesOnly = false;     // no detail rows
    bool repeatHighest = false;     // one more summary holding the highest number
    QString bigProject;             // when set: one more project with 7/100/300/20 detail rows
    // Values that add up, as a file kept with care holds them: totals equal
    // their parts and the counts of the detail rows, dates in order and in
    // the past, texts within the forms' lengths, Chinese patent numbers with
    // their check digits, the leader among the researchers. Then one project
    // in faultEvery gets one planted fault of the data self-check's kinds.
    bool consistent = false;
    int faultEvery = 100;
};

// Makes path anew, an empty database of the schema definition in use, and
// fills it. False with *error on failure.
bool generate(const QString &path, const Options &options, QString *error);

// A file of length bytes of deterministic noise (for the copy case).
bool generateFile(const QString &path, qint64 length, quint64 seed, QString *error);

}  // namespace BenchData
