// The report run and the spreadsheet export against the recording office:
// the dialogs and messages of each path, what is copied, opened and written.

#include "browse/browsers.h"
#include "browse/tableexport.h"
#include "common/datahome.h"
#include "common/dialoganswerer.h"
#include "common/files.h"
#include "common/fixture.h"
#include "common/officejobs.h"
#include "common/widgets.h"
#include "files/frmword.h"
#include "files/wordreport.h"
#include "office/libreoffice.h"
#include "office/officejob.h"
#include "officesupport/recordingoffice.h"
#include "reportcases.h"
#include "shell/appsetup.h"
#include "store/schema.h"
#include "store/values.h"
#include "browse/officeprogress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFile>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

using Office::RecordingBackend;

namespace {

const QString kPrompt = QStringLiteral("请输入所要生成Word报告的项目编号。");
const QString kNoNumber = QStringLiteral("项目编号不能为空，请重新输入。");
const QString kNotOne = QStringLiteral("该编号的项目信息不存在，或是存在多个符合条件的项目，请再次确认！");
const QByteArray kTemplateBytes = QByteArrayLiteral("template bytes \x00\x01 of word.doc");

// A program directory with a template, projects P1 (with a researcher),
// A'1 and the twice-held P2.
struct Fixture {
    ProgramDir dir{QStringLiteral("程序 目录")};
    RecordingBackend office{ReportCases::templateBookmarks(), ReportCases::templateTables()};
    QWidget window;
    QProgressBar *bar = new QProgressBar(&window);

    Fixture()
    {
        Office::setBackend(&office);
        bool ok = false;
        dir.sqlite(ReportCases::summaryInsert("P1", "项目名称", "'森林'")
                       + ReportCases::summaryInsert("A''1", "项目名称", "'撇号'")
                       + ReportCases::summaryInsert("P2", "", "") + ReportCases::summaryInsert("P2", "", "")
                       + "insert into 研究人员 (项目编号, 人员姓名) values ('P1', '甲');",
                   &ok);
        valid = ok && writeFile(dir.file("word.doc"), kTemplateBytes);
    }
    ~Fixture()
    {
        // A job a failed check left running is stopped before its office goes.
        Office::Jobs::instance().cancel();
        waitForOfficeJob(30000);
        Office::setBackend(nullptr);
        Office::Jobs::instance().setSilenceLimitMs(20000);
    }
    // The report through its end (its office job included).
    bool run()
    {
        WordReport::run(&window, dir.paths(), bar);
        return waitForOfficeJob();
    }
    bool valid = false;
};

// What a file holds: its bytes, "<missing>", or "<large>" past a megabyte
// (never read whole).
QByteArray held(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return QByteArrayLiteral("<missing>");
    return fi.size() > (1 << 20) ? QByteArrayLiteral("<large>") : readFile(path);
}

// The progress dialog of the running office job over window, if any.
QProgressDialog *progressDialog(QWidget *window)
{
    return window->findChild<QProgressDialog *>(QString::fromLatin1(OfficeProgress::kObjectName));
}

}  // namespace

class TestOfficeActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The file dialogs remember their folder in the user's data folder: a private one.
        static PrivateDataHome home;
        AppSetup::apply(*qApp);
    }
    void refusedNumbers_data();
    void refusedNumbers();
    void reportRun();
    void reportThatCannotBeStored();
    void numberWithApostrophe();
    void cancelledSaveDialogEndsQuietly();
    void missingTemplate();
    void reportOntoTheTemplateIsRefused();
    void reportSaveDialog_data();
    void reportSaveDialog();
    void officeThatCannotStart();
    void missingOfficeIsToldFirst_data();
    void missingOfficeIsToldFirst();
    void projectGoneBeforeTheOfficeJob();
    void officeJobThatDoesNotEnd_data();
    void officeJobThatDoesNotEnd();
    void reportThatDoesNotComeAbout_data();
    void reportThatDoesNotComeAbout();
    void reportReplacesTheChosenNameOnlyWhenComplete_data();
    void reportReplacesTheChosenNameOnlyWhenComplete();
    void reportOverALink_data();
    void reportOverALink();
    void reportShownWhereTheOfficeWouldNotMoveIt();
    void oneOfficeJobAtATime();
    void missingDatabase();
    void exportTable_data();
    void exportTable();
    void exportThroughEachBrowser_data();
    void exportThroughEachBrowser();
    void exportCellKinds_data();
    void exportCellKinds();
    void exportOfManyRowsKeepsEveryRowInPlace();
    void exportOfEmptyTableStartsNothing();
    void exportFailures_data();
    void exportFailures();
    void numbersInPlainDecimal_data();
    void numbersInPlainDecimal();
};

void TestOfficeActions::refusedNumbers_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty answer") << false << "" << kNoNumber;
    QTest::newRow("cancelled input box") << true << "" << kNoNumber;
    QTest::newRow("blank in front") << false << " P1" << kNotOne;
    QTest::newRow("blank behind") << false << "P1 " << kNotOne;
    QTest::newRow("unknown number") << false << "P9" << kNotOne;
    QTest::newRow("two rows hold the number") << false << "P2" << kNotOne;
    QTest::newRow("lone apostrophe") << false << "'" << kNotOne;
    QTest::newRow("apostrophe that would select every row") << false << "P1' or '1'='1" << kNotOne;
}

