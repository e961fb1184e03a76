// The LibreOffice backend over UNO (the build with the LibreOffice SDK).

#include "unooffice_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <csignal>
#include <future>
#include <system_error>
#include <memory>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/connection/XConnector.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/frame/XFramesSupplier.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XParagraphCursor.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextRangeCompare.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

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
const char kProgramDir[] = "/usr/lib/libreoffice/program";

QString profileUrl(const QString &dir)
{
    return QUrl::fromLocalFile(QDir(dir).absolutePath()).toString(QUrl::FullyEncoded);
}

// Running, and not a zombie that only waits to be reaped.
bool processAlive(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(')');
    return end < 0 || line.mid(end + 2, 1) != "Z";
}


// The UNO side of this process: its component context and how many bridges
// to an office are open. It lives on the heap and is never destroyed with the
// statics. The UNO libraries loaded at run time (the C++ bridge and the URP
// bridge among them) tear down their own statics at exit before ours, and a
// reference released after that calls into code that is gone: the process
// then ends in a segmentation fault. Everything is let go in order before
// (LibreOffice::disconnect, endUno); what a program never let go is left to
// the end of the process, never released by a destructor of a static.
struct UnoRuntime {
    Reference<uno::XComponentContext> context;
    int bridges = 0;
};

UnoRuntime &uno()
{
    static UnoRuntime *runtime = new UnoRuntime;
    return *runtime;
}

// The component context of this process, made at its first use (and again
// after endUno).
Reference<uno::XComponentContext> localContext(QString *error)
{
    UnoRuntime &rt = uno();
    if (!rt.context.is()) {
        try {
            rtl::Bootstrap::set(
                OUString::createFromAscii("URE_BOOTSTRAP"),
                ou(QStringLiteral("vnd.sun.star.pathname:%1/fundamentalrc").arg(QLatin1String(kProgramDir))));
            rt.context = cppu::defaultBootstrap_InitialComponentContext();
        } catch (const uno::Exception &e) {
            if (error)
                *error = QStringLiteral("无法初始化 LibreOffice 的连接组件：%1").arg(describe(e));
        }
    }
    return rt.context;
}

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

// Disposes the component context once no bridge is open any more.
void endUno()
{
    UnoRuntime &rt = uno();
    if (rt.bridges > 0 || !rt.context.is())
        return;
    try {
        Reference<lang::XComponent> component(rt.context, UNO_QUERY);
        if (component.is())
            component->dispose();
    } catch (const uno::Exception &) {
    }
    rt.context.clear();
}

class LoWordDocument;
}  // namespace

struct LibreOffice::Private {
    Options options;
    qint64 pid = 0;       // the office's process (group leader)
    bool ownChild = false; // started by this process: reap it with waitpid
    QString pipe;
    Reference<lang::XComponent> bridge;  // our bridge to the office; disposed last
    bool letGo = false;  // disconnected on purpose from an office that answered
    Reference<uno::XComponentContext> remote;
    Reference<frame::XDesktop2> desktop;
    Reference<lang::XComponent> lastLoaded;
    // The report document open for typing, if any (it clears the link when it
    // goes): what it typed is handed over before the document is stored.
    std::shared_ptr<LoWordDocument *> openReport = std::make_shared<LoWordDocument *>(nullptr);

    QString stateFile() const { return QDir(options.profileDir).filePath(QStringLiteral("lintora-office")); }

