// Reading reference lists: each format's records field by field, the
// format told by content, the encodings and line ends, files refused and
// records cut off, progress and cancel, large files, and the identifier
// checks and the title folded for duplicates.

#include "citations/formats.h"
#include "citations/identifiers.h"
#include "citations/reader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace Citations;

// Q_DECLARE_METATYPE lets these types serve as test-data columns. QTest::addColumn and QFETCH keep
// each cell in a QVariant, which needs the type registered this way.
Q_DECLARE_METATYPE(Citations::Record)
Q_DECLARE_METATYPE(Citations::Format)
Q_DECLARE_METATYPE(Citations::Reading::Refusal)

namespace {

// LINTORA_SOURCE_DIR must expand to a string literal so that it joins the next literal at compile
// time. Every fixture name is resolved against the data directory built from it.
QString dataPath(const QString &name)
{
    return QStringLiteral(LINTORA_SOURCE_DIR "/tests/citations/data/") + name;
}

QByteArray fileBytes(const QString &name)
{
    QFile file(dataPath(name));
    // qFatal ends the whole test run, not only the current test function, when a fixture can't be
    // opened.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Every field of a record against what the file says.
void compareRecords(const Record &actual, const Record &expected)
{
    // QCOMPARE returns from this helper at the first field that differs, so only that field is
    // reported. The caller carries on, and in records() this is the last step. Format and line are
    // compared too, so a record read from the right text but credited to the wrong format or line
    // still fails.
    QCOMPARE(actual.title, expected.title);
    QCOMPARE(actual.authors, expected.authors);
    QCOMPARE(int(actual.kind), int(expected.kind));
    QCOMPARE(actual.container, expected.container);
    QCOMPARE(actual.year, expected.year);
    QCOMPARE(actual.month, expected.month);
    QCOMPARE(actual.doi, expected.doi);
    QCOMPARE(actual.issn, expected.issn);
    QCOMPARE(actual.isbn, expected.isbn);
    QCOMPARE(actual.volume, expected.volume);
    QCOMPARE(actual.number, expected.number);
    QCOMPARE(actual.pages, expected.pages);
    QCOMPARE(actual.funding, expected.funding);
    QCOMPARE(int(actual.format), int(expected.format));
    QCOMPARE(actual.line, expected.line);
}

// A RIS list of count records, the one at hugeAt with a title of hugeSize
// characters.
QByteArray risList(int count, int hugeAt = -1, int hugeSize = 0)
{
    // Each ordinary record takes six CRLF-ended lines (TY, TI, AU, PY, ER and a blank), about 74
    // bytes. The reserve is only a size hint of 80 bytes a record plus the huge title.
    QByteArray out;
    out.reserve(count * 80 + hugeSize);
    for (int i = 0; i < count; ++i) {
        out += "TY  - JOUR\r\nTI  - ";
        // With the default hugeAt of -1 no index matches, so every title is "Title number i".
        out += i == hugeAt ? QByteArray(hugeSize, 'x') : "Title number " + QByteArray::number(i);
        out += "\r\nAU  - Author, A\r\nPY  - 2020\r\nER  - \r\n\r\n";
    }
    return out;
}

}  // namespace

// QTest runs each slot once per row that its _data twin adds, pairing the two by name. A slot
// without a twin runs once.
class TestCitations : public QObject
{
    Q_OBJECT
private slots:
    void records_data();
    void records();
    void readingWholeFiles_data();
    void readingWholeFiles();
    void formatIsToldByContentNotByName();
    void formatOfFirstLines_data();
    void formatOfFirstLines();
    void encodingsAndLineEnds_data();
    void encodingsAndLineEnds();
    void refusedFiles_data();
    void refusedFiles();
    void recordsCutOff_data();
    void recordsCutOff();
    void warningsPerRecord();
    void bibTexText_data();
    void bibTexText();
    void dates_data();
    void dates();
    void progressReachesTheEnd();
    void cancelStopsTheReading_data();
    void cancelStopsTheReading();
    void readsOffTheWindowThread();
    void largeFilesReadInLinearTime_data();
    void largeFilesReadInLinearTime();
    void doiCheck_data();
    void doiCheck();
    void issnCheck_data();
    void issnCheck();
    void isbnCheck_data();
    void isbnCheck();
    void normalisedTitle_data();
    void normalisedTitle();
};

// Each row names a fixture, a 0-based index into the records read from it, and the whole expected
// record. An empty string or 0 means the field is absent, so month 0 is a record with no month.
void TestCitations::records_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("index");
    QTest::addColumn<Record>("expected");
    const Kind article = Kind::Article, conference = Kind::ConferencePaper, book = Kind::Book,
               chapter = Kind::BookChapter, other = Kind::Other;

    // Record{title, authors, kind, container, year, month, doi, issn, isbn,
    //        volume, number, pages, funding, format, line}
    const Format ris = Format::Ris;
    QTest::newRow("ris journal") << "zotero.ris" << 0 << Record{
        "Deep learning for the detection of protein folds", {"Smith, John", "Müller, Anna"}, article,
        "Nature", 2020, 5, "10.1038/s41586-020-2012-7", "0028-0836", "", "581", "7807", "215-220", "", ris, 1};
    // Han text in title, authors and container must come through unchanged. Only the pages and the
    // date reach the record's other fields.
    QTest::newRow("ris conference") << "zotero.ris" << 1 << Record{
        "基于图神经网络的文献去重方法", {"张伟", "李娜"}, conference, "第十届全国信息检索学术会议论文集",
        2019, 10, "", "", "", "", "", "33-41", "", ris, 18};
    // For a book the publisher goes into container and the ISBN keeps its hyphens as written.
    QTest::newRow("ris book") << "zotero.ris" << 2 << Record{
        "Structure and Interpretation of Computer Programs", {"Abelson, Harold", "Sussman, Gerald Jay"}, book,
        "MIT Press", 1996, 0, "", "", "978-0-262-03384-8", "", "", "", "", ris, 30};

