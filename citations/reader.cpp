/*
 * Turns a file's bytes into checked records. readBytes refuses empty or binary-looking input,
 * decodes the text and detects its format from the start. It then hands the text to that format's
 * reader. The records are stamped with the format, tidied and checked, and the reader's warnings
 * and the checks are merged by record. steps is called before and after parsing, and in between
 * through Progress. A false return from it, like any refusal, gives a Reading with no records and
 * a reason.
 */
#include "reader.h"

#include "formats.h"
#include "identifiers.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace Citations {

QString formatName(Format format)
{
    switch (format) {
    case Format::Ris: return QStringLiteral("RIS");
    case Format::BibTex: return QStringLiteral("BibTeX");
    case Format::EndNoteXml: return QStringLiteral("EndNote XML");
    case Format::EndNoteTagged: return QStringLiteral("EndNote 文本");
    case Format::WebOfScience: return QStringLiteral("Web of Science 纯文本");
    case Format::Medline: return QStringLiteral("PubMed（MEDLINE）");
    case Format::NoteExpress: return QStringLiteral("NoteExpress");
    case Format::CnkiFields: return QStringLiteral("知网字段格式");
    case Format::ScopusCsv: return QStringLiteral("Scopus CSV");
    case Format::Unknown: break;
    }
    return QStringLiteral("未知格式");
}

namespace {

// How much of the start of a file tells what it is.
constexpr qsizetype kLookedAt = 64 * 1024;

bool startsWith(const QByteArray &bytes, const char *magic, int size)
{
    return bytes.size() >= size && memcmp(bytes.constData(), magic, size) == 0;
}

// A file that is no text: a document, an archive or a picture by its first
// bytes, else a NUL or many control characters near the start (text in
// UTF-16 is told by its BOM and never comes here).
bool looksBinary(const QByteArray &bytes)
{
    if (startsWith(bytes, "%PDF-", 5) || startsWith(bytes, "PK\x03\x04", 4)
        || startsWith(bytes, "\xD0\xCF\x11\xE0", 4) || startsWith(bytes, "\x89PNG", 4)
        || startsWith(bytes, "\xFF\xD8\xFF", 3) || startsWith(bytes, "GIF8", 4))
        return true;
    // Only the first 64 KiB count, and more than 1% counted controls means binary. Of 65536 bytes,
    // 656 controls tip it (65600 > 65536), while 655 do not.
    const qsizetype size = std::min(bytes.size(), kLookedAt);
    qsizetype controls = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes.at(i));
        if (b == 0)
            return true;
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v' && b != 0x1A)
            ++controls;
    }
    return controls * 100 > size;
}

bool decodeWith(QStringDecoder &decoder, QByteArrayView bytes, QString *text)
{
    // An encoding the Qt build cannot provide gives an invalid decoder, which counts as failure.
    if (!decoder.isValid())
        return false;
    QString decoded = decoder.decode(bytes);
    // The stateless decoder gets all the bytes at once, so any invalid sequence sets the error. On
    // failure *text keeps its previous content.
    if (decoder.hasError())
        return false;
    *text = std::move(decoded);
    return true;
}

QString fileRefusal(Reading::Refusal refusal)
{
    switch (refusal) {
    case Reading::Refusal::Unreadable:
        return QStringLiteral("无法识别文件的文字编码（不是 UTF-8、UTF-16 或 GB18030/GBK），无法读取。");
    case Reading::Refusal::Empty:
        return QStringLiteral("文件是空的，没有可读取的文献。");
    case Reading::Refusal::Binary:
        return QStringLiteral("这不是文本文件（可能是 PDF、Word 文档、压缩包或图片），无法读取其中的文献。请从文献管理软件或数据库导出题录文件。");
    case Reading::Refusal::UnknownFormat:
        return QStringLiteral("无法识别文件的格式。可读取的格式有：RIS、BibTeX、EndNote（XML 或文本）、Web of Science 纯文本、PubMed（MEDLINE）、NoteExpress、知网字段格式和 Scopus CSV。");
    case Reading::Refusal::NoRecords:
        return QStringLiteral("文件中没有找到任何完整的文献记录。");
    case Reading::Refusal::Cancelled:
        return QStringLiteral("读取已取消，没有读入任何文献。");
    case Reading::Refusal::None:
        break;
    }
    return {};
}

