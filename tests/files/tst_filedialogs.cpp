// The file dialogs: the extension a save dialog adds, the filter for every
// file, the folder a dialog starts in and the name it offers; on their own
// and through the upload, backup and import windows.

#include "common/dialoganswerer.h"
#include "common/files.h"
#include "common/fixture.h"
#include "common/widgets.h"
#include "files/frmjswj.h"
#include "files/frmscwj.h"
#include "files/frmword.h"
#include "files/uploadfile.h"
#include "shell/dialogs.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kReportFilter = QStringLiteral("Word文件(*.doc);;所有文件(*.*)");

// The names the dialog's list shows as choosable, sorted.
QStringList listed(QFileDialog *fd)
{
    auto *list = fd->findChild<QListView *>(QStringLiteral("listView"));
    if (!list || !list->model())
        return {QStringLiteral("<no list>")};
    QStringList out;
    const QAbstractItemModel *m = list->model();
    for (int r = 0; r < m->rowCount(list->rootIndex()); ++r) {
        const QModelIndex i = m->index(r, 0, list->rootIndex());
        if (m->flags(i) & Qt::ItemIsEnabled)
            out << i.data().toString();
    }
    out.sort();
    return out;
}

// Picks a filter from the dialog's list of filters as a user does.
void pickFilter(QFileDialog *fd, int index)
{
    auto *types = fd->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types && index < types->count());
    types->setCurrentIndex(index);
    emit types->activated(index);
}

// Shows folder in the dialog, picks the filter, records what the list then
// shows once the file sure to be there (anchor) is in it, and cancels.
DialogAnswerer::Action listFolder(const QString &folder, int filter, const QString &anchor, QStringList *names)
{
    return [=](QWidget *w) {
        auto *fd = qobject_cast<QFileDialog *>(w);
        if (!fd)
            return;
        fd->setDirectory(folder);
        pickFilter(fd, filter);
        // The folder is read on another thread.
        QElapsedTimer t;
        t.start();
        while (!listed(fd).contains(anchor) && t.elapsed() < 5000)
            QTest::qWait(20);
        QTest::qWait(100);
        *names = listed(fd);
        fd->reject();
    };
}

// Types a name, picks a filter, records the name then in the box, accepts.
DialogAnswerer::Action typeThenFilter(const QString &name, int filter, QString *after)
{
    return [=](QWidget *w) {
        auto *fd = qobject_cast<QFileDialog *>(w);
        auto *edit = fd ? fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit)
            return;
        edit->setText(name);
        pickFilter(fd, filter);
        *after = edit->text();
        static_cast<QDialog *>(fd)->accept();
    };
}

// Today in suggested names, and the day before (a test running over midnight).
QStringList todayOrYesterday(const QString &pattern)
{
    const QDate today = QDate::currentDate();
    return {pattern.arg(today.toString(QStringLiteral("yyyyMMdd"))),
            pattern.arg(today.addDays(-1).toString(QStringLiteral("yyyyMMdd")))};
}

}  // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void extensionAdded_data();
    void extensionAdded();
    void replaceQuestionNamesTheFinalFile();
    void allFilesListsNamesWithoutDot_data();
    void allFilesListsNamesWithoutDot();
    void pickingAllFilesKeepsTheExtension_data();
    void pickingAllFilesKeepsTheExtension();
    void offeredName_data();
    void offeredName();
    void startFolder_data();
    void startFolder();
    void windowsOfferNameAndRememberFolder_data();
    void windowsOfferNameAndRememberFolder();
    void databaseNamedWithoutExtensionIsRefused_data();
    void databaseNamedWithoutExtensionIsRefused();
    void copyOverALink_data();
    void copyOverALink();
    void copyModeAndOwner_data();
    void copyModeAndOwner();

private:
    QString documents() const { return m_home.filePath(QStringLiteral("Documents")); }
    QString stateFile() const
    {
        return m_data.filePath(QStringLiteral("Lintora/state/FileDialog.lastFolder.json"));
    }

    // A private home with a documents folder, a private configuration (no
    // user-dirs.dirs from outside) and a private data folder.
    QTemporaryDir m_home, m_config, m_data, m_out;
};

