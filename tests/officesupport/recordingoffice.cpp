/*
 * Fakes the office backend for tests: RecordingBackend hands out RecordingDocument and
 * RecordingWorkbook handles that write into RecordedDocument and RecordedWorkbook records through
 * shared pointers, and it keeps those records in documents and workbooks so a test can read them
 * after the caller drops the handle. Document calls first append a line to calls, then check their
 * preconditions; on failure they store a Failure for lastFailure and return false. Typed text goes
 * into texts under the current bookmark at a cursor, and table calls find their cell by scanning
 * every table for the bookmark. Workbook writes can be set to fail always or from a given block
 * on.
 */
#include "recordingoffice.h"

namespace Office {

RecordingDocument::RecordingDocument(std::shared_ptr<RecordedDocument> doc) : d(std::move(doc)) {}

bool RecordingDocument::goTo(const QString &bookmark)
{
    // The call is logged before the check, so a refused goTo still shows in calls and does not
    // change the current bookmark or cursor.
    d->calls << QStringLiteral("goTo ") + bookmark;
    if (!d->bookmarks.contains(bookmark)) {
        m_failure = Failure(Failure::Office, QStringLiteral("文档中没有书签“%1”。").arg(bookmark));
        return false;
    }
    m_current = bookmark;
    m_hasCurrent = true;
    m_cursor = 0;  // directly behind the empty bookmark
    return true;
}

bool RecordingDocument::typeText(const QString &text)
{
    d->calls << QStringLiteral("type ") + text;
    // Without a move the text goes to the start of the document, as Word's
    // selection does; the fake keeps it under the empty name.
    QString &target = d->texts[m_hasCurrent ? m_current : QString()];
    // The cursor advances by the length typed, so successive calls read in order: after goTo,
    // typing "ab" then "c" leaves "abc" with the cursor at 3.
    target.insert(m_cursor, text);
    m_cursor += text.size();
    return true;
}

int RecordedDocument::tableOf(const QString &bookmark, int *row, int *column) const
{
    // Scans tables, then rows, then cells, and returns the first cell holding the bookmark; row
    // and column are written only when their pointers are not null, and are left untouched when
    // nothing matches.
    for (int t = 0; t < tables.size(); ++t)
        for (int r = 0; r < tables.at(t).rows.size(); ++r)
            for (int c = 0; c < tables.at(t).rows.at(r).size(); ++c)
                if (tables.at(t).rows.at(r).at(c).bookmark == bookmark) {
                    if (row)
                        *row = r;
                    if (column)
                        *column = c;
                    return t;
                }
    return -1;
}

QString RecordedDocument::cellText(int table, int row, int column) const
{
    const RecordedTable::Cell &cell = tables.at(table).rows.at(row).at(column);
    // Reads fixed text, then the bookmark's text only if the cell holds a bookmark, then typed
    // text: fixed "A", bookmark text "B" and typed "C" read "ABC".
    return cell.fixed + (cell.bookmark.isEmpty() ? QString() : texts.value(cell.bookmark)) + cell.typed;
}

QVector<QStringList> RecordedDocument::rowsOf(const QString &bookmark, int headerRows) const
{
    QVector<QStringList> out;
    const int t = tableOf(bookmark);
    if (t < 0)
        return out;
    // Rows above headerRows are skipped; a headerRows at or past the row count gives an empty
    // result, as does a bookmark in no table.
    for (int r = headerRows; r < tables.at(t).rows.size(); ++r) {
        QStringList cells;
        for (int c = 0; c < tables.at(t).rows.at(r).size(); ++c)
            cells << cellText(t, r, c);
        out << cells;
    }
    return out;
}

bool RecordingDocument::addRows(const QString &bookmark, int count)
{
    d->calls << QStringLiteral("addRows %1 %2").arg(bookmark).arg(count);
    int row = 0;
    const int t = d->tableOf(bookmark, &row);
    // A bookmark found in a table but absent from bookmarks is refused like a missing one, and so
    // is a negative count; a count of zero passes and adds nothing.
    if (t < 0 || count < 0 || !d->bookmarks.contains(bookmark)) {
        m_failure = Failure(Failure::Office, QStringLiteral("文档中没有表格书签“%1”。").arg(bookmark));
        return false;
    }
    RecordedTable &table = d->tables[t];
    // Each new row has as many empty cells as the bookmark's row, and each is inserted directly
    // below that row, so count rows end up between it and the rows that followed it.
    const QVector<RecordedTable::Cell> empty(table.rows.at(row).size());
    for (int i = 0; i < count; ++i)
        table.rows.insert(row + 1, empty);
    // One entry per successful call, holding the bookmark's row, even when count is zero.
    table.addedAfter << row;
    return true;
}

bool RecordingDocument::typeInCell(const QString &bookmark, int rowsBelow, int columnsRight, const QString &text)
{
    d->calls << QStringLiteral("cell %1 %2 %3 %4").arg(bookmark).arg(rowsBelow).arg(columnsRight).arg(text);
    int row = 0, column = 0;
    const int t = d->tableOf(bookmark, &row, &column);
    // The offsets are applied before the range check, so a bookmark in row 1 with rowsBelow -2
    // gives row -1 and is refused.
    row += rowsBelow;
    column += columnsRight;
    if (t < 0 || !d->bookmarks.contains(bookmark) || row < 0 || row >= d->tables.at(t).rows.size() || column < 0
        || column >= d->tables.at(t).rows.at(row).size()) {
        m_failure = Failure(Failure::Office, QStringLiteral("表格中没有这个单元格。"));
        return false;
    }
    // Appended, so two calls into the same cell read one after the other.
    d->tables[t].rows[row][column].typed += text;
    return true;
}

bool RecordingDocument::keepRowsWhole(const QString &bookmark, int headerRows)
{
    d->calls << QStringLiteral("keep %1 %2").arg(bookmark).arg(headerRows);
    const int t = d->tableOf(bookmark);
    if (t < 0 || !d->bookmarks.contains(bookmark)) {
        m_failure = Failure(Failure::Office, QStringLiteral("文档中没有表格书签“%1”。").arg(bookmark));
        return false;
    }
    d->tables[t].headerRows = headerRows;
    d->tables[t].rowsWhole = true;
    return true;
}

bool RecordingDocument::save()
{
    d->calls << QStringLiteral("save");
    if (!m_saveFailure.isEmpty()) {
        m_failure = Failure(Failure::Office, m_saveFailure);
        return false;
    }
    d->saved = true;
    return true;
}

bool RecordingDocument::moveTo(const QString &path)
{
    d->calls << QStringLiteral("moveTo ") + path;
    if (!m_moveFailure.isEmpty()) {
        m_failure = Failure(Failure::Office, m_moveFailure);
        return false;
    }
    d->path = path;
    return true;
}

bool RecordingDocument::show()
{
    d->calls << QStringLiteral("show");
    d->shown = true;
    return true;
}

bool RecordingWorkbook::setCells(int row, int column, const QVector<SheetRow> &block)
{
    // A failure sets failWrites, so every later write fails too. blocksWritten counts only
    // successful blocks: with failFromBlock 2, blocks 0 and 1 are stored and the third call fails.
    if (d->failWrites || (d->failFromBlock >= 0 && d->blocksWritten >= d->failFromBlock)) {
        d->failWrites = true;
        m_failure = Failure(Failure::Office, QStringLiteral("单元格写入失败。"));
        return false;
    }
    ++d->blocksWritten;
    for (int r = 0; r < block.size(); ++r)
        for (int c = 0; c < block.at(r).size(); ++c)
            d->cells.insert({row + r, column + c}, block.at(r).at(c));
    return true;
}

bool RecordingWorkbook::show()
{
    d->shown = true;
    return true;
}

void RecordingBackend::abort(const QString &why)
{
    m_abortedWhy = why;
    m_aborted = true;
}

std::unique_ptr<WordDocument> RecordingBackend::openDocument(const QString &path, Failure *failure)
{
    if (onOpen)
        onOpen();
    // onOpen runs before these checks, so a test holding the thread in onOpen can call abort and
    // make this very opening fail with OfficeNotAnswering.
    if (m_aborted)
        return Failure::set(failure, Failure::OfficeNotAnswering, m_abortedWhy), nullptr;
    if (!startFailure.isEmpty())
        return Failure::set(failure, Failure::Office, startFailure), nullptr;
    auto doc = std::make_shared<RecordedDocument>();
    doc->path = path;
    doc->openedPath = path;
    // Each document gets its own copy of the backend's bookmarks and tables, so rows added or text
    // typed in one document do not reach another.
    doc->bookmarks = m_bookmarks;
    doc->tables = m_tables;
    documents.append(doc);
    auto word = std::make_unique<RecordingDocument>(doc);
    // The failure messages are copied at opening; changing saveFailure or moveFailure on the
    // backend later does not affect documents already handed out.
    word->setSaveFailure(saveFailure);
    word->setMoveFailure(moveFailure);
    return word;
}

std::unique_ptr<Workbook> RecordingBackend::newWorkbook(const QString &templatePath, const QString &name,
                                                         Failure *failure)
{
    if (onOpen)
        onOpen();
    if (m_aborted)
        return Failure::set(failure, Failure::OfficeNotAnswering, m_abortedWhy), nullptr;
    if (!startFailure.isEmpty())
        return Failure::set(failure, Failure::Office, startFailure), nullptr;
    auto book = std::make_shared<RecordedWorkbook>();
    book->templatePath = templatePath;
    book->name = name;
    // As for documents, the write-failure settings are taken when the workbook is made.
    book->failWrites = failWorkbookWrites;
    book->failFromBlock = failWorkbookWritesFrom;
    workbooks.append(book);
    return std::make_unique<RecordingWorkbook>(book);
}

}  // namespace Office
