// The block copy: bytes, progress arithmetic, refusals and failures.

#include "common/files.h"
#include "files/myfilecopy.h"
#include "files/progressreveal.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {
QByteArray pattern(qint64 size)
{
    // Every block differs from its neighbours, so a block written twice or
    // out of order shows.
    QByteArray data(int(size), Qt::Uninitialized);
    // The fixed seed makes the bytes depend only on the size, so two calls with one size give
    // equal arrays; destinationFolderMissing relies on this when it compares the source to a fresh
    // pattern(1000).
    quint32 x = 2463534242u;
    for (qint64 i = 0; i < size; ++i) {
        // Three xorshift steps advance the state once per byte, and only its low eight bits are
        // stored.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[int(i)] = char(x & 0xff);
    }
    return data;
}

// Turns each recorded valueChanged emission into its first argument, the new value, in the order
// emitted; a spy that saw nothing gives an empty list.
QList<int> values(const QSignalSpy &spy)
{
    QList<int> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toInt();
    return out;
}

// Builds the expected bar history: for n = 3 it returns {0, 1, 2, 3}, n + 1 entries, and for n = 0
// just {0}.
QList<int> oneToN(int n)
{
    QList<int> out{0};
    for (int i = 1; i <= n; ++i)
        out << i;
    return out;
}
}  // namespace

class TestFileCopy : public QObject
{
    Q_OBJECT
private slots:
    void copiesBlocksWithOneStepEach_data();
    void copiesBlocksWithOneStepEach();
    void secondCallStartsFromMinimum();
    void cutsLongerDestinationToLength();
    void worksWithoutBar();
    void refusesCopyOntoItself_data();
    void refusesCopyOntoItself();
    void missingSource();
    void destinationFolderMissing();
    void writeFailureEndsCopy();
    void barShownOnlyAfterDelay();
    void progressToldEveryStep_data();
    void progressToldEveryStep();
    void cancelLeavesNothingHalfDone_data();
    void cancelLeavesNothingHalfDone();

private:
    // One scratch folder for the whole run, so files from earlier cases stay in it; cases keep
    // their names apart, often by putting the size in them, and cases that must list or control a
    // whole folder make their own QTemporaryDir.
    QTemporaryDir m_tmp;
};

// The maximum is the number of 65536-byte blocks rounded up, but at least 1: 150000 is two full
// blocks (131072) plus a 18928-byte tail, so 3; 5 MiB + 12345 is 80 blocks plus a tail, so 81; 20
// MiB + 777 is 320 blocks plus a tail, so 321.
void TestFileCopy::copiesBlocksWithOneStepEach_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("maximum");
    // An empty file is one empty step, so that the bar still ends full.
    QTest::newRow("empty") << qint64(0) << 1;
    QTest::newRow("one byte") << qint64(1) << 1;
    QTest::newRow("one short of a block") << qint64(65535) << 1;
    QTest::newRow("exactly one block") << qint64(65536) << 1;
    QTest::newRow("one past a block") << qint64(65537) << 2;
    QTest::newRow("exactly two blocks") << qint64(131072) << 2;
    QTest::newRow("two blocks and a tail") << qint64(150000) << 3;
    QTest::newRow("several megabytes") << qint64(5 * 1024 * 1024 + 12345) << 81;
    QTest::newRow("past several write-back windows") << qint64(20 * 1024 * 1024 + 777) << 321;
}

void TestFileCopy::copiesBlocksWithOneStepEach()
{
    QFETCH(qint64, size);
    QFETCH(int, maximum);
    // Non-ASCII names with a blank check that paths reach the file system intact.
    const QString src = m_tmp.filePath(QStringLiteral("源 %1.bin").arg(size));
    const QString dst = m_tmp.filePath(QStringLiteral("目标 %1.mdb").arg(size));
    const QByteArray data = pattern(size);
    QVERIFY(writeFile(src, data));

    QProgressBar bar;
    bar.setRange(0, 100);
    bar.setValue(42);  // left over from an earlier run
    // The spy is attached only after the stale 42 is set, so it records just what the copy emits;
    // the first entry must be 0.
    QSignalSpy spy(&bar, &QProgressBar::valueChanged);
    Failure error;
    // On failure, QVERIFY2 prints the copy's own message.
    QVERIFY2(MyFileCopy(src, dst, &bar, &error), qPrintable(error.message));
    QVERIFY(!error.isSet());

    QCOMPARE(bar.minimum(), 0);
    QCOMPARE(bar.maximum(), maximum);
    // Reset to the minimum first, then one step per block up to the maximum.
    QCOMPARE(values(spy), oneToN(maximum));
    QCOMPARE(bar.value(), bar.maximum());
    QCOMPARE(QFileInfo(dst).size(), size);
    QVERIFY(readFile(dst) == data);
}