void TestFileDialogs::initTestCase()
{
    QVERIFY(m_home.isValid() && m_config.isValid() && m_data.isValid() && m_out.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
}

void TestFileDialogs::init()
{
    // Every case starts as a user who never chose a file.
    QDir(m_data.filePath(QStringLiteral("Lintora"))).removeRecursively();
    QVERIFY(QDir().mkpath(documents()));
}

void TestFileDialogs::extensionAdded_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("typed");     // relative: in the folder the dialog shows
    QTest::addColumn<QString>("expected");  // relative to the same folder
    const QString mdb = UploadFile::dialogFilter();
    QTest::newRow("upload file, no extension") << mdb << "上传" << "上传.mdb";
    QTest::newRow("upload file, other extension") << mdb << "上传.bak" << "上传.bak";
    QTest::newRow("upload file, own extension") << mdb << "上传.mdb" << "上传.mdb";
    QTest::newRow("two dots") << mdb << "备份.2026.01" << "备份.2026.01";
    QTest::newRow("ends in a dot: stays as typed") << mdb << "备份." << "备份.";
    QTest::newRow("blank inside") << mdb << "备份 一" << "备份 一.mdb";
    QTest::newRow("report, no extension") << kReportFilter << "报告" << "报告.doc";
    QTest::newRow("report, capitals") << kReportFilter << "报告.DOC" << "报告.DOC";
    QTest::newRow("report, other extension") << kReportFilter << "报告.odt" << "报告.odt";
    QTest::newRow("folder with a dot, name without") << kReportFilter << "v1.2/报告" << "v1.2/报告.doc";
}

void TestFileDialogs::extensionAdded()
{
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QVERIFY(QDir(documents()).mkpath(QStringLiteral("v1.2")));
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(typed));
    const QString chosen = Dialogs::saveFileName(nullptr, QString(), filter);
    QCOMPARE(answer.seen().size(), 1);
    QVERIFY(!answer.seen().at(0).unexpected);
    QCOMPARE(chosen, QDir(documents()).filePath(expected));
    // A full path is taken the same way.
    answer.clear();
    answer.push(DialogAnswerer::chooseFile(m_out.filePath(typed)));
    QVERIFY(QDir(m_out.path()).mkpath(QStringLiteral("v1.2")));
    QCOMPARE(Dialogs::saveFileName(nullptr, QString(), filter), m_out.filePath(expected));
    // The dialog names; it writes nothing.
    QVERIFY(!QFileInfo::exists(m_out.filePath(expected)));
}

void TestFileDialogs::replaceQuestionNamesTheFinalFile()
{
    // "备份" becomes "备份.mdb", which exists: the question is about that
    // file, and No leaves the dialog open.
    const QString existing = m_out.filePath(QStringLiteral("备份.mdb"));
    QVERIFY(writeFile(existing, "kept"));
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(m_out.filePath(QStringLiteral("备份"))));
    answer.push(DialogAnswerer::button(QMessageBox::No));
    answer.push(DialogAnswerer::cancel());
    QCOMPARE(Dialogs::saveFileName(nullptr, QString(), UploadFile::dialogFilter()), QString());
    QCOMPARE(answer.seen().size(), 3);
    QCOMPARE(answer.seen().at(1).kind, QStringLiteral("message"));
    QVERIFY2(answer.seen().at(1).text.contains(QStringLiteral("备份.mdb")), qPrintable(answer.seen().at(1).text));
    QCOMPARE(answer.seen().at(2).kind, QStringLiteral("file"));

    // Yes: the final name comes back.
    answer.clear();
    answer.push(DialogAnswerer::chooseFile(m_out.filePath(QStringLiteral("备份"))));
    answer.push(DialogAnswerer::button(QMessageBox::Yes));
    QCOMPARE(Dialogs::saveFileName(nullptr, QString(), UploadFile::dialogFilter()), existing);
    QCOMPARE(answer.seen().size(), 2);
    QCOMPARE(readFile(existing), QByteArray("kept"));

    // A file without a dot that exists (picked under "所有文件") is the one
    // meant: it keeps its name, and the question is about it.
    const QString plain = m_out.filePath(QStringLiteral("上传"));
    QVERIFY(writeFile(plain, "kept"));
    answer.clear();
    answer.push(DialogAnswerer::chooseFile(plain));
    answer.push(DialogAnswerer::button(QMessageBox::Yes));
    QCOMPARE(Dialogs::saveFileName(nullptr, QString(), UploadFile::dialogFilter()), plain);
    QCOMPARE(answer.seen().size(), 2);
    QVERIFY2(answer.seen().at(1).text.contains(QStringLiteral("上传")), qPrintable(answer.seen().at(1).text));
    QVERIFY(!QFileInfo::exists(plain + QStringLiteral(".mdb")));
}

