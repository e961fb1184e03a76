/*
 * Validates DOIs, ISSNs and ISBNs, and folds titles for finding duplicates. Each check first
 * strips what people write around the identifier: a resolver prefix for a DOI, or hyphens, spaces
 * and an ISBN label for the numbers. It then tests shape and check digit in turn and returns the
 * first failing reason, or an empty string. ISSN and ISBN-10 share elevenCheck, while ISBN-13
 * computes its own sum.
 */
#include "identifiers.h"

namespace Citations {

namespace {
// Only ASCII 0-9, because the checks turn a digit into its value by subtracting '0'.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The identifier without the hyphens and spaces people write into it.
QString compact(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Uppercasing lets a lowercase x check digit equal the computed 'X'.
        if (c != u'-' && c != u' ' && c != u'\u2010' && c != u'\u2013')
            out.append(c.toUpper());
    }
    return out;
}
}  // namespace

QString bareDoi(const QString &doi)
{
    QString bare = doi.trimmed();
    static const char *const prefixes[] = {"https://doi.org/", "http://doi.org/",
                                           "https://dx.doi.org/", "http://dx.doi.org/",
                                           "doi.org/", "doi:", "doi："};
    // At most one prefix is removed, matched without case, and the rest is trimmed again: "DOI:
    // 10.1/x" gives "10.1/x".
    for (const char *prefix : prefixes) {
        const QString p = QString::fromUtf8(prefix);
        if (bare.startsWith(p, Qt::CaseInsensitive))
            return bare.mid(p.size()).trimmed();
    }
    return bare;
}

QString doiProblem(const QString &doi)
{
    const QString bare = bareDoi(doi);
    if (bare.isEmpty())
        return QStringLiteral("DOI 是空的。");
    if (!bare.startsWith(QLatin1String("10.")))
        return QStringLiteral("DOI 应以“10.”开头。");
    const qsizetype slash = bare.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral("DOI 缺少“/”和其后的编号。");
    // The registrant: digits, perhaps in parts separated by dots (10.1000.10).
    const QStringView registrant = QStringView(bare).mid(3, slash - 3);
    // The registrant is the text between "10." and the first slash: "10.1000/abc" gives "1000".
    // "10./abc" has no digit, and "10.1000./abc" ends in a dot, so both fail.
    bool digitSeen = false;
    for (QChar c : registrant) {
        if (isDigit(c))
            digitSeen = true;
        else if (c != u'.')
            return QStringLiteral("DOI 中“10.”与“/”之间应为数字。");
    }
    if (!digitSeen || registrant.endsWith(u'.'))
        return QStringLiteral("DOI 中“10.”与“/”之间应为数字。");
    if (slash + 1 >= bare.size())
        return QStringLiteral("DOI 缺少“/”后的编号。");
    // Only the suffix is scanned, because a space in the registrant already failed as a non-digit.
    for (qsizetype i = slash + 1; i < bare.size(); ++i) {
        if (bare.at(i).isSpace())
            return QStringLiteral("DOI 中不能有空格。");
    }
    return {};
}

namespace {
// The check digit of the first n digits of an ISSN (n = 7) or an ISBN-10
// (n = 9): weights n+1 down to 2, modulo 11, 10 written X. Null when one of
// them is no digit.
QChar elevenCheck(const QString &digits, int n)
{
    // Needs at least n characters, and both callers check the length first. For 0317-847:
    // 0·8+3·7+1·6+7·5+8·4+4·3+7·2 = 120, and 120 mod 11 = 10, so the check is 1.
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        if (!isDigit(digits.at(i)))
            return QChar();
        sum += (digits.at(i).unicode() - u'0') * (n + 1 - i);
    }
    const int check = (11 - sum % 11) % 11;
    return check == 10 ? QLatin1Char('X') : QChar(char16_t(u'0' + check));
}
}  // namespace

QString issnProblem(const QString &issn)
{
    const QString digits = compact(issn);
    if (digits.size() != 8)
        return QStringLiteral("ISSN 应为 8 位（如 1234-5679），这里是 %1 位。").arg(digits.size());
    const QChar expected = elevenCheck(digits, 7);
    if (expected.isNull())
        return QStringLiteral("ISSN 的前 7 位应为数字。");
    if (digits.at(7) != expected)
        return QStringLiteral("ISSN 的校验位不对：应为 %1，而不是 %2。").arg(expected).arg(digits.at(7));
    return {};
}

QString isbnProblem(const QString &isbn)
{
    // compact has already uppercased "isbn" and removed its space, and a half- or full-width colon
    // after it is dropped too.
    QString digits = compact(isbn);
    if (digits.startsWith(QLatin1String("ISBN")))
        digits = digits.mid(4);
    if (digits.startsWith(u':') || digits.startsWith(u'：'))
        digits = digits.mid(1);
    if (digits.size() == 10) {
        const QChar expected = elevenCheck(digits, 9);
        if (expected.isNull())
            return QStringLiteral("ISBN-10 的前 9 位应为数字。");
        if (digits.at(9) != expected)
            return QStringLiteral("ISBN-10 的校验位不对：应为 %1，而不是 %2。").arg(expected).arg(digits.at(9));
        return {};
    }
    if (digits.size() == 13) {
        int sum = 0;
        for (int i = 0; i < 13; ++i) {
            if (!isDigit(digits.at(i)))
                return QStringLiteral("ISBN-13 应全为数字。");
            // Weights alternate 1 and 3. 978-0-306-40615-7 sums to 100, a multiple of 10, so it
            // passes. If its last digit were 3, the sum would be 96 and (10 − 93 mod 10) mod 10
            // gives 7 as the expected check digit.
            sum += (digits.at(i).unicode() - u'0') * (i % 2 ? 3 : 1);
        }
        // Checked only after every character proved a digit.
        if (!digits.startsWith(QLatin1String("978")) && !digits.startsWith(QLatin1String("979")))
            return QStringLiteral("ISBN-13 应以 978 或 979 开头。");
        if (sum % 10 != 0) {
            const int last = digits.at(12).unicode() - u'0';
            const int expected = (10 - (sum - last) % 10) % 10;
            return QStringLiteral("ISBN-13 的校验位不对：应为 %1，而不是 %2。").arg(expected).arg(last);
        }
        return {};
    }
    return QStringLiteral("ISBN 应为 10 位或 13 位，这里是 %1 位。").arg(digits.size());
}

QString normalisedTitle(const QString &title)
{
    // NFKC folds the full-width forms and the ideographic space into the
    // plain ones; case folding then makes case no matter.
    const QString folded = title.normalized(QString::NormalizationForm_KC).toCaseFolded();
    QString out;
    out.reserve(folded.size());
    for (QChar c : folded) {
        // Characters beyond the first plane (rare Han characters) are kept whole.
        if (c.isLetterOrNumber() || c.category() == QChar::Mark_NonSpacing || c.isSurrogate())
            out.append(c);
    }
    return out;
}

}  // namespace Citations
