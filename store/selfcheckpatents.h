#pragma once
// Chinese patent numbers as the self-check reads them: an application
// number's form, its check character (patentCheckDigit, selfcheck.h) and its
// kind digit against the 专利类别 of the result.
//
// Only the self-check's own files include this.

#include "selfcheckvalues.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace SelfCheck {

// An application number, read: the digits before the check character, the
// check character as written, and the form without "ZL" and the dot.
struct PatentNumber {
    bool valid = false;
    QByteArray digits;   // 8 or 12 digits
    char check = 0;
    QByteArray canonical;
};

// The text with its ASCII letters in upper case (the rest as it is).
QByteArray asciiUpper(QByteArrayView v);

// The form: "ZL" or not, four digits of the year (1985 to this year), one of
// the kind (1, 2, 3, 8, 9), seven of the serial, a dot or not, the check
// character (a digit or X); or the older eight digits (two of the year, one
// of the kind, five of the serial) with their check character.
PatentNumber readPatentNumber(QByteArrayView text, int thisYear);

// A 专利国别 that names China, or none given.
bool isChina(const Cell &country);

// The kind digits a 专利类别 allows (empty when it names none we know).
QByteArray kindDigits(QByteArrayView kind);

// What a kind digit stands for (empty for a digit of no kind).
QString kindName(char digit);

}  // namespace SelfCheck
