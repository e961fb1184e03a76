/*
 * Turns the self-check's cell values and date keys into the texts a finding prints, and finds a
 * column's place in a schema table.
 */
#include "selfcheckvalues.h"

#include "values.h"

namespace SelfCheck {

QString quoted(QString t)
{
    // The cut counts UTF-16 units: a 45-unit text keeps its first 40 and gains "…".
    if (t.size() > 40)
        t = t.left(40) + QStringLiteral("…");
    return QStringLiteral("“%1”").arg(t);
}

QString shown(const Cell &c)
{
    switch (c.type) {
    case SQLITE_NULL: return QStringLiteral("（空）");
    case SQLITE_BLOB: return QStringLiteral("（二进制数据，%1 字节）").arg(c.size);
    case SQLITE_TEXT: return quoted(c.text());
    default: return Values::numberText(c.number);
    }
}

QString numberText(double v)
{
    return Values::numberText(v);
}

QString dateText(const Cell &year, const Cell &month)
{
    // A month shows only when stored as text or blob and not blank; a numeric month cell is left
    // out.
    const QString m = month.isTextual() ? month.trimmedText() : QString();
    return year.trimmedText() + QStringLiteral("年") + (m.isEmpty() ? QString() : m + QStringLiteral("月"));
}

QString dateText(int key)
{
    // Key 201903 reads "2019年3月"; 201900, with no month, reads "2019年".
    return key % 100 ? QStringLiteral("%1年%2月").arg(key / 100).arg(key % 100)
                     : QStringLiteral("%1年").arg(key / 100);
}

int columnIndex(const Schema::Table &t, const QString &name)
{
    for (int i = 0; i < t.columns.size(); ++i)
        if (t.columns.at(i).name == name)
            return i;
    // qFatal ends the program, so the return below is never reached.
    qFatal("self-check: no column %s in %s", qPrintable(name), qPrintable(t.name));
    return -1;
}

}  // namespace SelfCheck