void TestOfficeActions::refusedNumbers()
{
    QFETCH(bool, cancel);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    Fixture f;
    QVERIFY(f.valid);
    DialogAnswerer answerer;
    answerer.push(cancel ? DialogAnswerer::cancel() : DialogAnswerer::inputText(answer));
    answerer.push(DialogAnswerer::button(QMessageBox::Ok));
    QVERIFY(f.run());
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(answerer.seen().at(0).kind, QStringLiteral("input"));
    QCOMPARE(answerer.seen().at(0).text, kPrompt);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Lintora"));
    const SeenDialog &box = answerer.seen().at(1);
    QCOMPARE(box.kind, QStringLiteral("message"));
    QCOMPARE(box.text, message);
    QCOMPARE(box.title, QStringLiteral("Lintora"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QVERIFY(f.office.documents.isEmpty());
}

void TestOfficeActions::reportRun()
{
    Fixture f;
    QVERIFY(f.valid);
    const QString report = f.dir.file("报告 一.doc");
    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::inputText("P1"));
    answerer.push(DialogAnswerer::chooseFile(report));
    QVERIFY(f.run());
    QCOMPARE(answerer.seen().size(), 2);
    const SeenDialog &save = answerer.seen().at(1);
    QCOMPARE(save.kind, QStringLiteral("file"));
    QVERIFY(save.saveDialog);
    QCOMPARE(save.nameFilters, (QStringList{"Word文件(*.doc)", "所有文件(*.*)"}));
    // The report file is a byte copy of the template, the progress bar ran,
    // and the filled document is the report file, shown.
    QCOMPARE(readFile(report), kTemplateBytes);
    QCOMPARE(readFile(f.dir.file("word.doc")), kTemplateBytes);
    QCOMPARE(f.bar->value(), f.bar->maximum());
    QCOMPARE(f.office.documents.size(), 1);
    const auto &doc = *f.office.documents.at(0);
    QCOMPARE(doc.path, report);
    QVERIFY(doc.shown);
    QCOMPARE(doc.calls.last(), QStringLiteral("show"));
    // Stored once filled, moved with its file to the chosen name, then shown.
    QVERIFY(doc.saved);
    QCOMPARE(doc.calls.at(doc.calls.size() - 3), QStringLiteral("save"));
    QCOMPARE(doc.calls.at(doc.calls.size() - 2), QStringLiteral("moveTo ") + report);
    QCOMPARE(doc.texts.value("xmbh1"), QStringLiteral("P1"));
    QCOMPARE(doc.texts.value("xmmc2"), QStringLiteral("森林"));
    QCOMPARE(doc.texts.value("ryxm1"), QStringLiteral("甲"));
    QVERIFY(!QApplication::overrideCursor());
}

void TestOfficeActions::reportThatCannotBeStored()
{
    // The office cannot store the filled report to the chosen file: the user
    // reads why, the document is closed unshown, and no copy of the empty
    // template is left under the chosen name to pass for a report.
    Fixture f;
    QVERIFY(f.valid);
    f.office.saveFailure = QStringLiteral("磁盘已满。");
    const QString report = f.dir.file("报告.doc");
    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::inputText("P1"));
    answerer.push(DialogAnswerer::chooseFile(report));
    answerer.push(DialogAnswerer::button(QMessageBox::Ok));
    QVERIFY(f.run());
    QCOMPARE(answerer.seen().size(), 3);
    const QString message =
        QStringLiteral("无法把Word报告保存到“%1”：磁盘已满。").arg(QDir::toNativeSeparators(report));
    checkError(answerer.seen().last(), message);
    QCOMPARE(answerer.seen().last().text, message);
    QCOMPARE(f.office.documents.size(), 1);
    QVERIFY(!f.office.documents.at(0)->shown);
    QVERIFY(f.office.documents.at(0)->discarded);
    QVERIFY(!QFile::exists(report));
}

void TestOfficeActions::numberWithApostrophe()
{
    // The number is bound, never spliced: a number holding an apostrophe is found.
    Fixture f;
    QVERIFY(f.valid);
    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::inputText("A'1"));
    answerer.push(DialogAnswerer::chooseFile(f.dir.file("a.doc")));
    QVERIFY(f.run());
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(f.office.documents.size(), 1);
    QCOMPARE(f.office.documents.at(0)->texts.value("xmbh1"), QStringLiteral("A'1"));
    QCOMPARE(f.office.documents.at(0)->texts.value("xmmc1"), QStringLiteral("撇号"));
}

void TestOfficeActions::cancelledSaveDialogEndsQuietly()
{
    Fixture f;
    QVERIFY(f.valid);
    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::inputText("P1"));
    answerer.push(DialogAnswerer::cancel());
    QVERIFY(f.run());
    QCOMPARE(answerer.seen().size(), 2);
    QVERIFY(f.office.documents.isEmpty());
    QCOMPARE(QDir(f.dir.dir()).entryList({"*.doc"}, QDir::Files), QStringList{"word.doc"});
}

void TestOfficeActions::missingTemplate()
{
    Fixture f;
    QVERIFY(QFile::remove(f.dir.file("word.doc")));
    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::inputText("P1"));
    answerer.push(DialogAnswerer::button(QMessageBox::Ok));
    QVERIFY(f.run());
    QCOMPARE(answerer.seen().size(), 2);
    const SeenDialog &box = answerer.seen().at(1);
    QCOMPARE(box.kind, QStringLiteral("message"));
    QVERIFY2(box.text.contains("word.doc") && box.text.contains("程序 目录"), qPrintable(box.text));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY(f.office.documents.isEmpty());
}

void TestOfficeActions::reportOntoTheTemplateIsRefused()
{
    Fixture f;
    QVERIFY(f.valid);
    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::inputText("P1"));
    answerer.push(DialogAnswerer::chooseFile(f.dir.file("word.doc")));
    answerer.push(DialogAnswerer::button(QMessageBox::Yes));  // replace the existing file?
    answerer.push(DialogAnswerer::button(QMessageBox::Ok));
    QVERIFY(f.run());
    QCOMPARE(answerer.seen().size(), 4);  // input, save dialog, its overwrite question, the warning
    const SeenDialog &last = answerer.seen().last();
    QCOMPARE(last.kind, QStringLiteral("message"));
    QCOMPARE(last.icon, QMessageBox::Warning);
    QVERIFY2(last.text.contains("word.doc"), qPrintable(last.text));
    QCOMPARE(readFile(f.dir.file("word.doc")), kTemplateBytes);
    QVERIFY(f.office.documents.isEmpty());
}

void TestOfficeActions::reportSaveDialog_data()
{
    // The number typed, what is done in the save dialog ("" accepts the name
    // it offers), the report file made ("" none: refused with a warning).
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("made");
    QTest::newRow("offered name") << "P1" << "" << "P1.doc";
    QTest::newRow("offered, apostrophe") << "A'1" << "" << "A'1.doc";
    QTest::newRow("typed without extension") << "P1" << "报告 一" << "报告 一.doc";
    QTest::newRow("typed with extension") << "P1" << "报告.rtf" << "报告.rtf";
    QTest::newRow("the template without extension") << "P1" << "word" << "";
}

void TestOfficeActions::reportSaveDialog()
{
    QFETCH(QString, number);
    QFETCH(QString, typed);
    QFETCH(QString, made);
    Fixture f;
    QVERIFY(f.valid);
    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::inputText(number));
    if (typed.isEmpty()) {
        answerer.push([folder = f.dir.dir()](QWidget *w) {
            if (auto *fd = qobject_cast<QFileDialog *>(w))
                fd->setDirectory(folder);
            DialogAnswerer::acceptOffered()(w);
        });
    } else {
        answerer.push(DialogAnswerer::chooseFile(f.dir.file(typed)));
    }
    if (made.isEmpty()) {
        answerer.push(DialogAnswerer::button(QMessageBox::Yes));  // replace word.doc?
        answerer.push(DialogAnswerer::button(QMessageBox::Ok));
    }
    QVERIFY(f.run());
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen().at(1).fileName, number + QStringLiteral(".doc"));
    QCOMPARE(answerer.seen().at(1).nameFilters, (QStringList{"Word文件(*.doc)", "所有文件(*.*)"}));
    QCOMPARE(readFile(f.dir.file("word.doc")), kTemplateBytes);
    if (made.isEmpty()) {
        QCOMPARE(answerer.seen().size(), 4);
        QVERIFY2(answerer.seen().at(2).text.contains("word.doc"), qPrintable(answerer.seen().at(2).text));
        QCOMPARE(answerer.seen().at(3).icon, QMessageBox::Warning);
        QVERIFY(f.office.documents.isEmpty());
        QCOMPARE(QDir(f.dir.dir()).entryList({"word*"}, QDir::Files), QStringList{"word.doc"});
        return;
    }
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(f.office.documents.size(), 1);
    QCOMPARE(f.office.documents.at(0)->path, f.dir.file(made));
    QCOMPARE(readFile(f.dir.file(made)), kTemplateBytes);
}