// 200000 bytes is three full blocks (196608) plus 3392 bytes, so 4 steps. The bar is left at its
// maximum of 4, and the second copy must still emit 0 and then 1 to 4.
void TestFileCopy::secondCallStartsFromMinimum()
{
    const QString src = m_tmp.filePath(QStringLiteral("twice.bin"));
    QVERIFY(writeFile(src, pattern(200000)));
    QProgressBar bar;
    QVERIFY(MyFileCopy(src, m_tmp.filePath(QStringLiteral("twice-1.bin")), &bar));
    QCOMPARE(bar.value(), 4);
    QSignalSpy spy(&bar, &QProgressBar::valueChanged);
    QVERIFY(MyFileCopy(src, m_tmp.filePath(QStringLiteral("twice-2.bin")), &bar));
    QCOMPARE(values(spy), oneToN(4));
}

// The destination starts 230000 bytes longer than the source, so the whole-content comparison
// fails if any old tail survives.
void TestFileCopy::cutsLongerDestinationToLength()
{
    const QString src = m_tmp.filePath(QStringLiteral("short.bin"));
    const QString dst = m_tmp.filePath(QStringLiteral("long.bin"));
    const QByteArray data = pattern(70000);
    QVERIFY(writeFile(src, data));
    QVERIFY(writeFile(dst, QByteArray(300000, 'x')));
    QProgressBar bar;
    QVERIFY(MyFileCopy(src, dst, &bar));
    QVERIFY(readFile(dst) == data);
}

void TestFileCopy::worksWithoutBar()
{
    const QString src = m_tmp.filePath(QStringLiteral("nobar.bin"));
    const QString dst = m_tmp.filePath(QStringLiteral("nobar-copy.bin"));
    QVERIFY(writeFile(src, pattern(100000)));
    // A null bar must be accepted and the bytes still copied.
    QVERIFY(MyFileCopy(src, dst, nullptr));
    QVERIFY(readFile(dst) == readFile(src));
}

// "@symlink" and "@hardlink" are markers handled by the test, not paths. The other spellings are
// appended after "dir/", so "/kavro.mdb" gives "dir//kavro.mdb" and the dot segments pass through
// 子目录 and back up.
void TestFileCopy::refusesCopyOntoItself_data()
{
    QTest::addColumn<QString>("spelling");
    QTest::newRow("same text") << QStringLiteral("kavro.mdb");
    QTest::newRow("dot segments") << QStringLiteral("./子目录/../kavro.mdb");
    QTest::newRow("doubled slashes") << QStringLiteral("/kavro.mdb");
    QTest::newRow("symbolic link") << QStringLiteral("@symlink");
    QTest::newRow("hard link") << QStringLiteral("@hardlink");
}

void TestFileCopy::refusesCopyOntoItself()
{
    QFETCH(QString, spelling);
    // Each row gets a fresh folder, so 子目录 and the link names never exist beforehand.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("子目录")));
    const QString src = QDir(dir.path()).filePath(QStringLiteral("kavro.mdb"));
    const QByteArray data = pattern(150000);
    QVERIFY(writeFile(src, data));

    QString dst;
    if (spelling == QLatin1String("@symlink")) {
        dst = QDir(dir.path()).filePath(QStringLiteral("备份 link.mdb"));
        QVERIFY(QFile::link(src, dst));
    } else if (spelling == QLatin1String("@hardlink")) {
        dst = QDir(dir.path()).filePath(QStringLiteral("hard.mdb"));
        // POSIX link() returns 0 on success; the two names then share one file, with nothing in
        // the text of either path to show it.
        QCOMPARE(::link(QFile::encodeName(src).constData(), QFile::encodeName(dst).constData()), 0);
    } else {
        dst = dir.path() + QLatin1Char('/') + spelling;
    }

    QProgressBar bar;
    Failure error;
    QVERIFY(!MyFileCopy(src, dst, &bar, &error));
    QVERIFY(error.message.contains(QStringLiteral("本身")));
    // The refused copy must leave the source's bytes exactly as written.
    QVERIFY(readFile(src) == data);
}

