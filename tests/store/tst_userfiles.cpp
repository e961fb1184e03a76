// Which files the program may write or read when a user names them: the
// files the program lives on and anything that is not a regular file are
// refused, under every spelling of their path.

#include "store/userfiles.h"

#include "common/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Makes a Unix-domain socket file at path by binding a stream socket there, and returns false if
// the socket can't be created, the encoded path is too long, or bind fails.
bool makeSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    // addr starts zeroed, so a path shorter than sun_path keeps a terminating zero byte after the
    // copy. A path that fills sun_path is refused here rather than bound without one.
    if (p.size() >= int(sizeof addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);  // the socket file stays
    return ok;
}
}  // namespace

// Table-driven checks of UserFiles::writeRefusal and UserFiles::readRefusal. Each row names a case
// by a short key, prepare builds that case on disk and returns the path, and the slot looks for an
// expected part in the returned message. An empty expected part means no message at all.
class TestUserFiles : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init before each row, so every row gets a fresh folder. That matters because
    // cases delete the database or make pipes, sockets and links that would clash with a later
    // row's names.
    void init();
    void writeRefusal_data();
    void writeRefusal();
    void readRefusal_data();
    void readRefusal();

private:
    // Makes what a case names and returns the path to check.
    QString prepare(const QString &what);

    // Held by unique_ptr so init can replace it each row. Destroying the previous QTemporaryDir
    // removes its folder, since QTemporaryDir removes its folder on destruction by default.
    std::unique_ptr<QTemporaryDir> m_tmp;
    // m_prog is the folder the tests pass as the program's own, holding the database and two
    // templates. m_other is an unrelated sibling folder for links and other files.
    QString m_prog, m_other;
};

void TestUserFiles::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    // A folder name with non-ASCII characters and a space makes every path in these cases need
    // encoding.
    m_prog = m_tmp->filePath(QStringLiteral("程序 目录"));
    m_other = m_tmp->filePath(QStringLiteral("other"));
    // sub exists so the "db dots" path sub/../kavro.mdb goes through a real folder.
    QVERIFY(QDir().mkpath(m_prog + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(m_other));
    QVERIFY(writeFile(m_prog + QStringLiteral("/kavro.mdb"), "SQLite format 3"));
    QVERIFY(writeFile(m_prog + QStringLiteral("/word.doc"), "doc"));
    QVERIFY(writeFile(m_prog + QStringLiteral("/Excel.xls"), "xls"));
}

