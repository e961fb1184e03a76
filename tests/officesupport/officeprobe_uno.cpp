// The probe over UNO: it reaches into the backend's connection (UnoAccess)
// to store and to load documents read-only.

#include "officeprobe.h"

#include "office/uno/unooffice_p.h"

#include <QUrl>

#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/ModuleManager.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XModuleManager2.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XParagraphCursor.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextRangeCompare.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XTextTable.hpp>

namespace Office {

using namespace Uno;

// Pending report content is flushed first, and if that fails nothing is stored. The extension
// picks the filter: .xls uses kExcelFilter, .txt uses "Text (encoded)" with UTF-8 and LF line
// ends, and anything else is stored as Word 97. Overwrite replaces an existing file.
bool LibreOfficeProbe::storeLastLoaded(LibreOffice &office, const QString &path, QString *error)
{
    try {
        Failure flushed;
        if (!UnoAccess::flushOpenReport(office, &flushed)) {
            *error = flushed.message;
            return false;
        }
        // UNO_QUERY_THROW turns a missing document or interface into a uno::Exception, which the
        // catch below converts into *error.
        Reference<frame::XStorable> storable(UnoAccess::lastLoaded(office), UNO_QUERY_THROW);
        const bool sheet = path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive);
        const bool plain = path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
        QVector<beans::PropertyValue> list{
            prop("FilterName",
                 Any(OUString::createFromAscii(sheet ? kExcelFilter : plain ? "Text (encoded)" : "MS Word 97"))),
            prop("Overwrite", Any(true))};
        if (plain)
            list << prop("FilterOptions", Any(OUString::createFromAscii("UTF8,LF")));
        Sequence<beans::PropertyValue> args = props(list);
        // storeToURL writes a copy, so the loaded document keeps its own location and stays open.
        storable->storeToURL(ou(fileUrl(path)), args);
        return true;
    } catch (const uno::Exception &e) {
        *error = describe(e);
        return false;
    }
}

// location is the model's URL turned into a local path, so it is empty when the document has no
// file. modified comes from XModifiable.
bool LibreOfficeProbe::lastLoadedState(LibreOffice &office, QString *location, bool *modified,
                                       QString *error)
{
    try {
        Reference<frame::XModel> model(UnoAccess::lastLoaded(office), UNO_QUERY_THROW);
        *location = QUrl(qs(model->getURL())).toLocalFile();
        *modified = Reference<util::XModifiable>(model, UNO_QUERY_THROW)->isModified();
        return true;
    } catch (const uno::Exception &e) {
        *error = describe(e);
        return false;
    }
}

// The desktop's components are counted by stepping through their enumeration. *count is zeroed
// only once the enumeration exists.
bool LibreOfficeProbe::openDocumentCount(LibreOffice &office, int *count, QString *error)
{
    Failure started;
    // An empty desktop reference means the office could not be reached, and the Failure from that
    // attempt supplies the error.
    const Reference<frame::XDesktop2> desktop = UnoAccess::desktop(office, &started);
    if (!desktop.is()) {
        *error = started.message;
        return false;
    }
    try {
        Reference<container::XEnumeration> e = desktop->getComponents()->createEnumeration();
        *count = 0;
        while (e->hasMoreElements()) {
            e->nextElement();
            ++*count;
        }
        return true;
    } catch (const uno::Exception &e) {
        *error = describe(e);
        return false;
    }
}