    const Format bib = Format::BibTex;
    // The row name says the fixture spells accents and the month with TeX forms, yet the expected
    // values carry no TeX, so the conversion is checked here too. Two funding parts are joined by
    // a newline.
    QTest::newRow("bibtex article: accents, macros, month macro") << "library.bib" << 0 << Record{
        "DNA Repair in E. coli: 50% Faster — and Cheaper", {"Müller, Jörg", "García, José", "Østergaard, Søren"},
        article, "Nature", 2021, 3, "10.1038/s41586-021-03226-5", "0028-0836", "", "590", "7844", "100-105",
        "National Natural Science Foundation of China [61772001]\nThis work was supported by the NSFC.", bib, 7};
    // Per the row name, the container is assembled from pieces joined with # and quoted strings in
    // the fixture.
    QTest::newRow("bibtex inproceedings: # and quotes") << "library.bib" << 1 << Record{
        "Fast Citation Matching", {"Chen, Wei", "Lee, Kwan"}, conference,
        "Proceedings of the Journal of the ACM Workshop", 2019, 11, "", "", "", "", "", "1-10", "", bib, 22};
    // Author names are kept in the order the entry gives them; "Donald E. Knuth" is not turned
    // around into "Last, First".
    QTest::newRow("bibtex book") << "library.bib" << 2 << Record{
        "The Art of Computer Programming", {"Donald E. Knuth"}, book, "Addison-Wesley", 1997, 0, "", "",
        "0-306-40615-2", "", "", "", "", bib, 31};
    QTest::newRow("bibtex chinese chapter") << "library.bib" << 3 << Record{
        "中文文献的自动分类", {"王芳", "刘洋"}, chapter, "信息检索进展", 2018, 0, "", "", "7-302-12260-1", "", "",
        "45-67", "", bib, 39};
    // Per the row name, year 2022 and month 7 come from a date field and the container from
    // journaltitle.
    QTest::newRow("biblatex date and journaltitle") << "library.bib" << 4 << Record{
        "Français et Español: une étude", {"Šimić, Ana"}, article, "Linguistics & Computing", 2022, 7, "", "", "",
        "12", "3", "", "", bib, 49};

    const Format xml = Format::EndNoteXml;
    // Per the row name, the title has styling in the XML, and only its plain text is kept.
    QTest::newRow("endnote xml styled title") << "endnote.xml" << 0 << Record{
        "Climate feedback loops", {"Smith, John", "Doe, Jane"}, article, "Science", 2020, 3,
        "10.1126/science.aaz1234", "0036-8075", "", "367", "6482", "1123-1127", "", xml, 1};
    QTest::newRow("endnote xml book section") << "endnote.xml" << 1 << Record{
        "科研数据管理", {"赵敏"}, chapter, "图书馆学研究文集", 2017, 0, "", "", "978-7-04-050615-0", "", "",
        "10-20", "", xml, 2};
    // Per the row name, the kind is taken from a numeric reference type rather than a type name.
    QTest::newRow("endnote xml type by number") << "endnote.xml" << 2 << Record{
        "Edge caching", {"Lee, K."}, conference, "Proc. of NetConf", 2016, 0, "", "", "", "", "", "", "", xml, 3};

    const Format tagged = Format::EndNoteTagged;
    // Volume and number stay text, so "05" keeps its leading zero. Per the row name, this fixture
    // is GBK, not UTF-8.
    QTest::newRow("cnki endnote gbk journal") << "cnki-endnote.txt" << 0 << Record{
        "高校科研项目管理系统的设计与实现", {"王小明", "陈静"}, article, "软件学报", 2021, 0, "", "1000-9825", "",
        "32", "05", "1234-1245", "", tagged, 1};
    // A thesis has no Kind of its own here. It comes out as Other with an empty container.
    QTest::newRow("cnki endnote thesis") << "cnki-endnote.txt" << 1 << Record{
        "图书馆服务质量评价研究", {"刘丽"}, other, "", 2019, 0, "", "", "", "", "", "", "", tagged, 17};
    QTest::newRow("cnki endnote conference") << "cnki-endnote.txt" << 2 << Record{
        "数字图书馆的元数据互操作", {"孙强"}, conference, "2018年全国图书馆学术研讨会论文集", 2018, 11, "", "", "",
        "", "", "56-60", "", tagged, 23};

    const Format wos = Format::WebOfScience;
    // The grant list and the funding text are joined into one funding value by "\n".
    QTest::newRow("wos article with funding") << "savedrecs.txt" << 0 << Record{
        "Graph neural networks for citation deduplication in large bibliographic databases",
        {"Zhang, Wei", "Li, Na"}, article, "JOURNAL OF INFORMETRICS", 2021, 5, "10.1016/j.joi.2021.101118",
        "1751-1577", "", "15", "2", "101-118",
        "National Natural Science Foundation of China [71874001]; Beijing Social Science Fund [19TQB012]\n"
        "This research was supported by the National Natural Science Foundation of China (No. 71874001).",
        wos, 3};
    // For this book the container repeats the title in the capitals the file gives it.
    QTest::newRow("wos book") << "savedrecs.txt" << 1 << Record{
        "Bibliometrics Explained", {"Brown, Peter"}, book, "BIBLIOMETRICS EXPLAINED", 2015, 0, "", "",
        "978-3-540-24382-3", "", "", "", "", wos, 29};
    // With no page range, the article number "1234" lands in pages.
    QTest::newRow("wos proceedings paper, article number") << "savedrecs.txt" << 2 << Record{
        "Early access paper", {"Kim, S"}, conference, "SCIENTOMETRICS", 2022, 1, "", "0138-9130", "", "", "",
        "1234", "", wos, 39};

