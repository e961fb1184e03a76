#include "recordmodel.h"

#include "shell/showntext.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/values.h"

#include <QBrush>
#include <QColor>
#include <QMetaObject>
#include <QSqlQuery>

#include <algorithm>

namespace {
// Rows read in one statement, and how many rows are kept at most.
constexpr int kPage = 100;
constexpr int kCacheLimit = 4000;
// The most a cell shows of a text.
constexpr int kShownLength = 2000;
}  // namespace

RecordModel::RecordModel(QObject *parent) : QAbstractTableModel(parent) {}

RecordModel::~RecordModel() = default;

bool RecordModel::fail(const QString &message)
{
    m_error = message;
    return false;
}

bool RecordModel::load(Database *db, const RecordSet::Query &query)
{
    beginResetModel();
    m_db = db;
    m_query = query;
    m_rs.reset();
    m_ids.clear();
    m_fields.clear();
    m_numeric.clear();
    m_cache.clear();
    m_readFailed = false;
    m_pendingRow = -1;
    m_pendingId = -1;
    m_pendingVersion.clear();
    m_pending.clear();
    m_error.clear();
    bool ok = false;
    if (!db) {
        fail(QStringLiteral("数据库文件未能打开。"));
    } else if (!db->isOpen()) {
        fail(db->lastError());
    } else {
        auto rs = std::make_unique<RecordSet>(*db);
        if (rs->open(query)) {
            m_fields = rs->fieldNames();
            // The program's tables say which of their columns hold numbers;
            // any other table (the records of a receiving run) says it by
            // its columns' declared types.
            const Schema::Table *t = Schema::table(query.table);
            const QSet<QString> declared = t ? QSet<QString>() : db->numericColumns(query.table);
            for (const QString &f : std::as_const(m_fields))
                m_numeric << (t ? t->isNumber(f) : declared.contains(f));
            m_ids.reserve(rs->count());
            for (int i = 0; i < rs->count(); ++i)
                m_ids << rs->rowIdAt(i);
            m_rs = std::move(rs);
            ok = true;
        } else {
            fail(rs->lastError());
        }
    }
    endResetModel();
    emit pendingChanged();
    return ok;
}

bool RecordModel::reload()
{
    return load(m_db, m_query);
}

void RecordModel::clear()
{
    beginResetModel();
    m_db = nullptr;
    m_rs.reset();
    m_ids.clear();
    m_fields.clear();
    m_numeric.clear();
    m_cache.clear();
    m_pendingRow = -1;
    m_pendingId = -1;
    m_pendingVersion.clear();
    m_pending.clear();
    endResetModel();
    emit pendingChanged();
}

bool RecordModel::isNumberColumn(int column) const
{
    return m_numeric.value(column, false);
}

bool RecordModel::storedValue(int column, const QString &typed, QVariant *value, QString *error) const
{
    if (typed.isEmpty()) {
        *value = QVariant();
        return true;
    }
    if (!isNumberColumn(column)) {
        *value = Values::toStoredLineBreaks(typed);
        return true;
    }
    // The rule of every number read from a form or a cell, here for a cell:
    // the text as a whole is one number.
    bool blank = false;
    const Values::Reading r = Values::wholeNumberReading(typed, columnName(column), &blank);
    if (blank) {
        *value = QVariant();
        return true;
    }
    if (!r.ok) {
        *error = r.error;
        return false;
    }
    *value = r.value;
    return true;
}

void RecordModel::forget(qint64 id) const
{
    m_cache.remove(id);
}

void RecordModel::fetchAround(int row) const
{
    if (!m_db || !m_db->isOpen() || !m_rs || m_fields.isEmpty())
        return;
    if (m_cache.size() > kCacheLimit)
        m_cache.clear();
    // The page holding the row: one statement for the rows a screen shows.
    const int first = (row / kPage) * kPage;
    const int last = qMin(first + kPage, int(m_ids.size()));
    QVector<qint64> ids;
    for (int r = first; r < last; ++r)
        if (!m_cache.contains(m_ids.at(r)))
            ids << m_ids.at(r);
    if (ids.isEmpty())
        return;
    // A text longer than a cell can edit comes as a prefix: a huge value
    // costs its reading once, never a repaint. Rows of our own database come
    // with their versions, the guard of every write and deletion.
    QHash<qint64, CachedRow> got;
    const bool withVersion = m_db->mode() == Database::Mode::ReadWrite;
    const bool ok = m_rs->readRows(ids, kEditableLength, withVersion,
                                   [&](qint64 id, QVector<QVariant> &values, const QByteArray &version) {
                                       got.insert(id, CachedRow{std::move(values), version});
                                   });
    if (!ok) {
        // Shown once, from the event loop; the rows stay blank until a reload.
        if (!m_readFailed) {
            m_readFailed = true;
            const QString message = m_rs->lastError();
            auto *self = const_cast<RecordModel *>(this);
            QMetaObject::invokeMethod(
                self, [self, message] { emit self->readFailed(message); }, Qt::QueuedConnection);
        }
        return;
    }
    // A row deleted meanwhile by another window reads as no values.
    for (qint64 id : std::as_const(ids))
        m_cache.insert(id, got.value(id));
}

