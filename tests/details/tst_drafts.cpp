// Drafts: what the user typed in an entry window or the summary entry and did
// not confirm survives the window's closing and a killed program (this same
// program, started with --type, killed with SIGKILL once it has typed), is
// offered back once when the window opens next, and is gone once confirmed,
// redone or declined. A full disk never costs the draft kept before; a draft
// that cannot be written is said before the window closes; a program's live
// draft is never offered to another program on the same database; input
// confirmed is never offered again, also when its draft could not be
// removed; a draft of any size the program wrote is offered.

#include "common/datahome.h"
#include "common/dialoganswerer.h"
#include "common/files.h"
#include "common/fixture.h"
#include "common/widgets.h"
#include "details/entryform.h"
#include "shell/appsetup.h"
#include "shell/mdifrmdsk.h"
#include "shell/userstate.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const QString kQuestion = QStringLiteral("上次未确认的输入已保留，是否恢复？");

struct DraftCase {
    QString cls;
    QString add;
    QStringList typed;  // control, text, ...
};

const QVector<DraftCase> &cases()
{
    static const QVector<DraftCase> v{
        {"FrmTjry", "CmdTjxry", {"TxtXmbh", "2003-01", "TxtRyxm", "张 三", "CmbDw", "自定单位"}},
        {"FrmTjcg", "CmdTjxcg", {"TxtXmbh", "2003-01", "TxtCgmc", "黄土高原", "TxtJdn", "20045"}},
        {"FrmTjlwz", "CmdTjxlwz", {"TxtXmbh", "2003-01", "CmbKwjb", "源期刊", "TxtFby", "03"}},
        {"FrmTjhx", "CmdTjxhx", {"TxtXmbh", "2003-01", "TxtHxjf", "12.5万元"}},
        {"FrmTjxm", "CmdTjxxm",
         {"TxtXmbh", "2003-01", "CmbSzdw", "某某大学", "TxtSjzc", "3.5", "TxtDwsh", "第一行\n第二行"}},
    };
    return v;
}

const DraftCase &caseOf(const QString &cls)
{
    for (const DraftCase &c : cases())
        if (c.cls == cls)
            return c;
    qFatal("no such case");
}

std::unique_ptr<QWidget> makeWindow(const QString &cls, const AppPaths &paths)
{
    WindowRegistry r;
    registerDetailWindows(r);
    registerProjectWindows(r);
    return std::unique_ptr<QWidget>(r.create(cls, paths));
}

void typeAll(QWidget *w, const DraftCase &c)
{
    for (int i = 0; i + 1 < c.typed.size(); i += 2)
        type(w, c.typed.at(i), c.typed.at(i + 1));
}

// Opens the window; answers the draft question with answer (NoButton: no
// question is expected) and checks the question.
std::unique_ptr<QWidget> open(const QString &cls, const AppPaths &paths, QMessageBox::StandardButton answerWith)
{
    DialogAnswerer answer;
    if (answerWith != QMessageBox::NoButton)
        answer.push(DialogAnswerer::button(answerWith));
    auto w = makeWindow(cls, paths);
    w->show();
    if (answerWith != QMessageBox::NoButton) {
        if (!answer.waitUntilAnswered())
            qWarning("the draft question was not asked");
    } else {
        QTest::qWait(30);
    }
    const int expected = answerWith != QMessageBox::NoButton ? 1 : 0;
    if (answer.seen().size() != expected) {
        QTest::qFail(qPrintable(QStringLiteral("%1 dialogs, expected %2").arg(answer.seen().size()).arg(expected)),
                     __FILE__, __LINE__);
        return nullptr;
    }
    if (expected == 1) {
        const SeenDialog &seen = answer.seen().at(0);
        if (seen.text != kQuestion || seen.buttons != (QMessageBox::Yes | QMessageBox::No)
            || seen.title != QStringLiteral("Lintora")) {
            QTest::qFail(qPrintable("not the draft question: " + seen.text), __FILE__, __LINE__);
            return nullptr;
        }
    }
    return w;
}