    bool childExited(int *code)
    {
        if (!ownChild || pid <= 0)
            return !processAlive(pid);
        int status = 0;
        const pid_t r = ::waitpid(pid_t(pid), &status, WNOHANG);
        if (r == 0)
            return false;
        if (r == pid_t(pid)) {
            ownChild = false;
            if (code)
                *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return true;
    }

    void killGroup()
    {
        if (pid <= 0)
            return;
        ::kill(-pid_t(pid), SIGKILL);
        ::kill(pid_t(pid), SIGKILL);
        if (ownChild)
            ::waitpid(pid_t(pid), nullptr, 0);
        ownChild = false;
        pid = 0;
    }

    bool launch(QString *error)
    {
        pipe = QStringLiteral("lintora_%1_%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(QRandomGenerator::global()->generate64(), 0, 16);
        QStringList args{options.program,
                         QStringLiteral("-env:UserInstallation=") + profileUrl(options.profileDir),
                         QStringLiteral("--invisible"),
                         QStringLiteral("--norestore"),
                         QStringLiteral("--nologo"),
                         QStringLiteral("--nodefault"),
                         QStringLiteral("--nolockcheck"),
                         QStringLiteral("--nofirststartwizard"),
                         QStringLiteral("--accept=pipe,name=%1;urp;").arg(pipe)};
        if (options.headless)
            args << QStringLiteral("--headless");
        // Everything the child needs is made before the fork.
        QVector<QByteArray> bytes;
        for (const QString &a : args)
            bytes << QFile::encodeName(a);
        QVector<char *> argv;
        for (QByteArray &b : bytes)
            argv << b.data();
        argv << nullptr;
        // As the office's own start script does.
        qputenv("SAL_ENABLE_FILE_LOCKING", "1");
        const bool endWithClient = options.endWithClient;
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child < 0) {
            *error = QStringLiteral("无法启动 LibreOffice：%1").arg(QString::fromLocal8Bit(::strerror(errno)));
            return false;
        }
        if (child == 0) {
            ::setsid();  // its own process group and session
            if (endWithClient) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit(1);
            }
            const int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        pid = child;
        ownChild = true;
        QFile state(stateFile());
        if (state.open(QIODevice::WriteOnly | QIODevice::Truncate))
            state.write(QStringLiteral("%1\n%2\n").arg(pid).arg(pipe).toUtf8());
        return true;
    }

    // The bridge is made here, not by a URL resolver, so that it is ours to
    // dispose.
    bool tryConnect(const Reference<uno::XComponentContext> &local)
    {
        releaseConnection();
        Reference<lang::XComponent> made;
        try {
            Reference<connection::XConnection> link = connection::Connector::create(local)->connect(
                ou(QStringLiteral("pipe,name=%1").arg(pipe)));
            Reference<bridge::XBridge> b = bridge::BridgeFactory::create(local)->createBridge(
                OUString(), OUString::createFromAscii("urp"), link, Reference<bridge::XInstanceProvider>());
            made.set(b, UNO_QUERY_THROW);
            ++uno().bridges;
            bridge = made;
            Reference<uno::XComponentContext> ctx(
                b->getInstance(OUString::createFromAscii("StarOffice.ComponentContext")), UNO_QUERY_THROW);
            desktop = frame::Desktop::create(ctx);
            remote = ctx;
            letGo = false;
            return true;
        } catch (const uno::Exception &) {
            releaseConnection();
            return false;
        }
    }

    bool alive()
    {
        if (!desktop.is())
            return false;
        try {
            desktop->getComponents();
            return true;
        } catch (const uno::Exception &) {
            releaseConnection();
            return false;
        }
    }

    // Every reference into the office first, then the bridge: nothing of the
    // connection is left behind (the office itself runs on).
    void releaseConnection()
    {
        try {
            lastLoaded.clear();
            desktop.clear();
            remote.clear();
        } catch (...) {
        }
        if (bridge.is()) {
            try {
                bridge->dispose();
            } catch (...) {
            }
            bridge.clear();
            --uno().bridges;
        }
    }
};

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

qint64 LibreOffice::processId() const { return d->pid; }

const LibreOffice::Options &LibreOffice::options() const { return d->options; }

bool LibreOffice::start(QString *error)
{
    if (d->alive())
        return true;
    if (!QFileInfo(d->options.program).isExecutable()) {
        *error = QStringLiteral("没有找到 LibreOffice（%1），请先安装 LibreOffice。").arg(d->options.program);
        return false;
    }
    Reference<uno::XComponentContext> local = localContext(error);
    if (!local.is())
        return false;
    QDir().mkpath(d->options.profileDir);

    // An office left running on this profile (by an earlier run of the
    // program, perhaps still showing a report) is used again if it answers,
    // and ended if it does not: a second office on one profile would only
    // hand its work over to it.
    if (d->pid == 0) {
        QFile state(d->stateFile());
        if (state.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromUtf8(state.readAll()).split(QLatin1Char('\n'));
            const qint64 oldPid = lines.value(0).toLongLong();
            const QString oldPipe = lines.value(1);
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(oldPid));
            const bool ours = processAlive(oldPid) && cmdline.open(QIODevice::ReadOnly)
                && cmdline.readAll().contains(QFile::encodeName(profileUrl(d->options.profileDir)));
            if (ours) {
                d->pid = oldPid;
                d->ownChild = false;
                d->pipe = oldPipe;
                for (int i = 0; i < 10; ++i) {
                    if (d->tryConnect(local))
                        return true;
                    QThread::msleep(200);
                }
                d->killGroup();
            }
        }
    } else if (!processAlive(d->pid) || d->childExited(nullptr)) {
        d->pid = 0;
    } else if (d->letGo && d->tryConnect(local)) {
        return true;  // let go of by disconnect(), and still there
    } else {
        d->killGroup();  // running but not answering
    }