const QVector<QVariant> *RecordModel::cachedRow(int row) const
{
    if (row < 0 || row >= m_ids.size())
        return nullptr;
    const qint64 id = m_ids.at(row);
    auto it = m_cache.constFind(id);
    if (it == m_cache.constEnd()) {
        if (m_readFailed)
            return nullptr;
        fetchAround(row);
        it = m_cache.constFind(id);
        if (it == m_cache.constEnd())
            return nullptr;
    }
    return &it.value().values;
}

QByteArray RecordModel::storedVersion(int row) const
{
    if (!cachedRow(row))
        return QByteArray();
    return m_cache.value(m_ids.at(row)).version;
}

QByteArray RecordModel::currentVersion(int row) const
{
    if (row < 0 || row >= m_ids.size())
        return QByteArray();
    forget(m_ids.at(row));
    return storedVersion(row);
}

bool RecordModel::isCut(const QVariant &value)
{
    // Read as kEditableLength + 1 characters (bytes) at most: more than a
    // cell's editor holds.
    if (value.typeId() == QMetaType::QString)
        return value.toString().size() > kEditableLength;
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().size() > kEditableLength;
    return false;
}

bool RecordModel::isCutCell(int row, int column) const
{
    const QVector<QVariant> *r = cachedRow(row);
    return r && column < r->size() && isCut(r->at(column));
}

QString RecordModel::shownText(const QVariant &value)
{
    QString text = Values::fromStoredLineBreaks(Values::valueText(value));
    if (text.size() <= kShownLength && !isCut(value))
        return text;
    qsizetype n = qMin<qsizetype>(text.size(), kShownLength);
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;  // never half a character
    text.truncate(n);
    return text + QStringLiteral("……");
}

QVector<QVariant> RecordModel::storedRow(int row) const
{
    const QVector<QVariant> *r = cachedRow(row);
    return r ? *r : QVector<QVariant>();
}

int RecordModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_ids.size();
}

int RecordModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_fields.size();
}

QVariant RecordModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_ids.size() || index.column() >= m_fields.size())
        return QVariant();
    const int col = index.column();
    const bool pending = index.row() == m_pendingRow && m_pending.contains(col);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (pending) {
            const QString typed = m_pending.value(col);
            return role == Qt::DisplayRole && typed.size() > kShownLength ? shownText(typed) : typed;
        }
        const QVector<QVariant> *r = cachedRow(index.row());
        if (!r || col >= r->size())
            return QString();
        // A long text shows its beginning only: a repaint lays out no more.
        if (role == Qt::DisplayRole)
            return shownText(r->at(col));
        return Values::fromStoredLineBreaks(Values::valueText(r->at(col)));
    }
    case Qt::TextAlignmentRole:
        return isNumberColumn(col) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
    case Qt::ToolTipRole: {
        if (!pending) {
            if (role == Qt::ToolTipRole && isCutCell(index.row(), col))
                return QStringLiteral("该单元格的内容很长，表格中只显示开头部分，不能在表格中修改；"
                                      "数据库中保存的内容完整不变。");
            return QVariant();
        }
        // A change not yet written to the table; red when it cannot be stored.
        QVariant v;
        QString error;
        const bool ok = storedValue(col, m_pending.value(col), &v, &error);
        if (role == Qt::BackgroundRole)
            return QBrush(ok ? QColor(255, 244, 196) : QColor(255, 205, 205));
        return ok ? QStringLiteral("修改尚未保存到数据库") : error;
    }
    default:
        return QVariant();
    }
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A heading clicked for the first time sorts ascending.
    if (role == Qt::InitialSortOrderRole && orientation == Qt::Horizontal)
        return int(Qt::AscendingOrder);
    if (role != Qt::DisplayRole)
        return QVariant();
    // A heading is a column's name, which a file may make of any length.
    if (orientation == Qt::Horizontal)
        return ShownText::shortened(m_fields.value(section));
    return section + 1;
}