    const Format medline = Format::Medline;
    // Each grant line of the record becomes one line of funding, joined by "\n".
    QTest::newRow("medline with grants") << "pubmed.nbib" << 0 << Record{
        "A single-cell atlas of the human immune response to vaccination.", {"Garcia, Maria", "Wang, Li"},
        article, "Nature", 2021, 2, "10.1038/s41586-021-03100-0", "1476-4687", "", "590", "7845", "300-305",
        "R01 AI123456/AI/NIAID NIH HHS/United States\nU19 AI090023/AI/NIAID NIH HHS/United States", medline, 2};
    QTest::newRow("medline congress, short names") << "pubmed.nbib" << 1 << Record{
        "Proceedings abstract on vaccines.", {"Kim J"}, conference, "Vaccine", 2020, 0, "", "", "", "", "", "",
        "", medline, 30};

    const Format noteExpress = Format::NoteExpress;
    // The row name says this fixture is UTF-16, so decoding must be found before the fields can be
    // read.
    QTest::newRow("noteexpress utf-16 journal") << "wanfang-noteexpress.net" << 0 << Record{
        "数字人文视野下的古籍整理", {"李华", "周杰"}, article, "中国图书馆学报", 2020, 0,
        "10.13530/j.cnki.jlis.2020020", "1001-8867", "", "46", "3", "88-99", "国家社会科学基金重大项目(19ZDA343)",
        noteExpress, 1};
    QTest::newRow("noteexpress thesis") << "wanfang-noteexpress.net" << 1 << Record{
        "知识图谱构建研究", {"马丽"}, other, "", 2019, 0, "", "", "", "", "", "", "", noteExpress, 17};

    const Format cnki = Format::CnkiFields;
    QTest::newRow("cnki fields journal, mixed line ends") << "cnki-fields.txt" << 0 << Record{
        "人工智能在科研评价中的应用", {"黄磊", "吴婷"}, article, "科学学研究", 2022, 4,
        "10.16192/j.cnki.1003-2053.2022.04.001", "1003-2053", "", "40", "04", "577-586",
        "国家自然科学基金(72074001);", cnki, 1};
    QTest::newRow("cnki fields conference") << "cnki-fields.txt" << 1 << Record{
        "科研项目数据质量控制", {"郑浩"}, conference, "第五届科研管理学术会议", 2019, 9, "", "", "", "", "",
        "12-15", "", cnki, 19};

    const Format scopus = Format::ScopusCsv;
    // The ISSN is kept as the cell gives it, without a hyphen. Quotes inside the title and a
    // funding value over several lines both have to survive the cell reading.
    QTest::newRow("scopus quoted cells, funding over two lines") << "scopus.csv" << 0 << Record{
        "Citation analysis, revisited: a \"new\" view", {"Smith J.", "Doe J."}, article,
        "Journal of Informetrics", 2019, 0, "10.1016/j.joi.2019.100987", "17511577", "", "13", "4", "100987",
        "National Science Foundation, NSF: 1234567\nFunded by the NSF.\nSecond paragraph.", scopus, 2};
    QTest::newRow("scopus conference, older author list") << "scopus.csv" << 1 << Record{
        "Retrieval at scale", {"Wang L.", "Chen X."}, conference, "Proceedings of SIGIR 2020", 2020, 0,
        "10.1145/3397271.3401100", "", "978-1-4503-8016-4", "", "", "45-54", "", scopus, 4};
    QTest::newRow("scopus without header") << "scopus-noheader.csv" << 0 << Record{
        "Citation analysis", {"Smith J.", "Doe J."}, article, "Journal of Informetrics", 2019, 0,
        "10.1016/j.joi.2019.100987", "17511577", "", "13", "4", "101-110", "", scopus, 1};
    QTest::newRow("scopus without header, second row") << "scopus-noheader.csv" << 1 << Record{
        "Second title", {"Lee K."}, article, "Scientometrics", 2021, 0, "10.1007/s11192-020-03700-0", "01389130",
        "", "126", "1", "1-20", "", scopus, 2};
    // A header written in Chinese must map to the same fields as the English one.
    QTest::newRow("scopus chinese header") << "scopus-chinese.csv" << 0 << Record{
        "深度学习综述", {"王强", "赵云"}, article, "计算机学报", 2018, 0, "10.11897/SP.J.1016.2018.00001", "02544164",
        "", "41", "1", "1-20", "国家自然科学基金", scopus, 2};
}

// The reason is passed as the failure text, so a refused fixture shows why. The bound check stops
// at() from running past a short list.
void TestCitations::records()
{
    QFETCH(QString, file);
    QFETCH(int, index);
    QFETCH(Record, expected);
    const Reading reading = readFile(dataPath(file));
    QVERIFY2(reading.ok(), qPrintable(reading.reason));
    QVERIFY(index < reading.records.size());
    compareRecords(reading.records.at(index), expected);
}

// Each count equals the number of rows records_data takes from that fixture. Together the two
// tests check every record of every fixture field by field.
void TestCitations::readingWholeFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Format>("format");
    QTest::addColumn<int>("count");
    QTest::newRow("ris") << "zotero.ris" << Format::Ris << 3;
    QTest::newRow("bibtex") << "library.bib" << Format::BibTex << 5;
    QTest::newRow("endnote xml") << "endnote.xml" << Format::EndNoteXml << 3;
    QTest::newRow("endnote tagged") << "cnki-endnote.txt" << Format::EndNoteTagged << 3;
    QTest::newRow("web of science") << "savedrecs.txt" << Format::WebOfScience << 3;
    QTest::newRow("medline") << "pubmed.nbib" << Format::Medline << 2;
    QTest::newRow("noteexpress") << "wanfang-noteexpress.net" << Format::NoteExpress << 2;
    QTest::newRow("cnki fields") << "cnki-fields.txt" << Format::CnkiFields << 2;
    QTest::newRow("scopus") << "scopus.csv" << Format::ScopusCsv << 2;
    QTest::newRow("scopus without header") << "scopus-noheader.csv" << Format::ScopusCsv << 2;
    QTest::newRow("scopus chinese header") << "scopus-chinese.csv" << Format::ScopusCsv << 1;
}

