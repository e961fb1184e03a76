#pragma once
// One reference read from a list a researcher brings: the fields the program
// keeps of a paper or a book, whatever program wrote the list.

#include <QString>
#include <QStringList>

namespace Citations {

// The programs and databases whose lists are read, told apart by content.
enum class Format {
    Unknown,
    Ris,            // RIS (reference managers, most databases)
    BibTex,         // BibTeX and BibLaTeX
    EndNoteXml,     // EndNote's XML export
    EndNoteTagged,  // EndNote's tagged text (%0 %A %T), as CNKI exports it
    WebOfScience,   // Web of Science plain text (FN / PT / ER)
    Medline,        // PubMed MEDLINE / .nbib
    NoteExpress,    // NoteExpress ({Reference Type}:), as Wanfang and CNKI export it
    CnkiFields,     // CNKI's one field per line (Title-题名:)
    ScopusCsv,      // Scopus CSV
};
// The format's name as the user reads it ("RIS", "知网字段格式", ...).
QString formatName(Format format);

enum class Kind { Article, ConferencePaper, Book, BookChapter, Other };

struct Record {
    QString title;
    QStringList authors;    // as the record lists them, in its order
    Kind kind = Kind::Other;
    QString container;      // the journal, the proceedings or the publisher
    int year = 0;           // 0: not given
    int month = 0;          // 1-12, 0: not given
    QString doi;            // without a resolver's address in front
    QString issn;
    QString isbn;
    QString volume;
    QString number;         // the number within the volume (期), as BibTeX names it
    QString pages;
    QString funding;        // the funding text as the record words it
    Format format = Format::Unknown;
    int line = 0;           // the line of the file where the record starts (from 1)
};

}  // namespace Citations