void TestOfficeActions::officeThatCannotStart()
{
    Fixture f;
    QVERIFY(f.valid);
    f.office.startFailure = QStringLiteral("没有找到 LibreOffice");
    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::inputText("P1"));
    answerer.push(DialogAnswerer::chooseFile(f.dir.file("r.doc")));
    answerer.push(DialogAnswerer::button(QMessageBox::Ok));
    QVERIFY(f.run());
    QCOMPARE(answerer.seen().size(), 3);
    QVERIFY2(answerer.seen().at(2).text.contains(f.office.startFailure), qPrintable(answerer.seen().at(2).text));
    QCOMPARE(answerer.seen().at(2).icon, QMessageBox::Warning);
    QVERIFY(!QApplication::overrideCursor());
    // The report did not come about: the copy of the template goes again.
    QVERIFY(!QFile::exists(f.dir.file("r.doc")));
}

void TestOfficeActions::missingOfficeIsToldFirst_data()
{
    QTest::addColumn<QString>("program");  // "@plain": a file without the right to run it
    QTest::newRow("no such file") << "/nonexistent/libreoffice/soffice.bin";
    QTest::newRow("not executable") << "@plain";
    QTest::newRow("a folder") << "@folder";
}

void TestOfficeActions::missingOfficeIsToldFirst()
{
    // Nothing is asked that cannot be used: without an office the report
    // says so before the number and the file are asked for, and copies
    // nothing.
    QFETCH(QString, program);
    Fixture f;
    QVERIFY(f.valid);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    if (program == "@plain") {
        program = tmp.filePath("soffice.bin");
        QVERIFY(writeFile(program, "#!/bin/sh\n"));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner));
    } else if (program == "@folder") {
        program = tmp.filePath("soffice.bin");
        QVERIFY(QDir().mkpath(program));
    }
    Office::LibreOffice::Options options;
    options.program = program;
    options.profileDir = tmp.filePath("profile");
    options.headless = true;
    Office::LibreOffice office(options);
    Office::setBackend(&office);
    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::button(QMessageBox::Ok));
    QVERIFY(f.run());
    QCOMPARE(answerer.seen().size(), 1);
    checkError(answerer.seen().at(0), QStringLiteral("LibreOffice"));
    QCOMPARE(QDir(f.dir.dir()).entryList(QDir::Files), (QStringList{"kavro.mdb", "word.doc"}));
    QVERIFY(!QFileInfo::exists(options.profileDir));  // no office was started
    QCOMPARE(office.processId(), qint64(0));
}

void TestOfficeActions::projectGoneBeforeTheOfficeJob()
{
    // Another program deletes the project while the user chooses the file:
    // the report's job reads it afresh, says so, and leaves nothing.
    Fixture f;
    QVERIFY(f.valid);
    const QString report = f.dir.file("r.doc");
    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::inputText("P1"));
    answerer.push([&f, report](QWidget *dialog) {
        f.dir.sqlite("delete from 项目简表 where 项目编号 = 'P1';");
        DialogAnswerer::chooseFile(report)(dialog);
    });
    answerer.push(DialogAnswerer::button(QMessageBox::Ok));
    QVERIFY(f.run());
    QCOMPARE(answerer.seen().size(), 3);
    checkError(answerer.seen().at(2), kNotOne);
    QVERIFY(f.office.documents.isEmpty());
    QVERIFY(!QFile::exists(report));
}

void TestOfficeActions::officeJobThatDoesNotEnd_data()
{
    // kind: the report or the export; ending: the user cancels in the
    // progress dialog, or the office stays silent past the time limit
    // (lowered to 0.4 s); message: what the user is told.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("message");
    QTest::newRow("report cancelled") << "report" << "cancel" << "";
    QTest::newRow("export cancelled") << "export" << "cancel" << "";
    QTest::newRow("report, office silent")
        << "report" << "silence" << "无法在LibreOffice中打开Word报告：LibreOffice 在 1 秒内没有响应，已将其关闭。";
    QTest::newRow("export, office silent")
        << "export" << "silence" << "导出到电子表格失败：LibreOffice 在 1 秒内没有响应，已将其关闭。";
}

void TestOfficeActions::officeJobThatDoesNotEnd()
{
    QFETCH(QString, kind);
    QFETCH(QString, ending);
    QFETCH(QString, message);
    Fixture f;
    QVERIFY(f.valid);
    QVERIFY(writeFile(f.dir.file("Excel.xls"), "workbook"));
    // The office holds the job at the opening: until the job is cancelled
    // (still answering meanwhile) or the office is ended for its silence.
    const bool answering = ending == "cancel";
    f.office.onOpen = [&f, answering] {
        QElapsedTimer held;
        held.start();
        while (!Office::Job::cancelled() && !f.office.isAborted() && held.elapsed() < 15000) {
            if (answering)
                Office::Job::alive();
            QThread::msleep(5);
        }
    };
    if (!answering)
        Office::Jobs::instance().setSilenceLimitMs(400);
    const QString report = f.dir.file("报告.doc");
    DialogAnswerer answerer;
    if (kind == "report") {
        answerer.push(DialogAnswerer::inputText("P1"));
        answerer.push(DialogAnswerer::chooseFile(report));
    }
    if (!message.isEmpty())
        answerer.push(DialogAnswerer::button(QMessageBox::Ok));
    if (kind == "report")
        WordReport::run(&f.window, f.dir.paths(), f.bar);
    else
        TableExport::run(&f.window, f.dir.paths(), "select * from 项目简表 order by 项目编号", "项目简表");
    const int asked = answerer.seen().size();
    if (answering) {
        // The progress shows after half a second, saying what the job does.
        QProgressDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = progressDialog(&f.window)) && dialog->isVisible(), 5000);
        QCOMPARE(dialog->windowTitle(), kind == "report" ? QStringLiteral("生成Word报告") : QStringLiteral("导出到电子表格"));
        QCOMPARE(dialog->labelText(), kind == "report" ? QStringLiteral("正在打开报告…") : QStringLiteral("正在写入电子表格…"));
        QPushButton *cancel = button(dialog, "Cancel");
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        QTest::mouseClick(cancel, Qt::LeftButton);
    }
    QVERIFY(waitForOfficeJob(20000));
    QCOMPARE(asked, kind == "report" ? 2 : 0);
    QCOMPARE(answerer.seen().size(), asked + (message.isEmpty() ? 0 : 1));
    if (!message.isEmpty()) {
        checkError(answerer.seen().last(), message);
        QCOMPARE(answerer.seen().last().text, message);
    }
    // Nothing half-done: a document begun is closed unshown, the report's
    // copy of the template is gone, and so is the progress dialog.
    const int made = answering ? 1 : 0;
    if (kind == "report") {
        QCOMPARE(f.office.documents.size(), made);
        for (const auto &doc : f.office.documents) {
            QVERIFY(!doc->shown);
            QVERIFY(doc->discarded);
        }
        QVERIFY(!QFile::exists(report));
    } else {
        QCOMPARE(f.office.workbooks.size(), made);
        for (const auto &book : f.office.workbooks) {
            QVERIFY(!book->shown);
            QVERIFY(book->discarded);
        }
    }
    QTRY_VERIFY(!progressDialog(&f.window));
}