// Exactly the records of the file, no more (a comment, a header or a
// file's own lines read as a record), and no warning on sound records.
void TestCitations::readingWholeFiles()
{
    QFETCH(QString, file);
    QFETCH(Format, format);
    QFETCH(int, count);
    const Reading reading = readFile(dataPath(file));
    QVERIFY2(reading.ok(), qPrintable(reading.reason));
    // A successful reading leaves reason empty; this row checks that ok() and an empty reason go
    // together.
    QVERIFY(reading.reason.isEmpty());
    QCOMPARE(int(reading.format), int(format));
    QCOMPARE(reading.records.size(), count);
    // Warnings are printed first, so a failure on the next check shows which ones were raised.
    for (const Warning &w : reading.warnings)
        qWarning() << w.message;
    QVERIFY(reading.warnings.isEmpty());
    // formatName must give a name for every format a file is read as.
    QVERIFY(!formatName(format).isEmpty());
}

void TestCitations::formatIsToldByContentNotByName()
{
    // Each list under the name of another format's file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Each fixture is copied under the extension of another entry in this list, so a guess by
    // extension would be wrong for all four.
    const QStringList sources = {"zotero.ris", "library.bib", "savedrecs.txt", "scopus.csv"};
    const QStringList names = {"list.bib", "list.ris", "list.csv", "list.txt"};
    const QVector<Format> formats = {Format::Ris, Format::BibTex, Format::WebOfScience, Format::ScopusCsv};
    for (int i = 0; i < sources.size(); ++i) {
        const QString path = dir.filePath(names.at(i));
        // QFile::copy fails if the target exists. The temporary directory is new each run and the
        // four names differ.
        QVERIFY(QFile::copy(dataPath(sources.at(i)), path));
        const Reading reading = readFile(path);
        QVERIFY2(reading.ok(), qPrintable(reading.reason));
        QCOMPARE(int(reading.format), int(formats.at(i)));
    }
}

// Detection works from text alone. Comments, blank lines or free text before the first record must
// not block a match. Text that only looks like a format — an at-sign with braces, hyphenated words
// before a colon, comma-separated prose, XML of another kind — must give Unknown.
void TestCitations::formatOfFirstLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Format>("format");
    QTest::newRow("bibtex after % comments") << "% Encoding: UTF-8\n%% more\n\n@Article{k,\n title={T}}" << Format::BibTex;
    QTest::newRow("bibtex indented") << "  @inproceedings (k,\n title={T})" << Format::BibTex;
    QTest::newRow("bibtex after free text") << "Exported by JabRef.\n@book{k, title={T}}" << Format::BibTex;
    QTest::newRow("web of science without FN") << "PT J\nAU Smith, J\nTI T\nER\n" << Format::WebOfScience;
    QTest::newRow("ris after a blank line") << "\nTY  - JOUR\nTI  - T\nER  - \n" << Format::Ris;
    QTest::newRow("medline after a blank line") << "\nPMID- 1\nTI  - T\n" << Format::Medline;
    QTest::newRow("endnote tagged") << "%0 Book\n%T T\n" << Format::EndNoteTagged;
    QTest::newRow("noteexpress") << "{Reference Type}: Book\n{Title}: T\n" << Format::NoteExpress;
    // Per the row name, the database line is not needed to detect this format.
    QTest::newRow("cnki fields without the database line") << "Title-题名: T\nAuthor-作者: A;\n" << Format::CnkiFields;
    QTest::newRow("endnote xml without declaration") << "<xml><records><record></record></records></xml>" << Format::EndNoteXml;
    QTest::newRow("other xml") << "<?xml version=\"1.0\"?><html><body/></html>" << Format::Unknown;
    QTest::newRow("an address is no bibtex") << "write to me@example.com {soon}" << Format::Unknown;
    QTest::newRow("english words with a hyphen") << "Follow-up: call Monday\nRe-check: done\n" << Format::Unknown;
    QTest::newRow("prose with commas") << "one, two, three, four\nfive, six\n" << Format::Unknown;
}

void TestCitations::formatOfFirstLines()
{
    QFETCH(QString, text);
    QFETCH(Format, format);
    // detectFormat takes decoded text, so encoding plays no part in these rows.
    QCOMPARE(int(detectFormat(text)), int(format));
}

// One two-record RIS text is encoded seven ways. Every row must read back the same values, so
// decoding and line splitting are checked apart from the format reading.
void TestCitations::encodingsAndLineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("TY  - JOUR\nTI  - 中文题名：测试 Ünïcödé\nAU  - 张三\nAU  - 李四\n"
                                        "PY  - 2020\nER  - \n\nTY  - BOOK\nTI  - 第二条\nER  - \n");
    // Line ends are swapped in before encoding, so in the UTF-16 rows each CR and LF becomes two
    // bytes like any other character.
    auto encoded = [&text](QStringConverter::Encoding encoding, const char *lineEnd, bool bom) {
        // WriteBom puts a byte order mark in front; Default writes none.
        QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        QString withEnds = text;
        withEnds.replace(QLatin1Char('\n'), QLatin1String(lineEnd));
        return QByteArray(encoder.encode(withEnds));
    };
    QTest::newRow("utf-8 lf") << encoded(QStringConverter::Utf8, "\n", false);
    QTest::newRow("utf-8 bom crlf") << encoded(QStringConverter::Utf8, "\r\n", true);
    QTest::newRow("utf-8 cr") << encoded(QStringConverter::Utf8, "\r", false);
    QTest::newRow("utf-16le bom") << encoded(QStringConverter::Utf16LE, "\r\n", true);
    QTest::newRow("utf-16be bom") << encoded(QStringConverter::Utf16BE, "\n", true);
    // GB18030 has no QStringConverter::Encoding value, so it is looked up by name, which depends
    // on the Qt build. A failing QVERIFY in a _data function fails the test.
    QStringEncoder gb18030("GB18030");
    QVERIFY(gb18030.isValid());
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QTest::newRow("gb18030 crlf") << QByteArray(gb18030.encode(crlf));
    // Mixed in one file: LF, then CR, then CRLF.
    QTest::newRow("mixed line ends") << encoded(QStringConverter::Utf8, "\n", false).replace(
        "\nAU  - \xe6\x9d\x8e\xe5\x9b\x9b\n", "\rAU  - \xe6\x9d\x8e\xe5\x9b\x9b\r\n");
}

