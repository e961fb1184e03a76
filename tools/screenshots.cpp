// Takes a picture of the main window with each window the menu opens, for
// looking at the program as a user sees it. Run under a display (xvfb-run):
//   lintora_shots OUTDIR [PROGRAM_DIR] [FrmClass ...]
// Two windows are shown once more with something in them, each over a
// database of its own made from the empty kavro.mdb of the program
// directory: FrmCfbh with repeated numbers (FrmCfbh-repeated.png), and the
// results of an import of several upload files, FrmDrjg (FrmDrjg.png).

#include "files/frmdrjg.h"
#include "shell/apppaths.h"
#include "shell/appsetup.h"
#include "shell/mdifrmdsk.h"
#include "shell/windowregistry.h"
#include "store/database.h"
#include "store/receivingrun.h"
#include "store/runresults.h"
#include "store/uploadstore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <memory>

static void settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

// A copy of the empty database at path, with these statements run on it.
static bool makeDatabase(const QString &emptyDb, const QString &path, const QStringList &statements)
{
    QFile::remove(path);
    if (!QFile::copy(emptyDb, path)
        || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
        return false;
    Database db(path);
    for (const QString &sql : statements)
        if (!db.exec(sql)) {
            fprintf(stderr, "%s\n", qPrintable(db.lastError()));
            return false;
        }
    return true;
}

// A summary row, with its leader among the researchers and a paper.
static QStringList project(const QString &number, const QString &name, const QString &leader, const QString &unit)
{
    return {QStringLiteral("insert into 项目简表 (项目编号, 项目名称, 项目负责人, 所在单位, 资助经费, 计划起始年, 计划完成年)"
                           " values ('%1', '%2', '%3', '%4', 12.5, '2003', '2005')")
                .arg(number, name, leader, unit),
            QStringLiteral("insert into 研究人员 (项目编号, 人员姓名) values ('%1', '%2')").arg(number, leader),
            QStringLiteral("insert into 论文著 (项目编号, 论著名称, 类别) values ('%1', '%2的研究报告', '论文')")
                .arg(number, name)};
}

// FrmCfbh over summaries of which three numbers are held more than once,
// the first one chosen: its rows side by side.
static void shootRepeatedNumbers(const QString &out, const QString &emptyDb)
{
    QTemporaryDir dir;
    const AppPaths paths = AppPaths::forProgramDir(dir.path());
    QStringList rows;
    rows << project(QStringLiteral("2003-01"), QStringLiteral("黄土高原水土流失综合治理技术研究"),
                    QStringLiteral("张三"), QStringLiteral("西北农林科技大学"))
         << project(QStringLiteral("2003-01"), QStringLiteral("黄土高原水土流失治理技术研究"),
                    QStringLiteral("张三"), QStringLiteral("西北农林科技大学水土保持研究所"))
         << project(QStringLiteral("2003-02"), QStringLiteral("城市污水处理新工艺"), QStringLiteral("李四"),
                    QStringLiteral("清华大学"))
         << project(QStringLiteral("2003-07"), QStringLiteral("小麦抗旱品种选育"), QStringLiteral("王五"),
                    QStringLiteral("中国农业科学院"))
         << project(QStringLiteral("2003-07"), QStringLiteral("小麦抗旱品种选育"), QStringLiteral("王五"),
                    QStringLiteral("中国农业科学院"))
         << project(QStringLiteral("2003-07"), QStringLiteral("玉米高产栽培"), QStringLiteral("赵六"),
                    QStringLiteral("中国农业大学"))
         << project(QStringLiteral("2004-15"), QStringLiteral("新型建筑材料"), QStringLiteral("孙七"),
                    QStringLiteral("同济大学"))
         << project(QStringLiteral("2004-15"), QStringLiteral("新型建筑材料的耐久性"), QStringLiteral("孙七"),
                    QStringLiteral("同济大学"));
    if (!dir.isValid() || !makeDatabase(emptyDb, paths.dbPath, rows)) {
        fprintf(stderr, "lintora_shots: no database for FrmCfbh\n");
        return;
    }
    MDIFrmDsk desk(dir.path());
    desk.resize(1280, 860);
    desk.show();
    settle();
    if (!desk.showWindow(QStringLiteral("FrmCfbh")))
        return;
    settle();
    desk.grab().save(QDir(out).filePath(QStringLiteral("FrmCfbh-repeated.png")));
}

// FrmDrjg after a run of five upload files: two imported (one bringing a
// number the local database holds, one a number the first brought), one
// refused (not a database), one skipped (the first one again), one missing.
static void shootImportResults(const QString &out, const QString &emptyDb)
{
    QTemporaryDir dir;
    const AppPaths paths = AppPaths::forProgramDir(dir.path());
    const QString first = dir.filePath(QStringLiteral("2003年第一批项目上传文件.mdb"));
    const QString second = dir.filePath(QStringLiteral("2003年第二批项目上传文件.mdb"));
    const QString broken = dir.filePath(QStringLiteral("损坏的上传文件.mdb"));
    const QString again = dir.filePath(QStringLiteral("2003年第一批项目上传文件（副本）.mdb"));
    const QString missing = dir.filePath(QStringLiteral("已删除的上传文件.mdb"));
    QFile text(broken);
    if (!dir.isValid()
        || !makeDatabase(emptyDb, paths.dbPath,
                         project(QStringLiteral("2003-01"), QStringLiteral("黄土高原水土流失综合治理技术研究"),
                                 QStringLiteral("张三"), QStringLiteral("西北农林科技大学")))
        || !makeDatabase(emptyDb, first,
                         project(QStringLiteral("2003-01"), QStringLiteral("黄土高原水土流失综合治理技术研究"),
                                 QStringLiteral("张三"), QStringLiteral("西北农林科技大学"))
                             + project(QStringLiteral("2003-02"), QStringLiteral("城市污水处理新工艺"),
                                       QStringLiteral("李四"), QStringLiteral("清华大学"))
                             + project(QStringLiteral("2003-03"), QStringLiteral("小麦抗旱品种选育"),
                                       QStringLiteral("王五"), QStringLiteral("中国农业科学院")))
        || !makeDatabase(emptyDb, second,
                         project(QStringLiteral("2003-03"), QStringLiteral("小麦抗旱品种选育"), QStringLiteral("王五"),
                                 QStringLiteral("中国农业科学院"))
                             + project(QStringLiteral("2003-04"), QStringLiteral("新型建筑材料"),
                                       QStringLiteral("孙七"), QStringLiteral("同济大学")))
        || !QFile::copy(first, again) || !text.open(QIODevice::WriteOnly)
        || text.write("这不是一个数据库文件，只是一段文字。\n") < 0) {
        fprintf(stderr, "lintora_shots: no upload files for FrmDrjg\n");
        return;
    }
    text.close();
    // The window's own run, its questions answered 追加: a file that cannot
    // be read is refused untaken, the others taken, checked and imported.
    UploadStore::ReceivingRun run(paths.dbPath, {first, second, broken, again, missing});
    if (!run.results()->isValid()) {
        fprintf(stderr, "lintora_shots: %s\n", qPrintable(run.results()->error()));
        return;
    }
    UploadStore::ReceivingRun::DirectDriver driver;
    run.run(driver);
    if (run.unrecorded().isSet())
        fprintf(stderr, "lintora_shots: %s\n", qPrintable(run.unrecorded().message));
    const std::shared_ptr<RunResults> results = run.results();
    const QString summary = run.summary();
    FrmDrjg window(paths, results, summary);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    settle();
    window.grab().save(QDir(out).filePath(QStringLiteral("FrmDrjg.png")));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    AppSetup::apply(app);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        fprintf(stderr, "usage: lintora_shots OUTDIR [PROGRAM_DIR] [FrmClass ...]\n");
        return 2;
    }
    const QString out = args.at(1);
    QDir().mkpath(out);
    const QString programDir = args.size() > 2 ? args.at(2) : QString();
    QStringList classes = args.mid(3);
    const bool every = classes.isEmpty();
    if (every) {
        classes << QStringLiteral("FrmMain");
        for (const auto &cw : MDIFrmDsk::commandWindows())
            if (!classes.contains(cw.second))
                classes << cw.second;
    }
    MDIFrmDsk desk(programDir);
    desk.resize(1280, 860);
    desk.show();
    settle();
    for (const QString &cls : classes) {
        if (!WindowRegistry::instance().has(cls))
            continue;
        QWidget *w = desk.showWindow(cls);
        if (!w)
            continue;
        settle();
        // Windows with tabs: one picture per page.
        auto *tabs = w->findChild<QTabWidget *>();
        const int pages = tabs ? tabs->count() : 1;
        for (int p = 0; p < pages; ++p) {
            if (tabs)
                tabs->setCurrentIndex(p);
            settle();
            const QString name = pages > 1 ? QStringLiteral("%1-%2.png").arg(cls).arg(p + 1)
                                           : QStringLiteral("%1.png").arg(cls);
            desk.grab().save(QDir(out).filePath(name));
        }
    }
    const QString emptyDb =
        QDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir).filePath(QStringLiteral("kavro.mdb"));
    if (every || classes.contains(QStringLiteral("FrmCfbh")))
        shootRepeatedNumbers(out, emptyDb);
    if (every || classes.contains(QStringLiteral("FrmDrjg")))
        shootImportResults(out, emptyDb);
    return 0;
}