void TestFileDialogs::allFilesListsNamesWithoutDot_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("picked");
    QTest::addColumn<QString>("shownFilter");
    QTest::addColumn<QStringList>("expected");
    const QString mdb = UploadFile::dialogFilter();
    const QStringList all{"a.mdb", "b.txt", "上传", "报告.doc"};
    QTest::newRow("open, Access") << false << mdb << 0 << "Access文件(*.mdb)" << QStringList{"a.mdb"};
    QTest::newRow("open, all files") << false << mdb << 1 << "所有文件(*.*)" << all;
    QTest::newRow("save, all files") << true << mdb << 1 << "所有文件(*.*)" << all;
    QTest::newRow("report, Word") << true << kReportFilter << 0 << "Word文件(*.doc)" << QStringList{"报告.doc"};
    QTest::newRow("report, all files") << true << kReportFilter << 1 << "所有文件(*.*)" << all;
}

void TestFileDialogs::allFilesListsNamesWithoutDot()
{
    QFETCH(bool, save);
    QFETCH(QString, filter);
    QFETCH(int, picked);
    QFETCH(QString, shownFilter);
    QFETCH(QStringList, expected);
    QTemporaryDir folder;
    for (const char *name : {"a.mdb", "b.txt", "上传", "报告.doc"})
        QVERIFY(writeFile(folder.filePath(QString::fromUtf8(name)), "x"));
    QStringList names;
    DialogAnswerer answer;
    answer.push(listFolder(folder.path(), picked, QStringLiteral("a.mdb"), &names));
    if (save)
        Dialogs::saveFileName(nullptr, QString(), filter);
    else
        Dialogs::openFileName(nullptr, QString(), filter);
    QCOMPARE(answer.seen().size(), 1);
    // The filters read as the window writes them.
    QCOMPARE(answer.seen().at(0).nameFilters, filter.split(QStringLiteral(";;")));
    QCOMPARE(answer.seen().at(0).nameFilters.at(picked), shownFilter);
    QCOMPARE(names, expected);
}

void TestFileDialogs::pickingAllFilesKeepsTheExtension_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("upload file") << UploadFile::dialogFilter() << "上传文件.mdb" << "上传文件.mdb";
    QTest::newRow("report") << kReportFilter << "P1.doc" << "P1.doc";
    // A name without one gets the usual extension under any filter.
    QTest::newRow("report, no extension") << kReportFilter << "P1" << "P1.doc";
}

void TestFileDialogs::pickingAllFilesKeepsTheExtension()
{
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QString after;
    DialogAnswerer answer;
    answer.push(typeThenFilter(typed, 1, &after));
    const QString chosen = Dialogs::saveFileName(nullptr, QString(), filter);
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(after, typed);
    QCOMPARE(chosen, QDir(documents()).filePath(expected));
}

