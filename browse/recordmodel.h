#pragma once
// A table model over the rows of one table of a Database: one row per record
// of a RecordSet keyset, one column per column of the table in the file's
// order, headed by the column names. Only the ordered row ids are held; the
// values of a row are read by id, a page at a time, when the view shows it,
// and no statement stays open between calls (an open grid never locks out
// another window's write).
//
// Read-only use, e.g. listing the project summaries of a file:
//
//   auto db = std::make_unique<Database>(path, Database::Mode::ReadOnlyUntrusted);
//   auto *model = new RecordModel(this);           // read-only until setEditable(true)
//   if (!db->isOpen() || !model->load(db.get(), RecordSet::Query::orderedByNumber(
//                                                   QStringLiteral("项目简表"))))
//       Dialogs::error(this, db->isOpen() ? model->lastError() : db->lastError());
//   view->setModel(model);
//
// The model does not own the Database: keep it alive while the model uses it,
// and call clear() (or load() with another one) before destroying it.
//
// Editable use (the browsers): setEditable(true) lets setData() change cells.
// What is typed is kept for its row as typed, shown in the grid (marked as not
// yet saved, or as refused), and written to the table by submitPending() (the
// browser calls it when the current row changes or the window closes). A value
// that cannot be stored (a number column given words) or a write that fails
// makes submitPending() fail and keeps the row's changes, so that nothing typed
// is lost: the user corrects them, or drops them with revertPending().

#include "store/recordset.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class Database;

class RecordModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit RecordModel(QObject *parent = nullptr);
    ~RecordModel() override;

    // Replaces the rows shown by those the query selects from db. On failure
    // the model is empty and lastError() says why. Pending changes are dropped:
    // submit them first.
    bool load(Database *db, const RecordSet::Query &query);
    // Runs the same query again.
    bool reload();
    // Shows nothing and lets go of the database.
    void clear();

    Database *database() const { return m_db; }
    bool isLoaded() const { return m_rs != nullptr; }
    const RecordSet::Query &query() const { return m_query; }
    // The keyset behind the rows; its position is the current row (nullptr
    // before load()).
    RecordSet *recordSet() const { return m_rs.get(); }
    const QString &lastError() const { return m_error; }

    void setEditable(bool on) { m_editable = on; }
    bool isEditable() const { return m_editable; }

    qint64 rowId(int row) const { return m_ids.value(row, -1); }
    int rowOf(qint64 id) const { return m_ids.indexOf(id); }
    QString columnName(int column) const { return m_fields.value(column); }
    int columnOf(const QString &name) const { return m_fields.indexOf(name); }
    bool isNumberColumn(int column) const;

    // The value to store for a text typed into a cell of the column: the empty
    // text stores null; a number column takes only a text that is a number as a
    // whole (blanks around it allowed), read by the numeric reading, and refuses
    // anything else (words, a number too large) with a Chinese message;
    // other columns store the text as typed (line breaks as CR LF).
    bool storedValue(int column, const QString &typed, QVariant *value, QString *error) const;

    // The stored values of a row as last read (empty when it cannot be read).
    // A text or blob longer than kEditableLength comes as its beginning.
    QVector<QVariant> storedRow(int row) const;
    // The row's version read with those values (our own database only).
    QByteArray storedVersion(int row) const;
    // The row's version as the file holds it now, read afresh (empty when the
    // row is gone or cannot be read).
    QByteArray currentVersion(int row) const;
    // Longer texts are not edited in a cell (its editor would cut them).
    static constexpr int kEditableLength = 32767;
    // Whether the cell holds a value longer than kEditableLength.
    bool isCutCell(int row, int column) const;

    // Changes not yet written: at most one row holds them.
    bool hasPending() const { return m_pendingRow >= 0; }
    int pendingRow() const { return m_pendingRow; }
    // The first column of the pending row whose typed text cannot be stored (-1: none).
    int refusedColumn() const;
    // Writes the pending changes of their row to the table. False with
    // lastError() when a value is refused or the write failed; the changes
    // are then kept.
    bool submitPending();
    // Drops the pending changes; the row shows what is stored.
    void revertPending();

    // Deletes the record shown in row from the table and from the model.
    // Changed: another window or program changed the row since it was read
    // (nothing deleted, the row stays); AlreadyGone: the row was gone already
    // and is taken out of the model; Failed: anything else (lastError()).
    enum class Removal { Deleted, AlreadyGone, Changed, Failed };
    Removal removeRecord(int row);

    // The first cell after (fromRow, fromColumn), row by row, column by
    // column, going on from the top after the last row, whose text holds
    // text (letters of either case alike; a long value is searched in its
    // first kEditableLength characters; a pending change as typed). Rows not
    // read yet are read in chunks by id for the search only. fromRow -1
    // starts at the first cell. progress (when given) is told after each
    // chunk how many rows of how many were searched; false from it ends the
    // search: Cancelled (so does a change of the rows meanwhile).
    enum class Found { Yes, No, Failed, Cancelled };
    using FindProgress = std::function<bool(int done, int total)>;
    Found find(const QString &text, int fromRow, int fromColumn, int *row, int *column,
               const FindProgress &progress = {});

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // Reading rows for display failed (the message is the store's); emitted
    // once per failure from the event loop, never from inside a paint.
    void readFailed(const QString &message);
    void pendingChanged();

private:
    struct CachedRow {
        QVector<QVariant> values;
        QByteArray version;
    };
    static bool isCut(const QVariant &value);
    static QString shownText(const QVariant &value);
    const QVector<QVariant> *cachedRow(int row) const;
    void fetchAround(int row) const;
    void forget(qint64 id) const;
    bool fail(const QString &message);

    Database *m_db = nullptr;
    RecordSet::Query m_query;
    std::unique_ptr<RecordSet> m_rs;
    QVector<qint64> m_ids;
    QStringList m_fields;
    QVector<bool> m_numeric;
    bool m_editable = false;
    QString m_error;

    // Rows read by id, dropped whole when it grows past a few thousand.
    mutable QHash<qint64, CachedRow> m_cache;
    mutable bool m_readFailed = false;

    int m_pendingRow = -1;
    qint64 m_pendingId = -1;
    QByteArray m_pendingVersion;
    QHash<int, QString> m_pending;  // column -> text as typed
};
