// The report as the office holds it: a Word document typed at its bookmarks.

#include "unodocuments_p.h"
#include "unoprofile_p.h"

#include "office/officejob.h"

#include <algorithm>

#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>

namespace Office {

namespace Uno {

// The window is reached through model, controller and frame. It is raised only when it is a top
// window. Any UNO error becomes the failure, so failure must not be null.
bool showComponent(const Reference<lang::XComponent> &comp, const std::shared_ptr<Process> &process,
                   Failure *failure)
{
    try {
        Reference<frame::XModel> model(comp, UNO_QUERY_THROW);
        Reference<awt::XWindow> window = model->getCurrentController()->getFrame()->getContainerWindow();
        window->setVisible(true);
        Reference<awt::XTopWindow> top(window, UNO_QUERY);
        if (top.is())
            top->toFront();
        return true;
    } catch (const uno::Exception &) {
        *failure = currentFailure(process, QStringLiteral("LibreOffice 无法显示文档"));
        return false;
    }
}

// The constructor writes itself into the shared slot. The bookmark names are read from the office
// once, here, and later checks use this copy. If reading them fails, the object still exists, but
// every later write ends with that failure.
LoWordDocument::LoWordDocument(Reference<lang::XComponent> comp, std::shared_ptr<LoWordDocument *> slot,
                               std::shared_ptr<Process> process, QString profileDir)
    : m_comp(std::move(comp)), m_slot(std::move(slot)), m_process(std::move(process)),
      m_profileDir(std::move(profileDir))
{
    *m_slot = this;
    try {
        Reference<text::XBookmarksSupplier> supplier(m_comp, UNO_QUERY);
        if (supplier.is()) {
            m_bookmarks = supplier->getBookmarks();
            const Sequence<OUString> names = m_bookmarks->getElementNames();
            for (const OUString &name : names)
                m_names.insert(qs(name));
        }
    } catch (const uno::Exception &) {
        m_bookmarks.clear();
        m_names.clear();
        m_broken = currentFailure(m_process);
    }
}

// The destructor clears the slot only while it still points here, so a newer document's entry
// stays. The result of the last flush is dropped.
LoWordDocument::~LoWordDocument()
{
    if (*m_slot == this)
        *m_slot = nullptr;
    flush();
}

// m_index maps each bookmark to its single pending entry, so going to a bookmark twice reuses it.
// m_current is cleared first, so a failed goTo leaves no insertion point.
bool LoWordDocument::goTo(const QString &bookmark)
{
    m_current = -1;
    if (!m_bookmarks.is() || !m_names.contains(bookmark)) {
        m_failure = m_broken.isSet() ? m_broken
                                     : Failure(Failure::Office, QStringLiteral("文档中没有书签“%1”。").arg(bookmark));
        return false;
    }
    auto found = m_index.constFind(bookmark);
    if (found == m_index.constEnd()) {
        found = m_index.insert(bookmark, m_pending.size());
        m_pending.append({bookmark, QString()});
    }
    m_current = found.value();
    m_point = 0;  // in front of what was typed there before
    return true;
}

// Text goes in at m_point, which then moves past it. For example, "a\r\nb\nc" becomes "a\rb\rc".
// After goTo(A), typing "x" then "y" gives "xy". A second goTo(A) followed by "z" gives "zxy".
bool LoWordDocument::typeText(const QString &text)
{
    if (m_current < 0) {
        m_failure = Failure(Failure::Office, QStringLiteral("没有插入点。"));
        return false;
    }
    // Every line break of ours (CR LF, or a lone CR or LF) is kept as one
    // CR until the text reaches the office.
    QString typed;
    typed.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            typed += QLatin1Char('\r');
        } else {
            typed += c;
        }
    }
    m_pending[m_current].text.insert(m_point, typed);
    m_point += typed.size();
    return true;
}

// The rows are only queued here. A count of zero or less queues nothing but still succeeds if the
// bookmark is known.
bool LoWordDocument::addRows(const QString &bookmark, int count)
{
    if (!knows(bookmark))
        return false;
    if (count > 0)
        m_tableSteps.append({TableStep::Add, bookmark, count, 0, QString()});
    return true;
}