// Opens the window (no draft question expected) and starts a new entry,
// typing the case's values unless told not to.
std::unique_ptr<QWidget> startEntry(const QString &cls, const AppPaths &paths, bool typeTheCase = true)
{
    auto w = open(cls, paths, QMessageBox::NoButton);
    if (!w)
        return nullptr;
    click(w.get(), caseOf(cls).add);
    if (typeTheCase)
        typeAll(w.get(), caseOf(cls));
    return w;
}

bool showsTyped(QWidget *w, const DraftCase &c)
{
    for (int i = 0; i + 1 < c.typed.size(); i += 2)
        if (shown(w, c.typed.at(i)) != c.typed.at(i + 1)) {
            qWarning("%s shows %s", qPrintable(c.typed.at(i)), qPrintable(shown(w, c.typed.at(i))));
            return false;
        }
    return true;
}

bool entering(QWidget *w, const DraftCase &c)
{
    return !button(w, c.add)->isEnabled() && button(w, "CmdQrsr")->isEnabled();
}

void addRows()
{
    QTest::addColumn<QString>("cls");
    for (const DraftCase &c : cases())
        QTest::newRow(qPrintable(c.cls)) << c.cls;
}

// The child: opens the window on the program directory, types, waits until
// the draft had time to be written, says so and waits to be killed.
int typeAndWait(char **argv)
{
    const QString cls = QString::fromLocal8Bit(argv[2]);
    const QString programDir = QString::fromLocal8Bit(argv[3]);
    auto w = makeWindow(cls, AppPaths::forProgramDir(programDir));
    w->show();
    click(w.get(), caseOf(cls).add);
    typeAll(w.get(), caseOf(cls));
    QTest::qWait(EntryForm::kDraftDelayMs + 2000);  // room for a loaded machine
    std::fputs("typed\n", stdout);
    std::fflush(stdout);
    for (;;)
        QTest::qWait(1000);
}


// The child of killedProgramKeepsDraft and twoProgramsKeepTheirOwnDrafts,
// started and waited for until it has typed the case of cls.
bool startTypingChild(QProcess &child, const QString &cls, const QString &programDir)
{
    child.start(QCoreApplication::applicationFilePath(), {"--type", cls, programDir});
    if (!child.waitForStarted())
        return false;
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains("typed\n") && t.elapsed() < 30000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(200);
        out += child.readAllStandardOutput();
    }
    if (!out.contains("typed\n"))
        qWarning("%s", child.readAllStandardError().constData());
    return out.contains("typed\n");
}

// The values a draft file holds (control -> text); empty when it is none.
QHash<QString, QString> draftValues(const QString &path)
{
    QHash<QString, QString> values;
    const QJsonDocument doc = QJsonDocument::fromJson(readFile(path));
    for (const QJsonValue &v : doc.object().value("values").toArray())
        values.insert(v.toArray().at(0).toString(), v.toArray().at(1).toString());
    return values;
}

// A small file system of its own (tmpfs) as the user's data folder, filled
// up on demand: a full disk under the state folder.
class SmallDataHome
{
public:
    SmallDataHome()
    {
        m_old = qgetenv("XDG_DATA_HOME");
        m_mounted = m_dir.isValid()
                    && ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, "size=1m,mode=0700") == 0;
        if (m_mounted)
            qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
    }
    ~SmallDataHome()
    {
        qputenv("XDG_DATA_HOME", m_old);
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Takes every free byte.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(filler()).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        while (::write(fd, "x", 1) > 0) {
        }
        ::close(fd);
        return true;
    }
    void makeRoom() { QFile::remove(filler()); }

private:
    QString filler() const { return m_dir.path() + "/filler"; }
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_mounted = false;
};
}  // namespace

