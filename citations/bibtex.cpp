// BibTeX and BibLaTeX: entries with their fields, @string macros, the month
// macros, # joining, values in braces or quotes, and TeX's accents and
// escapes turned into the characters they mean. @comment and @preamble,
// and any text between entries, are skipped as BibTeX skips them.

#include "formats.h"

#include <QHash>
#include <QRegularExpression>

namespace Citations::Formats {

namespace {

// Only ASCII letters make up a TeX control word. Any other character after a backslash is read as
// a one-character control symbol.
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The combining mark an accent command puts on its letter.
char16_t combiningMark(QStringView command)
{
    // Maps an accent command's name to the combining code point that is appended after its base
    // letter. text() later normalizes to NFC, so a letter and mark with a precomposed form become
    // one character. A name not in the table gives 0, which callers test as false.
    static const struct { const char16_t *name; char16_t mark; } accents[] = {
        {u"'", 0x0301}, {u"`", 0x0300}, {u"^", 0x0302}, {u"\"", 0x0308}, {u"~", 0x0303},
        {u"=", 0x0304}, {u".", 0x0307}, {u"u", 0x0306}, {u"v", 0x030C}, {u"H", 0x030B},
        {u"c", 0x0327}, {u"k", 0x0328}, {u"r", 0x030A}, {u"d", 0x0323}, {u"b", 0x0331},
    };
    for (const auto &a : accents) {
        if (command == QStringView(a.name))
            return a.mark;
    }
    return 0;
}

// The character a command without an argument stands for; empty for one
// that only marks up its argument (\emph, \textit), which stays as text.
QString symbolOf(QStringView command)
{
    // Built once, on first use. A name not in the table gives an empty QString, so an unknown
    // command such as \emph drops out and its braced argument survives as plain text through step.
    static const QHash<QString, QString> symbols = {
        {QStringLiteral("ss"), QStringLiteral("ß")}, {QStringLiteral("o"), QStringLiteral("ø")},
        {QStringLiteral("O"), QStringLiteral("Ø")}, {QStringLiteral("ae"), QStringLiteral("æ")},
        {QStringLiteral("AE"), QStringLiteral("Æ")}, {QStringLiteral("oe"), QStringLiteral("œ")},
        {QStringLiteral("OE"), QStringLiteral("Œ")}, {QStringLiteral("aa"), QStringLiteral("å")},
        {QStringLiteral("AA"), QStringLiteral("Å")}, {QStringLiteral("l"), QStringLiteral("ł")},
        {QStringLiteral("L"), QStringLiteral("Ł")}, {QStringLiteral("i"), QStringLiteral("ı")},
        {QStringLiteral("j"), QStringLiteral("ȷ")}, {QStringLiteral("textendash"), QStringLiteral("–")},
        {QStringLiteral("textemdash"), QStringLiteral("—")}, {QStringLiteral("ldots"), QStringLiteral("…")},
        {QStringLiteral("dots"), QStringLiteral("…")}, {QStringLiteral("S"), QStringLiteral("§")},
        {QStringLiteral("copyright"), QStringLiteral("©")}, {QStringLiteral("textregistered"), QStringLiteral("®")},
        {QStringLiteral("texttrademark"), QStringLiteral("™")}, {QStringLiteral("textbackslash"), QStringLiteral("\\")},
        {QStringLiteral("textasciitilde"), QStringLiteral("~")}, {QStringLiteral("textquoteright"), QStringLiteral("’")},
        {QStringLiteral("textquoteleft"), QStringLiteral("‘")}, {QStringLiteral("textdegree"), QStringLiteral("°")},
        {QStringLiteral("alpha"), QStringLiteral("α")}, {QStringLiteral("beta"), QStringLiteral("β")},
        {QStringLiteral("gamma"), QStringLiteral("γ")}, {QStringLiteral("delta"), QStringLiteral("δ")},
        {QStringLiteral("mu"), QStringLiteral("μ")}, {QStringLiteral("pi"), QStringLiteral("π")},
        {QStringLiteral("sigma"), QStringLiteral("σ")}, {QStringLiteral("LaTeX"), QStringLiteral("LaTeX")},
        {QStringLiteral("TeX"), QStringLiteral("TeX")},
    };
    return symbols.value(command.toString());
}

// Converts one TeX string to plain text in a single left-to-right pass, with m_pos as the only
// cursor. step dispatches on the character at m_pos, and command and accent move m_pos past
// whatever they consume. m_tex is a view, so the text it views must outlive the reader.
class TexReader
{
public:
    explicit TexReader(QStringView tex) : m_tex(tex) {}