void TestOfficeActions::reportThatDoesNotComeAbout_data()
{
    // ending: how the report stops. "cancel copy": cancelled while the
    // template (4 GiB, mostly holes) is being copied; "cancel office":
    // cancelled while the office opens the report; "office fails": the office
    // cannot open it; "replaced": another program puts a file of its own
    // under the chosen name, then the office fails. earlier: a file under the
    // chosen name before, replaced on the user's word.
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("earlier");
    for (const char *ending : {"cancel copy", "cancel office", "office fails", "replaced"})
        for (bool earlier : {false, true})
            QTest::addRow("%s%s", ending, earlier ? ", over an earlier file" : "") << QString::fromLatin1(ending) << earlier;
}

void TestOfficeActions::reportThatDoesNotComeAbout()
{
    // The template is copied inside the report's office job, not while the
    // window thread waits; a report that does not come about leaves the
    // chosen name as it was (an earlier file there whole, no temporary file
    // beside it), a file another program put there stays, and all this is
    // done inside the job, before its end is told.
    QFETCH(QString, ending);
    QFETCH(bool, earlier);
    Fixture f;
    QVERIFY(f.valid);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const bool bigTemplate = ending == "cancel copy";
    if (bigTemplate) {
        const QStorageInfo storage(out.path());
        if (!storage.isValid() || storage.bytesAvailable() < 2 * (qint64(1) << 30))
            QSKIP("less than 2 GiB free in the temporary folder for the part of a copy made before its cancel");
        QVERIFY(::truncate(QFile::encodeName(f.dir.file("word.doc")).constData(), off_t(4) << 30) == 0);
    }
    const bool fails = ending == "office fails" || ending == "replaced";
    if (fails)
        f.office.startFailure = QStringLiteral("LibreOffice 打不开这份报告");
    const QString report = QDir(out.path()).filePath(QStringLiteral("报告 二.doc"));
    const QByteArray earlierBytes = QByteArrayLiteral("an earlier report \x00 kept whole");
    const QByteArray theirs = QByteArrayLiteral("another program's file");
    if (earlier)
        QVERIFY(writeFile(report, earlierBytes));
    // By value: the fixture's end waits for a job a failed check left running.
    f.office.onOpen = [ending, report, theirs] {
        if (ending == "cancel office") {
            QElapsedTimer held;
            held.start();
            while (!Office::Job::cancelled() && held.elapsed() < 15000) {
                Office::Job::alive();
                QThread::msleep(5);
            }
        } else if (ending == "replaced") {
            // Saved as programs save: written beside, then renamed over.
            writeFile(report + ".new", theirs);
            QFile::remove(report);
            QFile::rename(report + ".new", report);
        }
    };
    // What the chosen name holds when the job's end is told (watched while
    // the test's own variables live).
    QByteArray atEnd = "<not ended>";
    QObject watching;
    QObject::connect(&Office::Jobs::instance(), &Office::Jobs::busyChanged, &watching, [&atEnd, report](bool busy) {
        if (!busy)
            atEnd = held(report);
    });

    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::inputText("P1"));
    answerer.push(DialogAnswerer::chooseFile(report));
    if (earlier)
        answerer.push(DialogAnswerer::button(QMessageBox::Yes));  // replace the existing file?
    if (fails)
        answerer.push(DialogAnswerer::button(QMessageBox::Ok));
    WordReport::run(&f.window, f.dir.paths(), f.bar);
    if (bigTemplate) {
        // run() returned while the copy goes on in the job.
        QString step;
        qint64 done = 0, total = 0;
        Office::Jobs::instance().lastProgress(&step, &done, &total);
        QVERIFY(Office::Jobs::instance().isBusy());
        QVERIFY(step.isEmpty() || step == QStringLiteral("正在复制报告模板…"));
        QCOMPARE(held(report), earlier ? earlierBytes : QByteArray("<missing>"));
    }
    if (ending.startsWith("cancel")) {
        // The progress dialog says what the job does; for the copy, the
        // window's bar moves with it, block by block.
        const QString label = bigTemplate ? QStringLiteral("正在复制报告模板…") : QStringLiteral("正在打开报告…");
        QProgressDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = progressDialog(&f.window)) && dialog->isVisible()
                                     && dialog->labelText() == label && (!bigTemplate || dialog->value() > 0),
                                 20000);
        if (bigTemplate) {
            QCOMPARE(dialog->maximum(), 65536);  // 4 GiB in blocks of 64 KiB
            QCOMPARE(f.bar->maximum(), 65536);
            QTRY_VERIFY(f.bar->value() > 0);
        }
        QTest::mouseClick(button(dialog, "Cancel"), Qt::LeftButton);
    }
    QVERIFY(waitForOfficeJob(60000));

    const QByteArray expected = ending == "replaced" ? theirs : earlier ? earlierBytes : QByteArray("<missing>");
    QCOMPARE(held(report), expected);
    QCOMPARE(atEnd, expected);
    const QStringList left = QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(left, expected == "<missing>" ? QStringList() : QStringList{QFileInfo(report).fileName()});
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen().size(), 2 + (earlier ? 1 : 0) + (fails ? 1 : 0));
    if (fails)
        checkError(answerer.seen().last(), f.office.startFailure);
    QCOMPARE(f.office.documents.size(), ending == "cancel office" ? 1 : 0);
    for (const auto &doc : f.office.documents)
        QVERIFY(doc->discarded && !doc->shown);
}