void TestCitations::encodingsAndLineEnds()
{
    QFETCH(QByteArray, bytes);
    // readBytes gets raw bytes, so the reader itself must find the BOM, UTF-16 or GB18030.
    const Reading reading = readBytes(bytes);
    QVERIFY2(reading.ok(), qPrintable(reading.reason));
    QCOMPARE(reading.records.size(), 2);
    QCOMPARE(reading.records.at(0).title, QStringLiteral("中文题名：测试 Ünïcödé"));
    QCOMPARE(reading.records.at(0).authors, (QStringList{"张三", "李四"}));
    QCOMPARE(reading.records.at(0).year, 2020);
    QCOMPARE(reading.records.at(1).title, QStringLiteral("第二条"));
    QCOMPARE(reading.records.at(1).line, 8);
}

// Only a substring of each reason is matched, which leaves the rest of the wording free to change.
void TestCitations::refusedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Reading::Refusal>("refusal");
    QTest::addColumn<QString>("reasonHas");
    QTest::newRow("empty") << "empty.txt" << Reading::Refusal::Empty << "空";
    QTest::newRow("blank lines only") << "blank.txt" << Reading::Refusal::Empty << "空";
    QTest::newRow("picture") << "picture.png" << Reading::Refusal::Binary << "不是文本文件";
    QTest::newRow("nul bytes") << "nul.dat" << Reading::Refusal::Binary << "不是文本文件";
    QTest::newRow("prose") << "notes.txt" << Reading::Refusal::UnknownFormat << "无法识别文件的格式";
    QTest::newRow("neither utf-8 nor gb18030") << "badbytes.txt" << Reading::Refusal::Unreadable << "编码";
    QTest::newRow("no such file") << "missing.ris" << Reading::Refusal::Unreadable << "无法打开";
    // A file holding only macros has its own refusal, NoRecords, rather than UnknownFormat.
    QTest::newRow("bibtex without entries") << "macros-only.bib" << Reading::Refusal::NoRecords << "没有找到";
}

void TestCitations::refusedFiles()
{
    QFETCH(QString, file);
    QFETCH(Reading::Refusal, refusal);
    QFETCH(QString, reasonHas);
    const Reading reading = readFile(dataPath(file));
    QVERIFY(!reading.ok());
    QCOMPARE(int(reading.refusal), int(refusal));
    QVERIFY2(reading.reason.contains(reasonHas), qPrintable(reading.reason));
    // A refused reading carries no records, whatever its refusal.
    QVERIFY(reading.records.isEmpty());
}

void TestCitations::recordsCutOff_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("wholeTitle");
    QTest::addColumn<QString>("cutTitle");
    // cutLine is the line the warning must give for the cut record in each fixture; it is 1 for
    // the XML fixture.
    QTest::addColumn<int>("cutLine");
    QTest::newRow("ris") << "truncated.ris" << "A complete record" << "A record cut off" << 7;
    QTest::newRow("bibtex") << "truncated.bib" << "A Whole Entry" << "An Entry Cut Off" << 5;
    QTest::newRow("endnote xml") << "truncated.xml" << "Whole" << "Cut" << 1;
}

// The records before the cut are read whole; the cut one is kept with a
// warning naming it.
void TestCitations::recordsCutOff()
{
    QFETCH(QString, file);
    QFETCH(QString, wholeTitle);
    QFETCH(QString, cutTitle);
    QFETCH(int, cutLine);
    const Reading reading = readFile(dataPath(file));
    QVERIFY2(reading.ok(), qPrintable(reading.reason));
    QCOMPARE(reading.records.size(), 2);
    QCOMPARE(reading.records.at(0).title, wholeTitle);
    QCOMPARE(reading.records.at(1).title, cutTitle);
    // Exactly one warning, so the whole record before the cut raises none. Warning.record is the
    // 0-based index of the cut record.
    QCOMPARE(reading.warnings.size(), 1);
    QCOMPARE(reading.warnings.at(0).record, 1);
    QCOMPARE(reading.warnings.at(0).line, cutLine);
    QVERIFY2(reading.warnings.at(0).message.contains(QStringLiteral("不完整")),
             qPrintable(reading.warnings.at(0).message));
}

void TestCitations::warningsPerRecord()
{
    const QByteArray ris = "TY  - JOUR\nAU  - Nobody\nPY  - 2001\nER  - \n"
                           "TY  - JOUR\nTI  - Sound\nSN  - 0028-0836\nDO  - https://doi.org/10.1038/abc\nER  - \n"
                           "TY  - JOUR\nTI  - Wrong check digit\nSN  - 0028-0837\nER  - \n"
                           "TY  - BOOK\nTI  - Bad ISBN and DOI\nSN  - 978-0-262-03384-9\nDO  - 11.1000/x\nER  - \n";
    const Reading reading = readBytes(ris);
    QVERIFY2(reading.ok(), qPrintable(reading.reason));
    QCOMPARE(reading.records.size(), 4);
    // The resolver's address is no part of the DOI kept.
    QCOMPARE(reading.records.at(1).doi, QStringLiteral("10.1038/abc"));
    QStringList messages;
    QVector<int> records;
    for (const Warning &w : reading.warnings) {
        messages << w.message;
        records << w.record;
    }
    // Record 3 gets one warning per bad identifier and the sound record gets none, giving 0, 2, 3,
    // 3.
    QCOMPARE(records, (QVector<int>{0, 2, 3, 3}));
    // Messages count records from 1, so index 0 is "第 1 条记录". The line given is the record's first
    // line.
    QVERIFY2(messages.at(0).contains(QStringLiteral("第 1 条记录（第 1 行）没有题名")), qPrintable(messages.at(0)));
    QVERIFY2(messages.at(1).contains(QStringLiteral("ISSN")) && messages.at(1).contains(QStringLiteral("校验位")),
             qPrintable(messages.at(1)));
    // The test does not fix the order of record 3's two warnings, so both are looked for in the
    // joined text.
    QVERIFY2(messages.join('\n').contains(QStringLiteral("ISBN“978-0-262-03384-9”有误")), qPrintable(messages.join('\n')));
    QVERIFY2(messages.join('\n').contains(QStringLiteral("DOI“11.1000/x”有误")), qPrintable(messages.join('\n')));
    QCOMPARE(reading.warnings.at(2).line, 14);
}