// Only rowsBelow is checked here. A column out of range is dropped when the step is applied. For
// example, "a\r\nb" becomes "a\nb".
bool LoWordDocument::typeInCell(const QString &bookmark, int rowsBelow, int columnsRight, const QString &text)
{
    if (!knows(bookmark))
        return false;
    if (rowsBelow < 0) {
        m_failure = Failure(Failure::Office, QStringLiteral("表格中没有这个单元格。"));
        return false;
    }
    // Within a cell every line break is a line break of the cell (LF).
    QString typed = text;
    typed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    typed.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Successive writes to the same cell of the same bookmark join into one step, which means one
    // call to the office.
    if (!m_tableSteps.isEmpty()) {
        TableStep &last = m_tableSteps.last();
        if (last.kind == TableStep::Cell && last.bookmark == bookmark && last.rows == rowsBelow
            && last.columns == columnsRight) {
            last.text += typed;
            return true;
        }
    }
    m_tableSteps.append({TableStep::Cell, bookmark, rowsBelow, columnsRight, typed});
    return true;
}

bool LoWordDocument::keepRowsWhole(const QString &bookmark, int headerRows)
{
    if (!knows(bookmark))
        return false;
    // A negative header count is kept as 0.
    m_tableSteps.append({TableStep::Keep, bookmark, std::max(headerRows, 0), 0, QString()});
    return true;
}

// save stores to the document's own URL as Word 97, overwriting the file. A document never stored
// has an empty URL and fails.
bool LoWordDocument::save()
{
    if (!flush())
        return false;
    if (Job::cancelled()) {
        m_failure = Failure(Failure::Cancelled, QStringLiteral("已取消。"));
        return false;
    }
    try {
        Reference<frame::XModel> model(m_comp, UNO_QUERY_THROW);
        Reference<frame::XStorable> storable(m_comp, UNO_QUERY_THROW);
        const OUString url = model->getURL();
        if (url.isEmpty()) {
            m_failure = Failure(Failure::Office, QStringLiteral("文档没有对应的文件。"));
            return false;
        }
        storable->storeAsURL(url, props({prop("FilterName", Any(OUString::createFromAscii("MS Word 97"))),
                                         prop("Overwrite", Any(true))}));
        return true;
    } catch (const uno::Exception &) {
        m_failure = currentFailure(m_process, QStringLiteral("LibreOffice 无法保存文档"));
        return false;
    }
}

// moveTo first removes a stale lock of our own office beside the target. storeAsURL also makes the
// target the document's location, so a later save writes there.
bool LoWordDocument::moveTo(const QString &path)
{
    if (!flush())
        return false;
    removeOwnStaleLock(path, m_profileDir);
    try {
        Reference<frame::XStorable> storable(m_comp, UNO_QUERY_THROW);
        storable->storeAsURL(ou(fileUrl(path)), props({prop("FilterName", Any(OUString::createFromAscii("MS Word 97"))),
                                                       prop("Overwrite", Any(true))}));
        return true;
    } catch (const uno::Exception &) {
        m_failure = currentFailure(m_process, QStringLiteral("LibreOffice 无法保存文档"));
        return false;
    }
}

bool LoWordDocument::flush()
{
    m_current = -1;
    // The queues are moved out before anything can fail. After any return they are empty, so work
    // that failed is not retyped by the next flush.
    QVector<Pending> pending = std::move(m_pending);
    QVector<TableStep> tableSteps = std::move(m_tableSteps);
    m_pending.clear();
    m_tableSteps.clear();
    m_index.clear();
    // A broken document fails only when it has work queued. With nothing queued it returns true.
    if (m_broken.isSet() && (!pending.isEmpty() || !tableSteps.isEmpty())) {
        m_failure = m_broken;
        return false;
    }
    // Progress counts bookmark texts and table steps together, in the order they are done.
    const int total = pending.size() + tableSteps.size();
    if (total == 0)
        return true;
    // The office lays the document out anew after every change it is
    // handed, between two calls of ours; with its controllers locked it
    // does so once, when they are unlocked.
    Reference<frame::XModel> model;
    // The guard unlocks on every way out: normal return, cancellation and exception. It holds
    // model by reference, and model is declared before it, so model outlives it.
    struct Unlock {
        const Reference<frame::XModel> &model;
        bool locked = false;
        ~Unlock()
        {
            if (!locked)
                return;
            try {
                model->unlockControllers();
            } catch (const uno::Exception &) {
            }
        }
    } unlock{model};
    try {
        // UNO_QUERY rather than THROW: a component without XModel is still typed into, just
        // without the lock.
        model.set(m_comp, UNO_QUERY);
        if (model.is()) {
            model->lockControllers();
            unlock.locked = true;
        }
        for (int i = 0; i < pending.size(); ++i) {
            if (Job::cancelled()) {
                m_failure = Failure(Failure::Cancelled, QStringLiteral("已取消。"));
                return false;
            }
            Job::progress(i, total);
            const Pending &p = pending.at(i);
            if (!p.text.isEmpty())
                insertAt(p.bookmark, p.text);
        }
        // The tables after the bookmarks' texts: their steps find their
        // cells from the bookmarks, wherever typing left those.
        TableFill fill;
        for (int i = 0; i < tableSteps.size(); ++i) {
            if (Job::cancelled()) {
                m_failure = Failure(Failure::Cancelled, QStringLiteral("已取消。"));
                return false;
            }
            Job::progress(pending.size() + i, total);
            // A step the document refuses is skipped, as a write to a
            // missing bookmark is; the office gone ends the typing.
            try {
                // Only non-runtime UNO errors are skipped. A runtime error, such as a disposed
                // bridge, goes to the outer catch and ends the flush.
                applyTableStep(tableSteps.at(i), fill);
            } catch (const uno::RuntimeException &) {
                throw;
            } catch (const uno::Exception &) {
            }
        }
        // Text typed into added rows is written only now, once all rows are inserted.
        fillAddedRows(fill);
        return true;
    } catch (const uno::Exception &) {
        m_failure = currentFailure(m_process);
        return false;
    }
}