namespace {
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? mode_t(st.st_mode & 07777) : mode_t(0);
}
}  // namespace

void TestOfficeActions::reportReplacesTheChosenNameOnlyWhenComplete_data()
{
    // where: a folder of the user's, or a FAT file system (a USB stick: no
    // hard links). ending: "made", "office fails" (it cannot open the
    // report), "store fails" (it cannot store the filled report).
    // earlier: a file under the chosen name before, replaced on the user's word.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("earlier");
    for (const char *where : {"folder", "FAT"})
        for (const char *ending : {"made", "office fails", "store fails"})
            for (bool earlier : {true, false})
                QTest::addRow("%s, %s%s", where, ending, earlier ? ", over an earlier file" : "")
                    << QString::fromLatin1(where) << QString::fromLatin1(ending) << earlier;
}

void TestOfficeActions::reportReplacesTheChosenNameOnlyWhenComplete()
{
    // While the office fills the report, the chosen name still holds what
    // it held: the report is made under a temporary name beside it and
    // renamed over it once filled and stored, and the document shown is
    // the file under the chosen name. A report that does not come about
    // leaves the earlier file, on every file system, and nothing beside it.
    // A new report holds the project's data and gets the database's mode; a
    // replaced file keeps its own.
    QFETCH(QString, where);
    QFETCH(QString, ending);
    QFETCH(bool, earlier);
    Fixture f;
    QVERIFY(f.valid);
    QCOMPARE(::chmod(QFile::encodeName(f.dir.dbPath()).constData(), 0600), 0);
    QTemporaryDir out;
    std::unique_ptr<VfatFolder> fat;
    QString folder = out.path();
    if (where == "FAT") {
        fat = std::make_unique<VfatFolder>();
        if (fat->path().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no FAT file system can be mounted here: ") + fat->why()));
        folder = fat->path();
    }
    const QString report = QDir(folder).filePath(where == "FAT" ? QStringLiteral("report.doc") : QStringLiteral("报告 三.doc"));
    const QByteArray earlierBytes = QByteArrayLiteral("an earlier report \x00 kept whole");
    if (earlier) {
        QVERIFY(writeFile(report, earlierBytes));
        if (where != "FAT")
            QCOMPARE(::chmod(QFile::encodeName(report).constData(), 0640), 0);
    }
    if (ending == "office fails")
        f.office.startFailure = QStringLiteral("LibreOffice 打不开这份报告");
    if (ending == "store fails")
        f.office.saveFailure = QStringLiteral("磁盘已满。");
    QByteArray atOpen = "<not opened>";
    f.office.onOpen = [&atOpen, report] { atOpen = held(report); };

    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::inputText("P1"));
    answerer.push(DialogAnswerer::chooseFile(report));
    if (earlier)
        answerer.push(DialogAnswerer::button(QMessageBox::Yes));  // replace the existing file?
    if (ending != "made")
        answerer.push(DialogAnswerer::button(QMessageBox::Ok));
    QVERIFY(f.run());
    QCOMPARE(answerer.pending(), 0);

    const QByteArray before = earlier ? earlierBytes : QByteArray("<missing>");
    QCOMPARE(atOpen, before);
    const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (ending != "made") {
        checkError(answerer.seen().last(), ending == "office fails" ? f.office.startFailure : f.office.saveFailure);
        QCOMPARE(held(report), before);
        QCOMPARE(left, earlier ? QStringList{QFileInfo(report).fileName()} : QStringList());
        if (earlier && where != "FAT")
            QCOMPARE(modeOf(report), mode_t(0640));
        return;
    }
    QCOMPARE(held(report), kTemplateBytes);
    QCOMPARE(left, QStringList{QFileInfo(report).fileName()});
    QCOMPARE(f.office.documents.size(), 1);
    const auto &doc = *f.office.documents.at(0);
    // Opened from a file beside the chosen name, which is gone now.
    QVERIFY(doc.openedPath != report);
    QCOMPARE(QFileInfo(doc.openedPath).absolutePath(), QFileInfo(report).absolutePath());
    QVERIFY(!QFileInfo::exists(doc.openedPath));
    QCOMPARE(doc.path, report);
    QVERIFY(doc.shown);
    if (where != "FAT")
        QCOMPARE(modeOf(report), earlier ? mode_t(0640) : mode_t(0600));
}

void TestOfficeActions::reportOverALink_data()
{
    // A link with the offered name "<number>.doc", pointing at a file of the
    // user's: planted by another user in a folder everyone may write (as
    // /tmp), made by the user there, or made by the user in a folder of
    // their own.
    QTest::addColumn<QString>("link");
    QTest::newRow("another user's, in a shared folder") << "another user's, in a shared folder";
    QTest::newRow("own, in a shared folder") << "own, in a shared folder";
    QTest::newRow("own, in an own folder") << "own, in an own folder";
}

void TestOfficeActions::reportOverALink()
{
    // The report never goes through a link at the chosen name: a link that
    // may have been planted is refused before the office is asked, with a
    // message naming it and where it points; a link of the user's own is
    // replaced by the report. The file it points to stays as it was.
    QFETCH(QString, link);
    Fixture f;
    QVERIFY(f.valid);
    const PlantedLink planted(link, QStringLiteral("P1.doc"));
    QVERIFY(planted.valid());
    const bool shared = planted.shared();
    const QString report = planted.link();
    const QString thesis = planted.target();

    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::inputText("P1"));
    answerer.push(DialogAnswerer::chooseFile(report));
    answerer.push(DialogAnswerer::button(QMessageBox::Yes));  // replace the existing file?
    if (shared)
        answerer.push(DialogAnswerer::button(QMessageBox::Ok));
    QVERIFY(f.run());
    QCOMPARE(answerer.pending(), 0);
    QVERIFY(planted.targetUntouched());
    if (shared) {
        const QString text = answerer.seen().last().text;
        checkError(answerer.seen().last(), QStringLiteral("符号链接"));
        QVERIFY2(text.contains(QDir::toNativeSeparators(report)) && text.contains(QDir::toNativeSeparators(thesis)),
                 qPrintable(text));
        QVERIFY(QFileInfo(report).isSymLink());
        QVERIFY(f.office.documents.isEmpty());
    } else {
        QVERIFY(!QFileInfo(report).isSymLink());
        QCOMPARE(readFile(report), kTemplateBytes);
        QCOMPARE(f.office.documents.size(), 1);
        QVERIFY(f.office.documents.at(0)->shown);
    }
    QCOMPARE(QDir(planted.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(report).fileName()});
}