Reading refused(Reading::Refusal refusal, Format format = Format::Unknown)
{
    Reading reading;
    reading.refusal = refusal;
    reading.reason = fileRefusal(refusal);
    reading.format = format;
    return reading;
}

// The fields as the program keeps them: no blanks around, one space
// between the words of a title, the DOI without a resolver in front.
void tidy(Record *r)
{
    r->title = r->title.simplified();
    for (QString &author : r->authors)
        author = author.simplified();
    r->authors.removeAll(QString());
    r->container = r->container.simplified();
    r->doi = bareDoi(r->doi);
    for (QString *field : {&r->issn, &r->isbn, &r->volume, &r->number, &r->pages})
        *field = field->simplified();
    // Funding is only trimmed, so the line breaks inside it survive.
    r->funding = r->funding.trimmed();
}

// What the user should know of one record: no title, an identifier that
// cannot be right.
void checkRecord(const Record &r, int index, QVector<Warning> *warnings)
{
    // Record numbers shown to the user count from 1, and each message is appended to this prefix.
    const QString where = QStringLiteral("第 %1 条记录（第 %2 行）").arg(index + 1).arg(r.line);
    auto warn = [&](const QString &what) { warnings->push_back({index, r.line, where + what}); };
    if (r.title.isEmpty())
        warn(QStringLiteral("没有题名。"));
    if (!r.doi.isEmpty()) {
        const QString problem = doiProblem(r.doi);
        if (!problem.isEmpty())
            warn(QStringLiteral("的 DOI“%1”有误：%2").arg(r.doi, problem));
    }
    if (!r.issn.isEmpty()) {
        const QString problem = issnProblem(r.issn);
        if (!problem.isEmpty())
            warn(QStringLiteral("的 ISSN“%1”有误：%2").arg(r.issn, problem));
    }
    // The ISBN field may hold several ISBNs split by ';', and each is checked and reported on its
    // own. An empty DOI or ISSN is not warned about; only a missing title is.
    for (const QString &isbn : r.isbn.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString problem = isbnProblem(isbn.trimmed());
        if (!problem.isEmpty())
            warn(QStringLiteral("的 ISBN“%1”有误：%2").arg(isbn.trimmed(), problem));
    }
}

}  // namespace