// Each file is loaded as its own hidden, read-only component, separate from the last loaded
// document, and is closed on both the success and the exception path.
bool LibreOfficeProbe::readBookmarks(LibreOffice &office, const QString &path, QVector<Bookmark> *bookmarks,
                                     QString *error)
{
    Failure started;
    const Reference<frame::XDesktop2> desktop = UnoAccess::desktop(office, &started);
    if (!desktop.is()) {
        *error = started.message;
        return false;
    }
    Reference<lang::XComponent> comp;
    try {
        Sequence<beans::PropertyValue> args = props({prop("Hidden", Any(true)), prop("ReadOnly", Any(true))});
        comp = load(desktop, fileUrl(path), args);
        Reference<text::XBookmarksSupplier> supplier(comp, UNO_QUERY_THROW);
        Reference<container::XNameAccess> marks = supplier->getBookmarks();
        const Sequence<OUString> names = marks->getElementNames();
        for (const OUString &name : names) {
            Reference<text::XTextContent> mark(marks->getByName(name), UNO_QUERY_THROW);
            Reference<text::XTextRange> anchor = mark->getAnchor();
            Reference<text::XText> text = anchor->getText();
            Bookmark b;
            b.name = qs(name);
            Reference<text::XTextRangeCompare> cmp(text, UNO_QUERY);
            // A bookmark counts as collapsed when its start and end compare equal. If the text
            // lacks XTextRangeCompare, an empty anchor string is used instead.
            b.collapsed = cmp.is() ? cmp->compareRegionStarts(anchor->getStart(), anchor->getEnd()) == 0
                                   : anchor->getString().isEmpty();
            // The cursor starts at the anchor's end. It selects to the end of the cell's text when
            // the bookmark sits in a table cell, and otherwise to the end of the paragraph.
            Reference<text::XTextCursor> cursor = text->createTextCursorByRange(anchor->getEnd());
            if (Reference<table::XCell>(text, UNO_QUERY).is())
                cursor->gotoEnd(true);
            else
                Reference<text::XParagraphCursor>(cursor, UNO_QUERY_THROW)->gotoEndOfParagraph(true);
            b.textBehind = qs(cursor->getString());
            bookmarks->append(b);
        }
        closeQuietly(comp);
        return true;
    } catch (const uno::Exception &e) {
        closeQuietly(comp);
        *error = describe(e);
        return false;
    }
}

bool LibreOfficeProbe::readCells(LibreOffice &office, const QString &path, int rows, int columns,
                                 QVector<QVector<Cell>> *cells, QString *error)
{
    Failure started;
    const Reference<frame::XDesktop2> desktop = UnoAccess::desktop(office, &started);
    if (!desktop.is()) {
        *error = started.message;
        return false;
    }
    Reference<lang::XComponent> comp;
    try {
        Sequence<beans::PropertyValue> args = props({prop("Hidden", Any(true)), prop("ReadOnly", Any(true))});
        comp = load(desktop, fileUrl(path), args);
        Reference<sheet::XSpreadsheetDocument> doc(comp, UNO_QUERY_THROW);
        Reference<container::XIndexAccess> sheets(doc->getSheets(), UNO_QUERY_THROW);
        Reference<table::XCellRange> sheet(sheets->getByIndex(0), UNO_QUERY_THROW);
        cells->clear();
        // Worked example: 10 rows by 20 columns is 200 cells, read one by one. 100 rows by 50
        // columns is 5000, which is over 4000, so they are read in one data array. qint64 keeps
        // the product from overflowing int.
        if (qint64(rows) * columns <= 4000) {
            // Cell by cell: exact content types.
            for (int r = 0; r < rows; ++r) {
                QVector<Cell> row;
                for (int c = 0; c < columns; ++c) {
                    Reference<table::XCell> cell = sheet->getCellByPosition(c, r);
                    Cell out;
                    const table::CellContentType type = cell->getType();
                    out.isEmpty = type == table::CellContentType_EMPTY;
                    out.isText = type == table::CellContentType_TEXT;
                    out.isNumber = type == table::CellContentType_VALUE;
                    out.isFormula = type == table::CellContentType_FORMULA;
                    if (out.isNumber)
                        out.number = cell->getValue();
                    // The displayed string is read for every content type, so number and formula
                    // cells carry their text as well.
                    out.text = qs(Reference<text::XTextRange>(cell, UNO_QUERY_THROW)->getString());
                    row << out;
                }
                cells->append(row);
            }
        } else {
            // In one piece: texts come as strings, numbers as numbers.
            Reference<sheet::XCellRangeData> area(
                sheet->getCellRangeByPosition(0, 0, columns - 1, rows - 1), UNO_QUERY_THROW);
            // The data array holds only strings or doubles, so isFormula is never set on this
            // path.
            const Sequence<Sequence<Any>> data = area->getDataArray();
            for (const Sequence<Any> &line : data) {
                QVector<Cell> row;
                for (const Any &value : line) {
                    Cell out;
                    OUString text;
                    double number = 0;
                    // An empty string marks the cell empty. A number is printed with 17
                    // significant digits so its text keeps the double's full precision.
                    if (value >>= text) {
                        out.text = qs(text);
                        out.isText = !text.isEmpty();
                        out.isEmpty = text.isEmpty();
                    } else if (value >>= number) {
                        out.text = QString::number(number, 'g', 17);
                        out.isEmpty = false;
                        out.isNumber = true;
                        out.number = number;
                    }
                    row << out;
                }
                cells->append(row);
            }
        }
        closeQuietly(comp);
        return true;
    } catch (const uno::Exception &e) {
        closeQuietly(comp);
        *error = describe(e);
        return false;
    }
}

