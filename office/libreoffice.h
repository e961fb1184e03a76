#pragma once
// The LibreOffice backend: our own soffice process with a private profile,
// reached over a UNO pipe. One office serves the program for its whole life;
// an office that shows the user a report outlives the program. An office
// that ends (or is ended for not answering) is reaped at once and replaced by
// a fresh one at the next document. One thread at a time uses an office (the
// office's thread during a job, see officejob.h); abort() may come from any
// thread. Two
// implementations, chosen by office/build.cmake: office/uno/ (built with the
// LibreOffice SDK) and office/stub/ (without it, where no office starts).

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
        // Why there is no profile folder (profileDir empty): start() fails
        // with it.
        QString profileUnmade;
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

    // Whether options().program can be run and the program was built with
    // the office (OfficeMissing otherwise).
    bool canStart(Failure *failure) override;
    // Starts the office or reconnects to the one still running on the same
    // profile. False with the failure when none can be reached: OfficeMissing,
    // OfficeNotAnswering (no answer within startTimeoutMs), OfficeCrashed (it
    // ended at once), Cancelled (the job was cancelled meanwhile).
    bool start(Failure *failure);
    // Closes every document without saving and ends the office process; an
    // office that does not answer within 5 s is killed.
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
    // The office process in use (0 when none): started here, or left running
    // on the profile by an earlier run.
    qint64 processId() const;

    std::unique_ptr<WordDocument> openDocument(const QString &path, Failure *failure) override;
    std::unique_ptr<Workbook> newWorkbook(const QString &templatePath, const QString &name,
                                          Failure *failure) override;
    // Kills the office process (and its process group) at once; the calls
    // waiting for it fail with OfficeNotAnswering and why.
    void abort(const QString &why) override;

    // The program's end: the UNO runtime of this process is let go once no
    // office connection is open any more (see programOffice()).
    static void releaseRuntime();

    struct Private;

private:
    // The backend's own helpers reach the connection through it.
    friend struct UnoAccess;
    std::unique_ptr<Private> d;
};

// The office of the running program (a shown profile in the user's data).
// It is let go when the application's event loop ends, or at the latest when
// the application object goes, never by the teardown of the statics.
LibreOffice &programOffice();

}  // namespace Office
