#pragma once
// Reading back what the LibreOffice backend made, for checks: storing the
// document last loaded, its state, the bookmarks of a stored text document
// and the cells of a stored workbook. Built for the tests and the benchmarks
// only; the program does not link it.

#include "office/libreoffice.h"

#include <QString>
#include <QVector>

namespace Office {

class LibreOfficeProbe
{
public:
    // Stores the document or workbook last loaded by office to path (Word 97
    // for .doc, Excel 97 for .xls, UTF-8 text for .txt), leaving it open.
    static bool storeLastLoaded(LibreOffice &office, const QString &path, QString *error);
    // Where the document last loaded by office would be saved (empty for a
    // new workbook) and whether it holds unsaved changes.
    static bool lastLoadedState(LibreOffice &office, QString *location, bool *modified, QString *error);
    // How many documents and workbooks the office holds open, shown or hidden.
    static bool openDocumentCount(LibreOffice &office, int *count, QString *error);

    // The bookmarks of a text document, each with whether it is collapsed;
    struct Bookmark {
        QString name;
        bool collapsed = false;
        QString textBehind;  // from the bookmark to the end of its cell or paragraph
    };
    static bool readBookmarks(LibreOffice &office, const QString &path, QVector<Bookmark> *bookmarks,
                              QString *error);
    // the cells of sheet 1, rows x columns from A1, with whether each holds
    // text or a number (then its value), or is a formula.
    struct Cell {
        QString text;
        bool isText = false;
        bool isEmpty = true;
        bool isNumber = false;
        bool isFormula = false;
        double number = 0;
    };
    static bool readCells(LibreOffice &office, const QString &path, int rows, int columns,
                          QVector<QVector<Cell>> *cells, QString *error);

    // The table of a stored text document that holds the bookmark: every
    // row as its cells read (a line break in a cell reads "\n"), whether
    // each row may break across pages, whether the paragraphs of each row
    // keep with the next, and the table's repeated header rows.
    struct Table {
        QVector<QStringList> rows;
        QVector<bool> splitAllowed;
        QVector<bool> keepWithNext;  // every paragraph of the row
        bool repeatHeadline = false;
        int headerRowCount = 0;
    };
    static bool readTable(LibreOffice &office, const QString &path, const QString &bookmark, Table *table,
                          QString *error);

    // The value of a formula (e.g. "=SUM(G2:G9)") put into a free cell of
    // sheet 1 of the stored workbook (loaded, not changed on disk).
    static bool formulaValue(LibreOffice &office, const QString &path, const QString &formula, double *value,
                             QString *error);

    // What saving the workbook last loaded would start from: the name the
    // Save dialog fills in (the document's suggested name), the format it
    // preselects (the office's default one for spreadsheets, since a new
    // workbook has no file of its own), the document's own filter, its title
    // and its file (empty: none).
    struct SaveProposal {
        QString suggestedName;
        QString defaultFilter;
        QString documentFilter;
        QString title;
        QString location;
    };
    static bool saveProposal(LibreOffice &office, SaveProposal *proposal, QString *error);
    // The format the office saves a new spreadsheet in by default.
    static bool defaultSpreadsheetFilter(LibreOffice &office, QString *filter, QString *error);
};

}  // namespace Office
