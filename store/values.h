#pragma once
// Reading and writing the values the forms put into the database.

#include <QString>
#include <QVariant>

namespace Values {

// The numeric reading of a text box: blanks, tabs and line feeds anywhere are
// skipped; an optional sign, digits with "." as the decimal point and an
// optional exponent; reading stops at the first character that cannot continue
// the number. A text that does not begin with a number reads 0.
//
// The full-width forms a Chinese input method types in full-width mode stand
// for the characters they are forms of: the digits "０"–"９" (U+FF10–U+FF19),
// the point "．" (U+FF0E), the signs "＋" "－" (U+FF0B, U+FF0D), the exponent
// letters "ｅ" "Ｅ" (U+FF45, U+FF25), and the ideographic space (U+3000) is a
// blank: "１２．５" reads 12.5. Nothing else is taken for what it may mean: the
// ideographic full stop "。" and the full-width comma "，" end a number as
// any other character does ("１２。５" reads 12).
struct Reading {
    double value = 0;
    bool ok = true;     // false: the number does not fit a double
    QString error;      // Chinese message when !ok
};
Reading numericReading(const QString &text);

// The reading of a grid cell of a number column: the text as a whole must be
// one number (the blanks the reading skips allowed around it, the full-width
// forms above read as their characters), else it is refused (ok false, error
// "“column”只能填写数字，“text”不是数字。"). A text of blanks alone has no
// number: *isBlank is set.
Reading wholeNumberReading(const QString &text, const QString &column, bool *isBlank);

// The character c stands for in a number: a full-width form above becomes
// its ASCII character (the ideographic space a blank), any other stays.
QChar numberCharacter(QChar c);

// The text form of a stored value: null and the empty text give "", whole
// numbers come without a decimal point ("3"), other numbers with the fewest
// digits that read back as the same number, "." as the point ("12.5"); always
// in plain decimal notation ("0.0001", "1000000000000000", never "1e-04" or
// "1e+15"), no digit grouping; text as stored. The forms, the grids, the
// Word report and the spreadsheet export all show numbers in this form.
QString valueText(const QVariant &value);
QString numberText(double value);

// True when a stored value is null or the empty text: readers skip both.
bool isBlank(const QVariant &value);

// Length as the forms count it: one per character (also outside the Basic
// Multilingual Plane); a stored line break (CR LF) counts two.
int formLength(const QString &text);

// Multi-line boxes hold "\n"; the database holds "\r\n".
QString toStoredLineBreaks(const QString &boxText);
QString fromStoredLineBreaks(const QString &stored);

}  // namespace Values
