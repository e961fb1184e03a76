// The formats of one tagged field per line: RIS, Web of Science, MEDLINE,
// EndNote's tagged text, NoteExpress and CNKI's field per line.

#include "formats.h"

#include <QRegularExpression>

namespace Citations::Formats {

namespace {

// ASCII only: a full-width or accented capital is not upper here, so no splitter takes it as a
// tag.
bool isUpper(QChar c) { return c >= u'A' && c <= u'Z'; }
bool isUpperOrDigit(QChar c) { return isUpper(c) || (c >= u'0' && c <= u'9'); }
bool isAsciiLetter(QChar c) { return isUpper(c) || (c >= u'a' && c <= u'z'); }

// Each splitter tells whether a line starts a field, and its tag and value;
// a line that does not continues the field before it.
using Splitter = bool (*)(QStringView line, QStringView *tag, QStringView *value);

// "TY  - JOUR", "ER  -": two characters, spaces, a hyphen.
bool splitRis(QStringView line, QStringView *tag, QStringView *value)
{
    // The shortest RIS line is four characters, as in "ER -". For "ER  -", the spaces are skipped
    // to i = 4, the hyphen ends the line, and the value is empty.
    if (line.size() < 4 || !isUpper(line[0]) || !isUpperOrDigit(line[1]) || line[2] != u' ')
        return false;
    qsizetype i = 2;
    while (i < line.size() && line[i] == u' ')
        ++i;
    // After the hyphen comes a space or the end of the line; "AB  -x" is no field and continues
    // the one before it.
    if (i >= line.size() || line[i] != u'-' || (i + 1 < line.size() && line[i + 1] != u' '))
        return false;
    *tag = line.left(2);
    *value = line.mid(i + 1).trimmed();
    return true;
}

// "PT J", "AU Smith, J", "ER": two characters and a space; continued lines
// start with three spaces.
bool splitWebOfScience(QStringView line, QStringView *tag, QStringView *value)
{
    // A bare two-character line such as "ER" or "EF" is a field with an empty value. Continued
    // lines start with a space, fail the first test and are taken as continuations.
    if (line.size() < 2 || !isUpper(line[0]) || !isUpperOrDigit(line[1])
        || (line.size() > 2 && line[2] != u' '))
        return false;
    *tag = line.left(2);
    *value = line.mid(2).trimmed();
    return true;
}

// "PMID- 123", "FAU - Smith, John": a tag of up to four characters padded
// to four, then "- ".
bool splitMedline(QStringView line, QStringView *tag, QStringView *value)
{
    // "PMID-" (five characters) passes with an empty value. Indented continuation lines fail the
    // upper-case test.
    if (line.size() < 5 || line[4] != u'-' || !isUpper(line[0]))
        return false;
    // The tag runs from position 1 over capitals and digits, and the rest up to position 4 must be
    // spaces. For "FAU - Smith", end stops at 3, line[3] is a space, and the tag is "FAU". For
    // "PMID- 1", end reaches 4.
    qsizetype end = 1;
    while (end < 4 && isUpperOrDigit(line[end]))
        ++end;
    for (qsizetype i = end; i < 4; ++i) {
        if (line[i] != u' ')
            return false;
    }
    *tag = line.left(end);
    *value = line.mid(5).trimmed();
    return true;
}

// "%0 Journal Article", "%A 张三"
bool splitEndNote(QStringView line, QStringView *tag, QStringView *value)
{
    // "%A" and "%0" are tags, and so is "%%"; "% x" is not, since the second character may not be
    // a space.
    if (line.size() < 2 || line[0] != u'%' || line[1].isSpace()
        || (line.size() > 2 && line[2] != u' '))
        return false;
    *tag = line.left(2);
    *value = line.mid(2).trimmed();
    return true;
}

// "{Reference Type}: Journal Article"
bool splitNoteExpress(QStringView line, QStringView *tag, QStringView *value)
{
    if (!line.startsWith(u'{'))
        return false;
    const qsizetype close = line.indexOf(u"}:");
    const qsizetype wideClose = line.indexOf(u"}：");
    // The ASCII "}:" is used whenever the line has one, even if a full-width "}：" comes before it.
    // Both are two UTF-16 units, hence the value starting at end + 2.
    const qsizetype end = close >= 0 ? close : wideClose;
    // end < 2 rejects an empty name such as "{}:". For "{Reference Type}: Journal Article", end is
    // 15, the tag is mid(1, 14) and the value is "Journal Article".
    if (end < 2 || end > 60)
        return false;
    *tag = line.mid(1, end - 1).trimmed();
    *value = line.mid(end + 2).trimmed();
    return true;
}

// "Title-题名: ...", "DOI-DOI: ...": the English name is the tag.
bool splitCnki(QStringView line, QStringView *tag, QStringView *value)
{
    // The English name is 1 to 30 ASCII letters directly followed by '-'.
    qsizetype letters = 0;
    while (letters < line.size() && isAsciiLetter(line[letters]))
        ++letters;
    if (letters == 0 || letters > 30 || letters >= line.size() || line[letters] != u'-')
        return false;
    qsizetype colon = letters + 1;
    // The colon (ASCII or full-width) is looked for only within 30 characters of the hyphen, so a
    // hyphen deep inside a prose line does not make a field.
    while (colon < line.size() && colon < letters + 30 && line[colon] != u':' && line[colon] != u'：')
        ++colon;
    // colon == letters + 1 rejects an empty second name, as in "Title-: x". For "Title-题名: X",
    // letters is 5, colon is 8, the tag is "Title" and the value is "X".
    if (colon >= line.size() || colon == letters + 1 || (line[colon] != u':' && line[colon] != u'：'))
        return false;
    *tag = line.left(letters);
    *value = line.mid(colon + 1).trimmed();
    return true;
}

// One tagged line with its continuations; a tag may occur many times in a record.
struct Field {
    QString tag;
    QString value;
};

// The fields of one record in file order.
class Fields
{
public:
    explicit Fields(QVector<Field> fields) : m_fields(std::move(fields)) {}
    // Empty values are skipped, so a blank "T2  -" line does not hide a later T2 with text; with
    // no match the result is an empty string.
    QString first(const char *tag) const
    {
        for (const Field &f : m_fields) {
            if (f.tag == QLatin1String(tag) && !f.value.isEmpty())
                return f.value;
        }
        return {};
    }
    // The tags are tried in the order given, not in file order: {"TI", "T1"} takes a TI anywhere
    // in the record over a T1 that comes before it.
    QString first(std::initializer_list<const char *> tags) const
    {
        for (const char *tag : tags) {
            QString value = first(tag);
            if (!value.isEmpty())
                return value;
        }
        return {};
    }
    // Every non-empty value of the tag, in file order; repeated tags are how authors are listed.
    QStringList all(const char *tag) const
    {
        QStringList values;
        for (const Field &f : m_fields) {
            if (f.tag == QLatin1String(tag) && !f.value.isEmpty())
                values.append(f.value);
        }
        return values;
    }

private:
    QVector<Field> m_fields;
};

// "12" and "18" into "12-18"; a start that already holds the range stays.
QString pageRange(const QString &start, const QString &end)
{
    // ("12", "18") gives "12-18". ("12-18", "20") stays "12-18", ("12", "12") stays "12", ("",
    // "18") gives "18" and ("12", "") gives "12".
    if (end.isEmpty() || start.contains(u'-') || end == start)
        return start;
    if (start.isEmpty())
        return end;
    return start + u'-' + end;
}

// Authors written into one field: "张三;李四;", "张三；李四".
QStringList splitAuthors(const QStringList &values)
{
    // ASCII and full-width semicolons both separate, and SkipEmptyParts drops the empty piece
    // after a trailing ";", so "张三;李四;" gives two names.
    static const QRegularExpression separators(QStringLiteral("[;；]"));
    QStringList authors;
    for (const QString &value : values)
        authors += value.split(separators, Qt::SkipEmptyParts);
    return authors;
}

// The comparison ignores case through toUpper; an empty or unlisted type is Other.
Kind risKind(const QString &type)
{
    const QString t = type.toUpper();
    if (t == u"JOUR" || t == u"JFULL" || t == u"EJOUR" || t == u"MGZN" || t == u"INPR")
        return Kind::Article;
    if (t == u"CONF" || t == u"CPAPER")
        return Kind::ConferencePaper;
    if (t == u"BOOK" || t == u"EBOOK" || t == u"EDBOOK")
        return Kind::Book;
    if (t == u"CHAP" || t == u"ECHAP")
        return Kind::BookChapter;
    return Kind::Other;
}

// Authors from AU come first, then those from A1.
Record risRecord(const Fields &f)
{
    Record r;
    r.kind = risKind(f.first("TY"));
    r.title = f.first({"TI", "T1", "CT"});
    r.authors = f.all("AU") + f.all("A1");
    // The proceedings' title is C3; T2 there names the conference.
    if (r.kind == Kind::Book)
        r.container = f.first("PB");
    else if (r.kind == Kind::ConferencePaper)
        r.container = f.first({"C3", "T2", "BT"});
    else
        r.container = f.first({"T2", "JF", "JO", "BT", "C3", "JA", "J2"});
    // A DA month comes first; a month of 0 from it falls back to the date the year was read from.
    const QString date = f.first({"PY", "Y1", "DA"});
    r.year = yearIn(date);
    r.month = monthIn(f.first("DA"));
    if (r.month == 0)
        r.month = monthIn(date);
    r.doi = f.first("DO");
    putIssnOrIsbn(f.first("SN"), &r);
    r.volume = f.first("VL");
    r.number = f.first({"IS", "CP"});
    r.pages = pageRange(f.first("SP"), f.first("EP"));
    return r;
}

// The document type's name decides when kindFromName recognises it; only when it gives Other does
// the PT letter decide, and an unknown letter stays Other.
Kind webOfScienceKind(const QString &documentType, const QString &publicationType)
{
    if (!documentType.isEmpty()) {
        const Kind kind = kindFromName(documentType);
        if (kind != Kind::Other)
            return kind;
    }
    if (publicationType == u"J")
        return Kind::Article;
    if (publicationType == u"B")
        return Kind::Book;
    if (publicationType == u"C")
        return Kind::ConferencePaper;
    return Kind::Other;
}

Record webOfScienceRecord(const Fields &f)
{
    Record r;
    r.kind = webOfScienceKind(f.first("DT"), f.first("PT"));
    r.title = f.first("TI");
    // The full names where the record has them, else the short ones.
    r.authors = f.all("AF");
    if (r.authors.isEmpty())
        r.authors = f.all("AU");
    r.container = f.first({"SO", "SE", "BS"});
    r.year = yearIn(f.first({"PY", "EA"}));
    r.month = monthIn(f.first({"PD", "EA"}));
    r.doi = f.first("DI");
    r.issn = f.first({"SN", "EI"});
    r.isbn = f.first("BN");
    r.volume = f.first("VL");
    r.number = f.first("IS");
    r.pages = pageRange(f.first("BP"), f.first("EP"));
    // The article number stands in only when there is neither BP nor EP.
    if (r.pages.isEmpty())
        r.pages = f.first("AR");
    // The \S filter drops an empty or blank FU or FX, so a single funding text gets no extra line
    // break.
    r.funding = (QStringList{f.first("FU"), f.first("FX")}).filter(QRegularExpression(QStringLiteral("\\S"))).join(u'\n');
    return r;
}

// "10.1000/xyz [doi]" among the identifiers of a MEDLINE record.
QString medlineDoi(const QStringList &identifiers)
{
    // "10.1000/xyz [doi]" loses its five-character marker and the space, giving "10.1000/xyz". LID
    // values are searched before AID (see the call).
    for (const QString &id : identifiers) {
        if (id.endsWith(QLatin1String("[doi]")))
            return id.chopped(5).trimmed();
    }
    return {};
}

Record medlineRecord(const Fields &f)
{
    Record r;
    r.title = f.first("TI");
    const QStringList types = f.all("PT");
    // Article unless there is no TI but a BTI; any PT that kindFromName calls a conference paper
    // then overrides either kind.
    r.kind = Kind::Article;
    if (r.title.isEmpty() && !f.first("BTI").isEmpty()) {
        r.kind = Kind::Book;
        r.title = f.first("BTI");
    }
    for (const QString &type : types) {
        if (kindFromName(type) == Kind::ConferencePaper)
            r.kind = Kind::ConferencePaper;
    }
    r.authors = f.all("FAU");
    if (r.authors.isEmpty())
        r.authors = f.all("AU");
    // A book's container is its publisher; anything else takes the journal title, else its
    // abbreviation.
    r.container = r.kind == Kind::Book ? f.first("PB") : f.first({"JT", "TA"});
    const QString date = f.first({"DP", "DEP"});
    r.year = yearIn(date);
    r.month = monthIn(date);
    r.doi = medlineDoi(f.all("LID") + f.all("AID"));
    // Every IS value is passed in file order, not just the first.
    for (const QString &issn : f.all("IS"))
        putIssnOrIsbn(issn, &r);
    if (r.isbn.isEmpty())
        r.isbn = f.first("ISBN");
    r.volume = f.first("VI");
    r.number = f.first("IP");
    r.pages = f.first("PG");
    r.funding = f.all("GR").join(u'\n');
    return r;
}

Record endNoteRecord(const Fields &f)
{
    Record r;
    r.kind = kindFromName(f.first("%0"));
    r.title = f.first("%T");
    // One %A line may hold several names separated by semicolons.
    r.authors = splitAuthors(f.all("%A"));
    if (r.kind == Kind::Book)
        r.container = f.first("%I");
    else
        r.container = f.first({"%J", "%B", "%I"});
    const QString year = f.first("%D");
    r.year = yearIn(year);
    // The month comes from %8 first, and from the %D date when that gives 0.
    r.month = monthIn(f.first("%8"));
    if (r.month == 0)
        r.month = monthIn(year);
    r.doi = f.first("%R");
    putIssnOrIsbn(f.first("%@"), &r);
    r.volume = f.first("%V");
    r.number = f.first("%N");
    r.pages = f.first("%P");
    return r;
}

Record noteExpressRecord(const Fields &f)
{
    Record r;
    r.kind = kindFromName(f.first("Reference Type"));
    r.title = f.first("Title");
    r.authors = splitAuthors(f.all("Author"));
    if (r.kind == Kind::Book)
        r.container = f.first("Publisher");
    else
        r.container = f.first({"Journal", "Secondary Title", "Publisher"});
    // Date stands in for a missing Year, but the month is read from Date only.
    r.year = yearIn(f.first({"Year", "Date"}));
    r.month = monthIn(f.first("Date"));
    r.doi = f.first("DOI");
    putIssnOrIsbn(f.first({"ISBN/ISSN", "ISSN", "ISBN"}), &r);
    r.volume = f.first("Volume");
    r.number = f.first({"Issue", "Number"});
    r.pages = f.first("Pages");
    // The tag is whatever stands between the braces, so a Chinese tag name matches as well.
    r.funding = f.first({"Fund", "Funding", "基金"});
    return r;
}

Kind cnkiKind(const QString &database)
{
    // Substrings of the database name decide, in this order: a name holding both 期刊 and 会议 is an
    // article.
    if (database.contains(QStringLiteral("期刊")))
        return Kind::Article;
    if (database.contains(QStringLiteral("会议")))
        return Kind::ConferencePaper;
    if (database.contains(QStringLiteral("图书")))
        return Kind::Book;
    return kindFromName(database);
}

Record cnkiRecord(const Fields &f)
{
    Record r;
    r.kind = cnkiKind(f.first("SrcDatabase"));
    r.title = f.first("Title");
    r.authors = splitAuthors(f.all("Author"));
    r.container = f.first({"Source", "Publisher"});
    const QString published = f.first("PubTime");
    // A Year tag that gives 0 falls back to the year in PubTime.
    r.year = yearIn(f.first("Year"));
    if (r.year == 0)
        r.year = yearIn(published);
    r.month = monthIn(published);
    r.doi = f.first("DOI");
    r.issn = f.first("ISSN");
    r.isbn = f.first("ISBN");
    r.volume = f.first("Volume");
    r.number = f.first("Period");
    r.pages = f.first({"PageCount", "Page"});
    r.funding = f.first("Fund");
    return r;
}

// How a format lays its records out.
struct Layout {
    Splitter split;
    Record (*build)(const Fields &);
    const char16_t *startTag;  // the tag that begins a record
    const char16_t *endTag;    // the tag that ends it (null: the next start or a blank line)
    bool blankLineEnds;        // a blank line ends the record
    const char16_t *const *listTags;  // tags whose continued lines are one value each
};

// The null entry ends each list; isListTag stops there. With these tags, a Web of Science author
// continued on "   Doe, A" becomes its own AU field, so all("AU") yields one name per line.
const char16_t *const kWebOfScienceLists[] = {u"AU", u"AF", u"BA", u"BF", u"ED", u"CA", nullptr};
const char16_t *const kNoLists[] = {nullptr};

// Every format not named here, not only CnkiFields, gets the CNKI layout.
Layout layoutOf(Format format)
{
    switch (format) {
    case Format::Ris: return {splitRis, risRecord, u"TY", u"ER", false, kNoLists};
    case Format::WebOfScience:
        return {splitWebOfScience, webOfScienceRecord, u"PT", u"ER", false, kWebOfScienceLists};
    // Without an end tag, a record ends at the next PMID line, a blank line or the end of the
    // text.
    case Format::Medline: return {splitMedline, medlineRecord, u"PMID", nullptr, true, kNoLists};
    case Format::EndNoteTagged: return {splitEndNote, endNoteRecord, u"%0", nullptr, true, kNoLists};
    case Format::NoteExpress:
        return {splitNoteExpress, noteExpressRecord, u"Reference Type", nullptr, false, kNoLists};
    default: return {splitCnki, cnkiRecord, u"SrcDatabase", nullptr, true, kNoLists};
    }
}

bool isListTag(const Layout &layout, const QString &tag)
{
    for (const char16_t *const *t = layout.listTags; *t; ++t) {
        if (tag == QStringView(*t))
            return true;
    }
    return false;
}

}  // namespace

// Decides from a single line, testing the formats in this order; the first that matches wins.
Format formatOfLine(QStringView line)
{
    QStringView tag, value;
    if (splitRis(line, &tag, &value) && tag == u"TY")
        return Format::Ris;
    if (splitMedline(line, &tag, &value) && tag == u"PMID")
        return Format::Medline;
    // A PT line must hold one character such as "J", since almost any line starting with two
    // capitals passes splitWebOfScience.
    if (splitWebOfScience(line, &tag, &value)
        && (tag == u"FN" || (tag == u"PT" && value.size() == 1)))
        return Format::WebOfScience;
    if (splitEndNote(line, &tag, &value) && tag == u"%0")
        return Format::EndNoteTagged;
    if (splitNoteExpress(line, &tag, &value) && tag == u"Reference Type")
        return Format::NoteExpress;
    // The Chinese half of the name tells CNKI's lines from any "Word-word:".
    if (splitCnki(line, &tag, &value)) {
        // The character just after the hyphen must be Han. For "Title-题名: X", the tag has 5
        // characters and mid(6, 1) is "题".
        const QStringView name = line.mid(tag.size() + 1, 1);
        if (!name.isEmpty() && name[0].script() == QChar::Script_Han)
            return Format::CnkiFields;
    }
    // An entry may stand indented; BibTeX reads it all the same.
    const QStringView entry = line.trimmed();
    // '@', at least one letter, optional spaces, then '{' or '('. "@article{key," gives i = 8 and
    // '{'; "@{" fails i > 1, and "@article" alone runs out of characters.
    if (entry.startsWith(u'@')) {
        qsizetype i = 1;
        while (i < entry.size() && isAsciiLetter(entry[i]))
            ++i;
        while (i < entry.size() && entry[i].isSpace())
            ++i;
        if (i > 1 && i < entry.size() && (entry[i] == u'{' || entry[i] == u'('))
            return Format::BibTex;
    }
    return Format::Unknown;
}

// Goes through the lines once, collecting fields while a record is open and handing each finished
// record to the layout's builder. A stop request from progress ends the loop and drops the record
// still open.
void readTagged(Format format, const QString &text, Progress &progress, Parsed *out)
{
    const Layout layout = layoutOf(format);
    const QVector<QStringView> lines = splitLines(text);
    QVector<Field> fields;
    // startLine is 1-based (i + 1) and is the line of the record's first field.
    int startLine = 0;
    bool open = false;
    // Does nothing when no record is open, so repeated blank lines or an end tag outside a record
    // add nothing. ended is false only when the layout has an end tag, so the warning never
    // formats a null tag.
    auto close = [&](bool ended, qsizetype position) {
        if (!open)
            return;
        Record r = layout.build(Fields(std::move(fields)));
        r.line = startLine;
        out->records.push_back(std::move(r));
        if (!ended)
            out->warn(QStringLiteral("第 %1 条记录（第 %2 行）没有结束标记“%3”，文件可能不完整，这条记录可能缺少内容。")
                          .arg(out->records.size()).arg(startLine)
                          .arg(QString::fromUtf16(layout.endTag)));
        // fields was moved into the record; it is reset so that the next record starts from
        // nothing.
        fields = {};
        open = false;
        progress.recordDone(position);
    };
    for (int i = 0; i < lines.size() && !progress.stopped(); ++i) {
        const QStringView line = lines.at(i);
        // The offset in UTF-16 units into text, given to progress; this requires the lines from
        // splitLines to be views into text itself.
        const qsizetype position = line.data() - text.constData();
        // In RIS, Web of Science and NoteExpress a blank line neither ends a record nor continues
        // a field.
        if (line.trimmed().isEmpty()) {
            if (layout.blankLineEnds)
                close(true, position);
            continue;
        }
        QStringView tag, value;
        if (!layout.split(line, &tag, &value)) {
            // A line that continues the field before it.
            if (!open || fields.isEmpty())
                continue;
            Field &last = fields.last();
            // A list tag's continuation becomes a new field with the same tag; any other
            // continuation is joined to the value with one space, as for a MEDLINE abstract spread
            // over lines.
            if (isListTag(layout, last.tag)) {
                fields.push_back({last.tag, line.trimmed().toString()});
            } else {
                if (!last.value.isEmpty())
                    last.value += u' ';
                last.value += line.trimmed();
            }
            continue;
        }
        // The end tag's own line is not kept as a field.
        if (layout.endTag && tag == QStringView(layout.endTag)) {
            close(true, position);
            continue;
        }
        // A new start ends the open record. That is the normal end when the format has no end tag;
        // when it has one, the record before lacked it and gets the warning.
        if (tag == QStringView(layout.startTag)) {
            close(layout.endTag == nullptr, position);
        } else if (!open && layout.endTag) {
            // Outside a record: the file's own lines (FN, VR, EF).
            continue;
        }
        // When there is no end tag, any tagged line outside a record opens one, not only the start
        // tag.
        if (!open) {
            open = true;
            startLine = i + 1;
        }
        // The start tag's line is kept as a field too, so the builder sees TY, PMID or %0.
        fields.push_back({tag.toString(), value.toString()});
    }
    // Reaching the end of the text ends a record normally only in formats without an end tag; an
    // unfinished RIS or Web of Science record is kept, with the warning.
    if (!progress.stopped())
        close(layout.endTag == nullptr, text.size());
}

}  // namespace Citations::Formats