    // Reads from the current position to the end. A second call finds m_pos already at the end and
    // returns an empty string.
    QString text()
    {
        QString out;
        out.reserve(m_tex.size());
        while (m_pos < m_tex.size())
            step(&out);
        // NFC composes the letter-plus-mark pairs that accent appends. For example, \"o gives o
        // followed by a combining mark, and normalization makes them one precomposed character.
        return out.normalized(QString::NormalizationForm_C);
    }

private:
    void step(QString *out)
    {
        const QChar c = m_tex[m_pos];
        // next is a null QChar at the last character, so the two-character tests below are simply
        // false there.
        const QChar next = m_pos + 1 < m_tex.size() ? m_tex[m_pos + 1] : QChar();
        // Braces and $ carry no text of their own. Dropping them keeps what they enclose, so {DNA}
        // becomes DNA and $x$ becomes x.
        if (c == u'{' || c == u'}' || c == u'$') {
            ++m_pos;
        } else if (c == u'\\') {
            command(out);
        } else if (c == u'~') {
            out->append(u' ');
            ++m_pos;
        } else if (c == u'-' && next == u'-') {
            const bool em = m_pos + 2 < m_tex.size() && m_tex[m_pos + 2] == u'-';
            out->append(em ? u'—' : u'–');
            m_pos += em ? 3 : 2;
        } else if (c == u'`' && next == u'`') {
            out->append(u'“');
            m_pos += 2;
        } else if (c == u'\'' && next == u'\'') {
            out->append(u'”');
            m_pos += 2;
        } else {
            out->append(c);
            ++m_pos;
        }
    }

    // Handles the backslash at m_pos. A non-letter after it is a control symbol. A run of ASCII
    // letters is a control word, looked up first as an accent and then as a symbol. A backslash at
    // the very end of the text yields nothing.
    void command(QString *out)
    {
        ++m_pos;  // the backslash
        if (m_pos >= m_tex.size())
            return;
        const QChar c = m_tex[m_pos];
        if (!isAsciiLetter(c)) {
            ++m_pos;
            // For \'e or \"o the letter follows the symbol at once, so spacesBefore is false and
            // no spaces are skipped.
            if (const char16_t mark = combiningMark(QStringView(&c, 1)))
                accent(mark, false, out);
            else if (c == u'\\' || c == u' ' || c == u',' || c == u';')
                out->append(u' ');
            else
                out->append(c);  // \& \% \$ \# \_ \{ \}
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_tex.size() && isAsciiLetter(m_tex[m_pos]))
            ++m_pos;
        const QStringView name = m_tex.mid(start, m_pos - start);
        // For letter-named accents such as \v, \c or \H, the base may come after spaces, as in \c
        // c, so accent skips those spaces.
        if (const char16_t mark = combiningMark(name)) {
            accent(mark, true, out);
            return;
        }
        // An unknown name appends an empty string. The command drops, and its argument is left for
        // step, so \emph{word} gives word.
        out->append(symbolOf(name));
        // The space that ends a command's name is no text ("\ss e").
        while (m_pos < m_tex.size() && m_tex[m_pos] == u' ')
            ++m_pos;
    }

    // The accent's letter: a group ({o}), a command (\i) or one character.
    void accent(char16_t mark, bool spacesBefore, QString *out)
    {
        // Called with m_pos just past the accent command. The base is one of three things: a
        // braced group, reread through a fresh TexReader; a further command such as \i, which
        // command writes into letters; or a single character. The mark goes after the first
        // character only, so \'{ab} gives an accented a followed by a plain b.
        if (spacesBefore) {
            while (m_pos < m_tex.size() && m_tex[m_pos] == u' ')
                ++m_pos;
        }
        // An accent at the end of the text has no letter, so it adds nothing, not even the mark.
        if (m_pos >= m_tex.size())
            return;
        QString letters;
        if (m_tex[m_pos] == u'{') {
            // Braces are counted from the opening one. On exit m_pos is just past the matching
            // closer, or at the end if the group never closes. The group is reread with its braces
            // included, and step drops them.
            qsizetype depth = 0;
            const qsizetype start = m_pos;
            do {
                if (m_tex[m_pos] == u'{')
                    ++depth;
                else if (m_tex[m_pos] == u'}')
                    --depth;
                ++m_pos;
            } while (m_pos < m_tex.size() && depth > 0);
            letters = TexReader(m_tex.mid(start, m_pos - start)).text();
        } else if (m_tex[m_pos] == u'\\') {
            command(&letters);
        } else {
            letters = m_tex[m_pos++];
        }
        // An empty group such as \'{} leaves nothing to accent, so the mark is dropped.
        if (letters.isEmpty())
            return;
        // A dotless i or j under an accent is the plain letter with it.
        if (letters[0] == u'ı')
            letters[0] = u'i';
        else if (letters[0] == u'ȷ')
            letters[0] = u'j';
        // Worked example: \'{\i} reads the group to a dotless i and swaps it for i. It then
        // appends i and the mark, which NFC in text() composes into one letter.
        out->append(letters[0]);
        out->append(QChar(mark));
        out->append(QStringView(letters).mid(1));
    }