    QElapsedTimer timer;
    timer.start();
    int starts = 0;
    while (true) {
        if (d->pid == 0) {
            if (++starts > 3) {
                *error = QStringLiteral("LibreOffice 多次启动后仍未响应。");
                return false;
            }
            if (!d->launch(error))
                return false;
        }
        if (d->tryConnect(local))
            return true;
        int code = 0;
        if (d->childExited(&code)) {
            d->pid = 0;
            // A new profile's first start ends with 81 and asks to be started again.
            if (code != 81) {
                *error = QStringLiteral("LibreOffice 启动后立即退出（退出码 %1）。").arg(code);
                return false;
            }
            continue;
        }
        if (timer.elapsed() > d->options.startTimeoutMs) {
            d->killGroup();
            *error = QStringLiteral("LibreOffice 在 %1 秒内没有响应，已停止等待。")
                         .arg(d->options.startTimeoutMs / 1000);
            return false;
        }
        QThread::msleep(100);
    }
}

void LibreOffice::shutdown()
{
    d->lastLoaded.clear();
    if (d->alive()) {
        try {
            Reference<container::XEnumeration> e = d->desktop->getComponents()->createEnumeration();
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
            d->desktop->terminate();
        } catch (const uno::Exception &) {
        }
    }
    d->releaseConnection();
    if (d->pid > 0) {
        for (int i = 0; i < 100 && !d->childExited(nullptr); ++i)
            QThread::msleep(100);
        d->killGroup();
    }
    QFile::remove(d->stateFile());
}

namespace {

bool showComponent(const Reference<lang::XComponent> &comp, QString *error)
{
    try {
        Reference<frame::XModel> model(comp, UNO_QUERY_THROW);
        Reference<awt::XWindow> window = model->getCurrentController()->getFrame()->getContainerWindow();
        window->setVisible(true);
        Reference<awt::XTopWindow> top(window, UNO_QUERY);
        if (top.is())
            top->toFront();
        return true;
    } catch (const uno::Exception &e) {
        *error = describe(e);
        return false;
    }
}

// The texts typed into a report are gathered per bookmark and reach the
// office in one insertion per bookmark when the document is shown or stored:
// a report types thousands of short texts, and each call over the UNO pipe
// costs a round trip. What lands in the document is the same as typing them
// one by one: every text typed after a move to a bookmark goes in front of
// what was typed there before, and a text goes on behind the previous one
// when no move came between.
//
// The bookmarks are filled in the order they were first visited, which for
// the report is the document's order from front to back: the office lays the
// document out as the texts arrive and each insertion then moves only what
// follows it (filling from the back was three times slower). The office's
// layout is left running, not locked: locked, the whole filled document was
// laid out at once before it could show, which took longer than laying it out
// insertion by insertion and finishing in the background once shown.
class LoWordDocument : public WordDocument
{
public:
    LoWordDocument(Reference<lang::XComponent> comp, std::shared_ptr<LoWordDocument *> slot)
        : m_comp(std::move(comp)), m_slot(std::move(slot))
    {
        *m_slot = this;
        try {
            Reference<text::XBookmarksSupplier> supplier(m_comp, UNO_QUERY);
            if (supplier.is()) {
                m_bookmarks = supplier->getBookmarks();
                const Sequence<OUString> names = m_bookmarks->getElementNames();
                for (const OUString &name : names)
                    m_names.insert(qs(name));
            }
        } catch (const uno::Exception &) {
            m_bookmarks.clear();
        }
    }
    ~LoWordDocument() override
    {
        if (*m_slot == this)
            *m_slot = nullptr;
        flush();
    }