void TestOfficeActions::reportShownWhereTheOfficeWouldNotMoveIt()
{
    // The office will not take the filled document to the chosen name (a
    // lock file of another user's office beside it): the report is in place
    // all the same, and the file under the chosen name is opened and shown,
    // without a message.
    Fixture f;
    QVERIFY(f.valid);
    f.office.moveFailure = QStringLiteral("文件已被锁定。");
    const QString report = f.dir.file("锁定 报告.doc");
    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::inputText("P1"));
    answerer.push(DialogAnswerer::chooseFile(report));
    QVERIFY(f.run());
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(readFile(report), kTemplateBytes);
    QCOMPARE(f.office.documents.size(), 2);
    QVERIFY(f.office.documents.at(0)->saved && f.office.documents.at(0)->discarded);
    QVERIFY(!f.office.documents.at(0)->shown);
    QCOMPARE(f.office.documents.at(1)->path, report);
    QVERIFY(f.office.documents.at(1)->shown);
}

void TestOfficeActions::oneOfficeJobAtATime()
{
    // While an export is held in the office, the buttons that would start
    // another office job are disabled, and a report asked for anyway says
    // so before it asks anything; once the export ends they work again.
    Fixture f;
    QVERIFY(f.valid);
    QVERIFY(writeFile(f.dir.file("Excel.xls"), "workbook"));
    FrmWord word(f.dir.paths());
    FrmXmzj browser(f.dir.paths());
    std::atomic<bool> release{false};
    f.office.onOpen = [&release] {
        while (!release) {
            Office::Job::alive();
            QThread::msleep(5);
        }
    };
    DialogAnswerer answerer;
    QVERIFY(button(&word, "Command1")->isEnabled());
    click(&browser, "Command5");
    QVERIFY(Office::Jobs::instance().isBusy());
    QVERIFY(!button(&word, "Command1")->isEnabled());
    QVERIFY(!button(&browser, "Command5")->isEnabled());
    answerer.push(DialogAnswerer::button(QMessageBox::Ok));
    WordReport::run(&f.window, f.dir.paths(), f.bar);
    QCOMPARE(answerer.seen().size(), 1);
    checkError(answerer.seen().at(0), OfficeProgress::kBusy);
    release = true;
    QVERIFY(waitForOfficeJob());
    QVERIFY(button(&word, "Command1")->isEnabled());
    QVERIFY(button(&browser, "Command5")->isEnabled());
    QCOMPARE(f.office.workbooks.size(), 1);
    QVERIFY(f.office.workbooks.at(0)->shown);
    QCOMPARE(f.office.workbooks.at(0)->name, QStringLiteral("项目简表"));
    QVERIFY(f.office.documents.isEmpty());
    QCOMPARE(answerer.seen().size(), 1);
}

void TestOfficeActions::missingDatabase()
{
    Fixture f;
    QVERIFY(QFile::remove(f.dir.dbPath()));
    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::button(QMessageBox::Ok));
    QVERIFY(f.run());
    QCOMPARE(answerer.seen().size(), 1);
    QVERIFY2(answerer.seen().at(0).text.contains("kavro.mdb"), qPrintable(answerer.seen().at(0).text));
    QVERIFY(!QFile::exists(f.dir.dbPath()));
}

void TestOfficeActions::exportTable_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QList<int>>("numberColumns");  // counted from 1

    QTest::newRow("researchers in number order")
        << "select * from 研究人员 order by 项目编号"
        << QStringList{"项目编号", "人员姓名", "性别", "技术职务", "工作单位", "备注"}
        << QList<QStringList>{{"A1", "乙", "", "", "", ""}, {"B2", "甲", "男", "教授", "", "第一行\n第二行"}}
        << QList<int>{};
    QTest::newRow("follow-on funds as numbers")
        << "select * from 后续项目  order by 项目编号"
        << QStringList{"项目编号", "后续项目名称", "后续项目类别", "后续项目编号", "后续项目负责人", "项目主管部门", "获得经费"}
        << QList<QStringList>{{"A1", "=1+1", "", "", "", "", "3"}, {"B2", "", "", "", "", "", "12.5"}}
        << QList<int>{7};
}

void TestOfficeActions::exportTable()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, header);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QList<int>, numberColumns);
    Fixture f;
    QVERIFY(f.valid);
    bool ok = false;
    f.dir.sqlite("insert into 研究人员 values ('B2', '甲', '男', '教授', NULL, '第一行' || char(13,10) || '第二行');"
                 "insert into 研究人员 (项目编号, 人员姓名) values ('A1', '乙');"
                 "delete from 研究人员 where 项目编号 = 'P1';"
                 "insert into 后续项目 (项目编号, 获得经费) values ('B2', 12.5);"
                 "insert into 后续项目 (项目编号, 后续项目名称, 获得经费) values ('A1', '=1+1', 3);",
                 &ok);
    QVERIFY(ok);
    QVERIFY(writeFile(f.dir.file("Excel.xls"), "workbook"));
    DialogAnswerer answerer;
    TableExport::run(&f.window, f.dir.paths(), sql, "导出");
    QVERIFY(waitForOfficeJob());
    QVERIFY(answerer.seen().isEmpty());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(f.office.workbooks.size(), 1);
    const auto &book = *f.office.workbooks.at(0);
    QCOMPARE(book.templatePath, f.dir.file("Excel.xls"));
    QVERIFY(book.shown);
    for (int c = 0; c < header.size(); ++c)
        QCOMPARE(book.cell(1, c + 1), header.at(c));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < header.size(); ++c) {
            QVERIFY(book.hasCell(r + 2, c + 1));  // an empty value is an empty text cell
            QCOMPARE(book.cell(r + 2, c + 1), rows.at(r).at(c));
            QCOMPARE(book.isNumber(r + 2, c + 1), numberColumns.contains(c + 1));
            if (book.isNumber(r + 2, c + 1))
                QCOMPARE(book.number(r + 2, c + 1), rows.at(r).at(c).toDouble());
        }
    QVERIFY(!book.hasCell(1, header.size() + 1));
    QVERIFY(!book.hasCell(rows.size() + 2, 1));
    QCOMPARE(readFile(f.dir.file("Excel.xls")), QByteArray("workbook"));
}

void TestOfficeActions::exportThroughEachBrowser_data()
{
    QTest::addColumn<QString>("table");
    for (const Schema::Table *t : Schema::allTables())
        QTest::newRow(qPrintable(t->name)) << t->name;
}