class TestDrafts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void closedWindowKeepsDraftOfferedOnce_data() { addRows(); }
    void closedWindowKeepsDraftOfferedOnce();
    void confirmedOrRedoneLeavesNone_data() { addRows(); }
    void confirmedOrRedoneLeavesNone();
    void nothingTypedNothingKept_data() { addRows(); }
    void nothingTypedNothingKept();
    void killedProgramKeepsDraft_data() { addRows(); }
    void killedProgramKeepsDraft();
    void fullDiskKeepsTheEarlierDraft();
    void unwritableDraftAsksBeforeClosing_data() { addRows(); }
    void unwritableDraftAsksBeforeClosing();
    void programClosingAsksToo();
    void twoProgramsKeepTheirOwnDrafts();
    void confirmedDraftNotRemovedIsNotOffered_data() { addRows(); }
    void confirmedDraftNotRemovedIsNotOffered();
    void draftOfAnySizeOffered();
    void pictureOfTheQuestion();

private:
    std::unique_ptr<PrivateDataHome> m_home;
};

void TestDrafts::initTestCase()
{
    AppSetup::apply(*qApp);
    m_home = std::make_unique<PrivateDataHome>();
}

void TestDrafts::closedWindowKeepsDraftOfferedOnce()
{
    QFETCH(QString, cls);
    const DraftCase &c = caseOf(cls);
    ProgramDir dir;
    {
        auto w = startEntry(cls, dir.paths());
        QVERIFY(w);
        w->close();  // closing asks nothing
    }
    {
        auto w = open(cls, dir.paths(), QMessageBox::Yes);
        QVERIFY(w);
        QVERIFY(showsTyped(w.get(), c));
        QVERIFY(entering(w.get(), c));
        // Taken back but still not confirmed: kept again at the next closing.
        w->close();
    }
    {
        auto w = open(cls, dir.paths(), QMessageBox::No);
        QVERIFY(w);
        for (int i = 0; i + 1 < c.typed.size(); i += 2)
            QCOMPARE(shown(w.get(), c.typed.at(i)), QString());
        QVERIFY(!entering(w.get(), c));
    }
    // Declined: offered no more.
    QVERIFY(open(cls, dir.paths(), QMessageBox::NoButton));
    QCOMPARE(ProgramDir::sqlite(dir.dbPath(), "select (select count(*) from 研究人员)+(select count(*) from 研究成果)"
                                              "+(select count(*) from 论文著)+(select count(*) from 后续项目)"
                                              "+(select count(*) from 项目简表);"),
             QStringLiteral("0"));
}

void TestDrafts::confirmedOrRedoneLeavesNone()
{
    QFETCH(QString, cls);
    ProgramDir dir;
    {
        auto w = startEntry(cls, dir.paths());
        QVERIFY(w);
        if (cls == "FrmTjcg")
            type(w.get(), "TxtJdn", QString());  // a year that passes
        // Written while typing, a moment after the last change.
        QTest::qWait(EntryForm::kDraftDelayMs + 300);
        DialogAnswerer answer;
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        if (cls == "FrmTjcg")
            type(w.get(), "TxtJdn", "2004");
        if (cls == "FrmTjxm") {
            type(w.get(), "Txtxmmc", "名称");
            type(w.get(), "TxtXmfzr", "负责人");
        }
        click(w.get(), "CmdQrsr");
        QVERIFY(answer.waitUntilAnswered());
        QVERIFY2(answer.seen().at(0).text.contains(QStringLiteral("成功添加")), qPrintable(answer.seen().at(0).text));
        w->close();
    }
    QVERIFY(open(cls, dir.paths(), QMessageBox::NoButton));
    {
        auto w = startEntry(cls, dir.paths());
        QVERIFY(w);
        QTest::qWait(EntryForm::kDraftDelayMs + 300);
        click(w.get(), "CmdCxsr");
        w->close();
    }
    // Redone: nothing of it comes back, also not the number a redo keeps.
    QVERIFY(open(cls, dir.paths(), QMessageBox::NoButton));
}

