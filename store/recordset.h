#pragma once
// A keyset record set over one table.
//
// Opening runs the query once and keeps the ordered row ids (SQLite rowid)
// and their count; a row's values are read by id when it becomes current.
// No statement stays open between calls, so a record set held open by one
// window never locks out another window's write. Rows are addressed by id:
// of two identical rows, deleting or changing one touches exactly that one.

#include "failure.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class Database;

class RecordSet
{
public:
    // What to select: every row of a table, or the rows whose 项目编号 equals
    // a number (bound as a parameter, never spliced into the SQL text),
    // optionally ordered by 项目编号 and then by insertion order. A sort
    // column, when given, orders the rows instead: by that column (ascending
    // or descending, as the engine compares values) and then by insertion
    // order; only the ids are read in that order, the values still by id.
    struct Query {
        QString table;
        bool byNumber = false;
        QString number;
        bool ordered = false;
        QString sortColumn;
        bool descending = false;
        // When set: the rows whose 项目编号 equals, as a where clause
        // compares, the number whose digest this is (DuplicateCheck::Repeated),
        // in the order they were stored. The number is looked for in the row
        // numberRow first, then in every row.
        QByteArray numberKey;
        qint64 numberRow = -1;

        static Query all(const QString &table)
        {
            Query q;
            q.table = table;
            return q;
        }
        static Query orderedByNumber(const QString &table)
        {
            Query q = all(table);
            q.ordered = true;
            return q;
        }
        static Query forNumber(const QString &table, const QString &number, bool ordered = false)
        {
            Query q = all(table);
            q.byNumber = true;
            q.number = number;
            q.ordered = ordered;
            return q;
        }
        static Query sameNumber(const QString &table, const QByteArray &key, qint64 rowHint = -1)
        {
            Query q;
            q.table = table;
            q.numberKey = key;
            q.numberRow = rowHint;
            return q;
        }
        // The same rows, ordered by column (none: the query's own order).
        Query sortedBy(const QString &column, bool descendingOrder) const
        {
            Query q = *this;
            q.sortColumn = column;
            q.descending = !column.isEmpty() && descendingOrder;
            return q;
        }
    };

    explicit RecordSet(Database &db);

    // The statement an export of a whole table runs: every column of every
    // row, in project-number order, rows of one number in the order they were
    // stored (as Query::orderedByNumber reads them).
    static QString exportStatement(const QString &table);

    bool open(const Query &query);
    bool requery() { return open(m_query); }
    void close();
    bool isOpen() const { return m_isOpen; }
    const Query &query() const { return m_query; }
    const QString &table() const { return m_query.table; }

    // Rows and position. eof(): no current row (empty, or past the last).
    int count() const { return m_ids.size(); }
    bool eof() const { return m_pos < 0 || m_pos >= m_ids.size(); }
    int position() const { return m_pos; }
    void moveFirst() { moveTo(0); }
    void moveNext() { moveTo(m_pos + 1); }
    void movePrevious() { moveTo(m_pos - 1); }
    void moveLast() { moveTo(m_ids.size() - 1); }
    void moveTo(int index);
    qint64 rowId() const { return eof() ? -1 : m_ids.at(m_pos); }
    qint64 rowIdAt(int index) const { return m_ids.value(index, -1); }

    // Fields of the current row. value() is null when the column holds no
    // value, and invalid when there is no current row or the read failed.
    int fieldCount() const { return m_fields.size(); }
    const QStringList &fieldNames() const { return m_fields; }
    QString fieldName(int index) const { return m_fields.value(index); }
    QVariant value(const QString &column);
    QVariant value(int index);
    // All values of the row with the given id, in field order (empty on
    // failure; Failure::RowGone when no row has that id).
    QVector<QVariant> rowValues(qint64 id);
    // The version of that row as read together with those values (see
    // Database::rowVersionOf); empty before rowValues() read it.
    QByteArray rowVersion(qint64 id) const { return id == m_cachedId ? m_cacheVersion : QByteArray(); }