void TestFileDialogs::offeredName_data()
{
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("offered");
    QTest::newRow("plain") << "P1.doc" << "P1.doc";
    QTest::newRow("dated") << "备份20260102.mdb" << "备份20260102.mdb";
    QTest::newRow("apostrophe and blank") << "A'1 号.doc" << "A'1 号.doc";
    QTest::newRow("slash") << "2024/01.doc" << "2024_01.doc";
    QTest::newRow("backslash, colon") << "a\\b:c.doc" << "a_b_c.doc";
    QTest::newRow("line break, tab") << "A\n1\t2.doc" << "A_1_2.doc";
    QTest::newRow("blanks around") << "  P1 .doc " << "P1 .doc";
    const QString lone = QStringLiteral("A") + QChar(0xD800) + QStringLiteral("B.doc");
    const QString pair = QStringLiteral("A") + QChar(0xD83D) + QChar(0xDE00) + QStringLiteral(".doc");
    QTest::newRow("lone surrogate") << lone << "A_B.doc";
    QTest::newRow("pair kept") << pair << pair;
    QTest::newRow("dot dot") << ".." << "";
    QTest::newRow("none") << "" << "";
}

void TestFileDialogs::offeredName()
{
    QFETCH(QString, suggested);
    QFETCH(QString, offered);
    DialogAnswerer answer;
    // Enter on an empty name chooses nothing: cancelled instead.
    answer.push(offered.isEmpty() ? DialogAnswerer::cancel() : DialogAnswerer::acceptOffered());
    const QString chosen = Dialogs::saveFileName(nullptr, QString(), kReportFilter, suggested);
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(answer.seen().at(0).fileName, offered);
    QCOMPARE(answer.seen().at(0).directory, documents());
    if (!offered.isEmpty())
        QCOMPARE(chosen, QDir(documents()).filePath(offered));
}

void TestFileDialogs::startFolder_data()
{
    // How the user's state stands; the folder the next dialog shows.
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("expected");  // "documents", "home", "remembered"
    QTest::newRow("never chose a file") << "none" << "documents";
    QTest::newRow("no documents folder") << "no documents" << "home";
    QTest::newRow("chose a file") << "chosen" << "remembered";
    QTest::newRow("chose one, folder gone") << "chosen, gone" << "documents";
    QTest::newRow("state not JSON") << "garbage" << "documents";
    QTest::newRow("state a relative path") << "relative" << "documents";
    QTest::newRow("state a folder") << "folder" << "documents";
    QTest::newRow("state a pipe") << "pipe" << "documents";
    QTest::newRow("state names a file") << "names a file" << "documents";
}

void TestFileDialogs::startFolder()
{
    QFETCH(QString, state);
    QFETCH(QString, expected);
    QTemporaryDir chosenFolder;
    const QString chosenPath = QDir(chosenFolder.path()).filePath(QStringLiteral("选 过/上传.mdb"));
    QVERIFY(QDir().mkpath(QFileInfo(chosenPath).absolutePath()));
    QVERIFY(QDir().mkpath(QFileInfo(stateFile()).absolutePath()));
    auto writeState = [&](const QByteArray &bytes) { QVERIFY(writeFile(stateFile(), bytes)); };
    if (state == QLatin1String("no documents")) {
        QVERIFY(QDir(documents()).removeRecursively());
    } else if (state.startsWith(QLatin1String("chosen"))) {
        DialogAnswerer answer;
        answer.push(DialogAnswerer::chooseFile(chosenPath));
        QCOMPARE(Dialogs::saveFileName(nullptr, QString(), UploadFile::dialogFilter()), chosenPath);
        if (state.endsWith(QLatin1String("gone")))
            QVERIFY(QDir(QFileInfo(chosenPath).absolutePath()).removeRecursively());
    } else if (state == QLatin1String("garbage")) {
        writeState("\xff\xfe not json {");
    } else if (state == QLatin1String("relative")) {
        writeState(R"({"folder":"."})");  // the working folder: no start folder of ours
    } else if (state == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(stateFile()));
    } else if (state == QLatin1String("pipe")) {
        QVERIFY(makeFifo(stateFile()));
    } else if (state == QLatin1String("names a file")) {
        QVERIFY(writeFile(chosenPath, "x"));
        writeState(QJsonDocument(QJsonObject{{QStringLiteral("folder"), chosenPath}}).toJson());
    }
    const QString want = expected == QLatin1String("documents") ? documents()
                         : expected == QLatin1String("home") ? m_home.path()
                                                             : QFileInfo(chosenPath).absolutePath();
    // An open dialog and a save dialog both start there.
    DialogAnswerer answer;
    answer.push(DialogAnswerer::cancel());
    answer.push(DialogAnswerer::cancel());
    QCOMPARE(Dialogs::openFileName(nullptr, QString(), UploadFile::dialogFilter()), QString());
    QCOMPARE(Dialogs::saveFileName(nullptr, QString(), UploadFile::dialogFilter()), QString());
    QCOMPARE(answer.seen().size(), 2);
    QCOMPARE(answer.seen().at(0).directory, want);
    QCOMPARE(answer.seen().at(1).directory, want);
    QVERIFY(!answer.seen().at(0).saveDialog);
    QVERIFY(answer.seen().at(1).saveDialog);
}