// The file is loaded hidden but not read-only, because a formula is written into it. The code
// never stores it, so the file on disk is unchanged.
bool LibreOfficeProbe::formulaValue(LibreOffice &office, const QString &path, const QString &formula, double *value,
                                    QString *error)
{
    Failure started;
    const Reference<frame::XDesktop2> desktop = UnoAccess::desktop(office, &started);
    if (!desktop.is()) {
        *error = started.message;
        return false;
    }
    Reference<lang::XComponent> comp;
    try {
        Sequence<beans::PropertyValue> args = props({prop("Hidden", Any(true))});
        comp = load(desktop, fileUrl(path), args);
        Reference<sheet::XSpreadsheetDocument> doc(comp, UNO_QUERY_THROW);
        Reference<container::XIndexAccess> sheets(doc->getSheets(), UNO_QUERY_THROW);
        Reference<table::XCellRange> sheet(sheets->getByIndex(0), UNO_QUERY_THROW);
        // The target is column index 200 of row 0.
        Reference<table::XCell> cell = sheet->getCellByPosition(200, 0);  // far from the exported cells
        cell->setFormula(ou(formula));
        // A non-zero error code means the formula failed. It is reported, and *value is left
        // unwritten.
        if (cell->getError() != 0) {
            *error = QStringLiteral("formula %1 gives error %2").arg(formula).arg(cell->getError());
            closeQuietly(comp);
            return false;
        }
        *value = cell->getValue();
        closeQuietly(comp);
        return true;
    } catch (const uno::Exception &e) {
        closeQuietly(comp);
        *error = describe(e);
        return false;
    }
}

// The spreadsheet module's configuration is read by name and its ooSetupFactoryDefaultFilter entry
// is taken. If the entry is absent, *filter stays empty and true is still returned.
bool LibreOfficeProbe::defaultSpreadsheetFilter(LibreOffice &office, QString *filter, QString *error)
{
    Failure started;
    const Reference<frame::XDesktop2> desktop = UnoAccess::desktop(office, &started);
    if (!desktop.is()) {
        *error = started.message;
        return false;
    }
    try {
        Reference<frame::XModuleManager2> modules = frame::ModuleManager::create(UnoAccess::context(office));
        Sequence<beans::PropertyValue> module;
        modules->getByName(OUString::createFromAscii("com.sun.star.sheet.SpreadsheetDocument")) >>= module;
        filter->clear();
        for (const beans::PropertyValue &p : std::as_const(module)) {
            OUString text;
            if (p.Name == "ooSetupFactoryDefaultFilter" && (p.Value >>= text))
                *filter = qs(text);
        }
        return true;
    } catch (const uno::Exception &e) {
        *error = describe(e);
        return false;
    }
}

// The proposal is reset first. The suggested name and document filter come from the model's load
// arguments, the title from XTitle, and the location as the raw URL, not turned into a path as in
// lastLoadedState. The default filter comes from the module the model is identified as.
bool LibreOfficeProbe::saveProposal(LibreOffice &office, SaveProposal *proposal, QString *error)
{
    Failure started;
    const Reference<frame::XDesktop2> desktop = UnoAccess::desktop(office, &started);
    if (!desktop.is()) {
        *error = started.message;
        return false;
    }
    try {
        Reference<frame::XModel> model(UnoAccess::lastLoaded(office), UNO_QUERY_THROW);
        *proposal = SaveProposal();
        const Sequence<beans::PropertyValue> args = model->getArgs();
        for (const beans::PropertyValue &p : args) {
            OUString text;
            if (p.Name == "SuggestedSaveAsName" && (p.Value >>= text))
                proposal->suggestedName = qs(text);
            else if (p.Name == "FilterName" && (p.Value >>= text))
                proposal->documentFilter = qs(text);
        }
        proposal->title = qs(Reference<frame::XTitle>(model, UNO_QUERY_THROW)->getTitle());
        proposal->location = qs(model->getURL());
        Reference<frame::XModuleManager2> modules =
            frame::ModuleManager::create(UnoAccess::context(office));
        Sequence<beans::PropertyValue> module;
        modules->getByName(modules->identify(model)) >>= module;
        for (const beans::PropertyValue &p : std::as_const(module)) {
            OUString text;
            if (p.Name == "ooSetupFactoryDefaultFilter" && (p.Value >>= text))
                proposal->defaultFilter = qs(text);
        }
        return true;
    } catch (const uno::Exception &e) {
        *error = describe(e);
        return false;
    }
}

