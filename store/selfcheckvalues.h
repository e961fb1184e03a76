#pragma once
// The self-check's values as a pass reads them (selfcheck.h): a column's
// storage class with its bytes or its number, read in place from the
// statement, and the small tests the rules make of them (a blank, a year, a
// month, a date's order, a difference that shows). The tests run for every
// value of every row, so they are written here to be inlined.
//
// Only the self-check's own files include this.

#include "schema.h"

#include <QByteArrayView>
#include <QString>
#include <QVector>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace SelfCheck {

// The length of the blank at p (0: none). A blank is a space, an ideographic
// space, a tab or a line break; a text of blanks counts as empty, as it
// reads on paper.
inline int blankAt(const char *p, const char *end)
{
    if (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        return 1;
    if (end - p >= 3 && p[0] == '\xe3' && p[1] == '\x80' && p[2] == '\x80')
        return 3;
    return 0;
}

inline int blankBefore(const char *begin, const char *p)
{
    if (p > begin && (p[-1] == ' ' || p[-1] == '\t' || p[-1] == '\r' || p[-1] == '\n'))
        return 1;
    if (p - begin >= 3 && p[-3] == '\xe3' && p[-2] == '\x80' && p[-1] == '\x80')
        return 3;
    return 0;
}

// A value: valid until the pass moves to the next row.
struct Cell {
    int type = SQLITE_NULL;
    const char *data = nullptr;  // a text's or a blob's bytes
    int size = 0;
    double number = 0;

    bool isNull() const { return type == SQLITE_NULL; }
    bool isNumber() const { return type == SQLITE_INTEGER || type == SQLITE_FLOAT; }
    bool isText() const { return type == SQLITE_TEXT; }
    bool isTextual() const { return type == SQLITE_TEXT || type == SQLITE_BLOB; }
    QByteArrayView bytes() const { return QByteArrayView(data, size); }
    QByteArrayView trimmed() const
    {
        const char *a = data, *b = data + size;
        for (int n; a < b && (n = blankAt(a, b)) > 0;)
            a += n;
        for (int n; b > a && (n = blankBefore(a, b)) > 0;)
            b -= n;
        return QByteArrayView(a, b - a);
    }
    // No value: null, or a text (or blob) of blanks only.
    bool blank() const { return isNull() || (isTextual() && trimmed().isEmpty()); }
    // Where a number belongs: a value that is not a number and not empty.
    bool wrongText() const { return isTextual() && !trimmed().isEmpty(); }
    // Characters as the engine and the forms count them (a line break CR LF two).
    int characters() const
    {
        // Every byte but the continuation bytes (10xxxxxx) begins a
        // character; counted eight bytes at a time.
        int continuation = 0, i = 0;
        for (; i + 8 <= size; i += 8) {
            quint64 w;
            memcpy(&w, data + i, 8);
            // One bit a continuation byte, moved to the bottom of its byte,
            // and the eight bytes summed into the top one.
            const quint64 ones = ((w & ~(w << 1)) >> 7) & 0x0101010101010101ull;
            continuation += int((ones * 0x0101010101010101ull) >> 56);
        }
        for (; i < size; ++i)
            continuation += (uchar(data[i]) & 0xc0) == 0x80;
        return size - continuation;
    }
    QString text() const { return QString::fromUtf8(data, size); }
    QString trimmedText() const { const QByteArrayView t = trimmed(); return QString::fromUtf8(t.data(), t.size()); }
};

// A year is four digits from 1900 to 2099, a month 1 to 12 written with one
// or two digits; as stored, blanks included (the report prints them so).
inline int yearOf(const Cell &c)
{
    if (!c.isText() || c.size != 4)
        return 0;
    for (int i = 0; i < 4; ++i)
        if (c.data[i] < '0' || c.data[i] > '9')
            return 0;
    const int y = (c.data[0] - '0') * 1000 + (c.data[1] - '0') * 100 + (c.data[2] - '0') * 10 + (c.data[3] - '0');
    return y >= 1900 && y <= 2099 ? y : 0;
}

inline int monthOf(const Cell &c)
{
    if (!c.isText() || c.size < 1 || c.size > 2)
        return 0;
    if (c.data[0] < '0' || c.data[0] > '9' || (c.size == 2 && (c.data[1] < '0' || c.data[1] > '9')))
        return 0;
    const int m = c.size == 1 ? c.data[0] - '0' : (c.data[0] - '0') * 10 + (c.data[1] - '0');
    return m >= 1 && m <= 12 ? m : 0;
}

// A date as year * 100 + month (month 0: not given or not valid); 0 when the
// year is not valid.
inline int dateKey(const Cell &year, const Cell &month)
{
    const int y = yearOf(year);
    return y ? y * 100 + monthOf(month) : 0;
}

// a after b, two valid date keys: by year, and by month when both have one.
inline bool keyAfter(int a, int b)
{
    return a / 100 > b / 100 || (a / 100 == b / 100 && a % 100 > 0 && b % 100 > 0 && a % 100 > b % 100);
}

// A difference that shows at six decimals (money is in 万元).
inline bool differs(double a, double b)
{
    return std::fabs(a - b) >= 5e-7;
}

// A sum as the note shows it: rounded to six decimals.
inline double rounded(double v)
{
    return std::fabs(v) < 1e15 ? std::round(v * 1e6) / 1e6 : v;
}

// ---------------------------------------------------------------------------
// How the values of a finding read.

// A text in quotes, cut after 40 characters.
QString quoted(QString t);
// A value as stored: its text quoted, its number, or what it is when neither.
QString shown(const Cell &c);
QString numberText(double v);
// A date as written: "2019年3月", "2019年" without a month.
QString dateText(const Cell &year, const Cell &month);
QString dateText(int key);

// ---------------------------------------------------------------------------
// One row of a pass: the table's columns in its order, read when first asked.

class Row
{
public:
    // resultOf: for each column of the table, its column in the statement's
    // result (-1: not read by the pass).
    Row(sqlite3_stmt *s, QVector<int> resultOf)
        : m_s(s), m_resultOf(std::move(resultOf)), m_cells(m_resultOf.size()), m_loaded(m_resultOf.size(), false)
    {
    }

    void next()
    {
        std::fill(m_loaded.begin(), m_loaded.end(), false);
        m_numberText.clear();
        m_hasNumberText = false;
    }
    qint64 rowId() const { return sqlite3_column_int64(m_s, 0); }
    const Cell &at(int i)
    {
        if (!m_loaded[i]) {
            Cell &c = m_cells[i];
            const int k = m_resultOf.at(i);
            Q_ASSERT(k > 0);
            // The value itself: read without taking the connection's lock
            // again for each part (the connection is this thread's alone).
            sqlite3_value *v = sqlite3_column_value(m_s, k);
            c.type = sqlite3_value_type(v);
            c.data = nullptr;
            c.size = 0;
            c.number = 0;
            if (c.type == SQLITE_TEXT) {
                c.data = reinterpret_cast<const char *>(sqlite3_value_text(v));
                c.size = sqlite3_value_bytes(v);
            } else if (c.type == SQLITE_BLOB) {
                c.data = static_cast<const char *>(sqlite3_value_blob(v));
                c.size = sqlite3_value_bytes(v);
            } else if (c.type != SQLITE_NULL) {
                c.number = sqlite3_value_double(v);
            }
            m_loaded[i] = true;
        }
        return m_cells[i];
    }
    // The project number as the finding shows it (column 0 of every table).
    const QString &numberText()
    {
        if (!m_hasNumberText) {
            const Cell &c = at(0);
            m_numberText = c.isText() ? c.text() : c.isNull() ? QString() : shown(c);
            m_hasNumberText = true;
        }
        return m_numberText;
    }

private:
    sqlite3_stmt *m_s;
    QVector<int> m_resultOf;
    QVector<Cell> m_cells;
    QVector<bool> m_loaded;
    QString m_numberText;
    bool m_hasNumberText = false;
};

// The place of a column in a table; a name the table lacks is a fault of the
// program and ends it.
int columnIndex(const Schema::Table &t, const QString &name);

}  // namespace SelfCheck
