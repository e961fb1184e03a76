#pragma once
// Inside the LibreOffice backend: the Word document and the workbook as the
// office holds them, behind the program's document interfaces.

#include "unoprocess_p.h"

#include "office/officedocuments.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QVector>

#include <memory>

#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextTable.hpp>

namespace Office {

namespace Uno {

// Brings the loaded document's window to the screen and to the front.
bool showComponent(const Reference<lang::XComponent> &comp, const std::shared_ptr<Process> &process,
                   Failure *failure);

// A report loaded from its file: what is typed at its bookmarks and into its
// tables is kept here, and handed to the office when the report is stored,
// shown or let go of (flush).
class LoWordDocument : public WordDocument
{
public:
    // slot is the backend's link to the report open for typing: it points
    // here while the document lives.
    LoWordDocument(Reference<lang::XComponent> comp, std::shared_ptr<LoWordDocument *> slot,
                   std::shared_ptr<Process> process, QString profileDir);
    ~LoWordDocument() override;

    bool goTo(const QString &bookmark) override;
    bool typeText(const QString &text) override;
    bool addRows(const QString &bookmark, int count) override;
    bool typeInCell(const QString &bookmark, int rowsBelow, int columnsRight, const QString &text) override;
    bool keepRowsWhole(const QString &bookmark, int headerRows) override;
    // Stores the document to its own file as Word 97, after handing over
    // what was typed; it stays open and is then unmodified.
    bool save() override;
    // The office has no way to follow a renamed file: the document is
    // stored to its new name once more, which it then keeps (its window and
    // its saves go there). The file there already holds the same report, so
    // that a failure here never leaves less than a whole report under it.
    bool moveTo(const QString &path) override;
    // Hands everything typed so far to the office; in a job, bookmark by
    // bookmark with its progress, and stopping when the job is cancelled
    // (what was not handed over yet is dropped).
    bool flush();
    bool show() override;
    void discard() override;
    const Failure &lastFailure() const override { return m_failure; }

private:
    struct Pending {
        QString bookmark;
        QString text;  // line breaks as CR
    };
    struct TableStep {
        enum Kind { Add, Cell, Keep } kind;
        QString bookmark;
        int rows;     // rows added, rows below, header rows
        int columns;  // columns right
        QString text;  // line breaks as LF
    };

    bool knows(const QString &bookmark);

    // The table cell a bookmark stands in: its table, its row (from 0) and
    // the letters of its column in the cell's name. False when the bookmark
    // stands outside a table or in a cell of a split or merged grid.
    struct Place {
        Reference<text::XTextTable> table;
        QString tableName;  // tells tables apart without asking the office
        int row = 0;
        QString column;
    };
    bool placeOf(const QString &bookmark, Place *place);
    // Columns are named A to Z, then a to z.
    static int columnIndex(QChar letter);
    static QString columnName(int index);

    // The rows added to a table in one flush, empty until their texts are
    // handed over together at its end.
    struct AddedRows {
        Reference<text::XTextTable> table;
        QString tableName;
        int first = 0;  // from 0
        int count = 0;
        QHash<QPair<int, int>, QString> texts;  // (row, column) -> text, as typed
    };
    // What one flush knows of the tables: where each bookmark stands (moved
    // down with the rows added above it) and the rows added so far.
    struct TableFill {
        QHash<QString, Place> places;  // bookmark -> its cell; absent when not in a plain table
        QSet<QString> outside;         // bookmarks known not to stand in a plain table
        QVector<AddedRows> added;
    };
    bool placeOf(const QString &bookmark, TableFill &fill, Place *place);

    // One table step; a step whose bookmark is not in a plain table, or
    // whose cell the table lacks, is skipped. A text for a row added in
    // this flush is only gathered.
    void applyTableStep(const TableStep &step, TableFill &fill);
    // Hands the texts of the added rows to the office, one block of cells
    // per table in one call.
    void fillAddedRows(const TableFill &fill);
    static void typeAtEndOfCell(const Reference<text::XTextTable> &table, int row, int column,
                                const QString &text);

    void insertAt(const QString &bookmark, QString text);
    // The bookmark went along into the paragraph begun at it: it belongs at
    // the end of the paragraph before, one character back.
    void putMarkBackOneCharacter(const Reference<text::XTextContent> &oldMark, const Reference<text::XText> &text);

    Reference<lang::XComponent> m_comp;
    std::shared_ptr<LoWordDocument *> m_slot;  // the backend's link to the open document
    std::shared_ptr<Process> m_process;        // the office it lives in
    QString m_profileDir;                      // its profile: the lock files it writes name it
    Failure m_broken;                          // the bookmarks could not be read
    Reference<container::XNameAccess> m_bookmarks;
    QSet<QString> m_names;
    QVector<Pending> m_pending;  // in the order the bookmarks were first visited
    QVector<TableStep> m_tableSteps;  // in the order given
    QHash<QString, int> m_index;
    int m_current = -1;  // the pending text the insertion point is in
    int m_point = 0;     // the insertion point's place in that text
    Failure m_failure;
};

// The name a workbook proposes to be saved under: its name, with what a
// file name cannot hold made "_"; empty when nothing is left.
QString workbookFileName(const QString &name);

// A new workbook has no file: saving it asks where, and the office then
// proposes the format its spreadsheets are saved in by default. In our
// office (a private profile) that is Excel 97, as "always save as" in its
// options sets it. Only a proposal: when the office refuses, the workbook is
// made all the same.
void saveWorkbooksAsExcel(const Reference<uno::XComponentContext> &ctx);

// A new workbook from the template, filled block by block.
class LoWorkbook : public Workbook
{
public:
    LoWorkbook(Reference<lang::XComponent> comp, std::shared_ptr<Process> process)
        : m_comp(std::move(comp)), m_process(std::move(process))
    {
    }

    bool setCells(int row, int column, const QVector<SheetRow> &block) override;
    bool show() override;
    void discard() override { closeQuietly(m_comp); }
    const Failure &lastFailure() const override { return m_failure; }

private:
    Reference<lang::XComponent> m_comp;
    std::shared_ptr<Process> m_process;
    Failure m_failure;
};

}  // namespace Uno

}  // namespace Office
