#include "values.h"

#include <QRegularExpression>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace Values {

QChar numberCharacter(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 0xFF10 && u <= 0xFF19) || u == 0xFF0E || u == 0xFF0B || u == 0xFF0D || u == 0xFF45 || u == 0xFF25)
        return QChar(char16_t(u - 0xFEE0));  // the full-width block mirrors ASCII 0x21-0x7E
    if (u == 0x3000)
        return QLatin1Char(' ');
    return c;
}

namespace {
bool skipped(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
        || c == QLatin1Char('\r');
}
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
}  // namespace

Reading numericReading(const QString &text)
{
    // Collect the characters that continue the number, skipping blanks.
    std::string num;
    enum State { Start, Sign, Int, Frac, Exp, ExpSign, ExpDigits } st = Start;
    bool mantissaDigits = false;
    std::string pendingExp;  // "e" or "e+" waiting for its first digit
    for (QChar typed : text) {
        const QChar c = numberCharacter(typed);
        if (skipped(c))
            continue;
        const char a = c.toLatin1();
        if (st == Start && (a == '+' || a == '-')) {
            num += a;
            st = Sign;
        } else if ((st == Start || st == Sign || st == Int) && isDigit(c)) {
            num += a;
            st = Int;
            mantissaDigits = true;
        } else if ((st == Start || st == Sign || st == Int) && a == '.') {
            num += a;
            st = Frac;
        } else if (st == Frac && isDigit(c)) {
            num += a;
            mantissaDigits = true;
        } else if ((st == Int || st == Frac) && mantissaDigits && (a == 'e' || a == 'E')) {
            pendingExp = "e";
            st = Exp;
        } else if (st == Exp && (a == '+' || a == '-')) {
            pendingExp += a;
            st = ExpSign;
        } else if ((st == Exp || st == ExpSign || st == ExpDigits) && isDigit(c)) {
            if (!pendingExp.empty()) {
                num += pendingExp;
                pendingExp.clear();
            }
            num += a;
            st = ExpDigits;
        } else {
            break;
        }
    }
    Reading r;
    if (!mantissaDigits)
        return r;  // no number: 0
    // Read in the C locale whatever the user's locale: "." is the point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    errno = 0;
    char *end = nullptr;
    const double v = strtod_l(num.c_str(), &end, cLocale);
    if (std::isinf(v) || (errno == ERANGE && std::fabs(v) > 1.0)) {
        r.ok = false;
        r.error = QStringLiteral("数值“%1”超出了可以保存的范围。").arg(text.trimmed().left(40));
        return r;
    }
    // An underflow reads as the nearest representable value (0 or a subnormal).
    r.value = v == 0 ? 0.0 : v;  // no negative zero
    return r;
}

Reading wholeNumberReading(const QString &text, const QString &column, bool *isBlank)
{
    QString t;
    t.reserve(text.size());
    for (QChar c : text)
        t += numberCharacter(c);
    // The blanks the reading skips, and only those, may stand around it.
    qsizetype from = 0, to = t.size();
    while (from < to && skipped(t.at(from)))
        ++from;
    while (to > from && skipped(t.at(to - 1)))
        --to;
    t = t.mid(from, to - from);
    *isBlank = t.isEmpty();
    if (*isBlank)
        return Reading();
    // Only ASCII digits: \d would also take other scripts' digits.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!number.match(t).hasMatch()) {
        Reading refused;
        refused.ok = false;
        refused.error = QStringLiteral("“%1”只能填写数字，“%2”不是数字。").arg(column, text);
        return refused;
    }
    Reading r = numericReading(t);
    if (!r.ok)
        r.error = QStringLiteral("“%1”：%2").arg(column, r.error);
    return r;
}

QString numberText(double v)
{
    if (v == 0)
        return QStringLiteral("0");  // also negative zero
    // The fewest significant digits that read back as the same number, then
    // laid out in plain decimal notation: never an exponent, whole numbers
    // without a point, zeros where the digits end before the point.
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    if (r.ec != std::errc())
        return QString();
    const std::string sci(buf, r.ptr);  // "-1.2345e+05", "5e-324", "inf", "nan"
    const std::size_t e = sci.find('e');
    if (e == std::string::npos)
        return QString::fromLatin1(sci.data(), int(sci.size()));
    const bool negative = sci[0] == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (sci[i] != '.')
            digits += sci[i];
    const int exponent = std::atoi(sci.c_str() + e + 1);
    const int point = exponent + 1;  // digits before the decimal point
    const int n = int(digits.size());
    std::string out = negative ? "-" : "";
    if (point <= 0)
        out += "0." + std::string(std::size_t(-point), '0') + digits;
    else if (point >= n)
        out += digits + std::string(std::size_t(point - n), '0');
    else
        out += digits.substr(0, std::size_t(point)) + "." + digits.substr(std::size_t(point));
    return QString::fromLatin1(out.data(), int(out.size()));
}

QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    default:
        return value.toString();
    }
}

bool isBlank(const QVariant &value)
{
    return !value.isValid() || value.isNull() || valueText(value).isEmpty();
}

int formLength(const QString &text)
{
    int n = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

QString toStoredLineBreaks(const QString &boxText)
{
    QString s = boxText;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return s;
}

QString fromStoredLineBreaks(const QString &stored)
{
    QString s = stored;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

}  // namespace Values