// The table is found through the TextTable property of the bookmark's anchor. A bookmark outside
// any table closes the document and returns false with a message naming it.
bool LibreOfficeProbe::readTable(LibreOffice &office, const QString &path, const QString &bookmark, Table *table,
                                 QString *error)
{
    Failure started;
    const Reference<frame::XDesktop2> desktop = UnoAccess::desktop(office, &started);
    if (!desktop.is()) {
        *error = started.message;
        return false;
    }
    Reference<lang::XComponent> comp;
    try {
        Sequence<beans::PropertyValue> args = props({prop("Hidden", Any(true)), prop("ReadOnly", Any(true))});
        comp = load(desktop, fileUrl(path), args);
        Reference<text::XBookmarksSupplier> supplier(comp, UNO_QUERY_THROW);
        Reference<text::XTextContent> mark(supplier->getBookmarks()->getByName(ou(bookmark)), UNO_QUERY_THROW);
        Reference<beans::XPropertySet> at(mark->getAnchor(), UNO_QUERY_THROW);
        Reference<text::XTextTable> found;
        at->getPropertyValue(OUString::createFromAscii("TextTable")) >>= found;
        if (!found.is()) {
            closeQuietly(comp);
            *error = QStringLiteral("书签“%1”不在表格中。").arg(bookmark);
            return false;
        }
        Reference<table::XCellRange> cells(found, UNO_QUERY_THROW);
        Reference<beans::XPropertySet> tableProps(found, UNO_QUERY_THROW);
        tableProps->getPropertyValue(OUString::createFromAscii("RepeatHeadline")) >>= table->repeatHeadline;
        sal_Int32 header = 0;
        tableProps->getPropertyValue(OUString::createFromAscii("HeaderRowCount")) >>= header;
        table->headerRowCount = header;
        Reference<table::XTableRows> rows = found->getRows();
        const sal_Int32 columns = found->getColumns()->getCount();
        *table = Table{{}, {}, {}, table->repeatHeadline, table->headerRowCount};
        for (sal_Int32 r = 0, n = rows->getCount(); r < n; ++r) {
            bool split = true;
            // split stays true when IsSplitAllowed cannot be extracted.
            Reference<beans::XPropertySet>(rows->getByIndex(r), UNO_QUERY_THROW)
                    ->getPropertyValue(OUString::createFromAscii("IsSplitAllowed")) >>= split;
            table->splitAllowed << split;
            QStringList row;
            // A row's keep is true only if every paragraph of every cell has ParaKeepTogether set.
            // Cells without paragraphs leave it true.
            bool keep = true;
            for (sal_Int32 c = 0; c < columns; ++c) {
                Reference<text::XText> cell(cells->getCellByPosition(c, r), UNO_QUERY_THROW);
                // CR LF is replaced first and any lone CR after that, so "上篇\r\n下篇" reads "上篇\n下篇"
                // and not with two line breaks.
                row << qs(cell->getString()).replace(QLatin1String("\r\n"), QLatin1String("\n"))
                            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
                Reference<container::XEnumeration> paragraphs =
                    Reference<container::XEnumerationAccess>(cell, UNO_QUERY_THROW)->createEnumeration();
                while (paragraphs->hasMoreElements()) {
                    bool next = false;
                    Reference<beans::XPropertySet>(paragraphs->nextElement(), UNO_QUERY_THROW)
                            ->getPropertyValue(OUString::createFromAscii("ParaKeepTogether")) >>= next;
                    keep = keep && next;
                }
            }
            table->rows << row;
            table->keepWithNext << keep;
        }
        closeQuietly(comp);
        return true;
    } catch (const uno::Exception &e) {
        closeQuietly(comp);
        *error = describe(e);
        return false;
    }
}

}  // namespace Office