    bool goTo(const QString &bookmark) override
    {
        m_current = -1;
        if (!m_bookmarks.is() || !m_names.contains(bookmark)) {
            m_error = QStringLiteral("文档中没有书签“%1”。").arg(bookmark);
            return false;
        }
        auto found = m_index.constFind(bookmark);
        if (found == m_index.constEnd()) {
            found = m_index.insert(bookmark, m_pending.size());
            m_pending.append({bookmark, QString()});
        }
        m_current = found.value();
        m_point = 0;  // in front of what was typed there before
        return true;
    }

    bool typeText(const QString &text) override
    {
        if (m_current < 0) {
            m_error = QStringLiteral("没有插入点。");
            return false;
        }
        // Every line break of ours (CR LF, or a lone CR or LF) is kept as one
        // CR until the text reaches the office.
        QString typed;
        typed.reserve(text.size());
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                    ++i;
                typed += QLatin1Char('\r');
            } else {
                typed += c;
            }
        }
        m_pending[m_current].text.insert(m_point, typed);
        m_point += typed.size();
        return true;
    }

    // Hands everything typed so far to the office.
    bool flush()
    {
        m_current = -1;
        QVector<Pending> pending = std::move(m_pending);
        m_pending.clear();
        m_index.clear();
        try {
            for (const Pending &p : pending) {
                if (!p.text.isEmpty())
                    insertAt(p.bookmark, p.text);
            }
            return true;
        } catch (const uno::Exception &e) {
            m_error = describe(e);
            return false;
        }
    }

    bool show() override
    {
        const bool typed = flush();
        return typed && showComponent(m_comp, &m_error);
    }
    void discard() override
    {
        m_pending.clear();
        m_index.clear();
        m_current = -1;
        closeQuietly(m_comp);
    }
    QString lastError() const override { return m_error; }

private:
    struct Pending {
        QString bookmark;
        QString text;  // line breaks as CR
    };

    void insertAt(const QString &bookmark, QString text)
    {
        Reference<text::XTextContent> mark(m_bookmarks->getByName(ou(bookmark)), UNO_QUERY_THROW);
        Reference<text::XTextRange> anchor = mark->getAnchor();
        Reference<text::XText> where = anchor->getText();
        const bool inCell = Reference<table::XCell>(where, UNO_QUERY).is();
        // In a table cell a line break is a line break within the cell (LF to
        // the office); elsewhere a new paragraph (CR).
        if (inCell)
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        where->insertString(anchor->getStart(), ou(text), false);
        // A new paragraph begun exactly at a bookmark takes the bookmark along
        // into it, unlike Word: put it back in front of the text.
        if (!inCell && text.at(0) == QLatin1Char('\r'))
            putMarkBackOneCharacter(mark, where);
    }

    // The bookmark went along into the paragraph begun at it: it belongs at
    // the end of the paragraph before, one character back.
    void putMarkBackOneCharacter(const Reference<text::XTextContent> &oldMark, const Reference<text::XText> &text)
    {
        Reference<container::XNamed> named(oldMark, UNO_QUERY_THROW);
        const OUString name = named->getName();
        Reference<text::XTextCursor> place = text->createTextCursorByRange(oldMark->getAnchor()->getStart());
        if (!place->goLeft(1, false))
            return;
        Reference<lang::XMultiServiceFactory> factory(m_comp, UNO_QUERY_THROW);
        Reference<text::XTextContent> mark(
            factory->createInstance(OUString::createFromAscii("com.sun.star.text.Bookmark")), UNO_QUERY_THROW);
        text->removeTextContent(oldMark);
        Reference<container::XNamed>(mark, UNO_QUERY_THROW)->setName(name);
        text->insertTextContent(Reference<text::XTextRange>(place.get()), mark, false);
    }

    Reference<lang::XComponent> m_comp;
    std::shared_ptr<LoWordDocument *> m_slot;  // the backend's link to the open document
    Reference<container::XNameAccess> m_bookmarks;
    QSet<QString> m_names;
    QVector<Pending> m_pending;  // in the order the bookmarks were first visited
    QHash<QString, int> m_index;
    int m_current = -1;  // the pending text the insertion point is in
    int m_point = 0;     // the insertion point's place in that text
    QString m_error;
};

class LoWorkbook : public Workbook
{
public:
    explicit LoWorkbook(Reference<lang::XComponent> comp) : m_comp(std::move(comp)) {}