    // A view into text the caller owns. The nested readers in accent view slices of the same
    // buffer.
    QStringView m_tex;
    qsizetype m_pos = 0;
};

// A raw value's pieces joined by " and " at brace depth 0: the names of a
// BibTeX author field.
QStringList splitNames(const QString &raw)
{
    // Splits at whitespace, then "and" in any letter case, then whitespace, but only outside
    // braces, so {Barnes and Noble} stays one name. Tracing "A and B": at i = 1 the test matches
    // and "A" is taken. i becomes 5 and start becomes 6, so the rest gives "B".
    QStringList names;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'{')
            ++depth;
        else if (c == u'}')
            --depth;
        else if (depth == 0 && c.isSpace() && i + 4 < raw.size()
                 && QStringView(raw).mid(i + 1, 3).compare(u"and", Qt::CaseInsensitive) == 0
                 && raw[i + 4].isSpace()) {
            names.append(raw.mid(start, i - start));
            i += 4;
            start = i + 1;
        }
    }
    names.append(raw.mid(start));
    QStringList texts;
    // Each piece is converted from TeX and has its whitespace collapsed. Pieces that end up empty
    // are dropped, so an absent or empty author field gives an empty list.
    for (const QString &name : names) {
        const QString text = texToText(name).simplified();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

// type arrives already lower-cased from entry. Matching is exact, so any other entry type maps to
// Other.
Kind bibKind(const QString &type)
{
    if (type == u"article")
        return Kind::Article;
    if (type == u"inproceedings" || type == u"conference")
        return Kind::ConferencePaper;
    if (type == u"book" || type == u"mvbook")
        return Kind::Book;
    if (type == u"incollection" || type == u"inbook" || type == u"bookinbook" || type == u"suppbook")
        return Kind::BookChapter;
    return Kind::Other;
}

// Scans the whole text once. read jumps from one @ to the next, and entry reads a single entry and
// leaves m_pos after it, where read's next search begins. Macros from @string are stored as they
// are met, so a value can only use macros defined earlier in the file; an undefined one
// contributes nothing. Records go to m_out with their lines, and progress hears the offset after
// each record.
class BibReader
{
public:
    BibReader(const QString &text, Progress &progress, Parsed *out)
        : m_text(text), m_size(text.size()), m_progress(progress), m_out(out)
    {
        // Predefines the three-letter month macros jan through dec, each expanding to the full
        // English name, which monthIn reads. A later @string of the same name replaces one of
        // them.
        static const char *const months[] = {"january", "february", "march", "april", "may", "june",
                                             "july", "august", "september", "october", "november",
                                             "december"};
        for (const char *month : months) {
            const QString name = QString::fromLatin1(month);
            m_macros.insert(name.left(3), name);
        }
    }

    void read()
    {
        // The stop check runs before each entry, so a stop takes effect between entries.
        while (!m_progress.stopped()) {
            const qsizetype at = m_text.indexOf(u'@', m_pos);
            if (at < 0)
                return;
            // m_pos moves past the @ before entry runs, so an @ that begins no entry is passed
            // over and the search resumes after it.
            m_pos = at + 1;
            entry(at);
        }
    }

private:
    // Returns a null QChar past the end, so callers can compare characters without a bounds check.
    QChar at(qsizetype i) const { return i < m_size ? m_text[i] : QChar(); }
    bool atEnd() const { return m_pos >= m_size; }
    void skipSpaces()
    {
        while (m_pos < m_size && m_text[m_pos].isSpace())
            ++m_pos;
    }
    // Reads up to the next delimiter. It returns empty when m_pos is on a delimiter or at the end.
    // It serves entry types, keys, field names and macro names.
    QString word()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_size) {
            const QChar c = m_text[m_pos];
            if (c.isSpace() || c == u'=' || c == u',' || c == u'{' || c == u'}' || c == u'('
                || c == u')' || c == u'"' || c == u'#')
                break;
            ++m_pos;
        }
        return m_text.mid(start, m_pos - start);
    }

