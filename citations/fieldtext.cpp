/*
 * Shared helpers for the citation readers: line splitting, finding a year and a month in free date
 * text, guessing a Kind from a type name, and sorting ISSN and ISBN values into a Record. yearIn
 * and monthIn both work on tokens, which are runs of ASCII digits or of ASCII letters together
 * with the characters on either side. Those neighbours let separators such as -, / or 月 be tested
 * without a full date parser.
 */
#include "formats.h"

#include <QRegularExpression>

namespace Citations::Formats {

// Returns views into text, which must outlive the result. \n, \r and \r\n each end a line. A last
// line without a break is kept, but a trailing break adds no empty line, so "a\nb\n" gives two
// lines and "" gives none.
QVector<QStringView> splitLines(const QString &text)
{
    QVector<QStringView> lines;
    const QChar *const data = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\n' && c != u'\r')
            continue;
        lines.push_back(QStringView(data + start, i - start));
        if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.push_back(QStringView(data + start, size - start));
    return lines;
}

namespace {
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A run of digits or of ASCII letters in a date, and what stood before it.
struct Token {
    QStringView text;
    QChar before;  // the character just before the run ('\0' at the start)
    QChar after;   // the character just after it ('\0' at the end)
};
QVector<Token> tokens(QStringView text)
{
    QVector<Token> out;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool digits = isDigit(text[i]);
        // Every other character, including non-ASCII letters and digits, only separates runs.
        if (!digits && !isAsciiLetter(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && (digits ? isDigit(text[end]) : isAsciiLetter(text[end])))
            ++end;
        out.push_back({text.mid(i, end - i), i > 0 ? text[i - 1] : QChar(),
                       end < text.size() ? text[end] : QChar()});
        i = end;
        // Dates are short; a long text (an abstract by mistake) is not searched on.
        if (out.size() > 64)
            break;
    }
    return out;
}
// Four digits from 1000 to 2999, so 0999 and 3000 are not years.
bool isYear(QStringView digits)
{
    if (digits.size() != 4 || !isDigit(digits[0]))
        return false;
    const int value = digits.toInt();
    return value >= 1000 && value <= 2999;
}
}  // namespace

// The first year-shaped token wins. In "12 May 2020" the 12 fails isYear and 2020 is returned.
// Text with no such token gives 0.
int yearIn(QStringView text)
{
    for (const Token &t : tokens(text)) {
        if (isYear(t.text))
            return t.text.toInt();
    }
    return 0;
}

// Accepts a number from 1 to 12, or an English month name or a prefix of it at least three letters
// long, optionally followed by . or 月. "Sept." gives 9, "5月" gives 5, and "ma" gives 0.
int monthNamed(QStringView text)
{
    QStringView word = text.trimmed();
    if (word.endsWith(u'.'))
        word.chop(1);
    if (word.endsWith(u'月'))
        word.chop(1);
    if (word.isEmpty() || word.size() > 9)
        return 0;
    // A word that starts with a digit must convert whole, so "10a" gives 0.
    if (isDigit(word[0])) {
        bool ok = false;
        const int n = word.toInt(&ok);
        return ok && n >= 1 && n <= 12 ? n : 0;
    }
    static const char *const names[] = {"january", "february", "march", "april", "may", "june",
                                        "july", "august", "september", "october", "november",
                                        "december"};
    if (word.size() < 3)
        return 0;
    const QString lower = word.toString().toLower();
    for (int m = 0; m < 12; ++m) {
        if (QLatin1String(names[m]).startsWith(lower))
            return m + 1;
    }
    return 0;
}

// Returns the first month found, walking the tokens in order. A month is a number just after a
// year with the same -, / or . on both sides, a number followed by 月, or any letter token that
// names a month. "2020-05-12" gives 5 through the first rule, and "12 May 2020" gives 5 through
// the last.
int monthIn(QStringView text)
{
    const QVector<Token> parts = tokens(text);
    for (int i = 0; i < parts.size(); ++i) {
        const Token &t = parts.at(i);
        if (isDigit(t.text[0])) {
            // "2020-05-12", "2020/5", "2020.05": the number after the year.
            if (isYear(t.text) && i + 1 < parts.size() && isDigit(parts.at(i + 1).text[0])
                && QStringView(u"-/.").contains(t.after) && parts.at(i + 1).before == t.after)
                return monthNamed(parts.at(i + 1).text);
            // "2020年5月"
            if (!isYear(t.text) && t.after == u'月')
                return monthNamed(t.text);
            continue;
        }
        if (const int m = monthNamed(t.text))
            return m;
    }
    // A month field holding the number alone.
    if (parts.size() == 1 && !isYear(parts.at(0).text))
        return monthNamed(parts.at(0).text);
    return 0;
}

// Substring tests on the lower-cased name, in priority order. Chapter words are checked before
// "book", so "Book Section" maps to a chapter, not a book.
Kind kindFromName(const QString &name)
{
    const QString n = name.toLower();
    auto has = [&n](const char *word) { return n.contains(QString::fromUtf8(word)); };
    if (has("chapter") || has("book section") || has("incollection") || has("inbook"))
        return Kind::BookChapter;
    if (has("proceedings") || has("conference") || has("congress") || has("会议"))
        return Kind::ConferencePaper;
    // A review of a book is an article of its journal.
    if (has("article") || has("journal") || has("review") || has("letter") || has("editorial")
        || has("期刊"))
        return Kind::Article;
    if (has("book") || has("图书") || has("专著"))
        return Kind::Book;
    return Kind::Other;
}

// Splits on ASCII or full-width ; and , and cuts each piece at any "(". A piece with exactly eight
// characters once hyphens and spaces are removed counts as an ISSN, and only the first of these is
// kept. Every other piece is appended to the ISBN with "; ". For example, "1234-5678 (Print);
// 978-7-111-11111-1" sets issn to 1234-5678 and adds the second piece to isbn.
void putIssnOrIsbn(const QString &value, Record *record)
{
    for (const QString &piece : value.split(QRegularExpression(QStringLiteral("[;；,，]")),
                                            Qt::SkipEmptyParts)) {
        QString bare = piece.trimmed();
        // "1234-5678 (Print)": the number before the note.
        bare = bare.section(QLatin1Char('('), 0, 0).trimmed();
        if (bare.isEmpty())
            continue;
        QString digits = bare;
        digits.remove(QLatin1Char('-')).remove(QLatin1Char(' '));
        const bool issnShaped = digits.size() == 8;
        if (issnShaped && record->issn.isEmpty())
            record->issn = bare;
        else if (!issnShaped)
            record->isbn = record->isbn.isEmpty() ? bare : record->isbn + QStringLiteral("; ") + bare;
    }
}

}  // namespace Citations::Formats