void TestFileDialogs::windowsOfferNameAndRememberFolder_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("pattern");  // the offered name, %1 the date
    QTest::addColumn<QString>("done");
    QTest::newRow("upload file") << "FrmScwj" << "Command1" << "上传文件%1.mdb" << "已导出数据库中的所有数据！";
    QTest::newRow("backup") << "FrmWord" << "Command3" << "备份%1.mdb" << "数据备份完成!";
}

void TestFileDialogs::windowsOfferNameAndRememberFolder()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, pattern);
    QFETCH(QString, done);
    ProgramDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<QWidget> w;
    if (window == QLatin1String("FrmScwj"))
        w.reset(new FrmScwj(dir.paths()));
    else
        w.reset(new FrmWord(dir.paths()));

    // First: in the documents folder, never the program's, with the name
    // of the day; accepted as offered.
    DialogAnswerer answer;
    answer.push(DialogAnswerer::acceptOffered());
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), button);
    QCOMPARE(answer.seen().size(), 2);
    const SeenDialog first = answer.seen().at(0);
    QVERIFY(first.saveDialog);
    QCOMPARE(first.directory, documents());
    QVERIFY2(todayOrYesterday(pattern).contains(first.fileName), qPrintable(first.fileName));
    QCOMPARE(first.nameFilters, (QStringList{"Access文件(*.mdb)", "所有文件(*.*)"}));
    checkNotice(answer.seen().at(1), done);
    QVERIFY(readFile(QDir(documents()).filePath(first.fileName)) == readFile(dir.dbPath()));

    // A name typed without extension in another folder: written with ".mdb".
    QTemporaryDir other;
    answer.clear();
    answer.push(DialogAnswerer::chooseFile(QDir(other.path()).filePath(QStringLiteral("给 张三"))));
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), button);
    QCOMPARE(answer.seen().size(), 2);
    checkNotice(answer.seen().at(1), done);
    QCOMPARE(QDir(other.path()).entryList(QDir::Files), QStringList{QStringLiteral("给 张三.mdb")});

    // The next dialog, of this window or of the import, starts there.
    answer.clear();
    answer.push(DialogAnswerer::cancel());
    click(w.get(), button);
    FrmJswj import(dir.paths());
    answer.push(DialogAnswerer::cancel());
    click(&import, QStringLiteral("Command1"));
    QCOMPARE(answer.seen().size(), 2);
    QCOMPARE(answer.seen().at(0).directory, other.path());
    QVERIFY(todayOrYesterday(pattern).contains(answer.seen().at(0).fileName));
    QCOMPARE(answer.seen().at(1).directory, other.path());
    QVERIFY(!answer.seen().at(1).saveDialog);
}

void TestFileDialogs::databaseNamedWithoutExtensionIsRefused_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("upload file") << "FrmScwj" << "Command1" << "上传文件没有生成。";
    QTest::newRow("backup") << "FrmWord" << "Command3" << "数据文件没有备份。";
}