    // The line of a position, counted on from the last one asked.
    int lineOf(qsizetype position)
    {
        // m_counted and m_line only move forward, so positions must be asked for in increasing
        // order, as read's forward scan provides. Each character is counted once in total. \r\n
        // counts as one break and a lone \r as one.
        for (; m_counted < position && m_counted < m_size; ++m_counted) {
            const QChar c = m_text[m_counted];
            if (c == u'\n' || (c == u'\r' && at(m_counted + 1) != u'\n'))
                ++m_line;
        }
        return m_line;
    }

    // Past the group that starts at m_pos ('{' or '('), to its closer.
    // False when the file ends inside it.
    bool skipGroup(QChar closer)
    {
        // Braces nest inside the group whatever the closer is. With ) as the closer, a stray } at
        // depth 0 is ignored. With } as the closer, the first } at depth 0 ends the group.
        int depth = 0;
        for (++m_pos; m_pos < m_size; ++m_pos) {
            const QChar c = m_text[m_pos];
            if (c == u'{')
                ++depth;
            else if (c == u'}' && depth > 0)
                --depth;
            else if (c == closer && depth == 0) {
                ++m_pos;
                return true;
            }
        }
        return false;
    }

    // One value: pieces in braces or quotes, numbers and macros joined by #,
    // as raw TeX. False when the file ends inside it.
    bool value(QString *raw)
    {
        // Each pass of the loop reads one piece. The loop returns true unless the next non-space
        // character is #. For example, {Proc. } # jan appends "Proc. " and then the jan macro,
        // giving "Proc. january".
        for (;;) {
            skipSpaces();
            if (atEnd())
                return false;
            const QChar c = m_text[m_pos];
            if (c == u'{' || c == u'"') {
                const QChar closer = c == u'{' ? u'}' : u'"';
                // depth counts inner braces, so {a {b} c} ends at the outer }. The inner text
                // keeps its braces for texToText. In a quoted piece, a " inside braces does not
                // end it, so "a {"} b" stays one value.
                int depth = 0;
                const qsizetype start = ++m_pos;
                while (m_pos < m_size && !(depth == 0 && m_text[m_pos] == closer)) {
                    if (m_text[m_pos] == u'{')
                        ++depth;
                    else if (m_text[m_pos] == u'}')
                        --depth;
                    ++m_pos;
                }
                // Running out of text inside a piece reports false, and the partial piece is not
                // appended.
                if (atEnd())
                    return false;
                raw->append(QStringView(m_text).mid(start, m_pos - start));
                ++m_pos;
            } else {
                // A bare word is either a number, kept as written, or a macro name, looked up in
                // lower case.
                const QString name = word();
                if (name.isEmpty())
                    return true;  // a missing value: the caller sees what follows
                bool number = false;
                name.toLongLong(&number);
                raw->append(number ? name : m_macros.value(name.toLower()));
            }
            skipSpaces();
            if (at(m_pos) != u'#')
                return true;
            ++m_pos;
        }
    }

    void entry(qsizetype start)
    {
        // Types are lower-cased, so @ARTICLE and @Article read alike. start, the position of the
        // @, is used only for the record's line.
        const QString type = word().toLower();
        skipSpaces();
        const QChar open = at(m_pos);
        if (type.isEmpty() || (open != u'{' && open != u'('))
            return;  // an @ in the text between entries
        const QChar closer = open == u'{' ? u'}' : u')';
        // Their bodies are skipped as one group with nested braces, so an @ inside a comment does
        // not start an entry.
        if (type == u"comment" || type == u"preamble") {
            skipGroup(closer);
            return;
        }
        ++m_pos;
        // @string{name = value} defines or redefines a macro. A definition with no = or no
        // readable value is dropped without a warning. Anything left before the closer is passed
        // over by read's next @ search.
        if (type == u"string") {
            skipSpaces();
            const QString name = word().toLower();
            skipSpaces();
            QString raw;
            if (at(m_pos) == u'=') {
                ++m_pos;
                if (value(&raw))
                    m_macros.insert(name, raw);
            }
            skipSpaces();
            if (at(m_pos) == closer)
                ++m_pos;
            return;
        }
        // The line is counted at the @ before the fields are read, which keeps lineOf's positions
        // in increasing order.
        const int line = lineOf(start);
        skipSpaces();
        // The citation key is read and discarded. An entry with no key, as in @misc{, title =
        // ...}, still reads, because readFields skips the comma.
        word();  // the key
        QHash<QString, QString> fields;
        // The record is kept even when the entry breaks off. It holds the fields read before the
        // break, and a warning gives its index and line.
        const bool whole = readFields(closer, &fields);
        m_out->records.push_back(record(type, fields));
        m_out->records.last().line = line;
        if (!whole)
            m_out->warn(QStringLiteral("第 %1 条记录（第 %2 行）没有正常结束（缺少右括号或引号），文件可能不完整或有误，这条记录可能缺少内容。")
                            .arg(m_out->records.size()).arg(line));
        // Reports the offset reached after each entry that produced a record. @string and skipped
        // groups report nothing.
        m_progress.recordDone(m_pos);
    }

