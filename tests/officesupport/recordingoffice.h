#pragma once
// A recording office for tests: documents that apply the same insertion rule
// as Word at empty bookmarks, workbooks that keep their cells, and a backend
// that hands them out and keeps what was done with them after the caller
// has let them go.

#include "office/officedocuments.h"

#include <QHash>
#include <QPair>

#include <atomic>
#include <functional>
#include <memory>

namespace Office {

// A table of the document: per cell the bookmark it holds (if any) and the
// text typed at its end; the text of the bookmark is in texts.
struct RecordedTable {
    struct Cell {
        QString fixed;     // the template's own text
        QString bookmark;  // the bookmark in it, in front of what is typed at the end
        QString typed;     // typed into the cell (typeInCell)
    };
    QVector<QVector<Cell>> rows;
    int headerRows = 0;        // repeated at the top of each page
    bool rowsWhole = false;    // no row splits across pages
    QVector<int> addedAfter;   // where rows were added: the row above each
};

struct RecordedDocument {
    QString path;                     // the file it was opened from, then the one it was moved to
    QString openedPath;               // the file it was opened from
    QStringList bookmarks;            // the bookmarks the document holds
    QHash<QString, QString> texts;    // bookmark -> the text behind it, as it reads
    QVector<RecordedTable> tables;    // the tables, with bookmarks in their cells
    QStringList calls;                // "goTo name", "type text", "addRows name n", "cell name r c text", "keep name n", "save", "moveTo path", "show"
    bool saved = false;
    bool shown = false;
    bool discarded = false;

    // The table holding the bookmark and the cell's place (-1 if none).
    int tableOf(const QString &bookmark, int *row = nullptr, int *column = nullptr) const;
    // What the cell reads: its own text, the bookmark's text, what was typed into it.
    QString cellText(int table, int row, int column) const;
    // Every row of the table holding the bookmark, from its first data row
    // (below the header rows) down, as the cells read.
    QVector<QStringList> rowsOf(const QString &bookmark, int headerRows = 1) const;
};

class RecordingDocument : public WordDocument
{
public:
    explicit RecordingDocument(std::shared_ptr<RecordedDocument> d);
    bool goTo(const QString &bookmark) override;
    bool typeText(const QString &text) override;
    bool addRows(const QString &bookmark, int count) override;
    bool typeInCell(const QString &bookmark, int rowsBelow, int columnsRight, const QString &text) override;
    bool keepRowsWhole(const QString &bookmark, int headerRows) override;
    bool save() override;
    bool moveTo(const QString &path) override;
    bool show() override;
    void discard() override { d->discarded = true; }
    const Failure &lastFailure() const override { return m_failure; }
    void setSaveFailure(const QString &message) { m_saveFailure = message; }
    void setMoveFailure(const QString &message) { m_moveFailure = message; }

private:
    std::shared_ptr<RecordedDocument> d;
    QString m_saveFailure;
    QString m_moveFailure;
    QString m_current;
    bool m_hasCurrent = false;
    int m_cursor = 0;
    Failure m_failure;
};

struct RecordedWorkbook {
    QString templatePath;
    QString name;
    QHash<QPair<int, int>, SheetCell> cells;  // (row, column) -> what it was given
    int blocksWritten = 0;
    bool failWrites = false;  // every write fails
    int failFromBlock = -1;   // the writes from this one on (counted from 0) fail
    bool shown = false;
    bool discarded = false;

    QString cell(int row, int column) const { return cells.value({row, column}).text; }
    bool isNumber(int row, int column) const { return cells.value({row, column}).isNumber; }
    double number(int row, int column) const { return cells.value({row, column}).number; }
    bool hasCell(int row, int column) const { return cells.contains({row, column}); }
};

class RecordingWorkbook : public Workbook
{
public:
    explicit RecordingWorkbook(std::shared_ptr<RecordedWorkbook> d) : d(std::move(d)) {}
    bool setCells(int row, int column, const QVector<SheetRow> &block) override;
    bool show() override;
    void discard() override { d->discarded = true; }
    const Failure &lastFailure() const override { return m_failure; }

private:
    std::shared_ptr<RecordedWorkbook> d;
    Failure m_failure;
};

class RecordingBackend : public Backend
{
public:
    // bookmarks: what every document opened here holds.
    explicit RecordingBackend(QStringList bookmarks = {}, QVector<RecordedTable> tables = {})
        : m_bookmarks(std::move(bookmarks)), m_tables(std::move(tables))
    {
    }

    std::unique_ptr<WordDocument> openDocument(const QString &path, Failure *failure) override;
    std::unique_ptr<Workbook> newWorkbook(const QString &templatePath, const QString &name,
                                          Failure *failure) override;

    // When set, no office can be started: opening fails with this message.
    QString startFailure;
    // Called on the job's thread at every opening, before the document is
    // made (a test holds the job there).
    std::function<void()> onOpen;

    // As the office ended for not answering: an opening under way (held in
    // onOpen) and every later one fail with OfficeNotAnswering and why.
    void abort(const QString &why) override;
    bool isAborted() const { return m_aborted; }
    // When set, storing a document fails with this message.
    QString saveFailure;
    // When set, a document cannot be moved to another file (as the office
    // refuses a name another office holds a lock on).
    QString moveFailure;
    // When set, writing into a workbook fails.
    bool failWorkbookWrites = false;
    // When not negative, writing into a workbook fails from this block on.
    int failWorkbookWritesFrom = -1;

    QVector<std::shared_ptr<RecordedDocument>> documents;
    QVector<std::shared_ptr<RecordedWorkbook>> workbooks;

private:
    QStringList m_bookmarks;
    QVector<RecordedTable> m_tables;
    QString m_abortedWhy;
    std::atomic<bool> m_aborted{false};  // set after m_abortedWhy
};

}  // namespace Office
