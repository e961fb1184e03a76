#pragma once
// The LibreOffice backend: our own soffice process with a private profile,
// reached over a UNO pipe. One office serves the program for its whole life;
// an office that shows the user a report outlives the program.

#include "officedocuments.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace Office {

class LibreOffice : public Backend
{
public:
    struct Options {
        QString profileDir;  // the private profile (made when missing)
        bool headless = false;
        // The office ends when the process that started it ends (for tests);
        // otherwise it runs on, showing the user's documents.
        bool endWithClient = false;
        QString program = QStringLiteral("/usr/lib/libreoffice/program/soffice.bin");
        int startTimeoutMs = 60000;
    };

    explicit LibreOffice(Options options);
    // Disconnects and lets the office run on (it may show the user a
    // document); see shutdown() and leave().
    ~LibreOffice() override;
    LibreOffice(const LibreOffice &) = delete;
    LibreOffice &operator=(const LibreOffice &) = delete;

    // Whether this machine has the office and the program was built with it.
    static bool available();

    // Starts the office or reconnects to the one still running on the same
    // profile. False with a Chinese message when none can be reached.
    bool start(QString *error);
    // Closes every document without saving and ends the office process.
    void shutdown();
    // Lets go of the office: every reference into it is released and the
    // bridge disposed, in that order; the office runs on. start() connects
    // again.
    void disconnect();
    // The program's end: an office that holds a document (the user's report
    // or workbook) runs on with it, one that holds nothing is ended; either
    // way nothing of the connection is left behind.
    void leave();
    const Options &options() const;
    // The process started here (0 when none).
    qint64 processId() const;

    std::unique_ptr<WordDocument> openDocument(const QString &path, QString *error) override;
    std::unique_ptr<Workbook> newWorkbook(const QString &templatePath, QString *error) override;

    // Stores the document or workbook last loaded here to path (Word 97 for
    // .doc, Excel 97 for .xls, UTF-8 text for .txt), leaving it open.
    bool storeLastLoaded(const QString &path, QString *error);
    // Where the document last loaded here would be saved (empty for a new
    // workbook) and whether it holds unsaved changes.
    bool lastLoadedState(QString *location, bool *modified, QString *error);

    // Reading a stored file back, for checks:
    // the bookmarks of a text document, each with whether it is collapsed;
    struct Bookmark {
        QString name;
        bool collapsed = false;
        QString textBehind;  // from the bookmark to the end of its cell or paragraph
    };
    bool readBookmarks(const QString &path, QVector<Bookmark> *bookmarks, QString *error);
    // the cells of sheet 1, rows x columns from A1, with whether each holds text.
    struct Cell {
        QString text;
        bool isText = false;
        bool isEmpty = true;
    };
    bool readCells(const QString &path, int rows, int columns, QVector<QVector<Cell>> *cells,
                   QString *error);

    struct Private;

private:
    std::unique_ptr<Private> d;
};

// The office of the running program (a shown profile in the user's data).
// It is let go when the application's event loop ends, or at the latest when
// the application object goes, never by the teardown of the statics.
LibreOffice &programOffice();

}  // namespace Office