void TestDrafts::nothingTypedNothingKept()
{
    QFETCH(QString, cls);
    ProgramDir dir;
    {
        auto w = startEntry(cls, dir.paths(), false);
        QVERIFY(w);
        // Typed and taken out again: nothing to keep.
        type(w.get(), "TxtXmbh", "2003");
        type(w.get(), "TxtXmbh", QString());
        w->close();
    }
    QVERIFY(open(cls, dir.paths(), QMessageBox::NoButton));
}

void TestDrafts::killedProgramKeepsDraft()
{
    QFETCH(QString, cls);
    const DraftCase &c = caseOf(cls);
    ProgramDir dir;
    QProcess child;
    QVERIFY(startTypingChild(child, cls, dir.dir()));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    auto w = open(cls, dir.paths(), QMessageBox::Yes);
    QVERIFY(w);
    QVERIFY(showsTyped(w.get(), c));
    QVERIFY(entering(w.get(), c));
}

// A full disk under the state folder while typing: the draft written before
// stays whole (never a cut or empty file), the window says before it closes
// that the newer input cannot be kept, and the earlier draft is offered.
void TestDrafts::fullDiskKeepsTheEarlierDraft()
{
    const DraftCase &c = caseOf("FrmTjhx");
    SmallDataHome home;
    if (!home.mounted())
        QSKIP("no tmpfs can be mounted here");
    ProgramDir dir;
    const QString draft = UserState::file(dir.paths(), c.cls, "draft");
    {
        auto w = startEntry(c.cls, dir.paths());
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(!draftValues(draft).isEmpty(), 10000);
        const QByteArray kept = readFile(draft);
        QVERIFY(home.fill());
        type(w.get(), "TxtHxjf", "99万元");
        QTest::qWait(EntryForm::kDraftDelayMs + 500);
        // The earlier draft, byte for byte; nothing half-written beside it.
        QCOMPARE(readFile(draft), kept);
        QCOMPARE(QDir(QFileInfo(draft).path()).entryList(QDir::Files | QDir::Hidden).filter(".json.").size(), 0);

        DialogAnswerer answer;
        answer.push(DialogAnswerer::button(QMessageBox::No));
        QVERIFY(!w->close());
        QVERIFY(answer.waitUntilAnswered());
        QCOMPARE(answer.seen().size(), 1);
        const SeenDialog &asked = answer.seen().at(0);
        QVERIFY2(asked.text.startsWith(QStringLiteral("未确认的输入无法保存：")) && asked.text.endsWith(QStringLiteral("，仍要关闭吗？"))
                     && asked.text.contains(QStringLiteral("磁盘空间不足")),
                 qPrintable(asked.text));
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(asked.defaultButton, QMessageBox::No);
        // 否: the window stays with its input.
        QVERIFY(w->isVisible());
        QCOMPARE(shown(w.get(), "TxtHxjf"), QStringLiteral("99万元"));
        QVERIFY(entering(w.get(), c));
        // 是: it closes.
        answer.push(DialogAnswerer::button(QMessageBox::Yes));
        QVERIFY(w->close());
        QVERIFY(answer.waitUntilAnswered());
        QCOMPARE(answer.seen().size(), 2);
        QCOMPARE(readFile(draft), kept);
    }
    home.makeRoom();
    auto w = open(c.cls, dir.paths(), QMessageBox::Yes);
    QVERIFY(w);
    QVERIFY(showsTyped(w.get(), c));
}

// The state folder a dangling link: no draft can be written, and closing
// the window asks first; 否 keeps the window and what was typed.
void TestDrafts::unwritableDraftAsksBeforeClosing()
{
    QFETCH(QString, cls);
    const DraftCase &c = caseOf(cls);
    ProgramDir dir;
    const QString folder = UserState::folder(dir.paths());
    QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
    QDir(folder).removeRecursively();
    QVERIFY(QFile::link(folder + "-nowhere", folder));
    auto w = startEntry(cls, dir.paths());
    QVERIFY(w);
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::No));
    QVERIFY(!w->close());
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 1);
    QVERIFY2(answer.seen().at(0).text.startsWith(QStringLiteral("未确认的输入无法保存：无法建立文件夹 "))
                 && answer.seen().at(0).text.endsWith(QStringLiteral("，仍要关闭吗？")),
             qPrintable(answer.seen().at(0).text));
    QVERIFY(w->isVisible());
    QVERIFY(showsTyped(w.get(), c));
    QVERIFY(entering(w.get(), c));
    answer.push(DialogAnswerer::button(QMessageBox::Yes));
    QVERIFY(w->close());
    QVERIFY(answer.waitUntilAnswered());
    QVERIFY(!w->isVisible());
    QFile::remove(folder);
}