void TestFileCopy::missingSource()
{
    const QString src = m_tmp.filePath(QStringLiteral("没有这个文件.mdb"));
    const QString dst = m_tmp.filePath(QStringLiteral("from-missing.mdb"));
    Failure error;
    QVERIFY(!MyFileCopy(src, dst, nullptr, &error));
    // The message names the source in native separators, and no destination file may appear.
    QVERIFY(error.message.contains(QDir::toNativeSeparators(src)));
    QVERIFY(!QFile::exists(dst));
}

void TestFileCopy::destinationFolderMissing()
{
    const QString src = m_tmp.filePath(QStringLiteral("ok.bin"));
    QVERIFY(writeFile(src, pattern(1000)));
    const QString dst = m_tmp.filePath(QStringLiteral("没有的文件夹/copy.mdb"));
    Failure error;
    QVERIFY(!MyFileCopy(src, dst, nullptr, &error));
    // The message must contain "不存在", nothing may be created, and the source stays unchanged.
    QVERIFY(error.message.contains(QStringLiteral("不存在")));
    QVERIFY(!QFile::exists(dst));
    QVERIFY(readFile(src) == pattern(1000));
}

void TestFileCopy::writeFailureEndsCopy()
{
    // A device that refuses every write, reached through a link in our own
    // folder: the failure must be reported, never taken for a copy.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full on this system");
    const QString src = m_tmp.filePath(QStringLiteral("tofull.bin"));
    QVERIFY(writeFile(src, pattern(200000)));
    const QString dst = m_tmp.filePath(QStringLiteral("full-link"));
    // The link sits in the test's own folder; every write through it fails because /dev/full
    // reports a full device.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), dst));
    QProgressBar bar;
    Failure error;
    QVERIFY(!MyFileCopy(src, dst, &bar, &error));
    QVERIFY(!error.message.isEmpty());
    // The bar must not claim completion after the failed write.
    QVERIFY(bar.value() < bar.maximum());
    // The failed copy must leave the device node in place rather than replacing or removing the
    // link's target.
    QVERIFY(QFile::exists(QStringLiteral("/dev/full")));
}

// ProgressReveal takes a bar and a delay in milliseconds; stepped() shows the bar once the delay
// has passed, and destroying it hides the bar again.
void TestFileCopy::barShownOnlyAfterDelay()
{
    QWidget window;
    QProgressBar *bar = new QProgressBar(&window);
    bar->hide();
    // The window is shown because isVisible() is true only when every ancestor is visible too.
    window.show();
    {
        // An hour-long delay is never reached within the test, so the bar stays hidden.
        ProgressReveal reveal(bar, 60 * 60 * 1000);
        reveal.stepped();
        QVERIFY(!reveal.revealed());
        QVERIFY(bar->isHidden());
    }
    {
        // A zero delay has already passed by the first step.
        ProgressReveal reveal(bar, 0);
        reveal.stepped();
        QVERIFY(reveal.revealed());
        QVERIFY(bar->isVisible());
    }
    QVERIFY(bar->isHidden());  // hidden again when the operation ends
}

void TestFileCopy::progressToldEveryStep_data()
{
    QTest::addColumn<qint64>("size");
    // The column is qint64 because the callback reports its counts as qint64.
    QTest::addColumn<qint64>("steps");
    QTest::newRow("empty") << qint64(0) << qint64(1);
    QTest::newRow("one short of a block") << qint64(65535) << qint64(1);
    QTest::newRow("one past a block") << qint64(65537) << qint64(2);
    QTest::newRow("several megabytes") << qint64(5 * 1024 * 1024 + 12345) << qint64(81);
}