bool LoWordDocument::show()
{
    if (!flush())
        return false;
    if (Job::cancelled()) {
        m_failure = Failure(Failure::Cancelled, QStringLiteral("已取消。"));
        return false;
    }
    return showComponent(m_comp, m_process, &m_failure);
}

void LoWordDocument::discard()
{
    m_pending.clear();
    m_tableSteps.clear();
    m_index.clear();
    m_current = -1;
    closeQuietly(m_comp);
}

bool LoWordDocument::knows(const QString &bookmark)
{
    if (m_bookmarks.is() && m_names.contains(bookmark))
        return true;
    m_failure = m_broken.isSet() ? m_broken
                                 : Failure(Failure::Office, QStringLiteral("文档中没有书签“%1”。").arg(bookmark));
    return false;
}

// The bookmark's anchor tells which cell and table it is in. If it is outside a table, the result
// is false. The cell name is split into leading letters and a number. For example, "B3" gives
// column "B" and row 2. A name with more than one letter, or one like "B3.1.1" (toInt fails), is
// not taken.
bool LoWordDocument::placeOf(const QString &bookmark, Place *place)
{
    Reference<text::XTextContent> mark(m_bookmarks->getByName(ou(bookmark)), UNO_QUERY_THROW);
    Reference<beans::XPropertySet> at(mark->getAnchor(), UNO_QUERY_THROW);
    Reference<beans::XPropertySet> cell(at->getPropertyValue(OUString::createFromAscii("Cell")), UNO_QUERY);
    at->getPropertyValue(OUString::createFromAscii("TextTable")) >>= place->table;
    if (!cell.is() || !place->table.is())
        return false;
    place->tableName = qs(Reference<container::XNamed>(place->table, UNO_QUERY_THROW)->getName());
    OUString name;
    cell->getPropertyValue(OUString::createFromAscii("CellName")) >>= name;
    const QString cellName = qs(name);
    int letters = 0;
    while (letters < cellName.size() && cellName.at(letters).isLetter())
        ++letters;
    bool ok = false;
    place->row = cellName.mid(letters).toInt(&ok) - 1;
    place->column = cellName.left(letters);
    return ok && letters == 1 && place->row >= 0;
}

// Within one flush, each bookmark is asked of the office at most once. Misses go in outside, and
// hits go in places, where later row inserts keep their rows up to date.
bool LoWordDocument::placeOf(const QString &bookmark, TableFill &fill, Place *place)
{
    if (fill.outside.contains(bookmark))
        return false;
    const auto known = fill.places.constFind(bookmark);
    if (known != fill.places.constEnd()) {
        *place = known.value();
        return true;
    }
    if (!placeOf(bookmark, place)) {
        fill.outside.insert(bookmark);
        return false;
    }
    fill.places.insert(bookmark, *place);
    return true;
}

// A–Z give 0–25 and a–z give 26–51; for example, 'c' gives 28. Any other character gives -1.
int LoWordDocument::columnIndex(QChar letter)
{
    const char16_t c = letter.unicode();
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return 26 + (c - u'a');
    return -1;
}

// columnName is the inverse of columnIndex. An index outside 0–51 gives an empty name, which
// callers treat as out of range.
QString LoWordDocument::columnName(int index)
{
    if (index < 0 || index >= 52)
        return QString();
    return QChar(index < 26 ? u'A' + index : u'a' + (index - 26));
}

