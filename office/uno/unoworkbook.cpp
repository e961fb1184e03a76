// The workbook as the office holds it: a new one from the template.

#include "unodocuments_p.h"

#include "office/officejob.h"

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/ModuleManager.hpp>
#include <com/sun/star/frame/XModuleManager2.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XCellRange.hpp>

#include <utility>

namespace Office {

namespace Uno {

QString workbookFileName(const QString &name)
{
    QString out;
    for (const QChar ch : name) {
        const bool bad = ch.unicode() < 0x20 || ch.isSurrogate() || QStringLiteral("/\\:*?\"<>|").contains(ch);
        out += bad ? QLatin1Char('_') : ch;
    }
    out = out.trimmed();
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out.left(200);
}

// Makes the spreadsheet module's default save filter kExcelFilter, writing only when it differs.
// Any UNO exception is swallowed, so a failure leaves the setting as it was and tells the caller
// nothing.
void saveWorkbooksAsExcel(const Reference<uno::XComponentContext> &ctx)
{
    const OUString calc = OUString::createFromAscii("com.sun.star.sheet.SpreadsheetDocument");
    const OUString key = OUString::createFromAscii("ooSetupFactoryDefaultFilter");
    const OUString excel = OUString::createFromAscii(kExcelFilter);
    try {
        Reference<frame::XModuleManager2> modules = frame::ModuleManager::create(ctx);
        Sequence<beans::PropertyValue> now;
        // If the entry does not hold a property sequence, now stays empty, nothing matches, and
        // the filter is written.
        modules->getByName(calc) >>= now;
        for (const beans::PropertyValue &p : std::as_const(now)) {
            OUString filter;
            if (p.Name == key && (p.Value >>= filter) && filter == excel)
                return;
        }
        // Only this one property is handed to replaceByName.
        Sequence<beans::PropertyValue> change = props({prop("ooSetupFactoryDefaultFilter", Any(excel))});
        modules->replaceByName(calc, Any(change));
    } catch (const uno::Exception &) {
    }
}

// row and column are 1-based, and block.at(0) goes to row row. Rows are grouped into runs of equal
// length, because setDataArray needs an array exactly the size of its range. For example, row 2,
// column 1 and widths 2,2,3 give two ranges: 0-based columns 0..1 over rows 1..2, then columns
// 0..2 over row 3.
bool LoWorkbook::setCells(int row, int column, const QVector<SheetRow> &block)
{
    if (Job::cancelled()) {
        m_failure = Failure(Failure::Cancelled, QStringLiteral("已取消。"));
        return false;
    }
    try {
        Reference<sheet::XSpreadsheetDocument> doc(m_comp, UNO_QUERY_THROW);
        Reference<container::XIndexAccess> sheets(doc->getSheets(), UNO_QUERY_THROW);
        // Cells always go to the first sheet.
        Reference<table::XCellRange> sheet(sheets->getByIndex(0), UNO_QUERY_THROW);
        // Consecutive rows of one length go in one range.
        int first = 0;
        while (first < block.size()) {
            const int width = block.at(first).size();
            int end = first + 1;
            while (end < block.size() && block.at(end).size() == width)
                ++end;
            // A run of empty rows writes nothing, but it still takes up its rows, because the
            // offsets count from first.
            if (width > 0) {
                Sequence<Sequence<Any>> data(end - first);
                auto *rows = data.getArray();
                for (int r = first; r < end; ++r) {
                    Sequence<Any> cells(width);
                    auto *out = cells.getArray();
                    for (int c = 0; c < width; ++c) {
                        // A string goes in as text, as it is; a double as a number.
                        const SheetCell &cell = block.at(r).at(c);
                        if (cell.isNumber)
                            out[c] <<= cell.number;
                        else
                            out[c] <<= ou(cell.text);
                    }
                    rows[r - first] = cells;
                }
                // getCellRangeByPosition takes 0-based left, top, right and bottom, both
                // inclusive, hence each - 1.
                Reference<sheet::XCellRangeData> range(
                    sheet->getCellRangeByPosition(column - 1, row - 1 + first, column - 1 + width - 1,
                                                  row - 1 + end - 1),
                    UNO_QUERY_THROW);
                range->setDataArray(data);
            }
            first = end;
        }
        return true;
    } catch (const uno::Exception &) {
        // Any UNO exception stops the whole call; runs already written stay in the sheet.
        m_failure = currentFailure(m_process, QStringLiteral("LibreOffice 无法写入单元格"));
        return false;
    }
}

bool LoWorkbook::show()
{
    if (Job::cancelled()) {
        m_failure = Failure(Failure::Cancelled, QStringLiteral("已取消。"));
        return false;
    }
    return showComponent(m_comp, m_process, &m_failure);
}

}  // namespace Uno

}  // namespace Office
