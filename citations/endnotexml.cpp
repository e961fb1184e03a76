// EndNote's XML export: <xml><records><record> with the fields as elements,
// their text often wrapped in <style> elements.

#include "formats.h"

#include <QXmlStreamReader>

namespace Citations::Formats {

namespace {

// EndNote's numbers of the reference types, for a ref-type without a name.
Kind kindOfNumber(int number)
{
    // Only the numbers listed here are mapped. Any other number gives Other, including the 0 that
    // toInt returns for an empty or non-numeric ref-type.
    switch (number) {
    case 17: return Kind::Article;
    case 10:
    case 47: return Kind::ConferencePaper;
    case 6:
    case 28: return Kind::Book;
    case 5: return Kind::BookChapter;
    default: return Kind::Other;
    }
}

// One <record>, read up to its end tag.
Record readRecord(QXmlStreamReader &xml)
{
    // Called with the reader on a <record> start tag. Each readNextStartElement loop consumes the
    // children of the current element and stops at its end tag, so every branch must read or skip
    // its element in full to keep the nesting in step. Values that feed derived fields are
    // collected in locals and combined after the loop.
    Record r;
    QString secondaryTitle, periodical, publisher, year, date, isbn;
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == u"ref-type") {
            const QString typeName = xml.attributes().value(QLatin1String("name")).toString();
            // The name attribute is taken before readElementText, because that call moves the
            // reader past the element.
            const int number = xml.readElementText().trimmed().toInt();
            r.kind = typeName.isEmpty() ? kindOfNumber(number) : kindFromName(typeName);
        } else if (name == u"contributors") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"authors") {
                    // Each child of <authors> is one author. IncludeChildElements flattens any
                    // <style> wrappers into its text.
                    while (xml.readNextStartElement())
                        r.authors.append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
                } else {
                    xml.skipCurrentElement();  // editors, translators
                }
            }
        } else if (name == u"titles") {
            while (xml.readNextStartElement()) {
                // After readElementText the reader sits on the child's end tag, whose name() is
                // still the child's name, so checking the name afterwards works.
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (xml.name() == u"title")
                    r.title = text;
                else if (xml.name() == u"secondary-title")
                    secondaryTitle = text;
            }
        } else if (name == u"periodical") {
            while (xml.readNextStartElement()) {
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                // Only the first full-title is kept. The other children of periodical are read and
                // discarded.
                if (xml.name() == u"full-title" && periodical.isEmpty())
                    periodical = text;
            }
        } else if (name == u"dates") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"year") {
                    year = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                } else if (xml.name() == u"pub-dates") {
                    // When there are several pub-dates children, the last one read wins.
                    while (xml.readNextStartElement())
                        date = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                } else {
                    xml.skipCurrentElement();
                }
            }
        } else {
            // Every other child, known or not, has its text read, which also consumes it. Names
            // not listed below are discarded.
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (name == u"pages")
                r.pages = text;
            else if (name == u"volume")
                r.volume = text;
            else if (name == u"number")
                r.number = text;
            else if (name == u"isbn")
                isbn = text;
            else if (name == u"electronic-resource-num")
                r.doi = text;
            else if (name == u"publisher")
                publisher = text;
            else if (name == u"funding")
                r.funding = text;
        }
    }
    // Books take the publisher. Every other kind prefers the periodical's full title, then the
    // secondary title, then the publisher.
    r.container = r.kind == Kind::Book ? publisher
                : !periodical.isEmpty() ? periodical
                : !secondaryTitle.isEmpty() ? secondaryTitle
                                            : publisher;
    r.year = yearIn(year);
    r.month = monthIn(date);
    // The single isbn element may hold ISSNs as well as ISBNs, and putIssnOrIsbn sorts its pieces
    // by shape.
    putIssnOrIsbn(isbn, &r);
    return r;
}

}  // namespace

void readEndNoteXml(const QString &text, Progress &progress, Parsed *out)
{
    // Scans every token and picks out <record> start elements at any depth. readRecord consumes
    // the whole record, so the scan resumes after its end tag.
    QXmlStreamReader xml(text);
    while (!xml.atEnd() && !progress.stopped()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"record")
            continue;
        const int line = int(xml.lineNumber());
        out->records.push_back(readRecord(xml));
        out->records.last().line = line;
        // A parse error keeps the partial record with a warning and then ends the whole read, so
        // no later records are read.
        if (xml.hasError()) {
            out->warn(QStringLiteral("第 %1 条记录（第 %2 行）没有正常结束（%3），文件可能不完整，这条记录可能缺少内容。")
                          .arg(out->records.size()).arg(line).arg(xml.errorString()));
            return;
        }
        progress.recordDone(xml.characterOffset());
    }
}

}  // namespace Citations::Formats