// Returns an empty string when a setup step fails, which the slots turn into a "could not set the
// case up" failure.
QString TestUserFiles::prepare(const QString &what)
{
    const QString db = m_prog + QStringLiteral("/kavro.mdb");
    // Returns the link's name on success and an empty string on failure. The target is stored as
    // given, so a relative target resolves from the link's own folder.
    const auto link = [](const QString &target, const QString &name) {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0 ? name
                                                                                                          : QString();
    };
    if (what == QLatin1String("db"))
        return db;
    if (what == QLatin1String("db dots"))
        return m_prog + QStringLiteral("/sub/../kavro.mdb");
    if (what == QLatin1String("db slashes"))
        return m_prog + QStringLiteral("//./kavro.mdb");
    if (what == QLatin1String("db link"))
        return link(db, m_other + QStringLiteral("/link.mdb"));
    if (what == QLatin1String("db relative link chain")) {
        // Two hops: other/a.mdb points to b.mdb in the same folder, and b.mdb points to ../程序
        // 目录/kavro.mdb. Because m_other and m_prog are siblings in the temporary folder, that
        // second target lands on the database.
        link(QStringLiteral("b.mdb"), m_other + QStringLiteral("/a.mdb"));
        link(QStringLiteral("../程序 目录/kavro.mdb"), m_other + QStringLiteral("/b.mdb"));
        return m_other + QStringLiteral("/a.mdb");
    }
    if (what == QLatin1String("db linked folder"))
        return link(m_prog, m_other + QStringLiteral("/folder")) + QStringLiteral("/kavro.mdb");
    if (what == QLatin1String("db hard link")) {
        const QString hard = m_other + QStringLiteral("/hard.mdb");
        // A hard link gives the database's file a second name in m_other. Neither the path text
        // nor its resolved form matches the database path; only the file itself is the same.
        return ::link(QFile::encodeName(db).constData(), QFile::encodeName(hard).constData()) == 0 ? hard : QString();
    }
    if (what == QLatin1String("db missing")) {
        // The database is removed so this case checks a refusal by name alone, with no file to
        // compare.
        QFile::remove(db);
        return db;
    }
    // For example "db-wal" gives mid(2) = "-wal" and so .../kavro.mdb-wal, and "db-mj0A1B2C3D"
    // gives .../kavro.mdb-mj0A1B2C3D.
    if (what.startsWith(QLatin1String("db-")))  // a journal, by the suffix after "db"
        return db + what.mid(2);
    if (what == QLatin1String("existing journal")) {
        writeFile(db + QStringLiteral("-journal"), "journal");
        return db + QStringLiteral("-journal");
    }
    if (what == QLatin1String("dangling link to journal"))
        return link(db + QStringLiteral("-wal"), m_other + QStringLiteral("/wal.lnk"));
    if (what == QLatin1String("word.doc") || what == QLatin1String("Excel.xls"))
        return m_prog + QLatin1Char('/') + what;
    if (what == QLatin1String("program"))
        return QCoreApplication::applicationFilePath();
    if (what == QLatin1String("program link"))
        return link(QCoreApplication::applicationFilePath(), m_other + QStringLiteral("/program"));
    if (what == QLatin1String("folder"))
        return m_other;
    // "pipe link" gives the fifo a .mdb-named link, so a harmless-looking name does not hide what
    // the file is.
    if (what == QLatin1String("pipe") || what == QLatin1String("pipe link")) {
        const QString fifo = m_other + QStringLiteral("/管道");
        if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
            return QString();
        return what == QLatin1String("pipe") ? fifo : link(fifo, m_other + QStringLiteral("/pipe.mdb"));
    }
    if (what == QLatin1String("device"))
        return QStringLiteral("/dev/null");
    if (what == QLatin1String("socket")) {
        const QString sock = m_other + QStringLiteral("/sock");
        return makeSocket(sock) ? sock : QString();
    }
    if (what == QLatin1String("new beside db"))
        return m_prog + QStringLiteral("/备份.mdb");
    if (what == QLatin1String("existing other")) {
        writeFile(m_other + QStringLiteral("/old.mdb"), "old");
        return m_other + QStringLiteral("/old.mdb");
    }
    if (what == QLatin1String("same name elsewhere")) {
        writeFile(m_other + QStringLiteral("/kavro.mdb"), "another");
        return m_other + QStringLiteral("/kavro.mdb");
    }
    if (what == QLatin1String("journal name elsewhere"))
        return m_other + QStringLiteral("/kavro.mdb-journal");
    if (what == QLatin1String("dangling link"))
        return link(m_other + QStringLiteral("/nothing"), m_other + QStringLiteral("/dangling"));
    // Same path as "db": the read cases use this key to show that reading the database itself is
    // allowed.
    if (what == QLatin1String("regular"))
        return db;
    if (what == QLatin1String("missing"))
        return m_other + QStringLiteral("/没有.mdb");
    return QStringLiteral("<unknown case>");
}

// The refusal column holds a part the message must contain. Every row whose part is non-empty also
// has its message checked for the path and for 请另选.
void TestUserFiles::writeRefusal_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("refusal");  // a part of the message; empty: allowed
    const QString db = QStringLiteral("数据库文件");
    const QString journal = QStringLiteral("日志文件");
    QTest::newRow("the database") << "db" << db;
    QTest::newRow("the database, dot segments") << "db dots" << db;
    QTest::newRow("the database, doubled slashes") << "db slashes" << db;
    QTest::newRow("the database through a link") << "db link" << db;
    QTest::newRow("the database through relative links") << "db relative link chain" << db;
    QTest::newRow("the database through a linked folder") << "db linked folder" << db;
    QTest::newRow("the database under another name") << "db hard link" << db;
    // The database's name is refused even when no file exists there to compare.
    QTest::newRow("the database's name while it is missing") << "db missing" << db;
    QTest::newRow("journal") << "db-journal" << journal;
    QTest::newRow("journal, existing") << "existing journal" << journal;
    QTest::newRow("write-ahead log") << "db-wal" << journal;
    QTest::newRow("shared memory file") << "db-shm" << journal;
    // A suffix other than -journal, -wal or -shm after the database's name still counts as a
    // journal name.
    QTest::newRow("super-journal") << "db-mj0A1B2C3D" << journal;
    QTest::newRow("link to where a journal would go") << "dangling link to journal" << journal;
    QTest::newRow("Word template") << "word.doc" << QStringLiteral("Word报告模板");
    QTest::newRow("spreadsheet template") << "Excel.xls" << QStringLiteral("电子表格模板");
    QTest::newRow("the program") << "program" << QStringLiteral("程序文件");
    QTest::newRow("the program through a link") << "program link" << QStringLiteral("程序文件");
    QTest::newRow("folder") << "folder" << QStringLiteral("文件夹");
    QTest::newRow("named pipe") << "pipe" << QStringLiteral("命名管道");
    QTest::newRow("named pipe through a link") << "pipe link" << QStringLiteral("命名管道");
    QTest::newRow("device") << "device" << QStringLiteral("字符设备");
    QTest::newRow("socket") << "socket" << QStringLiteral("套接字");
    // Rows from here to the end expect no message. They include a same-named file and a journal
    // name in m_other, which shows that the name alone outside the program folder is not refused.
    QTest::newRow("new file beside the database") << "new beside db" << "";
    QTest::newRow("earlier file elsewhere") << "existing other" << "";
    QTest::newRow("the database's name in another folder") << "same name elsewhere" << "";
    QTest::newRow("a journal's name in another folder") << "journal name elsewhere" << "";
    QTest::newRow("link to a new name") << "dangling link" << "";
}

