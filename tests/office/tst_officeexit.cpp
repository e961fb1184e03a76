// The office paths under a real X display, as the program runs for a user:
// lintora_officerun makes an export and a Word report through the windows
// under xvfb-run with the xcb platform, closes the main window, and must end
// with exit status 0, never by a signal. The office that shows the user's
// document stays open after the program; one that shows nothing ends with it.
// An office that stops answering or dies in the middle of a job is told of
// in Chinese, and the next job starts a fresh one. Every office process of a
// run is killed afterwards.

#include "common/files.h"
#include "common/fixture.h"
#include "office/libreoffice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace {

const QString kWordTemplate = QStringLiteral(LINTORA_PROGRAM_DIR "/word.doc");
const QString kExcelTemplate = QStringLiteral(LINTORA_PROGRAM_DIR "/Excel.xls");
const QString kFailedReport =
    QStringLiteral("seen message: 无法在LibreOffice中打开Word报告：LibreOffice 无法把“%1”作为文字文档打开。");
const QString kSilentReport =
    QStringLiteral("seen message: 无法在LibreOffice中打开Word报告：LibreOffice 在 3 秒内没有响应，已将其关闭。");
const QString kSilentExport =
    QStringLiteral("seen message: 导出到电子表格失败：LibreOffice 在 3 秒内没有响应，已将其关闭。");
const QString kDeadReport =
    QStringLiteral("seen message: 无法在LibreOffice中打开Word报告：LibreOffice 意外退出，操作没有完成。");
constexpr int kRunTimeoutMs = 180000;

// Runs the command given after it, then prints its exit status and the
// office processes that still run on the profile below $OFFICE_MARK.
const char kWrapper[] = R"sh(
"$@"
status=$?
echo "exit status $status"
for d in /proc/[0-9]*; do
  case "$(tr '\0' ' ' 2>/dev/null < "$d/cmdline")" in
    *"$OFFICE_MARK"*) grep -q '^State:[[:space:]]*Z' "$d/status" 2>/dev/null || echo "office runs ${d#/proc/}" ;;
  esac
done
exit $status
)sh";

// Live processes whose command line names the mark (a profile of ours).
QList<pid_t> officeProcesses(const QString &mark)
{
    QList<pid_t> found;
    const QByteArray needle = QFile::encodeName(mark);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number || pid == ::getpid())
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(needle))
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (status.open(QIODevice::ReadOnly) && status.readAll().contains("\nState:\tZ"))
            continue;  // ended, waiting to be reaped by whoever adopted it
        found << pid;
    }
    return found;
}

void killOffices(const QString &mark)
{
    for (pid_t pid : officeProcesses(mark)) {
        ::kill(-pid, SIGKILL);  // the office runs in a process group of its own
        ::kill(pid, SIGKILL);
    }
}

// Waits for a run started in a session of its own to end (ended with its
// whole session after the time limit), ends the offices it left, and gives
// what it printed; *finished tells whether it ended by itself.
QString endOfRun(QProcess &run, const QString &mark, bool *finished)
{
    *finished = run.waitForFinished(kRunTimeoutMs);
    if (!*finished) {
        ::kill(-pid_t(run.processId()), SIGKILL);
        run.waitForFinished(5000);
    }
    const QString output = QString::fromLocal8Bit(run.readAll());
    killOffices(mark);
    return output;
}
}  // namespace

class TestOfficeExit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void programEndsCleanly_data();
    void programEndsCleanly();
    void unseenOfficeRun_data();
    void unseenOfficeRun();

private:
    QString m_xvfbRun;
    // The user's data folder of every run, with the program's office profile
    // in it: a folder of this test only, so that its processes can be told
    // apart. Made once, the profile starts faster in later runs.
    QTemporaryDir m_home;
};