void LoWordDocument::applyTableStep(const TableStep &step, TableFill &fill)
{
    Place place;
    // A bookmark not in a table drops the step without a failure.
    if (!placeOf(step.bookmark, fill, &place))
        return;
    switch (step.kind) {
    case TableStep::Add: {
        // The new rows go right below the bookmark's row. For example, a bookmark in B3 (row 2)
        // with 3 rows to add gives new rows 3–5, and a bookmark that was at row 4 is now at row 7.
        place.table->getRows()->insertByIndex(place.row + 1, step.rows);
        // Rows below the new ones moved down, bookmarks with them.
        for (Place &moved : fill.places) {
            if (moved.tableName == place.tableName && moved.row > place.row)
                moved.row += step.rows;
        }
        // Added blocks below the insertion move down, and so do the keys of their buffered texts.
        // Blocks starting at or above the bookmark's row stay.
        for (AddedRows &added : fill.added) {
            if (added.tableName != place.tableName || added.first <= place.row)
                continue;
            added.first += step.rows;
            QHash<QPair<int, int>, QString> moved;
            for (auto t = added.texts.cbegin(); t != added.texts.cend(); ++t)
                moved.insert({t.key().first + step.rows, t.key().second}, t.value());
            added.texts = std::move(moved);
        }
        fill.added.append({place.table, place.tableName, place.row + 1, step.rows, {}});
        return;
    }
    case TableStep::Cell: {
        // The target is the bookmark's cell plus the offsets. For example, bookmark B3 with 1 row
        // below and 2 columns right gives row 3, column 3, which is "D4".
        const int column = columnIndex(place.column.at(0)) + step.columns;
        const int row = place.row + step.rows;
        if (columnName(column).isEmpty())
            return;
        // Text for a cell of an added row is buffered and written later in fillAddedRows. Any
        // other cell gets it at once, at its end.
        for (AddedRows &added : fill.added) {
            if (added.tableName == place.tableName && row >= added.first && row < added.first + added.count) {
                added.texts[{row, column}] += step.text;
                return;
            }
        }
        typeAtEndOfCell(place.table, row, column, step.text);
        return;
    }
    case TableStep::Keep: {
        Reference<table::XTableRows> rows = place.table->getRows();
        Reference<beans::XPropertySet> table(place.table, UNO_QUERY_THROW);
        // The header is capped at the table's row count. A header of 0 only turns repeating off.
        const int header = std::min<int>(step.rows, rows->getCount());
        table->setPropertyValue(OUString::createFromAscii("RepeatHeadline"), Any(header > 0));
        if (header > 0)
            table->setPropertyValue(OUString::createFromAscii("HeaderRowCount"), Any(sal_Int32(header)));
        for (sal_Int32 r = 0, n = rows->getCount(); r < n; ++r)
            Reference<beans::XPropertySet>(rows->getByIndex(r), UNO_QUERY_THROW)
                ->setPropertyValue(OUString::createFromAscii("IsSplitAllowed"), Any(false));
        // The header stays with the row after it (in Word too, whose
        // rows keep with the next one by their paragraphs: "keep with
        // next" is ParaKeepTogether in the office's words).
        const Sequence<OUString> names = place.table->getCellNames();
        for (const OUString &name : names) {
            const QString cellName = qs(name);
            int letters = 0;
            while (letters < cellName.size() && cellName.at(letters).isLetter())
                ++letters;
            // The row is the number before the first '.'. A name with no number gives -1 and is
            // skipped.
            const int row = cellName.mid(letters).section(QLatin1Char('.'), 0, 0).toInt() - 1;
            if (row < 0 || row >= header)
                continue;
            Reference<text::XText> cell(place.table->getCellByName(name), UNO_QUERY);
            if (!cell.is())
                continue;
            Reference<text::XTextCursor> all = cell->createTextCursor();
            all->gotoStart(false);
            all->gotoEnd(true);
            Reference<beans::XPropertySet>(all, UNO_QUERY_THROW)
                ->setPropertyValue(OUString::createFromAscii("ParaKeepTogether"), Any(true));
        }
        return;
    }
    }
}

// A row past the table's end, or a cell that does not exist, gets nothing. The text goes after
// what the cell already holds.
void LoWordDocument::typeAtEndOfCell(const Reference<text::XTextTable> &table, int row, int column,
                                     const QString &text)
{
    if (row >= table->getRows()->getCount())
        return;
    Reference<text::XText> cell(table->getCellByName(ou(columnName(column) + QString::number(row + 1))),
                                UNO_QUERY);
    if (cell.is())
        cell->insertString(cell->getEnd(), ou(text), false);
}