void TestOfficeActions::exportThroughEachBrowser()
{
    // "导出" of each browser: the workbook goes by the table's name, its
    // number columns hold numbers and its text columns texts, whatever
    // they read like.
    QFETCH(QString, table);
    Fixture f;
    QVERIFY(f.valid);
    const Schema::Table *t = Schema::table(table);
    QVERIFY(t);
    QStringList values;
    QStringList expected;
    for (int c = 0; c < t->columns.size(); ++c) {
        const bool number = t->isNumber(t->columns.at(c).name);
        values << (number ? QStringLiteral("%1.5").arg(c) : QStringLiteral("'0%1'").arg(c));
        expected << (number ? QStringLiteral("%1.5").arg(c) : QStringLiteral("0%1").arg(c));
    }
    bool ok = false;
    f.dir.sqlite(QStringLiteral("delete from %1; insert into %1 values (%2);").arg(table, values.join(", ")), &ok);
    QVERIFY(ok);
    QVERIFY(writeFile(f.dir.file("Excel.xls"), "workbook"));
    std::unique_ptr<QWidget> browser;
    if (table == QStringLiteral("项目简表"))
        browser = std::make_unique<FrmXmzj>(f.dir.paths());
    else if (table == QStringLiteral("研究人员"))
        browser = std::make_unique<FrmXmry>(f.dir.paths());
    else if (table == QStringLiteral("研究成果"))
        browser = std::make_unique<FrmYjcg>(f.dir.paths());
    else if (table == QStringLiteral("论文著"))
        browser = std::make_unique<FrmLwz>(f.dir.paths());
    else
        browser = std::make_unique<FrmHxxm>(f.dir.paths());
    DialogAnswerer answerer;
    click(browser.get(), "Command5");
    QVERIFY(waitForOfficeJob());
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(f.office.workbooks.size(), 1);
    const auto &book = *f.office.workbooks.at(0);
    QCOMPARE(book.name, table);
    QVERIFY(book.shown);
    for (int c = 0; c < t->columns.size(); ++c) {
        const QString &column = t->columns.at(c).name;
        QCOMPARE(book.cell(1, c + 1), column);
        QVERIFY(!book.isNumber(1, c + 1));
        QCOMPARE(book.cell(2, c + 1), expected.at(c));
        QCOMPARE(book.isNumber(2, c + 1), t->isNumber(column));
        if (t->isNumber(column))
            QCOMPARE(book.number(2, c + 1), c + 0.5);
    }
    QVERIFY(!book.hasCell(3, 1));
}

void TestOfficeActions::exportCellKinds_data()
{
    QTest::addColumn<QString>("table");     // the table the value is stored in (empty: none)
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");    // SQL expression
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    const QString funds = QStringLiteral("获得经费");
    const QString followOn = QStringLiteral("后续项目");
    const QString code = QStringLiteral("后续项目编号");
    QTest::newRow("real") << followOn << funds << "12.5" << true << "12.5" << 12.5;
    QTest::newRow("whole real") << followOn << funds << "3" << true << "3" << 3.0;
    QTest::newRow("negative zero") << followOn << funds << "-0.0" << true << "0" << 0.0;
    QTest::newRow("huge real") << followOn << funds << "1e300" << true
                               << Values::numberText(1e300) << 1e300;
    QTest::newRow("text in a number column") << followOn << funds << "'十二'" << false << "十二" << 0.0;
    QTest::newRow("text with a number in front") << followOn << funds << "'12元'" << false << "12元" << 0.0;
    QTest::newRow("infinity") << followOn << funds << "9e999" << false << "inf" << 0.0;
    QTest::newRow("minus infinity") << followOn << funds << "-9e999" << false << "-inf" << 0.0;
    QTest::newRow("blob in a number column") << followOn << funds << "x'3132'" << false << "12" << 0.0;
    QTest::newRow("leading zeros in a text column") << followOn << code << "'007'" << false << "007" << 0.0;
    QTest::newRow("number-like text") << followOn << code << "'12.5'" << false << "12.5" << 0.0;
    QTest::newRow("formula-like text") << followOn << code << "'=1+1'" << false << "=1+1" << 0.0;
    QTest::newRow("plus sign") << followOn << code << "'+8613800000000'" << false << "+8613800000000" << 0.0;
    QTest::newRow("lone minus") << followOn << code << "'-'" << false << "-" << 0.0;
    QTest::newRow("apostrophe") << followOn << code << "'''x'" << false << "'x" << 0.0;
    QTest::newRow("line break") << followOn << code << "'a' || char(13, 10) || 'b'" << false << "a\nb" << 0.0;
    // A query's own numbers (the self-check's listing is such a query).
    QTest::newRow("whole number") << "" << "" << "42" << true << "42" << 42.0;
    QTest::newRow("2^53 is exact") << "" << "" << "9007199254740992" << true << "9007199254740992"
                                   << 9007199254740992.0;
    QTest::newRow("-2^53 is exact") << "" << "" << "-9007199254740992" << true << "-9007199254740992"
                                    << -9007199254740992.0;
    QTest::newRow("beyond 2^53 stays exact as text") << "" << "" << "9007199254740993" << false
                                                     << "9007199254740993" << 0.0;
    QTest::newRow("below -2^53 stays exact as text") << "" << "" << "-9007199254740993" << false
                                                     << "-9007199254740993" << 0.0;
    QTest::newRow("largest whole number") << "" << "" << "9223372036854775807" << false
                                          << "9223372036854775807" << 0.0;
    QTest::newRow("smallest whole number") << "" << "" << "-9223372036854775807 - 1" << false
                                           << "-9223372036854775808" << 0.0;
    QTest::newRow("query's text") << "" << "" << "'0012'" << false << "0012" << 0.0;
}

void TestOfficeActions::exportCellKinds()
{
    // What each stored value becomes: a number cell only for a number the
    // workbook holds exactly; everything else the text as stored.
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    QFETCH(bool, isNumber);
    QFETCH(QString, text);
    QFETCH(double, number);
    Fixture f;
    QVERIFY(f.valid);
    QString sql = QStringLiteral("select %1 as 值").arg(stored);
    if (!table.isEmpty()) {
        bool ok = false;
        f.dir.sqlite(QStringLiteral("insert into %1 (%2) values (%3);").arg(table, column, stored), &ok);
        QVERIFY(ok);
        sql = QStringLiteral("select %1 from %2").arg(column, table);
    }
    QVERIFY(writeFile(f.dir.file("Excel.xls"), "workbook"));
    DialogAnswerer answerer;
    TableExport::run(&f.window, f.dir.paths(), sql, QStringLiteral("表"));
    QVERIFY(waitForOfficeJob());
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(f.office.workbooks.size(), 1);
    const auto &book = *f.office.workbooks.at(0);
    QCOMPARE(book.cell(2, 1), text);
    QCOMPARE(book.isNumber(2, 1), isNumber);
    if (isNumber)
        QVERIFY2(book.number(2, 1) == number, qPrintable(QString::number(book.number(2, 1), 'g', 17)));
    QVERIFY(!book.hasCell(3, 1));
}