// The raw literals keep backslashes exactly as TeX writes them.
void TestCitations::bibTexText_data()
{
    QTest::addColumn<QString>("tex");
    QTest::addColumn<QString>("text");
    QTest::newRow("umlaut in braces") << R"({\"o})" << "ö";
    QTest::newRow("umlaut bare") << R"(\"u)" << "ü";
    QTest::newRow("acute on dotless i") << R"(\'{\i})" << "í";
    QTest::newRow("caron with space") << R"(\v c)" << "č";
    QTest::newRow("cedilla") << R"(\c{C})" << "Ç";
    QTest::newRow("ring") << R"(\r{a})" << "å";
    QTest::newRow("long umlaut") << R"(Erd\H{o}s)" << "Erdős";
    QTest::newRow("ogonek") << R"(\k{e})" << "ę";
    // The space after \ss ends the command name and is dropped, giving "Straße" with no gap.
    QTest::newRow("sharp s ends its name with a space") << R"(Stra\ss e)" << "Straße";
    QTest::newRow("escapes") << R"(\& \% \$ \# \_ \{\})" << "& % $ # _ {}";
    // Trace: a--b---c~d gives a, an en dash, b, an em dash, c, then the tie as a plain space, then
    // d.
    QTest::newRow("dashes and tie") << "a--b---c~d" << "a–b—c d";
    QTest::newRow("quotes") << "``quoted''" << "“quoted”";
    QTest::newRow("markup keeps its argument") << R"(\emph{very} \textbf{bold})" << "very bold";
    QTest::newRow("math dollars dropped") << R"($\alpha$-helix)" << "α-helix";
    // Braces that protect case are removed and the letters inside keep the case written.
    QTest::newRow("protected case") << "{{NASA}} {M}ars" << "NASA Mars";
    QTest::newRow("chinese untouched") << "基于{深度}学习" << "基于深度学习";
    // In C++ "end\\" is "end" followed by one backslash. A lone backslash at the end is dropped.
    QTest::newRow("backslash at the end") << "end\\" << "end";
}

// Through the reading of a title, as a file brings it.
void TestCitations::bibTexText()
{
    QFETCH(QString, tex);
    QFETCH(QString, text);
    // The TeX text is wrapped in a minimal entry so it goes through the same path as a title in a
    // file. It is re-encoded as UTF-8 because readBytes takes bytes.
    const QByteArray entry = "@article{k, title = {" + tex.toUtf8() + "}, year = 2000}";
    const Reading reading = readBytes(entry);
    QVERIFY2(reading.ok(), qPrintable(reading.reason));
    QCOMPARE(reading.records.size(), 1);
    QCOMPARE(reading.records.at(0).title, text);
}

// yearIn and monthIn each read a date on their own, with 0 for not found. A text can have a month
// but no year, as "JAN-FEB" gives month 1, the start of the range.
void TestCitations::dates_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::newRow("iso") << "2020-05-12" << 2020 << 5;
    QTest::newRow("ris slashes") << "2020/05/12/" << 2020 << 5;
    QTest::newRow("ris year only") << "2020///" << 2020 << 0;
    QTest::newRow("medline") << "2021 Feb 18" << 2021 << 2;
    QTest::newRow("wos season range") << "JAN-FEB" << 0 << 1;
    QTest::newRow("wos day") << "MAY 15" << 0 << 5;
    QTest::newRow("abbreviated with dot") << "Sept." << 0 << 9;
    // Two digits alone read as a month when in 1 to 12, so "11" is November with no year. "13"
    // below gives neither.
    QTest::newRow("number alone") << "11" << 0 << 11;
    QTest::newRow("chinese") << "2019年9月20日" << 2019 << 9;
    QTest::newRow("cnki time") << "2022-04-18 10:32" << 2022 << 4;
    QTest::newRow("year alone") << "2021" << 2021 << 0;
    QTest::newRow("no month 13") << "13" << 0 << 0;
    // A season name gives no month even though the year is found.
    QTest::newRow("season") << "Spring 2019" << 2019 << 0;
    // Five digits are no year, and nothing in them is taken as a month.
    QTest::newRow("not a year") << "12345" << 0 << 0;
}

void TestCitations::dates()
{
    QFETCH(QString, date);
    QFETCH(int, year);
    QFETCH(int, month);
    QCOMPARE(Formats::yearIn(date), year);
    QCOMPARE(Formats::monthIn(date), month);
}

void TestCitations::progressReachesTheEnd()
{
    // The callback gets the amount done and the total, and returning true lets the reading go on.
    const QByteArray list = risList(1000);
    QVector<qint64> done;
    qint64 total = -1;
    const Reading reading = readBytes(list, [&](qint64 d, qint64 t) {
        done << d;
        total = t;
        return true;
    });
    QVERIFY2(reading.ok(), qPrintable(reading.reason));
    QCOMPARE(reading.records.size(), 1000);
    // More than ten calls shows progress is reported during the reading, not only at its start and
    // end.
    QVERIFY(done.size() > 10);
    QCOMPARE(done.first(), 0);
    QCOMPARE(done.last(), total);
    QVERIFY(std::is_sorted(done.begin(), done.end()));
    // The total is the length of the decoded text. This list is all ASCII, so that also equals its
    // byte count.
    QCOMPARE(total, qint64(QString::fromUtf8(list).size()));
}