// The same when the program's main window is closed with the entry window
// open in it: 否 keeps the program, the window and what was typed.
void TestDrafts::programClosingAsksToo()
{
    const DraftCase &c = caseOf("FrmTjhx");
    ProgramDir dir;
    const QString folder = UserState::folder(dir.paths());
    QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
    QVERIFY(QFile::link(folder + "-nowhere", folder));
    MDIFrmDsk desk(dir.dir());
    desk.show();
    QWidget *w = desk.showWindow(c.cls);
    QVERIFY(w);
    QTest::qWait(30);
    click(w, c.add);
    typeAll(w, c);
    DialogAnswerer answer;
    answer.push(DialogAnswerer::button(QMessageBox::No));
    QVERIFY(!desk.close());
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 1);
    QVERIFY2(answer.seen().at(0).text.startsWith(QStringLiteral("未确认的输入无法保存：无法建立文件夹 ")),
             qPrintable(answer.seen().at(0).text));
    QVERIFY(desk.isVisible());
    QCOMPARE(desk.openWindow(c.cls), w);
    QVERIFY(showsTyped(w, c));
    answer.push(DialogAnswerer::button(QMessageBox::Yes));
    QVERIFY(desk.close());
    QVERIFY(answer.waitUntilAnswered());
    QCOMPARE(answer.seen().size(), 2);
    QFile::remove(folder);
}

// Two programs on one database: each window keeps its own draft. The live
// program's input is never offered to the other, declining one's own draft
// leaves the other's, which is offered once its program has ended.
void TestDrafts::twoProgramsKeepTheirOwnDrafts()
{
    const QString cls = QStringLiteral("FrmTjhx");
    const DraftCase &c = caseOf(cls);
    ProgramDir dir;
    QProcess child;
    QVERIFY(startTypingChild(child, cls, dir.dir()));
    {
        // Nothing asked: the other program is typing.
        auto w = open(cls, dir.paths(), QMessageBox::NoButton);
        QVERIFY(w);
        click(w.get(), c.add);
        type(w.get(), "TxtXmbh", "本程序的编号");
        w->close();
    }
    {
        // Its own draft, declined.
        auto w = open(cls, dir.paths(), QMessageBox::No);
        QVERIFY(w);
        QCOMPARE(shown(w.get(), "TxtXmbh"), QString());
    }
    QVERIFY(open(cls, dir.paths(), QMessageBox::NoButton));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    // The other program has ended: its input is offered, whole.
    auto w = open(cls, dir.paths(), QMessageBox::Yes);
    QVERIFY(w);
    QVERIFY(showsTyped(w.get(), c));
}