void LoWordDocument::fillAddedRows(const TableFill &fill)
{
    for (const AddedRows &added : fill.added) {
        if (added.texts.isEmpty())
            continue;
        // The block spans the typed cells' rows and columns. For example, texts at (4,1) and (6,3)
        // give rows 4–6 and columns 1–3, a 3 × 3 block. Untyped cells in it get an empty string
        // from value().
        int top = added.first + added.count, bottom = -1, left = 52, right = -1;
        for (auto t = added.texts.cbegin(); t != added.texts.cend(); ++t) {
            top = std::min(top, t.key().first);
            bottom = std::max(bottom, t.key().first);
            left = std::min(left, t.key().second);
            right = std::max(right, t.key().second);
        }
        // The added rows are empty: what is typed into a cell of them is
        // all it holds, and a cell given no text stays empty. One block
        // over the rows and columns typed into, in one call.
        Reference<sheet::XCellRangeData> block;
        try {
            block.set(Reference<table::XCellRange>(added.table, UNO_QUERY_THROW)
                          ->getCellRangeByPosition(left, top, right, bottom),
                      UNO_QUERY);
        } catch (const uno::RuntimeException &) {
            throw;
        } catch (const uno::Exception &) {
            // Cells the block cannot take (a row that does not reach that
            // far): each text into its own cell, which may be missing.
        }
        if (block.is()) {
            Sequence<Sequence<Any>> data(bottom - top + 1);
            Sequence<Any> *rows = data.getArray();
            for (int r = top; r <= bottom; ++r) {
                Sequence<Any> cells(right - left + 1);
                Any *cell = cells.getArray();
                for (int c = left; c <= right; ++c)
                    cell[c - left] <<= ou(added.texts.value({r, c}));
                rows[r - top] = cells;
            }
            // setDataArray writes the whole block in one call.
            block->setDataArray(data);
            continue;
        }
        for (auto t = added.texts.cbegin(); t != added.texts.cend(); ++t) {
            try {
                typeAtEndOfCell(added.table, t.key().first, t.key().second, t.value());
            } catch (const uno::RuntimeException &) {
                throw;
            } catch (const uno::Exception &) {
            }
        }
    }
}

// The text goes in at the start of the bookmark's anchor. The caller passes only non-empty text,
// which text.at(0) needs.
void LoWordDocument::insertAt(const QString &bookmark, QString text)
{
    Reference<text::XTextContent> mark(m_bookmarks->getByName(ou(bookmark)), UNO_QUERY_THROW);
    Reference<text::XTextRange> anchor = mark->getAnchor();
    Reference<text::XText> where = anchor->getText();
    const bool inCell = Reference<table::XCell>(where, UNO_QUERY).is();
    // In a table cell a line break is a line break within the cell (LF to
    // the office); elsewhere a new paragraph (CR).
    if (inCell)
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    where->insertString(anchor->getStart(), ou(text), false);
    // A new paragraph begun exactly at a bookmark takes the bookmark along
    // into it, unlike Word: put it back in front of the text.
    if (!inCell && text.at(0) == QLatin1Char('\r'))
        putMarkBackOneCharacter(mark, where);
}

// The bookmark is replaced by a new one of the same name, one character to the left of its start.
// The old one is removed before the new one takes the name. If the cursor cannot move left,
// nothing changes.
void LoWordDocument::putMarkBackOneCharacter(const Reference<text::XTextContent> &oldMark, const Reference<text::XText> &text)
{
    Reference<container::XNamed> named(oldMark, UNO_QUERY_THROW);
    const OUString name = named->getName();
    Reference<text::XTextCursor> place = text->createTextCursorByRange(oldMark->getAnchor()->getStart());
    if (!place->goLeft(1, false))
        return;
    Reference<lang::XMultiServiceFactory> factory(m_comp, UNO_QUERY_THROW);
    Reference<text::XTextContent> mark(
        factory->createInstance(OUString::createFromAscii("com.sun.star.text.Bookmark")), UNO_QUERY_THROW);
    text->removeTextContent(oldMark);
    Reference<container::XNamed>(mark, UNO_QUERY_THROW)->setName(name);
    text->insertTextContent(Reference<text::XTextRange>(place.get()), mark, false);
}

}  // namespace Uno

}  // namespace Office
