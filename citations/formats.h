#pragma once
// What the readers of the several formats share (reader.cpp calls them).

#include "reader.h"

#include <QStringView>

namespace Citations::Formats {

// The reading's progress: told the characters done after each record, it
// tells the caller's steps every few records and remembers a stop.
class Progress
{
public:
    Progress(const Steps &steps, qint64 total) : m_steps(steps), m_total(total) {}
    // False once the caller said stop; the reader then returns at once.
    bool recordDone(qint64 done)
    {
        if (m_stopped || !m_steps)
            return !m_stopped;
        if (++m_records % kRecordsPerStep == 0 && !m_steps(done, m_total))
            m_stopped = true;
        return !m_stopped;
    }
    bool stopped() const { return m_stopped; }
    qint64 total() const { return m_total; }

private:
    // Often enough for a bar, seldom enough that a slow callback costs nothing.
    static constexpr qint64 kRecordsPerStep = 32;
    const Steps &m_steps;
    qint64 m_total;
    qint64 m_records = 0;
    bool m_stopped = false;
};

// What a reader gives back: the records in file order and what it noticed
// about them (Warning::record indexes records).
struct Parsed {
    QVector<Record> records;
    QVector<Warning> warnings;

    void warn(const QString &message)
    {
        const int index = records.size() - 1;
        warnings.push_back({index, index >= 0 ? records.at(index).line : 0, message});
    }
};

void readTagged(Format format, const QString &text, Progress &progress, Parsed *out);
void readBibTex(const QString &text, Progress &progress, Parsed *out);
void readEndNoteXml(const QString &text, Progress &progress, Parsed *out);
void readScopusCsv(const QString &text, Progress &progress, Parsed *out);

// The lines of a text whose line ends may be CRLF, CR or LF, mixed.
QVector<QStringView> splitLines(const QString &text);

// The first year (1000-2999) in a date or year field, 0 when none.
int yearIn(QStringView text);
// The month of a date field: "2020-05-12", "2020/05/12/", "2020 May 15",
// "MAY-JUN", "May", "5", "2020年5月"; 0 when none can be told.
int monthIn(QStringView text);
// The month named alone ("5", "May", "Sept.", "5月"), 0 when it is none.
int monthNamed(QStringView text);
// The kind of a record from the names EndNote, NoteExpress, Scopus and Web
// of Science give it ("Journal Article", "Proceedings Paper", "Book Section").
Kind kindFromName(const QString &name);
// An ISSN or ISBN field ("ISBN/ISSN", SN, %@) put where its content says.
void putIssnOrIsbn(const QString &value, Record *record);
// TeX's markup turned into the characters it means: accents, escapes,
// dashes, ties and grouping braces.
QString texToText(QStringView tex);

}  // namespace Citations::Formats

namespace Citations::Formats {
// The line-by-line format a line of a file's start belongs to, by its tag
// (TY  -, PMID-, %0, {Reference Type}:, Title-题名:, @article{ ...);
// Format::Unknown for a line that tells nothing.
Format formatOfLine(QStringView line);
// A text whose first lines are the rows of a Scopus CSV export, with or
// without its header.
bool looksLikeScopusCsv(const QString &start);
}  // namespace Citations::Formats