// Confirmed while the state folder cannot be changed (immutable): the draft
// stays on the disk, but it is recognised as stored and never offered, so
// that no row is added twice.
void TestDrafts::confirmedDraftNotRemovedIsNotOffered()
{
    QFETCH(QString, cls);
    ProgramDir dir;
    const QString folder = UserState::folder(dir.paths());
    const QString draft = UserState::file(dir.paths(), cls, "draft");
    const QString count = "select (select count(*) from 研究人员)+(select count(*) from 研究成果)"
                          "+(select count(*) from 论文著)+(select count(*) from 后续项目)"
                          "+(select count(*) from 项目简表);";
    // Made changeable again however the test ends.
    const auto undo = [](QString *path) {
        chattr("-i", *path);
        delete path;
    };
    std::unique_ptr<QString, decltype(undo)> immutable(nullptr, undo);
    {
        auto w = startEntry(cls, dir.paths());
        QVERIFY(w);
        // What Confirm takes.
        if (cls == "FrmTjcg")
            type(w.get(), "TxtJdn", "2004");
        if (cls == "FrmTjxm") {
            type(w.get(), "Txtxmmc", "名称");
            type(w.get(), "TxtXmfzr", "负责人");
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(draft), 10000);
        QTest::qWait(EntryForm::kDraftDelayMs + 300);
        if (!chattr("+i", folder))
            QSKIP("chattr +i is not available here");
        immutable.reset(new QString(folder));
        DialogAnswerer answer;
        answer.push(DialogAnswerer::button(QMessageBox::Ok));
        click(w.get(), "CmdQrsr");
        QVERIFY(answer.waitUntilAnswered());
        QVERIFY2(answer.seen().at(0).text.contains(QStringLiteral("成功添加")), qPrintable(answer.seen().at(0).text));
        w->close();
    }
    const bool left = QFile::exists(draft);
    QVERIFY(open(cls, dir.paths(), QMessageBox::NoButton));
    immutable.reset();
    QVERIFY(left);  // the draft could not be removed, and was not offered
    QVERIFY(open(cls, dir.paths(), QMessageBox::NoButton));
    QCOMPARE(ProgramDir::sqlite(dir.dbPath(), count), QStringLiteral("1"));
}

// A draft larger than any limit (the summary's long boxes take any length
// while typing) is offered, and restores every character.
void TestDrafts::draftOfAnySizeOffered()
{
    ProgramDir dir;
    QString line;
    for (int i = 0; i < 100; ++i)
        line += QChar(0x4E00 + i);
    QStringList lines;
    for (int i = 0; i < 30000; ++i)
        lines << line;
    const QString text = lines.join('\n');  // 3 million characters, 9 MB as UTF-8
    {
        auto w = startEntry("FrmTjxm", dir.paths(), false);
        QVERIFY(w);
        type(w.get(), "TxtXmbh", "2003-01");
        type(w.get(), "TxtDwsh", text);
        w->close();
    }
    QVERIFY(QFileInfo(UserState::file(dir.paths(), "FrmTjxm", "draft")).size() > 8 * 1024 * 1024);
    auto w = open("FrmTjxm", dir.paths(), QMessageBox::Yes);
    QVERIFY(w);
    QCOMPARE(shown(w.get(), "TxtXmbh"), QStringLiteral("2003-01"));
    QVERIFY(shown(w.get(), "TxtDwsh") == text);
}

// A person looks at it: the question over the summary entry.
void TestDrafts::pictureOfTheQuestion()
{
    const QString shots = qEnvironmentVariable("LINTORA_SHOTS");
    if (shots.isEmpty())
        QSKIP("LINTORA_SHOTS names no folder for the pictures");
    ProgramDir dir;
    {
        auto w = startEntry("FrmTjxm", dir.paths());
        QVERIFY(w);
        w->close();
    }
    DialogAnswerer answer;
    answer.push([shots](QWidget *box) {
        QWidget *top = box->parentWidget() ? box->parentWidget()->window() : box;
        top->grab().save(QDir(shots).filePath("draft-window.png"));
        box->grab().save(QDir(shots).filePath("draft-question.png"));
        DialogAnswerer::button(QMessageBox::Yes)(box);
    });
    auto w = makeWindow("FrmTjxm", dir.paths());
    w->show();
    QVERIFY(answer.waitUntilAnswered());
    QVERIFY(QFile::exists(QDir(shots).filePath("draft-question.png")));
}

int main(int argc, char *argv[])
{
    if (argc > 3 && std::strcmp(argv[1], "--type") == 0) {
        QApplication app(argc, argv);
        AppSetup::apply(app);
        return typeAndWait(argv);
    }
    QApplication app(argc, argv);
    TestDrafts t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_drafts.moc"
