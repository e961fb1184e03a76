#pragma once
// The Word project report: the texts typed at the bookmarks of the report
// template, from one project's summary record and its detail records.
//
// Every write is a move to a bookmark followed by typing one text. A write
// whose bookmark the document lacks is skipped as a whole. A conditional
// write is skipped when its column is null or its text is empty; 0 is a
// value and is typed "0". Texts typed at one bookmark read in the reverse
// of the order in which they were typed (the insertion rule of empty
// bookmarks); the summary's write orders are built on that.
//
// The detail sections are tables of records, one row per record in the
// order the records were entered, each value in its cell: the first record
// in the row holding the section's bookmarks, every further one in a row of
// its own added below it. Researchers fill the template's seven numbered
// rows at their bookmarks and get added rows beyond. No row splits across
// pages and each section's header row repeats on every page.
//
// The finished report is stored to the chosen file (Word 97) and then shown.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class FileReplacement;
class RecordSet;
struct Failure;

namespace Office {
class Backend;
class WordDocument;
}

namespace ReportWriter {

// A line break, as typed.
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

// The report's parts in the order of the document, each written from the
// records of one table: a summary part from the current record, a detail
// section walking the records from the first. A table's section is added
// here and nowhere else.
struct Part {
    QString table;
    void (*write)(Office::WordDocument &doc, RecordSet *records);
};
const QVector<Part> &parts();

// The record sets of the report by table name: the summary positioned on
// the project's one record, each detail table holding the project's records.
using Sources = QHash<QString, RecordSet *>;
// Every part in turn; a part whose record set is missing, null or not open
// is skipped without writes.
void writeReport(Office::WordDocument &doc, const Sources &sources);

// The work of the report's office job (officejob.h), on the job's thread:
// reads the project with this number from the database at dbPath through a
// connection of its own, opens the temporary file of report (begun, already
// holding the template) in office, writes the report into it and stores it
// there, puts it in place under the chosen name (report.commit()), moves the
// document with it and shows it: the chosen name changes once, when the
// report is complete, and the document shown is the file under that name.
// The database is read whole before the office is asked anything, so that
// no read stays open while the office works. False with the failure and its
// Chinese message when that cannot be done or the job was cancelled (code
// Cancelled); a document begun is then closed, and, before the report is in
// place, the chosen name is as it was.
bool makeReport(Office::Backend &office, FileReplacement &report, const QString &dbPath,
                const QString &number, Failure *failure);

// The message when the number no longer names exactly one project.
extern const QString kNotOneProject;

// Every bookmark the report writes to: the template must hold each of them.
QStringList bookmarks();

}  // namespace ReportWriter