void TestOfficeExit::initTestCase()
{
    if (!Office::LibreOffice::available())
        QSKIP("LibreOffice is not installed (office/packages.txt)");
    m_xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (m_xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xauth")).isEmpty())
        QSKIP("xvfb-run (packages xvfb and xauth) is not installed");
    QVERIFY(QFile::exists(QStringLiteral(LINTORA_OFFICERUN)));
    QVERIFY(QFile::exists(kWordTemplate));
    QVERIFY(QFile::exists(kExcelTemplate));
    QVERIFY(m_home.isValid());
}

void TestOfficeExit::programEndsCleanly_data()
{
    // steps: what the run does through the windows; template: what stands
    // as word.doc; seen: the dialogs met, in order; officeStays: whether the
    // office runs on after the program; reportStays: whether the chosen
    // report file is there afterwards.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("wordTemplate");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<bool>("officeStays");
    QTest::addColumn<bool>("reportStays");
    const QStringList report{QStringLiteral("seen input: 请输入所要生成Word报告的项目编号。"),
                             QStringLiteral("seen file: ")};
    QTest::newRow("export") << "export" << kWordTemplate << QStringList() << true << false;
    QTest::newRow("report") << "report" << kWordTemplate << report << true << true;
    QTest::newRow("export then report") << "export,report" << kWordTemplate << report << true << true;
    // A template that is a spreadsheet: the office started, shows nothing.
    QTest::newRow("report that fails") << "report" << kExcelTemplate
                                       << (report + QStringList{kFailedReport}) << false << false;
    // The office stopped (SIGSTOP) or killed in the middle of a job.
    QTest::newRow("report whose office stops answering, then a report")
        << "report-stopped,report" << kWordTemplate << (report + QStringList{kSilentReport} + report) << true
        << true;
    QTest::newRow("export whose office stops answering, report whose office dies, then an export")
        << "export-stopped,report-killed,export" << kWordTemplate
        << (QStringList{kSilentExport} + report + QStringList{kDeadReport}) << true << false;
    // The program ends while its report is being filled: the report stops,
    // its document and file go, and the office, holding nothing, ends.
    QTest::newRow("program closed while the report is filled")
        << "report-quit" << kWordTemplate << report << false << false;
}

namespace {
// The program's folder with its templates and one project, X-1, with a
// researcher: what each run of the program reports on and exports.
bool holdsOneProject(ProgramDir &dir, const QString &wordTemplate)
{
    bool ok = dir.isValid() && QFile::copy(wordTemplate, dir.file("word.doc"))
        && QFile::copy(kExcelTemplate, dir.file("Excel.xls"));
    if (ok)
        dir.sqlite("insert into 项目简表 (项目编号, 项目名称, 资助经费) values ('X-1', '森林', 12.5);"
                   "insert into 研究人员 (项目编号, 人员姓名) values ('X-1', '甲');",
                   &ok);
    return ok;
}
}  // namespace

void TestOfficeExit::programEndsCleanly()
{
    QFETCH(QString, steps);
    QFETCH(QString, wordTemplate);
    QFETCH(QStringList, seen);
    QFETCH(bool, officeStays);
    QFETCH(bool, reportStays);

    ProgramDir dir(QStringLiteral("程序 目录"));
    QVERIFY(holdsOneProject(dir, wordTemplate));
    const QString report = dir.file("报告.doc");
    for (QString &line : seen)
        line.replace(QStringLiteral("%1"), QDir::toNativeSeparators(report));

    // The program's office profile, as the office's command line names it
    // (a URL).
    const QString mark =
        QUrl::fromLocalFile(m_home.filePath(QStringLiteral("Lintora/office-profile"))).path(QUrl::FullyEncoded);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    // What the office keeps in temporary files goes with the folder, also
    // from an office killed at the end.
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("TMPDIR"), m_home.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("OFFICE_MARK"), mark);
    env.remove(QStringLiteral("DISPLAY"));

    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own: on a time-out, xvfb-run, its X server and the
    // program go together.
    run.setChildProcessModifier([] { ::setsid(); });
    run.start(m_xvfbRun, {QStringLiteral("-a"), QStringLiteral("sh"), QStringLiteral("-c"),
                          QString::fromLatin1(kWrapper), QStringLiteral("sh"), QStringLiteral(LINTORA_OFFICERUN),
                          dir.dir(), QStringLiteral("X-1"), report, steps});
    QVERIFY2(run.waitForStarted(), qPrintable(run.errorString()));
    bool finished = false;
    const QString output = endOfRun(run, mark, &finished);
    QTRY_VERIFY_WITH_TIMEOUT(officeProcesses(mark).isEmpty(), 10000);

    QVERIFY2(finished, qPrintable(QStringLiteral("no end within %1 s:\n%2").arg(kRunTimeoutMs / 1000).arg(output)));
    QVERIFY2(run.exitStatus() == QProcess::NormalExit, qPrintable(output));
    // What the program itself ended with (a signal shows as 128 + its number).
    QVERIFY2(output.contains(QStringLiteral("exit status 0\n")), qPrintable(output));
    QCOMPARE(run.exitCode(), 0);
    QStringList met;
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("seen ")))
            met << line;
    QCOMPARE(met, seen);
    // The office of the user's document runs on after the program; the
    // wrapper saw it while the display still stood.
    QVERIFY2(output.contains(QStringLiteral("office runs ")) == officeStays, qPrintable(output));
    QCOMPARE(QFile::exists(report), reportStays);
}

void TestOfficeExit::unseenOfficeRun_data()
{
    // The program under the offscreen platform (tests, scripts): its office
    // runs headless in a profile among the temporary files. steps: as
    // above; temp: what $TMPDIR is ("plain"; "planted": another user put a
    // link to a folder of the user's at the name the profile once had;
    // "full": a small file system, filled); seen: the dialogs met ("XXXXXX"
    // stands for the profile folder's own letters).
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("temp");
    QTest::addColumn<QStringList>("seen");
    const QStringList report{QStringLiteral("seen input: 请输入所要生成Word报告的项目编号。"),
                             QStringLiteral("seen file: ")};
    QTest::newRow("a link planted at the profile's old name") << "export,report" << "planted" << report;
    QTest::newRow("the profile's disk is full")
        << "report" << "full"
        << (report
            + QStringList{QStringLiteral("seen message: 无法在LibreOffice中打开Word报告：磁盘已满：LibreOffice 的配置文件夹“%T/"
                                         "lintora-office-XXXXXX”所在的磁盘只剩 0 KB 可用空间，LibreOffice 无法启动。"
                                         "请腾出磁盘空间后再试。")});
    // The office killed, and the job's next write to its pipe breaks.
    QTest::newRow("report whose office dies under a write, then a report")
        << "report-brokenpipe,report" << "plain" << (report + QStringList{kDeadReport} + report);
}