void TestCitations::cancelStopsTheReading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("stopAtCall");
    // calls == stopAtCall below also needs the reader to make at least five progress calls on each
    // list, which these 2000-record sizes must bring about.
    QByteArray bib, csv = "Authors,Title,Year,DOI\n";
    for (int i = 0; i < 2000; ++i) {
        bib += "@article{k" + QByteArray::number(i) + ", title = {T}, year = 2000}\n";
        csv += "A B.,Title,2001,10.1000/" + QByteArray::number(i) + "\n";
    }
    // With stopAtCall 1 the first call, which the progress test shows reports 0 done, already
    // stops the reading before any record.
    QTest::newRow("ris at the start") << risList(2000) << 1;
    QTest::newRow("ris midway") << risList(2000) << 5;
    QTest::newRow("bibtex midway") << bib << 5;
    QTest::newRow("scopus midway") << csv << 5;
}

// Stopped, the reading gives no records at all, and is told no more.
void TestCitations::cancelStopsTheReading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, stopAtCall);
    int calls = 0;
    // ++calls < stopAtCall: with stopAtCall 5, calls 1 to 4 return true and call 5 returns false.
    const Reading reading = readBytes(bytes, [&](qint64, qint64) { return ++calls < stopAtCall; });
    QCOMPARE(int(reading.refusal), int(Reading::Refusal::Cancelled));
    QVERIFY(reading.reason.contains(QStringLiteral("取消")));
    QVERIFY(reading.records.isEmpty());
    // calls equal to stopAtCall means the reader made no further call after the false answer.
    QCOMPARE(calls, stopAtCall);
}

// Read on a thread of its own and stopped from this one, as a window's
// long work runs it.
void TestCitations::readsOffTheWindowThread()
{
    const QByteArray list = risList(5000);
    // stepped tells this thread the worker has reached its first progress call. goOn holds the
    // worker there until stop is set, so that call answers false without depending on timing.
    QSemaphore stepped, goOn;
    std::atomic<bool> stop{false};
    // Only the worker writes stepsThread, before stepped.release(). This thread reads it only
    // after acquiring stepped and after wait(), so the semaphore orders the two.
    QThread *stepsThread = nullptr;
    Reading reading;
    // The unique_ptr deletes the QThread when the test returns. wait() below makes sure it has
    // finished by then.
    std::unique_ptr<QThread> worker(QThread::create([&]() {
        reading = readBytes(list, [&](qint64, qint64) {
            // Only the first call stops and waits; any later call just returns the answer.
            if (!stepsThread) {
                stepsThread = QThread::currentThread();
                stepped.release();
                goOn.acquire();
            }
            return !stop.load();
        });
    }));
    worker->start();
    // The 10-second limit keeps a reader that never reports progress from hanging the test.
    QVERIFY(stepped.tryAcquire(1, 10000));
    // stop is set before goOn.release(), so the worker wakes and returns false.
    stop = true;
    goOn.release();
    // wait() returns only after the worker has assigned reading, so the checks below see its final
    // value.
    QVERIFY(worker->wait(10000));
    QVERIFY(stepsThread != nullptr);
    QVERIFY(stepsThread != QThread::currentThread());
    QCOMPARE(int(reading.refusal), int(Reading::Refusal::Cancelled));
    QVERIFY(reading.records.isEmpty());
}

void TestCitations::largeFilesReadInLinearTime_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("hugeAt");
    // Each row is a 10000-record list with one value of about a million characters, at the record
    // hugeAt names.
    const int huge = 1000000;
    QTest::newRow("ris") << risList(10000, 5000, huge) << 10000 << 5000;

    QByteArray bib;
    for (int i = 0; i < 10000; ++i) {
        bib += "@article{k" + QByteArray::number(i) + ",\n  title = {";
        // A long value full of markup, so that every character passes through the TeX reading.
        bib += i == 42 ? QByteArray(huge / 4, 'x').replace("xxxx", "\\\"ox") : "Entry " + QByteArray::number(i);
        bib += "},\n  author = {A and B},\n  year = 2000\n}\n";
    }
    QTest::newRow("bibtex") << bib << 10000 << 42;

    QByteArray csv = "Authors,Title,Year,DOI\r\n";
    for (int i = 0; i < 10000; ++i) {
        // The huge cell, a million 'y', is in the last row, inside quotes.
        csv += "\"A B.\",\"" + (i == 9999 ? QByteArray(huge, 'y') : "Row " + QByteArray::number(i))
             + "\",2001,10.1000/" + QByteArray::number(i) + "\r\n";
    }
    QTest::newRow("scopus") << csv << 10000 << 9999;

    QByteArray wos = "FN Clarivate Analytics Web of Science\nVR 1.0\n";
    for (int i = 0; i < 10000; ++i) {
        wos += "PT J\nAU A\nTI ";
        // A title over many continued lines.
        wos += i == 7 ? QByteArray(huge / 10, 'z').replace("zzzzzzzzzz", "zzzzzzzzz\n   ") : "T";
        wos += "\nPY 2020\nER\n\n";
    }
    QTest::newRow("web of science") << wos << 10000 << 7;
}

void TestCitations::largeFilesReadInLinearTime()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(int, hugeAt);
    QElapsedTimer timer;
    timer.start();
    // A progress callback is given, so the timed reading includes progress reporting.
    const Reading reading = readBytes(bytes, [](qint64, qint64) { return true; });
    QVERIFY2(reading.ok(), qPrintable(reading.reason));
    QCOMPARE(reading.records.size(), count);
    // Every row's long title has at least 90000 characters. The smallest is the WebOfScience one,
    // at exactly 90000 z.
    QVERIFY(reading.records.at(hugeAt).title.size() >= 90000);
    // Quadratic work on a million characters takes minutes; linear, well under a second.
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
}

