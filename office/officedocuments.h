#pragma once
// The two office documents the program fills, in the words the program uses:
// a Word document (move to a bookmark, type a text, show) and a workbook
// (write cells, show). The report writer and the export are written against
// these; the LibreOffice backend and the recording fake implement them.

#include "store/failure.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace Office {

class WordDocument
{
public:
    virtual ~WordDocument() = default;

    // Moves the insertion point to the named bookmark; false when the
    // document has no such bookmark (the caller then skips its text).
    virtual bool goTo(const QString &bookmark) = 0;
    // Types text at the insertion point, which then stands behind it. At an
    // empty bookmark the text lands directly behind the bookmark, in front of
    // whatever was typed there before. A line break (CR LF, CR or LF) starts
    // a new line.
    virtual bool typeText(const QString &text) = 0;
    // Tables of records. The bookmark stands in a cell of the table meant;
    // rowsBelow counts rows from the row holding the bookmark (0: that row),
    // columnsRight columns from the bookmark's column (negative: to its left).
    //
    // Inserts count empty rows directly below the row holding the bookmark,
    // formatted as that row.
    virtual bool addRows(const QString &bookmark, int count) = 0;
    // Types text at the end of that cell: texts typed into one cell read in
    // the order typed, behind what the cell held (behind a bookmark in it).
    // A line break (CR LF, CR or LF) starts a new line within the cell.
    virtual bool typeInCell(const QString &bookmark, int rowsBelow, int columnsRight, const QString &text) = 0;
    // Lays the table out for records: no row splits across pages, and its
    // first headerRows rows repeat at the top of every page it runs onto
    // and are never left at the bottom of a page without the row after them.
    virtual bool keepRowsWhole(const QString &bookmark, int headerRows) = 0;

    // Stores the document to the file it was opened from, in Word 97 format;
    // it stays open for editing. What was typed so far is stored with it.
    virtual bool save() = 0;
    // The file the document was opened from and stored to has been renamed
    // to path by the program (put in place under the name the user chose):
    // the document is that file from now on, its window names it and saving
    // it writes there. A backend that cannot follow a renamed file stores the
    // document to path once more (as Word 97) and keeps it there.
    virtual bool moveTo(const QString &path) = 0;
    // Shows the document to the user, in its own window. A backend
    // may gather what was typed and hand it over only now, so a failure to
    // write the texts can first be reported here.
    virtual bool show() = 0;
    // Closes the document unshown and unsaved (after a failure).
    virtual void discard() = 0;

    // Why the last call failed (Failure::Office*, Cancelled).
    virtual const Failure &lastFailure() const = 0;
    QString lastError() const { return lastFailure().message; }
};

// What one cell of a workbook is given: a text, which the cell keeps as the
// very text it is (never read as a number, a date or a formula: "007",
// "=1+1" and "'x" stay as they are), or a number, which the cell holds as a
// number (sums and sorting work on it). A number's text is the form the
// program shows it in.
struct SheetCell {
    QString text;
    bool isNumber = false;
    double number = 0;

    static SheetCell ofText(const QString &text) { return {text, false, 0}; }
    static SheetCell ofNumber(double value, const QString &shown) { return {shown, true, value}; }
    bool operator==(const SheetCell &o) const
    {
        return text == o.text && isNumber == o.isNumber && (!isNumber || number == o.number);
    }
};
using SheetRow = QVector<SheetCell>;

class Workbook
{
public:
    virtual ~Workbook() = default;

    // Writes a block of cells into sheet 1, its top-left cell at row and
    // column (both counted from 1): a text as text, a number as a number.
    // Rows may differ in length.
    virtual bool setCells(int row, int column, const QVector<SheetRow> &block) = 0;
    // Shows the workbook to the user, unsaved.
    virtual bool show() = 0;
    // Closes the workbook unshown and unsaved (after a failure).
    virtual void discard() = 0;

    virtual const Failure &lastFailure() const = 0;
    QString lastError() const { return lastFailure().message; }
};

// Where documents come from: the LibreOffice backend in the program, a fake
// or a headless office in tests.
class Backend
{
public:
    virtual ~Backend() = default;

    // Whether an office can be started at all (installed, runnable), asked
    // before the user is asked anything; false with OfficeMissing and the
    // Chinese message. Quick: it starts nothing.
    virtual bool canStart(Failure *failure)
    {
        (void)failure;
        return true;
    }
    // Opens the document at path for editing, not yet shown; the document
    // keeps that path, so that saving it writes there.
    virtual std::unique_ptr<WordDocument> openDocument(const QString &path, Failure *failure) = 0;
    // A new workbook made from the template at path, not yet shown; the
    // template file itself is neither changed nor locked. It goes by name
    // (its window shows it) and is saved as an Excel 97 workbook: saving it
    // asks where, proposing "<name>.xls" in that format, never over the
    // template.
    virtual std::unique_ptr<Workbook> newWorkbook(const QString &templatePath, const QString &name,
                                                  Failure *failure) = 0;
    // Ends the office at once because it stopped answering; callable from
    // any thread while another waits inside a call into the office. That
    // call and every later one of the same documents then fail with
    // OfficeNotAnswering and this message; the next document starts a fresh
    // office.
    virtual void abort(const QString &why) { (void)why; }
};

// The backend the office actions use: LibreOffice unless one was set.
Backend &backend();
// Sets the backend (not owned; nullptr restores LibreOffice).
void setBackend(Backend *backend);

}  // namespace Office
