// The LibreOffice backend over UNO (the build with the LibreOffice SDK): the
// backend's own calls, starting and leaving the office and loading its
// documents. The rest of the backend lies beside: the office's process
// (unoprocess), its profile (unoprofile), the connection to it
// (unoconnection), the Word document (unoworddocument) and the workbook
// (unoworkbook).

#include "unoconnection_p.h"

#include "unoprofile_p.h"
#include "office/officejob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <chrono>
#include <future>
#include <system_error>

#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/frame/XFramesSupplier.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>

namespace Office {

namespace Uno {

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

beans::PropertyValue prop(const char *name, const Any &value)
{
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

Sequence<beans::PropertyValue> props(const QVector<beans::PropertyValue> &list)
{
    Sequence<beans::PropertyValue> seq(list.size());
    for (int i = 0; i < list.size(); ++i)
        seq.getArray()[i] = list.at(i);
    return seq;
}

QString describe(const uno::Exception &e)
{
    const QString message = qs(e.Message);
    return message.isEmpty() ? QStringLiteral("LibreOffice 未能完成操作。") : message;
}

Reference<lang::XComponent> load(const Reference<frame::XDesktop2> &desktop, const QString &url,
                                 const Sequence<beans::PropertyValue> &args)
{
    Reference<frame::XComponentLoader> loader(desktop, UNO_QUERY_THROW);
    return loader->loadComponentFromURL(ou(url), OUString::createFromAscii("_blank"), 0, args);
}

void closeQuietly(const Reference<lang::XComponent> &comp)
{
    try {
        Reference<util::XCloseable> c(comp, UNO_QUERY);
        if (c.is())
            c->close(true);
        else if (comp.is())
            comp->dispose();
    } catch (const uno::Exception &) {
    }
}

}  // namespace Uno

using namespace Uno;

namespace {

// Whether the office holds any document or window (the user's, or one
// another run of the program is filling). Errs towards "yes".
bool officeHoldsAnything(const Reference<frame::XDesktop2> &desktop)
{
    try {
        if (desktop->getComponents()->createEnumeration()->hasMoreElements())
            return true;
        Reference<frame::XFramesSupplier> frames(desktop, UNO_QUERY_THROW);
        return frames->getFrames()->getCount() > 0;
    } catch (const uno::Exception &) {
        return true;
    }
}

// Closes every document of the office unsaved and asks it to end; never
// throws.
void closeEverything(const Reference<frame::XDesktop2> &desktop)
{
    try {
        Reference<container::XEnumeration> e = desktop->getComponents()->createEnumeration();
        QVector<Reference<util::XCloseable>> docs;
        while (e->hasMoreElements())
            docs << Reference<util::XCloseable>(e->nextElement(), UNO_QUERY);
        for (auto &doc : docs) {
            if (!doc.is())
                continue;
            Reference<util::XModifiable> mod(doc, UNO_QUERY);
            if (mod.is())
                mod->setModified(false);
            doc->close(true);
        }
        desktop->terminate();
    } catch (const uno::Exception &) {
    }
}

}  // namespace

LibreOffice::LibreOffice(Options options) : d(std::make_unique<Private>())
{
    d->options = std::move(options);
}

LibreOffice::~LibreOffice()
{
    disconnect();  // the office runs on
}

bool LibreOffice::available()
{
    return QFileInfo(QStringLiteral("/usr/lib/libreoffice/program/soffice.bin")).isExecutable();
}

qint64 LibreOffice::processId() const
{
    const std::shared_ptr<Process> p = d->current();
    return p ? p->pid() : 0;
}

const LibreOffice::Options &LibreOffice::options() const { return d->options; }

bool LibreOffice::canStart(Failure *failure)
{
    const QFileInfo program(d->options.program);
    if (!program.isFile() || !program.isExecutable())
        return Failure::set(failure, Failure::OfficeMissing,
                            QStringLiteral("没有找到 LibreOffice（%1），请先安装 LibreOffice。")
                                .arg(QDir::toNativeSeparators(d->options.program)));
    return true;
}

bool LibreOffice::start(Failure *failure)
{
    const bool answering = d->alive();
    if (const std::shared_ptr<Process> p = d->current()) {
        // Ended for not answering while nothing else waited for it (the
        // question whether it is alive took it quietly): the job that asks
        // fails; the next one starts a fresh office.
        const QString why = p->takeAbortedWhy();
        if (!why.isEmpty()) {
            d->releaseConnection();
            d->killGroup();
            return Failure::set(failure, Failure::OfficeNotAnswering, why);
        }
    }
    if (answering)
        return true;
    if (!canStart(failure))
        return false;
    if (d->options.profileDir.isEmpty())
        return Failure::set(failure, Failure::FileSystem,
                            d->options.profileUnmade.isEmpty() ? QStringLiteral("没有 LibreOffice 的配置文件夹。")
                                                               : d->options.profileUnmade);
    Reference<uno::XComponentContext> local = localContext(failure);
    if (!local.is())
        return false;
    QDir().mkpath(d->options.profileDir);

    // An office left running on this profile is used again if it answers.
    if (d->reachLeftOffice(local))
        return true;

    // A new office writes its profile as it starts; on a full disk it
    // never answers. Said at once, with the folder.
    if (profileDiskFull(d->options.profileDir, failure))
        return false;

    const QString before = Job::currentStep();
    Job::step(QStringLiteral("启动 LibreOffice…"));
    const bool started = d->launchUntilAnswering(local, failure);
    if (started && !before.isEmpty())
        Job::step(before);
    return started;
}

void LibreOffice::shutdown()
{
    d->lastLoaded.clear();
    if (d->desktop.is()) {
        // Asked on a thread of its own, as leave() asks: an office that does
        // not answer in time is ended at once, which ends the question.
        Reference<frame::XDesktop2> desktop = d->desktop;
        std::future<void> closing;
        try {
            closing = std::async(std::launch::async, [desktop] { closeEverything(desktop); });
        } catch (const std::system_error &) {
        }
        if (!closing.valid() || closing.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            d->killGroup();
            d->releaseConnection();
        }
        if (closing.valid())
            closing.wait();
    }
    d->releaseConnection();
    if (const std::shared_ptr<Process> p = d->current()) {
        p->waitEnded(10000);
        d->killGroup();
    }
    QFile::remove(d->stateFile());
}

void LibreOffice::abort(const QString &why)
{
    if (const std::shared_ptr<Process> p = d->current())
        p->abort(why);
}

void LibreOffice::disconnect()
{
    // A report still open for typing hands over what was typed first.
    if (LoWordDocument *report = *d->openReport)
        report->flush();
    d->letGo = d->letGo || d->desktop.is();
    d->releaseConnection();
}

void LibreOffice::leave()
{
    if (d->desktop.is()) {
        // Asked on a thread of its own and not waited for long: an office
        // that does not answer must not keep the program from ending. It is
        // then let go of as one that may hold the user's document; disposing
        // the bridge ends the question still waiting for its answer.
        Reference<frame::XDesktop2> desktop = d->desktop;
        std::future<bool> holds;
        try {
            holds = std::async(std::launch::async, [desktop] { return officeHoldsAnything(desktop); });
        } catch (const std::system_error &) {
            disconnect();  // no thread to ask with: the office runs on
            return;
        }
        if (holds.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
            if (holds.get())
                disconnect();
            else
                shutdown();
            return;
        }
        d->letGo = false;  // not answering: never waited for again
        d->releaseConnection();
        holds.wait();
        return;
    }
    disconnect();
}

std::unique_ptr<WordDocument> LibreOffice::openDocument(const QString &path, Failure *failure)
{
    if (!start(failure))
        return nullptr;
    // A lock file beside the document left by our own office, which ended
    // without closing it, is stale; one of another user's or another office
    // (which may have the document open now) stays.
    removeOwnStaleLock(path, d->options.profileDir);
    const QString refused = QStringLiteral("LibreOffice 无法把“%1”作为文字文档打开").arg(QDir::toNativeSeparators(path));
    const std::shared_ptr<Process> process = d->current();
    try {
        Sequence<beans::PropertyValue> args = props({prop("Hidden", Any(true)),
                                            prop("MacroExecutionMode", Any(sal_Int16(0)))});
        Reference<lang::XComponent> comp = load(d->desktop, fileUrl(path), args);
        if (!comp.is() || !Reference<text::XBookmarksSupplier>(comp, UNO_QUERY).is()) {
            closeQuietly(comp);
            Failure::set(failure, Failure::Office, refused + QStringLiteral("。"));
            return nullptr;
        }
        d->lastLoaded = comp;
        return std::make_unique<LoWordDocument>(comp, d->openReport, process, d->options.profileDir);
    } catch (const uno::Exception &) {
        if (failure)
            *failure = currentFailure(process, refused);
        return nullptr;
    }
}

std::unique_ptr<Workbook> LibreOffice::newWorkbook(const QString &templatePath, const QString &name,
                                                 Failure *failure)
{
    if (!start(failure))
        return nullptr;
    const QString refused =
        QStringLiteral("LibreOffice 无法把“%1”作为电子表格打开").arg(QDir::toNativeSeparators(templatePath));
    const std::shared_ptr<Process> process = d->current();
    try {
        QVector<beans::PropertyValue> list{prop("Hidden", Any(true)), prop("AsTemplate", Any(true)),
                                           prop("MacroExecutionMode", Any(sal_Int16(0)))};
        const QString fileName = workbookFileName(name);
        if (!fileName.isEmpty()) {
            list << prop("SuggestedSaveAsName", Any(ou(fileName + QStringLiteral(".xls"))));
        }
        saveWorkbooksAsExcel(d->remote);
        Reference<lang::XComponent> comp = load(d->desktop, fileUrl(templatePath), props(list));
        if (!comp.is() || !Reference<sheet::XSpreadsheetDocument>(comp, UNO_QUERY).is()) {
            closeQuietly(comp);
            Failure::set(failure, Failure::Office, refused + QStringLiteral("。"));
            return nullptr;
        }
        d->lastLoaded = comp;
        return std::make_unique<LoWorkbook>(comp, process);
    } catch (const uno::Exception &) {
        if (failure)
            *failure = currentFailure(process, refused);
        return nullptr;
    }
}

void LibreOffice::releaseRuntime()
{
    endUno();
}

Reference<frame::XDesktop2> UnoAccess::desktop(LibreOffice &office, Failure *failure)
{
    if (!office.start(failure))
        return {};
    return office.d->desktop;
}

Reference<uno::XComponentContext> UnoAccess::context(LibreOffice &office)
{
    return office.d->remote;
}

Reference<lang::XComponent> UnoAccess::lastLoaded(LibreOffice &office)
{
    return office.d->lastLoaded;
}

bool UnoAccess::flushOpenReport(LibreOffice &office, Failure *failure)
{
    LoWordDocument *report = *office.d->openReport;
    if (report && !report->flush()) {
        if (failure)
            *failure = report->lastFailure();
        return false;
    }
    return true;
}

}  // namespace Office