Qt::ItemFlags RecordModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // A value longer than a cell's editor holds is not edited in the grid:
    // its editor would cut it.
    if (m_editable && m_rs && !isCutCell(index.row(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool RecordModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_editable || !m_rs
        || index.row() >= m_ids.size() || index.column() >= m_fields.size()
        || isCutCell(index.row(), index.column()))
        return false;
    const int row = index.row();
    const int col = index.column();
    // Changes of another row are written first: one row holds changes at a time.
    if (m_pendingRow >= 0 && m_pendingRow != row && !submitPending())
        return false;
    const QString typed = value.toString();
    // Typing what is stored changes nothing (an untouched "" stays "", 3 stays 3).
    const QVector<QVariant> stored = storedRow(row);
    const QString storedText = col < stored.size()
                                   ? Values::fromStoredLineBreaks(Values::valueText(stored.at(col)))
                                   : QString();
    if (typed == storedText && !stored.isEmpty())
        m_pending.remove(col);
    else
        m_pending.insert(col, typed);
    if (m_pending.isEmpty()) {
        m_pendingRow = -1;
        m_pendingId = -1;
        m_pendingVersion.clear();
    } else if (m_pendingRow != row) {
        // The version of the values the user saw when the first change began:
        // a later re-read of the row must not move the guard.
        m_pendingRow = row;
        m_pendingId = m_ids.at(row);
        m_pendingVersion = storedVersion(row);
    }
    emit dataChanged(index, index);
    emit pendingChanged();
    return true;
}

int RecordModel::refusedColumn() const
{
    if (m_pendingRow < 0)
        return -1;
    QList<int> cols = m_pending.keys();
    std::sort(cols.begin(), cols.end());
    for (int c : std::as_const(cols)) {
        QVariant v;
        QString error;
        if (!storedValue(c, m_pending.value(c), &v, &error))
            return c;
    }
    return -1;
}

bool RecordModel::submitPending()
{
    m_error.clear();
    if (m_pendingRow < 0)
        return true;
    if (!m_rs || !m_db)
        return fail(QStringLiteral("数据库文件未能打开。"));
    // Every value first: a refused one stops the write of the whole row.
    QList<int> cols = m_pending.keys();
    std::sort(cols.begin(), cols.end());
    QVector<QVariant> values;
    for (int c : std::as_const(cols)) {
        QVariant v;
        QString error;
        if (!storedValue(c, m_pending.value(c), &v, &error))
            return fail(error);
        values << v;
    }
    const int keep = m_rs->position();
    m_rs->moveTo(m_pendingRow);
    if (m_rs->rowId() != m_pendingId) {
        m_rs->moveTo(keep);
        return fail(QStringLiteral("找不到要保存的记录。"));
    }
    // Written only if the row still holds exactly what the grid read.
    if (m_pendingVersion.isEmpty()) {
        m_rs->moveTo(keep);
        return fail(QStringLiteral("该记录无法读取，修改未能保存。请刷新后再试。"));
    }
    m_rs->expectVersion(m_pendingId, m_pendingVersion);
    for (int i = 0; i < cols.size(); ++i)
        m_rs->setValue(m_fields.at(cols.at(i)), values.at(i));
    const bool ok = m_rs->update();
    const QString error = m_rs->lastFailure().is(Failure::RowGone)
                              ? QStringLiteral("该记录已不在数据库中（可能已在其他窗口中删除），修改无法保存。")
                              : m_rs->lastError();
    m_rs->cancelUpdate();
    m_rs->moveTo(keep);
    if (!ok)
        return fail(error);
    const int row = m_pendingRow;
    forget(m_pendingId);
    m_pendingRow = -1;
    m_pendingId = -1;
    m_pendingVersion.clear();
    m_pending.clear();
    emit dataChanged(index(row, 0), index(row, m_fields.size() - 1));
    emit pendingChanged();
    return true;
}

void RecordModel::revertPending()
{
    if (m_pendingRow < 0)
        return;
    const int row = m_pendingRow;
    forget(m_pendingId);
    m_pendingRow = -1;
    m_pendingId = -1;
    m_pendingVersion.clear();
    m_pending.clear();
    emit dataChanged(index(row, 0), index(row, m_fields.size() - 1));
    emit pendingChanged();
}

RecordModel::Removal RecordModel::removeRecord(int row)
{
    m_error.clear();
    if (!m_rs || !m_db || row < 0 || row >= m_ids.size()) {
        fail(QStringLiteral("没有当前记录。"));
        return Removal::Failed;
    }
    const qint64 id = m_ids.at(row);
    const int keep = m_rs->position();
    m_rs->moveTo(row);
    if (m_rs->rowId() != id) {
        m_rs->moveTo(keep);
        fail(QStringLiteral("找不到要删除的记录。"));
        return Removal::Failed;
    }
    // Deleted only while the row still holds exactly what the grid read. A
    // row the grid found gone when it read it is expected as no version at
    // all: whatever may hold its id now was never shown and stays.
    const QVector<QVariant> *shown = cachedRow(row);
    QByteArray version = storedVersion(row);
    if (shown && shown->isEmpty())
        version = QByteArray(1, '\0');
    if (version.isEmpty()) {
        m_rs->moveTo(keep);
        fail(QStringLiteral("该记录无法读取，未能删除。请刷新后再试。"));
        return Removal::Failed;
    }
    m_rs->expectVersion(id, version);
    // A row found gone already is taken out of the grid all the same.
    const bool deleted = m_rs->deleteCurrent();
    const bool gone = !deleted && m_rs->lastFailure().is(Failure::RowGone);
    if (!deleted && !gone) {
        const bool changed = m_rs->lastFailure().is(Failure::RowChanged);
        fail(m_rs->lastError());
        m_rs->moveTo(keep);
        return changed ? Removal::Changed : Removal::Failed;
    }
    // The record set now stands on the row that followed.
    beginRemoveRows(QModelIndex(), row, row);
    m_ids.remove(row);
    forget(id);
    if (m_pendingRow == row) {
        m_pendingRow = -1;
        m_pendingId = -1;
        m_pendingVersion.clear();
        m_pending.clear();
    } else if (m_pendingRow > row) {
        --m_pendingRow;
    }
    endRemoveRows();
    emit pendingChanged();
    if (gone) {
        fail(QStringLiteral("该记录已不在数据库中（可能已在其他窗口中删除）。"));
        return Removal::AlreadyGone;
    }
    return Removal::Deleted;
}

RecordModel::Found RecordModel::find(const QString &text, int fromRow, int fromColumn, int *row, int *column,
                                     const FindProgress &progress)
{
    m_error.clear();
    const int n = m_ids.size();
    const int cols = m_fields.size();
    if (text.isEmpty() || n == 0 || cols == 0 || !m_rs)
        return Found::No;
    if (fromRow < 0 || fromRow >= n) {
        fromRow = 0;
        fromColumn = -1;
    }
    constexpr int kChunk = 500;
    QHash<qint64, QVector<QVariant>> chunk;
    int chunkEnd = 0;  // steps read so far
    // Step k looks at row (fromRow + k) % n; the last step comes back to
    // the first row for the columns up to fromColumn.
    for (int k = 0; k <= n; ++k) {
        const int r = (fromRow + k) % n;
        if (k >= chunkEnd) {
            // The user may stop a long search; rows changed meanwhile stop it too.
            if (k > 0 && progress && (!progress(k, n + 1) || m_ids.size() != n || !m_rs))
                return Found::Cancelled;
            chunk.clear();
            QVector<qint64> ids;
            for (int j = k; j < qMin(k + kChunk, n + 1); ++j)
                ids << m_ids.at((fromRow + j) % n);
            chunkEnd = qMin(k + kChunk, n + 1);
            if (!m_rs->readRows(ids, kEditableLength, false,
                                [&](qint64 id, QVector<QVariant> &values, const QByteArray &) {
                                    chunk.insert(id, std::move(values));
                                })) {
                fail(m_rs->lastError());
                return Found::Failed;
            }
        }
        const int first = k == 0 ? fromColumn + 1 : 0;
        const int last = k == n ? fromColumn : cols - 1;
        auto it = chunk.constFind(m_ids.at(r));
        for (int c = first; c <= last; ++c) {
            QString cellText;
            if (r == m_pendingRow && m_pending.contains(c))
                cellText = m_pending.value(c);
            else if (it != chunk.constEnd() && c < it->size())
                cellText = Values::fromStoredLineBreaks(Values::valueText(it->at(c)));
            else
                continue;  // a row gone meanwhile
            if (cellText.contains(text, Qt::CaseInsensitive)) {
                *row = r;
                *column = c;
                return Found::Yes;
            }
        }
    }
    return Found::No;
}