void TestOfficeActions::exportOfManyRowsKeepsEveryRowInPlace()
{
    // More rows than one hand-over: every row lands in its own sheet row,
    // in the query's order, with nothing after the last.
    Fixture f;
    QVERIFY(f.valid);
    bool ok = false;
    f.dir.sqlite("delete from 研究人员;"
                 "with recursive n(i) as (select 1 union all select i+1 from n where i < 1234) "
                 "insert into 研究人员 (项目编号, 人员姓名) select printf('N%04d', i), '人员' || i from n;",
                 &ok);
    QVERIFY(ok);
    QVERIFY(writeFile(f.dir.file("Excel.xls"), "workbook"));
    DialogAnswerer answerer;
    TableExport::run(&f.window, f.dir.paths(), "select * from 研究人员 order by 项目编号", "研究人员");
    QVERIFY(waitForOfficeJob());
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(f.office.workbooks.size(), 1);
    const auto &book = *f.office.workbooks.at(0);
    QVERIFY(book.shown);
    QVERIFY(book.blocksWritten > 2);
    QCOMPARE(book.cell(1, 1), QStringLiteral("项目编号"));
    for (int i = 1; i <= 1234; ++i) {
        QCOMPARE(book.cell(i + 1, 1), QString::asprintf("N%04d", i));
        QCOMPARE(book.cell(i + 1, 2), QStringLiteral("人员%1").arg(i));
    }
    QVERIFY(!book.hasCell(1236, 1));
}

void TestOfficeActions::exportOfEmptyTableStartsNothing()
{
    Fixture f;
    QVERIFY(writeFile(f.dir.file("Excel.xls"), "workbook"));
    DialogAnswerer answerer;
    TableExport::run(&f.window, f.dir.paths(), "select * from 论文著  order by 项目编号", "论文著");
    QVERIFY(waitForOfficeJob());
    QVERIFY(answerer.seen().isEmpty());
    QVERIFY(f.office.workbooks.isEmpty());
    QVERIFY(!QApplication::overrideCursor());
}

void TestOfficeActions::exportFailures_data()
{
    QTest::addColumn<QString>("broken");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("workbook missing") << "workbook" << "Excel.xls";
    QTest::newRow("no office") << "office" << "没有找到 LibreOffice";
    QTest::newRow("database missing") << "database" << "kavro.mdb";
    QTest::newRow("table missing") << "table" << "项目简表";
    QTest::newRow("cells cannot be written") << "writes" << "单元格写入失败";
    QTest::newRow("cells fail after the first blocks") << "later writes" << "单元格写入失败";
}

void TestOfficeActions::exportFailures()
{
    QFETCH(QString, broken);
    QFETCH(QString, mentions);
    Fixture f;
    QVERIFY(f.valid);
    if (broken != "workbook")
        QVERIFY(writeFile(f.dir.file("Excel.xls"), "workbook"));
    if (broken == "office")
        f.office.startFailure = QStringLiteral("没有找到 LibreOffice");
    if (broken == "database")
        QVERIFY(QFile::remove(f.dir.dbPath()));
    if (broken == "table")
        f.dir.sqlite("drop table 项目简表;");
    if (broken == "writes") {
        f.office.failWorkbookWrites = true;
        f.dir.sqlite(ReportCases::summaryInsert("P3", "", ""));
    }
    if (broken == "later writes") {
        f.office.failWorkbookWritesFrom = 2;  // the column names and one block go in
        f.dir.sqlite("with recursive n(i) as (select 1 union all select i+1 from n where i < 1200) "
                     "insert into 项目简表 (项目编号) select 'N' || i from n;");
    }
    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::button(QMessageBox::Ok));
    TableExport::run(&f.window, f.dir.paths(), "select * from 项目简表  order by 项目编号", "项目简表");
    QVERIFY(waitForOfficeJob());
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().at(0).icon, QMessageBox::Warning);
    QVERIFY2(answerer.seen().at(0).text.contains(mentions), qPrintable(answerer.seen().at(0).text));
    QVERIFY(!QApplication::overrideCursor());
    for (const auto &book : f.office.workbooks) {
        QVERIFY(!book->shown);
        QVERIFY(book->discarded);  // a workbook that was made is not left hidden
    }
    QCOMPARE(f.office.workbooks.size(), broken.endsWith("writes") ? 1 : 0);
    if (broken == "later writes")
        QCOMPARE(f.office.workbooks.at(0)->blocksWritten, 2);  // nothing written after the failure
}

void TestOfficeActions::numbersInPlainDecimal_data()
{
    QTest::addColumn<QString>("stored");  // an SQL literal
    QTest::addColumn<QString>("typed");
    QTest::newRow("1e-4") << "1e-4" << "0.0001";
    QTest::newRow("1e15") << "1e15" << "1000000000000000";
    QTest::newRow("1e21") << "1e21" << "1000000000000000000000";
    QTest::newRow("1.5e-7") << "1.5e-7" << "0.00000015";
    QTest::newRow("123456.789") << "123456.789" << "123456.789";
    QTest::newRow("0.1+0.2") << "0.1+0.2" << "0.30000000000000004";
    QTest::newRow("whole number stored as real") << "3.0" << "3";
    QTest::newRow("negative") << "-2.5e-5" << "-0.000025";
}

void TestOfficeActions::numbersInPlainDecimal()
{
    // The report and the export type a number as the forms show it: plain
    // decimal notation, never an exponent.
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    Fixture f;
    QVERIFY(f.valid);
    bool ok = false;
    f.dir.sqlite(ReportCases::summaryInsert("N1", "资助经费, 实际支出", stored + ", " + stored), &ok);
    QVERIFY(ok);
    DialogAnswerer answerer;
    answerer.push(DialogAnswerer::inputText("N1"));
    answerer.push(DialogAnswerer::chooseFile(f.dir.file("数.doc")));
    QVERIFY(f.run());
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(f.office.documents.size(), 1);
    const auto &doc = *f.office.documents.at(0);
    QCOMPARE(doc.texts.value("zzze"), typed);
    QCOMPARE(doc.texts.value("sszc"), typed);
    QCOMPARE(doc.texts.value("zzje1"), typed + QStringLiteral("万元"));

    QVERIFY(writeFile(f.dir.file("Excel.xls"), "workbook"));
    TableExport::run(&f.window, f.dir.paths(),
                               QStringLiteral("select 项目编号, 资助经费 from 项目简表 where 项目编号 = 'N1'"),
                               QStringLiteral("项目简表"));
    QVERIFY(waitForOfficeJob());
    QVERIFY(answerer.seen().size() == 2);  // no message
    QCOMPARE(f.office.workbooks.size(), 1);
    QCOMPARE(f.office.workbooks.at(0)->cell(2, 2), typed);
}

QTEST_MAIN(TestOfficeActions)
#include "tst_officeactions.moc"