    // Reads the rows with these ids in one statement and calls onRow for
    // each row found (a row deleted meanwhile is left out). A text or blob
    // longer than textLimit characters (bytes) comes as its first
    // textLimit + 1 characters, so that a huge value never crosses into the
    // program whole; 0 reads every value whole. With withVersion, version is
    // the row's version as read in the same statement.
    bool readRows(const QVector<qint64> &ids, int textLimit, bool withVersion,
                  const std::function<void(qint64 id, QVector<QVariant> &values, const QByteArray &version)> &onRow);

    // Adding and editing: addNew() begins a new row; assignments to a new row
    // or to the current row are kept until update() stores them.
    void addNew();
    bool isAdding() const { return m_adding; }
    bool isEditing() const { return m_adding || !m_assigned.isEmpty(); }
    void setText(const QString &column, const QString &text) { setValue(column, text); }
    void setNumber(const QString &column, double number) { setValue(column, number); }
    void setNull(const QString &column) { setValue(column, QVariant()); }
    void setValue(const QString &column, const QVariant &value);
    bool update();
    void cancelUpdate();

    // Deletes the current row from the table at once; the position then
    // holds the row that followed it (eof() if it was the last). A row found
    // already gone is a failure (Failure::RowGone) that still takes its id
    // out of the record set: the position moves on as after a deletion.
    bool deleteCurrent();

    // Optimistic locking: the version of the row with this id as the caller
    // read it (rowVersion(), or the version of readRows()). The next update(),
    // deleteCurrent() or replaceCurrent() of that row then changes it only if
    // every column still holds exactly what was read, byte for byte, and
    // fails with Failure::RowChanged when another window or program changed
    // it meanwhile (or a new row took over its id). Moving to another row
    // forgets the expectation.
    //
    // Every write of the current row, guarded or not, that finds the row gone
    // altogether changes nothing and fails with Failure::RowGone. After a
    // failed update() the assignments are kept for another try.
    void expectVersion(qint64 id, const QByteArray &version);

    // Replaces the current row, in one transaction, by a new row at the end of
    // the table: the columns in values take those values, the columns in keep
    // their stored values exactly as stored (storage class and bytes), every
    // other column is null. Fails, changing nothing, when the row is gone or
    // (with an expected version) no longer holds exactly what was read.
    struct Assignment {
        QString column;
        QVariant value;
    };
    bool replaceCurrent(const QVector<Assignment> &values, const QStringList &keep);

    // The highest row id of the record set (0 when it holds none), read from
    // the ids it holds, without the file: a row the table gets later has a
    // higher one, unless the table's last rows were deleted meanwhile.
    qint64 highestRowId() const;
    // Whether the table holds a row with an id above after whose columns in
    // values hold exactly those values, as adding them stores them: 1 yes,
    // 0 no, -1 when it cannot be told (lastError()).
    int holdsAddedRow(const QVector<Assignment> &values, qint64 after);

    // The last failure (none after a success): a failure of the database
    // with its code (Failure::FileReplaced, the engine's code, ...),
    // Failure::RowChanged or Failure::RowGone for a write that found its
    // row changed or gone, Failure::Other for a request that cannot be
    // served; lastError() is its Chinese message.
    const Failure &lastFailure() const { return m_failure; }
    const QString &lastError() const { return m_failure.message; }

private:
    bool loadCurrent();
    bool fail(const QString &message);
    bool fail(const Failure &failure);
    // " and <version of the row> = ?" for the expected version of id, appended to params.
    QString expectedClause(qint64 id, QVariantList &params) const;
    // After a write of the row with this id changed nothing: fails with
    // RowGone when no row has that id any more, else with RowChanged (the
    // guard found it changed).
    bool failUnchanged(qint64 id);
    // Whether the last write changed a row.
    bool changedOne() const;
    void forgetExpectation();

    Database &m_db;
    Query m_query;
    bool m_isOpen = false;
    QVector<qint64> m_ids;
    int m_pos = -1;
    QStringList m_fields;

    qint64 m_cachedId = -1;
    QVector<QVariant> m_cache;
    QByteArray m_cacheVersion;

    bool m_adding = false;
    QStringList m_assignedOrder;
    QHash<QString, QVariant> m_assigned;
    qint64 m_expectId = -1;
    QByteArray m_expected;
    Failure m_failure;
};