bool decodeText(const QByteArray &bytes, QString *text)
{
    // Cleared first so that a failure leaves *text empty.
    text->clear();
    if (startsWith(bytes, "\xEF\xBB\xBF", 3)) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        return decodeWith(utf8, QByteArrayView(bytes).sliced(3), text);
    }
    if (startsWith(bytes, "\xFF\xFE", 2) || startsWith(bytes, "\xFE\xFF", 2)) {
        // FF FE means little-endian and FE FF big-endian; the BOM is sliced off before decoding.
        QStringDecoder utf16(bytes.at(0) == '\xFF' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        return decodeWith(utf16, QByteArrayView(bytes).sliced(2), text);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // BOM-less text is tried as strict UTF-8 first, and only bytes that are not valid UTF-8 reach
    // GB18030.
    if (decodeWith(utf8, bytes, text))
        return true;
    // Not UTF-8: the Chinese databases' other encoding. GB18030 reads GBK
    // and GB2312 too; Qt has it through ICU.
    QStringDecoder gb18030("GB18030", QStringDecoder::Flag::Stateless);
    return decodeWith(gb18030, bytes, text);
}

Format detectFormat(const QString &text)
{
    const QString start = text.left(kLookedAt);
    const QStringView head = QStringView(start).trimmed();
    // A text starting with '<' is judged as XML only and never reaches the line tags.
    if (head.startsWith(u'<')) {
        // EndNote writes <xml><records><record>, with or without a declaration.
        return head.contains(u"<records>") || head.contains(u"<record>") ? Format::EndNoteXml
                                                                           : Format::Unknown;
    }
    const QVector<QStringView> lines = Formats::splitLines(start);
    int looked = 0;
    for (QStringView line : lines) {
        // At most 400 lines are looked at, and the first recognised tag decides, so untagged lines
        // before it are passed over.
        if (++looked > 400)
            break;
        const Format format = Formats::formatOfLine(line);
        if (format != Format::Unknown)
            return format;
    }
    // Tried last because CSV rows carry no tag a line could be known by.
    if (Formats::looksLikeScopusCsv(start))
        return Format::ScopusCsv;
    return Format::Unknown;
}

Reading readBytes(const QByteArray &bytes, const Steps &steps)
{
    if (bytes.isEmpty())
        return refused(Reading::Refusal::Empty);
    // UTF-16 has zero bytes in every ASCII character, so it skips the byte test. After decoding, a
    // U+0000 character marks it binary instead.
    const bool utf16 = startsWith(bytes, "\xFF\xFE", 2) || startsWith(bytes, "\xFE\xFF", 2);
    if (!utf16 && looksBinary(bytes))
        return refused(Reading::Refusal::Binary);
    QString text;
    if (!decodeText(bytes, &text))
        return refused(Reading::Refusal::Unreadable);
    if (utf16 && text.contains(QChar(0)))
        return refused(Reading::Refusal::Binary);
    // Tested after decoding, so a file holding only a BOM and whitespace counts as empty.
    if (QStringView(text).trimmed().isEmpty())
        return refused(Reading::Refusal::Empty);
    const Format format = detectFormat(text);
    if (format == Format::Unknown)
        return refused(Reading::Refusal::UnknownFormat);

    const qint64 total = text.size();
    // Counted in characters, the same unit the readers report as done.
    if (steps && !steps(0, total))
        return refused(Reading::Refusal::Cancelled, format);
    Formats::Progress progress(steps, total);
    Formats::Parsed parsed;
    switch (format) {
    case Format::BibTex: Formats::readBibTex(text, progress, &parsed); break;
    case Format::EndNoteXml: Formats::readEndNoteXml(text, progress, &parsed); break;
    case Format::ScopusCsv: Formats::readScopusCsv(text, progress, &parsed); break;
    // Unknown was refused above, so the default takes the six line-tagged formats, which
    // readTagged tells apart by format.
    default: Formats::readTagged(format, text, progress, &parsed); break;
    }
    // A stop discards even the records read before it.
    if (progress.stopped())
        return refused(Reading::Refusal::Cancelled, format);
    if (parsed.records.isEmpty())
        return refused(Reading::Refusal::NoRecords, format);

    Reading reading;
    reading.format = format;
    reading.records = std::move(parsed.records);
    QVector<Warning> checks;
    for (int i = 0; i < reading.records.size(); ++i) {
        Record &r = reading.records[i];
        // Tidying comes before checking, so the checks see the DOI without its resolver and fields
        // without surrounding blanks.
        r.format = format;
        tidy(&r);
        checkRecord(r, i, &checks);
    }
    // The reader's own warnings (a record cut short) and the checks, by record.
    reading.warnings = std::move(parsed.warnings);
    reading.warnings += checks;
    // The stable sort keeps, within each record, the reader's warnings before the checks, each in
    // its own order. A warning with record index -1 sorts first.
    std::stable_sort(reading.warnings.begin(), reading.warnings.end(),
                     [](const Warning &a, const Warning &b) { return a.record < b.record; });
    // False here still refuses a reading that has finished.
    if (steps && !steps(total, total))
        return refused(Reading::Refusal::Cancelled, format);
    return reading;
}

Reading readFile(const QString &path, const Steps &steps)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Reading reading = refused(Reading::Refusal::Unreadable);
        // The general Unreadable reason is replaced with the path and the system's error text.
        reading.reason = QStringLiteral("无法打开文件“%1”：%2").arg(path, file.errorString());
        return reading;
    }
    return readBytes(file.readAll(), steps);
}

}  // namespace Citations
