// Scopus's CSV export. The columns are found by their headers, in English
// or as a translated export names them; where the header is missing or
// unknown, by what the cells hold (a DOI, a year, an ISSN) and by the order
// Scopus always writes them in around the year.

#include "formats.h"

#include <QRegularExpression>

namespace Citations::Formats {

namespace {

struct Row {
    int line = 0;
    QStringList cells;
};

// The rows of a CSV text: quoted cells may hold commas, quotes ("") and line
// ends. At most maxRows rows (0: all).
QVector<Row> csvRows(const QString &text, int maxRows = 0)
{
    QVector<Row> rows;
    Row row;
    QString cell;
    bool quoted = false;
    int line = 1;
    row.line = line;
    const qsizetype size = text.size();
    auto endRow = [&]() {
        row.cells.append(cell);
        cell.clear();
        bool blank = true;
        for (const QString &c : row.cells)
            blank = blank && c.trimmed().isEmpty();
        if (!blank)
            rows.append(row);
        row = Row();
    };
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 >= size || text[i + 1] != u'\n')))
            ++line;
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < size && text[i + 1] == u'"') {
                    cell.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else if (c == u'\r') {
                // A line end inside a cell, whatever the file used, is a \n.
                cell.append(u'\n');
                if (i + 1 < size && text[i + 1] == u'\n') {
                    ++i;
                    ++line;
                }
            } else {
                cell.append(c);
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row.cells.append(cell);
            cell.clear();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
                continue;  // the \n ends the row
            endRow();
            row.line = line;
            if (maxRows > 0 && rows.size() >= maxRows)
                return rows;
        } else {
            cell.append(c);
        }
    }
    if (!cell.isEmpty() || !row.cells.isEmpty())
        endRow();
    return rows;
}

bool isYearCell(const QString &cell)
{
    const QString t = cell.trimmed();
    return t.size() == 4 && yearIn(t) != 0;
}
bool isDoiCell(const QString &cell) { return cell.trimmed().startsWith(QLatin1String("10.")) && cell.contains(u'/'); }
bool isIssnCell(const QString &cell)
{
    static const QRegularExpression issn(QStringLiteral("^\\d{4}-?\\d{3}[\\dXx]$"));
    return issn.match(cell.trimmed()).hasMatch();
}
bool isDocumentTypeCell(const QString &cell)
{
    static const QStringList types = {"Article", "Review", "Conference Paper", "Book Chapter", "Book",
                                      "Editorial", "Letter", "Note", "Erratum", "Short Survey",
                                      "Conference Review", "Data Paper"};
    return types.contains(cell.trimmed());
}
bool isAuthorsCell(const QString &cell)
{
    // "Smith J.; Doe A.B." or, in older exports, "Smith, J., Doe, A.B."
    static const QRegularExpression initials(QStringLiteral("^\\S.*\\b[A-Z]\\.(-?[A-Z]\\.)*([;,]|$)"));
    return initials.match(cell.trimmed()).hasMatch();
}

enum Column { Authors, Title, Year, Source, Volume, Number, ArticleNumber, PageStart, PageEnd,
              Doi, Issn, Isbn, DocumentType, FundingDetails, FundingText, Publisher, ColumnCount };

// The header names of each column, as Scopus writes them in English and in
// the Chinese interface.
const QVector<QStringList> &headerNames()
{
    static const QVector<QStringList> names = {
        {"Authors", "作者"},
        {"Title", "标题", "文献标题"},
        {"Year", "年份", "年"},
        {"Source title", "来源出版物名称", "来源出版物", "来源"},
        {"Volume", "卷"},
        {"Issue", "期"},
        {"Art. No.", "文献编号"},
        {"Page start", "起始页码", "起始页"},
        {"Page end", "结束页码", "结束页"},
        {"DOI"},
        {"ISSN"},
        {"ISBN"},
        {"Document Type", "文献类型"},
        {"Funding Details", "基金资助详情", "资助详情"},
        {"Funding Texts", "Funding Text 1", "基金资助文本", "资助文本"},
        {"Publisher", "出版商"},
    };
    return names;
}

int headerColumn(const QString &cell)
{
    const QString name = cell.trimmed();
    for (int column = 0; column < ColumnCount; ++column) {
        if (headerNames().at(column).contains(name, Qt::CaseInsensitive))
            return column;
    }
    return -1;
}

bool isHeader(const Row &row)
{
    for (const QString &cell : row.cells) {
        if (isYearCell(cell) || isDoiCell(cell))
            return false;
    }
    return true;
}