void TestFileDialogs::databaseNamedWithoutExtensionIsRefused()
{
    // "kavro" beside the database becomes "kavro.mdb", the database itself:
    // the refusal sees the final name.
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, fragment);
    ProgramDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(dir.dbPath().endsWith(QLatin1String(".mdb")));
    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号) values ('P1');"));
    const QByteArray before = readFile(dir.dbPath());
    std::unique_ptr<QWidget> w;
    if (window == QLatin1String("FrmScwj"))
        w.reset(new FrmScwj(dir.paths()));
    else
        w.reset(new FrmWord(dir.paths()));
    DialogAnswerer answer;
    QString typed = dir.dbPath();
    typed.chop(4);
    answer.push(DialogAnswerer::chooseFile(typed));
    answer.push(DialogAnswerer::button(QMessageBox::Yes));  // replace the existing file?
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), button);
    QCOMPARE(answer.seen().size(), 3);
    QCOMPARE(answer.seen().at(1).kind, QStringLiteral("message"));
    QVERIFY2(answer.seen().at(1).text.contains(QFileInfo(dir.dbPath()).fileName()),
             qPrintable(answer.seen().at(1).text));
    checkError(answer.seen().at(2), fragment);
    QVERIFY(readFile(dir.dbPath()) == before);
    QVERIFY(!QFileInfo::exists(typed));
}

namespace {
// A user of this machine other than the one running the tests.
constexpr uid_t kOtherUser = PlantedLink::kOtherUser;
constexpr gid_t kOtherGroup = PlantedLink::kOtherGroup;

struct Stat {
    bool exists = false;
    bool link = false;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
Stat statOf(const QString &path)
{
    struct stat st {};
    Stat out;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return out;
    return {true, S_ISLNK(st.st_mode), mode_t(st.st_mode & 07777), st.st_uid, st.st_gid};
}

std::unique_ptr<QWidget> copyWindow(const QString &window, const AppPaths &paths)
{
    if (window == QLatin1String("FrmScwj"))
        return std::make_unique<FrmScwj>(paths);
    return std::make_unique<FrmWord>(paths);
}
}  // namespace

void TestFileDialogs::copyOverALink_data()
{
    // A link with the name the window offers, pointing at a file of the
    // user's: planted by another user in a folder everyone may write (as
    // /tmp), made by the user there, or made by the user in a folder of
    // their own.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("done");
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QString>("link");
    const QStringList links{"another user's, in a shared folder", "own, in a shared folder", "own, in an own folder"};
    for (const QString &link : links) {
        QTest::addRow("upload file, %s", qPrintable(link))
            << "FrmScwj" << "Command1" << "上传文件%1.mdb" << "已导出数据库中的所有数据！" << "上传文件没有生成。" << link;
        QTest::addRow("backup, %s", qPrintable(link))
            << "FrmWord" << "Command3" << "备份%1.mdb" << "数据备份完成!" << "数据文件没有备份。" << link;
    }
}

void TestFileDialogs::copyOverALink()
{
    // The copy never goes through a link at the chosen name: a link that may
    // have been planted is refused with a message naming it and where it
    // points, and a link of the user's own is replaced by the copy. The file
    // the link points to stays as it was, and as private as it was.
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, pattern);
    QFETCH(QString, done);
    QFETCH(QString, fragment);
    QFETCH(QString, link);
    ProgramDir dir;
    QVERIFY(dir.isValid());
    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号) values ('P1');"));
    const QString name = pattern.arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    const PlantedLink planted(link, name);
    QVERIFY(planted.valid());
    const bool shared = planted.shared();
    const QString chosen = planted.link();
    const QString thesis = planted.target();

    std::unique_ptr<QWidget> w = copyWindow(window, dir.paths());
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(chosen));
    answer.push(DialogAnswerer::button(QMessageBox::Yes));  // replace the existing file?
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), button);
    QCOMPARE(answer.pending(), 0);
    QCOMPARE(answer.seen().size(), 3);
    if (shared) {
        checkError(answer.seen().at(2), fragment);
        const QString text = answer.seen().at(2).text;
        QVERIFY2(text.contains(QDir::toNativeSeparators(chosen)) && text.contains(QDir::toNativeSeparators(thesis))
                     && text.contains(QStringLiteral("符号链接")),
                 qPrintable(text));
        QVERIFY(statOf(chosen).link);
    } else {
        checkNotice(answer.seen().at(2), done);
        QVERIFY(!statOf(chosen).link);
        QCOMPARE(readFile(chosen), readFile(dir.dbPath()));
    }
    QVERIFY(planted.targetUntouched());
    // Nothing else is left beside the chosen name.
    QCOMPARE(QDir(planted.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{name});
}

