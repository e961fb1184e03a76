// Drafts: what the user typed in an entry window or the summary entry and did
// not confirm survives the window's closing and a killed program (this same
// program, started with --type, killed with SIGKILL once it has typed), is
// offered back once when the window opens next, and is gone once confirmed,
// redone or declined.

#include "common/datahome.h"
#include "common/dialoganswerer.h"
#include "common/fixture.h"
#include "common/widgets.h"
#include "details/entryform.h"
#include "shell/appsetup.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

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
    child.start(QCoreApplication::applicationFilePath(), {"--type", cls, dir.dir()});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains("typed\n") && t.elapsed() < 30000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(200);
        out += child.readAllStandardOutput();
    }
    QVERIFY2(out.contains("typed\n"), child.readAllStandardError().constData());
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    auto w = open(cls, dir.paths(), QMessageBox::Yes);
    QVERIFY(w);
    QVERIFY(showsTyped(w.get(), c));
    QVERIFY(entering(w.get(), c));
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