// The column each field is in (-1: none), from the header, then from the
// cells of the first rows for what the header did not name.
QVector<int> columnsOf(const Row *header, const QVector<Row> &rows)
{
    QVector<int> at(ColumnCount, -1);
    if (header) {
        for (int i = 0; i < header->cells.size(); ++i) {
            const int column = headerColumn(header->cells.at(i));
            if (column >= 0 && at[column] < 0)
                at[column] = i;
        }
    }
    const int sample = std::min<int>(rows.size(), 50);
    auto fitsAll = [&](int cellIndex, bool (*fits)(const QString &)) {
        int filled = 0;
        for (int r = 0; r < sample; ++r) {
            const QStringList &cells = rows.at(r).cells;
            if (cellIndex >= cells.size() || cells.at(cellIndex).trimmed().isEmpty())
                continue;
            if (!fits(cells.at(cellIndex)))
                return false;
            ++filled;
        }
        return filled > 0;
    };
    int width = 0;
    for (int r = 0; r < sample; ++r)
        width = std::max<int>(width, rows.at(r).cells.size());
    const struct { Column column; bool (*fits)(const QString &); } byContent[] = {
        {Year, isYearCell}, {Doi, isDoiCell}, {Issn, isIssnCell},
        {DocumentType, isDocumentTypeCell}, {Authors, isAuthorsCell},
    };
    for (const auto &guess : byContent) {
        for (int i = 0; i < width && at[guess.column] < 0; ++i) {
            if (!at.contains(i) && fitsAll(i, guess.fits))
                at[guess.column] = i;
        }
    }
    // Scopus's order: Title, Year, Source title, Volume, the number, Art. No.,
    // Page start, Page end.
    if (at[Year] >= 0) {
        const int year = at[Year];
        const struct { Column column; int offset; } around[] = {
            {Title, -1}, {Source, 1}, {Volume, 2}, {Number, 3}, {ArticleNumber, 4}, {PageStart, 5}, {PageEnd, 6},
        };
        for (const auto &a : around) {
            const int i = year + a.offset;
            if (at[a.column] < 0 && i >= 0 && i < width && !at.contains(i))
                at[a.column] = i;
        }
    }
    return at;
}

QStringList scopusAuthors(const QString &cell)
{
    const QString text = cell.trimmed();
    if (text.isEmpty() || text == u"[No author name available]")
        return {};
    if (text.contains(u';'))
        return text.split(u';', Qt::SkipEmptyParts);
    // "Smith J., Doe A.": a comma after an initial's dot ends a name.
    static const QRegularExpression afterInitials(QStringLiteral("(?<=\\.),\\s*"));
    return text.split(afterInitials, Qt::SkipEmptyParts);
}

Record scopusRecord(const Row &row, const QVector<int> &at)
{
    auto cell = [&](Column column) {
        const int i = at[column];
        return i >= 0 && i < row.cells.size() ? row.cells.at(i).trimmed() : QString();
    };
    Record r;
    r.line = row.line;
    r.title = cell(Title);
    r.authors = scopusAuthors(cell(Authors));
    r.kind = kindFromName(cell(DocumentType));
    r.container = r.kind == Kind::Book ? cell(Publisher) : cell(Source);
    if (r.container.isEmpty())
        r.container = cell(Source);
    r.year = yearIn(cell(Year));
    r.doi = cell(Doi);
    r.issn = cell(Issn);
    r.isbn = cell(Isbn);
    r.volume = cell(Volume);
    r.number = cell(Number);
    const QString start = cell(PageStart), end = cell(PageEnd);
    r.pages = start.isEmpty() ? cell(ArticleNumber) : end.isEmpty() ? start : start + u'-' + end;
    r.funding = (QStringList{cell(FundingDetails), cell(FundingText)})
                    .filter(QRegularExpression(QStringLiteral("\\S"))).join(u'\n');
    return r;
}

}  // namespace

bool looksLikeScopusCsv(const QString &start)
{
    const QVector<Row> rows = csvRows(start, 5);
    if (rows.isEmpty() || rows.first().cells.size() < 4)
        return false;
    if (isHeader(rows.first())) {
        int named = 0;
        for (const QString &cell : rows.first().cells)
            named += headerColumn(cell) >= 0;
        return named >= 2;
    }
    // No header: rows of the same width, each with a year.
    for (const Row &row : rows) {
        if (row.cells.size() != rows.first().cells.size())
            return false;
        bool year = false;
        for (const QString &cell : row.cells)
            year = year || isYearCell(cell);
        if (!year)
            return false;
    }
    return true;
}

void readScopusCsv(const QString &text, Progress &progress, Parsed *out)
{
    QVector<Row> rows = csvRows(text);
    const bool header = !rows.isEmpty() && isHeader(rows.first());
    const Row headerRow = header ? rows.takeFirst() : Row();
    const QVector<int> at = columnsOf(header ? &headerRow : nullptr, rows);
    for (const Row &row : rows) {
        out->records.push_back(scopusRecord(row, at));
        if (!progress.recordDone(text.size() * out->records.size() / rows.size()))
            return;
    }
}

}  // namespace Citations::Formats