void TestFileDialogs::copyModeAndOwner_data()
{
    // earlier: what the chosen name holds before. "none": a new file;
    // "private": a file of mode 0600 with a second hard link; "another
    // user's": a file of mode 0640 owned by another user and group, in a
    // folder of the user's.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("earlier");
    for (const char *earlier : {"none", "private", "another user's"}) {
        QTest::addRow("upload file, earlier: %s", earlier) << "FrmScwj" << "Command1" << QString::fromLatin1(earlier);
        QTest::addRow("backup, earlier: %s", earlier) << "FrmWord" << "Command3" << QString::fromLatin1(earlier);
    }
}

void TestFileDialogs::copyModeAndOwner()
{
    // A copy of the database holds personal data: a new one gets the
    // database's own mode, never one anybody may read; a replaced file keeps
    // its mode and its owner. The file's other hard links keep the earlier
    // file (only the chosen name is replaced).
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, earlier);
    ProgramDir dir;
    QVERIFY(dir.isValid());
    dir.sqlite(QStringLiteral("insert into 项目简表 (项目编号) values ('P1');"));
    QCOMPARE(::chmod(QFile::encodeName(dir.dbPath()).constData(), 0600), 0);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString chosen = QDir(out.path()).filePath(QStringLiteral("副本.mdb"));
    const QString secondName = QDir(out.path()).filePath(QStringLiteral("另一个名字.mdb"));
    const QByteArray earlierBytes = QByteArrayLiteral("the earlier file");
    Stat expected{true, false, 0600, ::geteuid(), ::getegid()};
    if (earlier != QLatin1String("none")) {
        QVERIFY(writeFile(chosen, earlierBytes));
        if (earlier == QLatin1String("private")) {
            QCOMPARE(::chmod(QFile::encodeName(chosen).constData(), 0600), 0);
            QCOMPARE(::link(QFile::encodeName(chosen).constData(), QFile::encodeName(secondName).constData()), 0);
        } else {
            QCOMPARE(::chmod(QFile::encodeName(chosen).constData(), 0640), 0);
            QCOMPARE(::chown(QFile::encodeName(chosen).constData(), kOtherUser, kOtherGroup), 0);
            expected = {true, false, 0640, kOtherUser, kOtherGroup};
        }
    }
    std::unique_ptr<QWidget> w = copyWindow(window, dir.paths());
    DialogAnswerer answer;
    answer.push(DialogAnswerer::chooseFile(chosen));
    if (earlier != QLatin1String("none"))
        answer.push(DialogAnswerer::button(QMessageBox::Yes));  // replace the existing file?
    answer.push(DialogAnswerer::button(QMessageBox::Ok));
    click(w.get(), button);
    QCOMPARE(answer.pending(), 0);
    QCOMPARE(readFile(chosen), readFile(dir.dbPath()));
    const Stat made = statOf(chosen);
    QCOMPARE(made.mode, expected.mode);
    QCOMPARE(made.uid, expected.uid);
    QCOMPARE(made.gid, expected.gid);
    if (earlier == QLatin1String("private"))
        QCOMPARE(readFile(secondName), earlierBytes);
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
