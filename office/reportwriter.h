#pragma once
// The Word project report: the texts typed at the bookmarks of the report
// template, from one project's summary record and its detail records.
//
// Every write is a move to a bookmark followed by typing one text. A write
// whose bookmark the document lacks is skipped as a whole. A conditional
// write is skipped when its column is null or its text is empty; 0 is a
// value and is typed "0". Texts typed at one bookmark read in the reverse
// of the order in which they were typed (the insertion rule of empty
// bookmarks); the write orders below are built on that.

#include <QString>
#include <QStringList>

class RecordSet;

namespace Office {
class WordDocument;
}

namespace ReportWriter {

// The line break typed between the records of a detail section.
extern const QString kLineBreak;  // "\r\n"

// The summary writes, from the current record of the summary record set.
void writeSummary(Office::WordDocument &doc, RecordSet &summary);
// The detail sections, each walking its record set from the first record. A
// record set that is null or not open is skipped without writes.
void writeResearchers(Office::WordDocument &doc, RecordSet *researchers);
void writeResults(Office::WordDocument &doc, RecordSet *results);
void writePapers(Office::WordDocument &doc, RecordSet *papers);
void writeFollowOns(Office::WordDocument &doc, RecordSet *followOns);
// The evaluation writes, from the current record of the summary record set.
void writeEvaluation(Office::WordDocument &doc, RecordSet &summary);

// All of the above in the report's order.
struct Sources {
    RecordSet *summary = nullptr;  // positioned on the project's one record
    RecordSet *researchers = nullptr;
    RecordSet *results = nullptr;
    RecordSet *papers = nullptr;
    RecordSet *followOns = nullptr;
};
void writeReport(Office::WordDocument &doc, const Sources &sources);

// Opens the report at reportPath (already copied from the template) in the
// office, writes the report into it and shows it, unsaved. False with the
// Chinese message in failure when that cannot be done; a document begun is
// then closed.
bool showReport(const QString &reportPath, const Sources &sources, QString *failure);

// Every bookmark the report writes to: the template must hold each of them.
QStringList bookmarks();

}  // namespace ReportWriter