void TestUserFiles::writeRefusal()
{
    QFETCH(QString, what);
    QFETCH(QString, refusal);
    const QString path = prepare(what);
    QVERIFY2(!path.isEmpty(), "could not set the case up");
    // The second argument passes the database path and the program folder as the program's own
    // files.
    const QString got = UserFiles::writeRefusal(path, {m_prog + QStringLiteral("/kavro.mdb"), m_prog});
    if (refusal.isEmpty()) {
        QCOMPARE(got, QString());
        return;
    }
    QVERIFY2(got.contains(refusal), qPrintable(got));
    // The message must quote the path as given to writeRefusal, not where it resolves. On Unix,
    // toNativeSeparators leaves it unchanged.
    QVERIFY2(got.contains(QDir::toNativeSeparators(path)), qPrintable(got));  // names the file as chosen
    QVERIFY2(got.contains(QStringLiteral("请另选")), qPrintable(got));
    // Without the program's files known, what is not a regular file and the
    // program itself are still refused; the rest is not known then.
    const QString generic = UserFiles::writeRefusal(path, {});
    const QStringList always{QStringLiteral("程序文件"), QStringLiteral("文件夹"), QStringLiteral("命名管道"),
                             QStringLiteral("字符设备"), QStringLiteral("套接字")};
    // For example, row "word.doc" has a refusal part missing from always, so the generic message
    // must lack it. Row "pipe" has 命名管道, which is in always, so the generic message must contain
    // it.
    QCOMPARE(generic.contains(refusal), always.contains(refusal));
}

// Reading is refused only for a missing path or something that is not a regular file. The database
// read directly or through a link gets no message.
void TestUserFiles::readRefusal_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("regular file") << "regular" << "";
    QTest::newRow("regular file through a link") << "db link" << "";
    QTest::newRow("missing") << "missing" << QStringLiteral("找不到");
    // A link whose target does not exist gets the same part as a missing path.
    QTest::newRow("link to nothing") << "dangling link" << QStringLiteral("找不到");
    QTest::newRow("folder") << "folder" << QStringLiteral("文件夹");
    QTest::newRow("named pipe") << "pipe" << QStringLiteral("命名管道");
    QTest::newRow("named pipe through a link") << "pipe link" << QStringLiteral("命名管道");
    QTest::newRow("device") << "device" << QStringLiteral("字符设备");
    QTest::newRow("socket") << "socket" << QStringLiteral("套接字");
}

void TestUserFiles::readRefusal()
{
    QFETCH(QString, what);
    QFETCH(QString, refusal);
    const QString path = prepare(what);
    QVERIFY2(!path.isEmpty(), "could not set the case up");
    // readRefusal takes only the path; no list of the program's files applies to reading.
    const QString got = UserFiles::readRefusal(path);
    if (refusal.isEmpty()) {
        QCOMPARE(got, QString());
        return;
    }
    QVERIFY2(got.contains(refusal), qPrintable(got));
    QVERIFY2(got.contains(QDir::toNativeSeparators(path)), qPrintable(got));
}

QTEST_GUILESS_MAIN(TestUserFiles)
#include "tst_userfiles.moc"