void TestOfficeExit::unseenOfficeRun()
{
    QFETCH(QString, steps);
    QFETCH(QString, temp);
    QFETCH(QStringList, seen);

    ProgramDir dir(QStringLiteral("程序 目录"));
    QVERIFY(holdsOneProject(dir, kWordTemplate));
    const QString report = dir.file("报告.doc");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString tmp = home.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tmp));
    struct Unmount {
        QString at;
        ~Unmount()
        {
            if (!at.isEmpty())
                QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), at});
        }
    } unmount;
    if (temp == QLatin1String("full")) {
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                        QStringLiteral("size=2m,mode=1777"), QStringLiteral("tmpfs"), tmp})
            != 0)
            QSKIP("a tmpfs cannot be mounted here (not root, or no CAP_SYS_ADMIN)");
        unmount.at = tmp;
        QFile fill(QDir(tmp).filePath(QStringLiteral("fill")));
        QVERIFY(fill.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (fill.write(block) == block.size() && fill.flush()) {
        }
        fill.close();
    }
    // The folder of the user's that the link leads to (the user's own
    // files, mode 0755).
    const QString victim = home.filePath(QStringLiteral("文档"));
    QVERIFY(QDir().mkpath(victim));
    QVERIFY(writeFile(QDir(victim).filePath(QStringLiteral("论文.txt")), "the user's own file"));
    QVERIFY(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    for (QString &line : seen)
        line.replace(QStringLiteral("%T"), tmp);

    // Every office of the run has its profile below $TMPDIR.
    const QString mark = QUrl::fromLocalFile(tmp).path(QUrl::FullyEncoded);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("OFFICE_MARK"), mark);
    env.insert(QStringLiteral("VICTIM"), victim);
    // The link is planted at the name the profile of the program's process
    // would have had: the number of a shell that then becomes the program.
    QString wrapper = QString::fromLatin1(kWrapper);
    if (temp == QLatin1String("planted"))
        wrapper.replace(QStringLiteral("\n\"$@\"\n"),
                        QStringLiteral("\nsh -c 'ln -s \"$VICTIM\" \"$TMPDIR/lintora-office-$$\" || exit 3; exec \"$@\"' sh \"$@\"\n"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.setChildProcessModifier([] { ::setsid(); });
    run.start(QStringLiteral("sh"),
              {QStringLiteral("-c"), wrapper, QStringLiteral("sh"), QStringLiteral(LINTORA_OFFICERUN), dir.dir(), QStringLiteral("X-1"), report, steps});
    QVERIFY2(run.waitForStarted(), qPrintable(run.errorString()));
    bool finished = false;
    const QString output = endOfRun(run, mark, &finished);
    QTRY_VERIFY_WITH_TIMEOUT(officeProcesses(mark).isEmpty(), 10000);

    QVERIFY2(finished, qPrintable(QStringLiteral("no end within %1 s:\n%2").arg(kRunTimeoutMs / 1000).arg(output)));
    // The program's own status: a signal (SIGPIPE) shows as 128 + its number.
    QVERIFY2(output.contains(QStringLiteral("exit status 0\n")), qPrintable(output));
    QStringList met;
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("seen ")))
            met << line;
    QCOMPARE(met.size(), seen.size());
    for (int i = 0; i < seen.size(); ++i) {
        QString pattern = QRegularExpression::escape(seen.at(i));
        pattern.replace(QStringLiteral("XXXXXX"), QStringLiteral("[A-Za-z0-9]{6}"));
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(met.at(i)).hasMatch(),
                 qPrintable(met.at(i) + QStringLiteral("\nexpected\n") + seen.at(i)));
    }
    // The user's folder is as it was: nothing written into it, nothing
    // taken from it, its mode kept.
    QCOMPARE(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("论文.txt")});
    QCOMPARE(readFile(QDir(victim).filePath(QStringLiteral("论文.txt"))), QByteArray("the user's own file"));
    QCOMPARE(QFileInfo(victim).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup),
             QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup);
    // The program's profile went with it; what others put there stays.
    QStringList left = QDir(tmp).entryList({QStringLiteral("lintora-office-*")},
                                           QDir::AllEntries | QDir::System | QDir::Hidden);
    if (temp == QLatin1String("planted")) {
        QCOMPARE(left.size(), 1);
        QCOMPARE(QFileInfo(QDir(tmp).filePath(left.at(0))).symLinkTarget(), victim);
    } else {
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
}

QTEST_MAIN(TestOfficeExit)
#include "tst_officeexit.moc"