    bool setCells(int row, int column, const QVector<QStringList> &block) override
    {
        try {
            Reference<sheet::XSpreadsheetDocument> doc(m_comp, UNO_QUERY_THROW);
            Reference<container::XIndexAccess> sheets(doc->getSheets(), UNO_QUERY_THROW);
            Reference<table::XCellRange> sheet(sheets->getByIndex(0), UNO_QUERY_THROW);
            // Consecutive rows of one length go in one range.
            int first = 0;
            while (first < block.size()) {
                const int width = block.at(first).size();
                int end = first + 1;
                while (end < block.size() && block.at(end).size() == width)
                    ++end;
                if (width > 0) {
                    Sequence<Sequence<Any>> data(end - first);
                    auto *rows = data.getArray();
                    for (int r = first; r < end; ++r) {
                        Sequence<Any> cells(width);
                        auto *out = cells.getArray();
                        for (int c = 0; c < width; ++c)
                            out[c] <<= ou(block.at(r).at(c));
                        rows[r - first] = cells;
                    }
                    Reference<sheet::XCellRangeData> range(
                        sheet->getCellRangeByPosition(column - 1, row - 1 + first, column - 1 + width - 1,
                                                      row - 1 + end - 1),
                        UNO_QUERY_THROW);
                    range->setDataArray(data);
                }
                first = end;
            }
            return true;
        } catch (const uno::Exception &e) {
            m_error = describe(e);
            return false;
        }
    }

    bool show() override { return showComponent(m_comp, &m_error); }
    void discard() override { closeQuietly(m_comp); }
    QString lastError() const override { return m_error; }

private:
    Reference<lang::XComponent> m_comp;
    QString m_error;
};

}  // namespace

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

std::unique_ptr<WordDocument> LibreOffice::openDocument(const QString &path, QString *error)
{
    if (!start(error))
        return nullptr;
    // A lock file beside the report is left from an office that ended
    // without closing it; the report was just written anew, so it is stale.
    const QFileInfo info(path);
    QFile::remove(info.absoluteDir().filePath(QStringLiteral(".~lock.%1#").arg(info.fileName())));
    try {
        Sequence<beans::PropertyValue> args = props({prop("Hidden", Any(true)),
                                            prop("MacroExecutionMode", Any(sal_Int16(0)))});
        Reference<lang::XComponent> comp = load(d->desktop, fileUrl(path), args);
        if (!comp.is() || !Reference<text::XBookmarksSupplier>(comp, UNO_QUERY).is()) {
            closeQuietly(comp);
            *error = QStringLiteral("LibreOffice 无法把“%1”作为文字文档打开。").arg(QDir::toNativeSeparators(path));
            return nullptr;
        }
        d->lastLoaded = comp;
        return std::make_unique<LoWordDocument>(comp, d->openReport);
    } catch (const uno::Exception &e) {
        *error = describe(e);
        return nullptr;
    }
}

std::unique_ptr<Workbook> LibreOffice::newWorkbook(const QString &templatePath, QString *error)
{
    if (!start(error))
        return nullptr;
    try {
        Sequence<beans::PropertyValue> args = props({prop("Hidden", Any(true)), prop("AsTemplate", Any(true)),
                                            prop("MacroExecutionMode", Any(sal_Int16(0)))});
        Reference<lang::XComponent> comp = load(d->desktop, fileUrl(templatePath), args);
        if (!comp.is() || !Reference<sheet::XSpreadsheetDocument>(comp, UNO_QUERY).is()) {
            closeQuietly(comp);
            *error = QStringLiteral("LibreOffice 无法把“%1”作为电子表格打开。")
                         .arg(QDir::toNativeSeparators(templatePath));
            return nullptr;
        }
        d->lastLoaded = comp;
        return std::make_unique<LoWorkbook>(comp);
    } catch (const uno::Exception &e) {
        *error = describe(e);
        return nullptr;
    }
}

void LibreOffice::releaseRuntime()
{
    endUno();
}

Reference<frame::XDesktop2> UnoAccess::desktop(LibreOffice &office, QString *error)
{
    if (!office.start(error))
        return {};
    return office.d->desktop;
}

Reference<lang::XComponent> UnoAccess::lastLoaded(LibreOffice &office)
{
    return office.d->lastLoaded;
}

bool UnoAccess::flushOpenReport(LibreOffice &office, QString *error)
{
    LoWordDocument *report = *office.d->openReport;
    if (report && !report->flush()) {
        *error = report->lastError();
        return false;
    }
    return true;
}

}  // namespace Office
