#pragma once
// The lowest project number that more than one project summary holds.
//
// Walking the summaries in number order and counting, for each row, the rows
// whose number equals it (a row without a number being looked up as the empty
// text) finds the lowest number held by two or more rows; rows without a
// number are thus never reported themselves, while two rows holding the empty
// text are. One grouped query gives the same answer without a query per row.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class Database;

namespace DuplicateCheck {

enum class Result { None, Found, Failed };
struct Repeated;

// number receives the number found (as text); found, when given, the number
// exactly as stored (see Repeated: its key finds its rows whatever its
// storage class or bytes). On Failed db.lastError() says why.
Result lowestRepeatedNumber(Database &db, QString *number, Repeated *found = nullptr);

// Every number held by more than one summary, in number order, found by the
// same grouping as lowestRepeatedNumber(): numbers are equal as the engine
// compares them in a where clause (text byte for byte, case and blanks
// counting; a blob equals only the same blob, never a text of the same
// bytes); a row without a number never counts, the empty text does.
struct Repeated {
    QVariant number;     // as stored; a text or blob longer than kShownLength comes as its first kShownLength + 1
    QString storage;     // the number's storage class: "text", "blob", "integer" or "real"
    qint64 rows = 0;     // how many summaries hold it
    QByteArray key;      // the digest of the number exactly as stored: RecordSet::Query::sameNumber
    qint64 firstRowId = -1;  // the first stored row holding it, when listed: where to look for it first
};
constexpr int kShownLength = 200;
// False with db.lastError() on failure.
bool repeatedNumbers(Database &db, QVector<Repeated> *numbers);

// The columns of the table whose values are not the same in every row with
// these ids, the values compared exactly as stored, whole (a null and the
// empty text count as the same, since both show as empty). False with
// db.lastError() on failure.
bool differingColumns(Database &db, const QString &table, const QVector<qint64> &ids,
                      QStringList *columns);

}  // namespace DuplicateCheck