void TestFileCopy::progressToldEveryStep()
{
    // Off the GUI thread the copy tells a function instead of a bar: first
    // (0, steps), then each step in turn, the last one the whole.
    QFETCH(qint64, size);
    QFETCH(qint64, steps);
    const QString src = m_tmp.filePath(QStringLiteral("told %1.bin").arg(size));
    const QString dst = m_tmp.filePath(QStringLiteral("told %1.mdb").arg(size));
    QVERIFY(writeFile(src, pattern(size)));
    QVector<QPair<qint64, qint64>> told;
    Failure failure;
    // The callback overload is given (done, total) and returns true to let the copy continue.
    QVERIFY2(MyFileCopy(src, dst, [&](qint64 done, qint64 total) {
        told.append({done, total});
        return true;
    }, &failure), qPrintable(failure.message));
    QVERIFY(!failure.isSet());
    // There is one report more than the steps because of the initial (0, steps) report.
    QCOMPARE(told.size(), int(steps) + 1);
    for (int i = 0; i < told.size(); ++i)
        QCOMPARE(told.at(i), qMakePair(qint64(i), steps));
    QVERIFY(readFile(dst) == readFile(src));
}

void TestFileCopy::cancelLeavesNothingHalfDone_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("stopAt");  // the step whose report is answered "stop"
    QTest::addColumn<bool>("earlier");   // a file of the chosen name there before
    // 3 MiB + 100 is 48 full blocks plus a 100-byte tail, so 49 steps.
    const qint64 big = 3 * 1024 * 1024 + 100;  // 49 steps
    for (bool earlier : {false, true}) {
        const char *e = earlier ? ", earlier file" : "";
        // stopAt 0 answers "stop" to the initial report, before any block is written; stopAt 49
        // answers it after the last block, when every byte is already out yet the copy must still
        // leave nothing.
        QTest::newRow(qPrintable(QStringLiteral("before the first block%1").arg(e))) << big << qint64(0) << earlier;
        QTest::newRow(qPrintable(QStringLiteral("after the first block%1").arg(e))) << big << qint64(1) << earlier;
        QTest::newRow(qPrintable(QStringLiteral("in the middle%1").arg(e))) << big << qint64(24) << earlier;
        QTest::newRow(qPrintable(QStringLiteral("after the last block%1").arg(e))) << big << qint64(49) << earlier;
        QTest::newRow(qPrintable(QStringLiteral("empty file, its one step%1").arg(e))) << qint64(0) << qint64(1) << earlier;
    }
}

void TestFileCopy::cancelLeavesNothingHalfDone()
{
    // A cancelled copy ends at once: no file under the chosen name (an
    // earlier one there byte for byte as it was), no temporary file left.
    QFETCH(qint64, size);
    QFETCH(qint64, stopAt);
    QFETCH(bool, earlier);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString src = m_tmp.filePath(QStringLiteral("cancel-%1.bin").arg(size));
    QVERIFY(writeFile(src, pattern(size)));
    const QString dst = QDir(dir.path()).filePath(QStringLiteral("备份 取消.mdb"));
    // Without an earlier file, the comparison below expects readFile of the absent name to give
    // this marker.
    const QByteArray before = earlier ? QByteArray(100000, 'e') : QByteArray("<missing>");
    if (earlier)
        QVERIFY(writeFile(dst, before));

    QVector<qint64> told;
    Failure failure;
    QVERIFY(!MyFileCopy(src, dst, [&](qint64 done, qint64) {
        told.append(done);
        // This returns false exactly at the report numbered stopAt, and true for all earlier ones.
        return done != stopAt;
    }, &failure));
    // A cancel must be reported as Cancelled, not as a failure of some other kind.
    QCOMPARE(failure.code, int(Failure::Cancelled));
    QVERIFY2(failure.message.contains(QDir::toNativeSeparators(dst)), qPrintable(failure.message));
    QCOMPARE(told.constLast(), stopAt);  // not a block more
    QVERIFY(readFile(dst) == before);
    // Hidden and system entries are listed too, so a leftover temporary file would show; only the
    // earlier file's name may remain.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             earlier ? QStringList{QFileInfo(dst).fileName()} : QStringList());
}

// The cases create widgets, so the application object must exist before any slot runs.
QTEST_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