    // The fields up to the entry's closer; false when the entry does not
    // end as it should (the file ends, or a field has no "=").
    bool readFields(QChar closer, QHash<QString, QString> *fields)
    {
        // Commas are skipped wherever they appear, so a trailing comma before the closer is fine.
        // A name followed by anything but = marks the entry as broken. m_pos stays there, and read
        // resumes its @ search from that point.
        for (;;) {
            skipSpaces();
            if (atEnd())
                return false;
            const QChar c = m_text[m_pos];
            if (c == closer) {
                ++m_pos;
                return true;
            }
            if (c == u',') {
                ++m_pos;
                continue;
            }
            const QString name = word().toLower();
            skipSpaces();
            if (name.isEmpty() || at(m_pos) != u'=')
                return false;
            ++m_pos;
            QString raw;
            if (!value(&raw))
                return false;
            // When a field appears twice, the first occurrence wins.
            if (!fields->contains(name))
                fields->insert(name, raw);
        }
    }

    static Record record(const QString &type, const QHash<QString, QString> &fields)
    {
        // Tries the names in order and returns the first non-empty value, converted from TeX and
        // with its whitespace collapsed. This gives the BibLaTeX and BibTeX spellings of a field a
        // fixed priority.
        auto text = [&fields](std::initializer_list<const char *> names) {
            for (const char *name : names) {
                const QString raw = fields.value(QLatin1String(name));
                if (!raw.isEmpty())
                    return texToText(raw).simplified();
            }
            return QString();
        };
        Record r;
        r.kind = bibKind(type);
        r.title = text({"title"});
        r.authors = splitNames(fields.value(QStringLiteral("author")));
        switch (r.kind) {
        case Kind::Article: r.container = text({"journal", "journaltitle", "booktitle"}); break;
        case Kind::ConferencePaper:
        // Chapters and conference papers prefer booktitle, the volume they appear in. An article
        // takes its journal first.
        case Kind::BookChapter: r.container = text({"booktitle", "journal", "journaltitle", "publisher"}); break;
        case Kind::Book: r.container = text({"publisher"}); break;
        case Kind::Other: r.container = text({"journal", "journaltitle", "booktitle", "publisher", "school", "institution"}); break;
        }
        // BibLaTeX's date, such as 2020-05-12, is the fallback for year and for month whenever the
        // year or month field yields 0.
        const QString date = text({"date"});
        r.year = yearIn(text({"year"}));
        if (r.year == 0)
            r.year = yearIn(date);
        // A month macro such as jan has already become "january" in value, which monthIn reads by
        // name. A bare 5 reads as 5.
        r.month = monthIn(text({"month"}));
        if (r.month == 0)
            r.month = monthIn(date);
        r.doi = text({"doi"});
        r.issn = text({"issn"});
        r.isbn = text({"isbn"});
        r.volume = text({"volume"});
        r.number = text({"number", "issue"});
        // The -- in 12--15 became an en dash in texToText and is turned back into a hyphen here,
        // giving 12-15.
        r.pages = text({"pages"}).replace(u'–', u'-').replace(u'—', u'-');
        // Each funding group is taken by its own priority. The blank results are filtered out and
        // the rest are joined with a newline, so with neither group present the result is empty.
        r.funding = (QStringList{text({"funding", "fund", "funding-acknowledgement"}), text({"funding-text"})})
                        .filter(QRegularExpression(QStringLiteral("\\S"))).join(u'\n');
        return r;
    }

    // A reference, so the string passed to the constructor must outlive the reader.
    const QString &m_text;
    const qsizetype m_size;
    Progress &m_progress;
    Parsed *m_out;
    QHash<QString, QString> m_macros;
    qsizetype m_pos = 0;
    qsizetype m_counted = 0;
    // The running count used by lineOf. It starts at 1 for the first line.
    int m_line = 1;
};

}  // namespace

// Each call uses a fresh reader. splitNames and record call it for every field value they convert.
QString texToText(QStringView tex)
{
    return TexReader(tex).text();
}

void readBibTex(const QString &text, Progress &progress, Parsed *out)
{
    // Records and warnings are appended to out. A warning's record index counts any records
    // already in out.
    BibReader(text, progress, out).read();
}

}  // namespace Citations::Formats