void TestCitations::doiCheck_data()
{
    QTest::addColumn<QString>("doi");
    QTest::addColumn<QString>("problemHas");
    // An empty problemHas means the DOI must pass; otherwise the problem text must contain it.
    QTest::newRow("sound") << "10.1038/s41586-020-2012-7" << "";
    QTest::newRow("resolver in front") << "https://doi.org/10.1000/xyz" << "";
    QTest::newRow("doi: in front") << "doi:10.1000/xyz" << "";
    // Dots inside the registrant are allowed, but letters in it are not, as the later row shows.
    QTest::newRow("dotted registrant") << "10.1000.10/abc" << "";
    QTest::newRow("chinese suffix") << "10.13530/j.cnki.jlis.2020020" << "";
    QTest::newRow("empty") << "" << "空";
    QTest::newRow("wrong start") << "11.1000/x" << "10.";
    QTest::newRow("no slash") << "10.1000" << "/";
    QTest::newRow("nothing after slash") << "10.1000/" << "/";
    QTest::newRow("letters in registrant") << "10.abc/x" << "数字";
    QTest::newRow("space inside") << "10.1000/ab c" << "空格";
}

void TestCitations::doiCheck()
{
    QFETCH(QString, doi);
    QFETCH(QString, problemHas);
    const QString problem = doiProblem(doi);
    if (problemHas.isEmpty())
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    else
        QVERIFY2(!problem.isEmpty() && problem.contains(problemHas), qPrintable(problem));
}

void TestCitations::issnCheck_data()
{
    QTest::addColumn<QString>("issn");
    QTest::addColumn<QString>("problemHas");
    // Worked check digit: the digits 0,0,2,8,0,8,3 weighted 8 down to 2 sum to 82. 82 mod 11 = 5
    // and 11 − 5 = 6, the last digit. So 0028-0837 and 0028-083X both get "应为 6".
    QTest::newRow("nature") << "0028-0836" << "";
    // A check value of 10 is written X, in upper or lower case.
    QTest::newRow("check digit X") << "1674-733X" << "";
    QTest::newRow("small x") << "1674-733x" << "";
    QTest::newRow("without hyphen") << "17511577" << "";
    QTest::newRow("wrong check digit") << "0028-0837" << "应为 6";
    QTest::newRow("X where a digit belongs") << "0028-083X" << "应为 6";
    QTest::newRow("too short") << "0028-083" << "8 位";
    QTest::newRow("letter inside") << "00A8-0836" << "数字";
}

void TestCitations::issnCheck()
{
    QFETCH(QString, issn);
    QFETCH(QString, problemHas);
    const QString problem = issnProblem(issn);
    if (problemHas.isEmpty())
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    else
        QVERIFY2(!problem.isEmpty() && problem.contains(problemHas), qPrintable(problem));
}

void TestCitations::isbnCheck_data()
{
    QTest::addColumn<QString>("isbn");
    QTest::addColumn<QString>("problemHas");
    // ISBN-13 worked: 978026203384 weighted 1,3,1,3,… sums to 92. 92 mod 10 = 2 and 10 − 2 = 8, so
    // a final 9 gets "应为 8".
    QTest::newRow("isbn-13") << "978-0-262-03384-8" << "";
    QTest::newRow("isbn-13 chinese publisher") << "978-7-04-050615-0" << "";
    // Spaces separate groups just as hyphens do, and an "ISBN " in front is accepted.
    QTest::newRow("isbn-13 with spaces") << "978 3 540 24382 3" << "";
    // ISBN-10 worked: 030640615 weighted 10 down to 2 sums to 130. 130 mod 11 = 9 and 11 − 9 = 2,
    // so a final 3 gets "应为 2".
    QTest::newRow("isbn-10") << "0-306-40615-2" << "";
    QTest::newRow("isbn-10 check X") << "0-8044-2957-X" << "";
    QTest::newRow("with ISBN in front") << "ISBN 7-302-12260-1" << "";
    QTest::newRow("isbn-13 wrong check") << "978-0-262-03384-9" << "应为 8";
    QTest::newRow("isbn-10 wrong check") << "0-306-40615-3" << "应为 2";
    // The expected message names 978; the check digit of this string is wrong too.
    QTest::newRow("isbn-13 wrong prefix") << "977-0-262-03384-9" << "978";
    QTest::newRow("wrong length") << "978-0-262" << "10 位或 13 位";
    QTest::newRow("letter in isbn-13") << "978-0-26A-03384-8" << "数字";
}

void TestCitations::isbnCheck()
{
    QFETCH(QString, isbn);
    QFETCH(QString, problemHas);
    const QString problem = isbnProblem(isbn);
    if (problemHas.isEmpty())
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    else
        QVERIFY2(!problem.isEmpty() && problem.contains(problemHas), qPrintable(problem));
}

// Two titles count as duplicates when their normalised forms are equal. Case, runs of spaces,
// ASCII and Chinese punctuation, full-width forms and typographic quotes fold away. Different
// letters, Han characters and accents do not fold away.
void TestCitations::normalisedTitle_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("case and spaces") << "Deep  Learning for NLP" << "deep learning for nlp" << true;
    QTest::newRow("punctuation") << "Deep learning: a review." << "Deep Learning - A Review" << true;
    // "Ｌｅａｒｎｉｎｇ１" pairs with "learning 1", so a space between letters and a digit must not count
    // either.
    QTest::newRow("full width") << "Ｄｅｅｐ　Ｌｅａｒｎｉｎｇ１" << "deep learning 1" << true;
    QTest::newRow("chinese punctuation") << "深度学习：综述。" << "深度学习, 综述" << true;
    QTest::newRow("quotes") << "“Big” Data" << "\"big\" data" << true;
    QTest::newRow("different words") << "Deep learning" << "Deep earning" << false;
    QTest::newRow("different han") << "深度学习综述" << "深度学习概述" << false;
    QTest::newRow("accent counts") << "Résumé" << "Resume" << false;
    // A letter e followed by a combining acute accent must equal the precomposed é.
    QTest::newRow("decomposed accent") << "Re\u0301sume\u0301" << "Résumé" << true;
}

void TestCitations::normalisedTitle()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(Citations::normalisedTitle(a) == Citations::normalisedTitle(b), same);
    // Every title here keeps letters after folding, so an empty key would mean all of it was lost.
    // An empty key would also match any other empty one.
    QVERIFY(!Citations::normalisedTitle(a).isEmpty());
}

// QTEST_GUILESS_MAIN gives the run a QCoreApplication and no GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestCitations)
#include "tst_citations.moc"
