#include "values.h"

#include <QLocale>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace Values {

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
    for (QChar c : text) {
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

QString numberText(double v)
{
    if (v == 0)
        return QStringLiteral("0");
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    return c.toString(v, 'g', QLocale::FloatingPointShortest);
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
