#pragma once
// Inside the LibreOffice backend: this process's side of UNO, and the
// backend's hold on one office (its process and the bridge to it).

#include "unodocuments_p.h"

#include <QDir>
#include <QMutex>

#include <memory>

namespace Office {

namespace Uno {

// The component context of this process, made at its first use (and again
// after endUno).
Reference<uno::XComponentContext> localContext(Failure *failure);
// Disposes the component context once no bridge is open any more.
void endUno();

}  // namespace Uno

struct LibreOffice::Private {
    Options options;
    QMutex processLock;  // abort() reads process from another thread
    std::shared_ptr<Uno::Process> process;  // the office's process (group leader)
    QString pipe;
    Reference<lang::XComponent> bridge;  // our bridge to the office; disposed last
    bool letGo = false;  // disconnected on purpose from an office that answered
    Reference<uno::XComponentContext> remote;
    Reference<frame::XDesktop2> desktop;
    Reference<lang::XComponent> lastLoaded;
    // The report document open for typing, if any (it clears the link when it
    // goes): what it typed is handed over before the document is stored.
    std::shared_ptr<Uno::LoWordDocument *> openReport = std::make_shared<Uno::LoWordDocument *>(nullptr);

    QString stateFile() const { return QDir(options.profileDir).filePath(QStringLiteral("lintora-office")); }

    std::shared_ptr<Uno::Process> current()
    {
        QMutexLocker lock(&processLock);
        return process;
    }
    void setProcess(std::shared_ptr<Uno::Process> p)
    {
        QMutexLocker lock(&processLock);
        process = std::move(p);
    }

    // Ends the office process at once (reaped when it was ours).
    void killGroup();
    // Starts a new office on the profile, to be reached over a new pipe.
    bool launch(Failure *failure);
    // Connects to the office on the pipe; false when it does not answer (yet).
    bool tryConnect(const Reference<uno::XComponentContext> &local);
    // Connected and answering.
    bool alive();
    // Every reference into the office first, then the bridge: nothing of the
    // connection is left behind (the office itself runs on).
    void releaseConnection();

    // An office left running on this profile (by an earlier run of the
    // program, perhaps still showing a report) is used again if it answers,
    // and ended if it does not: a second office on one profile would only
    // hand its work over to it. True when connected to it.
    bool reachLeftOffice(const Reference<uno::XComponentContext> &local);
    // Starts offices (a new profile's first start asks for a second) until
    // one answers, the job is cancelled, or the time is up.
    bool launchUntilAnswering(const Reference<uno::XComponentContext> &local, Failure *failure);
};

}  // namespace Office
