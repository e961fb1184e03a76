/*
 * Reads and checks Chinese patent application numbers for the self-check. readPatentNumber brings
 * a written number to one form and splits off its check character, and asciiUpper lets lower-case
 * "zl" and "x" match. isChina and kindDigits read the country and kind columns of a result, and
 * kindName names a kind digit in a note. The check character is only split off here;
 * patentCheckDigit computes the expected one for comparison.
 */
#include "selfcheckpatents.h"

namespace SelfCheck {

QByteArray asciiUpper(QByteArrayView v)
{
    QByteArray u(v.data(), v.size());
    for (char &c : u)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return u;
}

PatentNumber readPatentNumber(QByteArrayView text, int thisYear)
{
    PatentNumber p;
    QByteArray n = asciiUpper(text);
    if (n.startsWith("ZL"))
        n.remove(0, 2);
    const qsizetype dot = n.indexOf('.');
    // The dot may only come right before the check character. For example, "zl201910123456.7"
    // becomes "201910123456.7" and then "2019101234567".
    if (dot >= 0) {
        if (dot != n.size() - 2)
            return p;
        n.remove(dot, 1);
    }
    if (n.size() != 9 && n.size() != 13)
        return p;
    for (qsizetype i = 0; i < n.size() - 1; ++i)
        if (n.at(i) < '0' || n.at(i) > '9')
            return p;
    const char last = n.at(n.size() - 1);
    if (!((last >= '0' && last <= '9') || last == 'X'))
        return p;
    // From here on, a failed test still returns with valid false, but digits may already be
    // filled.
    p.digits = n.left(n.size() - 1);
    // The kind digit is the fifth character of the 12-digit form (after the four year digits) and
    // the third of the 8-digit form. Only the 12-digit form has its year tested.
    const char kind = p.digits.at(p.digits.size() == 12 ? 4 : 2);
    if (!QByteArrayView("12389").contains(kind))
        return p;
    if (p.digits.size() == 12) {
        const int year = p.digits.left(4).toInt();
        if (year < 1985 || year > thisYear)
            return p;
    }
    p.check = last;
    p.canonical = n;
    p.valid = true;
    return p;
}

bool isChina(const Cell &country)
{
    // A blank country counts as China. A value stored as a number does not.
    if (country.blank())
        return true;
    if (!country.isText())
        return false;
    const QByteArray c = asciiUpper(country.trimmed());
    return c == "中国" || c == "中华人民共和国" || c == "CN" || c == "CHINA";
}

QByteArray kindDigits(QByteArrayView kind)
{
    if (kind.contains(QByteArrayView("实用新型")))
        return "29";
    if (kind.contains(QByteArrayView("外观")))
        return "3";
    if (kind.contains(QByteArrayView("发明")))
        return "18";
    return QByteArray();
}

QString kindName(char digit)
{
    switch (digit) {
    case '1': return QStringLiteral("发明");
    case '2': return QStringLiteral("实用新型");
    case '3': return QStringLiteral("外观设计");
    case '8': return QStringLiteral("进入中国的国际申请，发明");
    case '9': return QStringLiteral("进入中国的国际申请，实用新型");
    default: return QString();
    }
}

char patentCheckDigit(const QString &digits)
{
    if (digits.size() != 8 && digits.size() != 12)
        return '\0';
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const QChar c = digits.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return '\0';
        // The weights run 2 to 9 and then start again. For "12345678" the sum is 1·2+2·3+…+8·9 =
        // 240, and 240 mod 11 gives '9'.
        sum += (c.unicode() - '0') * int(2 + i % 8);
    }
    const int check = sum % 11;
    return check == 10 ? 'X' : char('0' + check);
}

}  // namespace SelfCheck
