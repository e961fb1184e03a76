// The check and import of an upload file, fed mutated copies of small valid
// upload files, the way the import window takes them (a private copy, checked,
// then imported). Whatever the bytes: no crash, no hang, no sanitizer report;
// the local database passes its integrity check and holds either nothing
// (refused or failed) or exactly the rows of the file, value for value, as
// plain SQL over the same two files makes them. That SQL reads the file's
// tables without its indexes, so that an index that does not agree with its
// table, read through by the import, shows as a difference.

#include "store/database.h"
#include "store/schema.h"
#include "store/schemafiles.h"
#include "store/uploadstore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
struct Setup {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTemporaryDir> dir;
    QString uploadPath, localPath;
    QByteArray emptyLocal;
};
Setup *g = nullptr;

void fail(const char *why)
{
    fprintf(stderr, "upload_import: %s\n", why);
    abort();
}

void writeFile(const QString &path, const char *data, qsizetype size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data, size) != size)
        fail("cannot write a temporary file");
}

sqlite3 *openPlain(const QString &path)
{
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr)
        != SQLITE_OK)
        fail("cannot open the local database");
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    return h;
}

QString text(sqlite3 *h, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

bool sameValue(sqlite3_value *a, sqlite3_value *b)
{
    const int t = sqlite3_value_type(a);
    if (t != sqlite3_value_type(b))
        return false;
    switch (t) {
    case SQLITE_NULL: return true;
    case SQLITE_INTEGER: return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    case SQLITE_FLOAT: return sqlite3_value_double(a) == sqlite3_value_double(b);
    default: {
        const int n = sqlite3_value_bytes(a);
        return n == sqlite3_value_bytes(b) && (n == 0 || std::memcmp(sqlite3_value_blob(a), sqlite3_value_blob(b), size_t(n)) == 0);
    }
    }
}

QString columnList(const QStringList &cols)
{
    QStringList q;
    for (const QString &c : cols)
        q << Database::ident(c);
    return q.join(QLatin1Char(','));
}

// The local database after the run: sound, and either empty or holding what
// plain SQL copies from the file.
void verify(bool imported)
{
    sqlite3 *h = openPlain(g->localPath);
    if (text(h, "PRAGMA integrity_check") != QLatin1String("ok"))
        fail("local database damaged");
    if (imported) {
        const QByteArray attach = "ATTACH " + QByteArray("'file:") + QFile::encodeName(g->uploadPath) + "?mode=ro' AS u";
        if (sqlite3_exec(h, attach.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail("cannot attach the imported file");
    }
    // The file is read as its own version holds its tables: a column that
    // later versions added must arrive empty. (Reading it from the file by
    // name would not fail: the engine takes an unknown name in double quotes
    // for a text.)
    const int version = imported ? qMax(1, text(h, "PRAGMA u.user_version").toInt()) : Schema::current().version();
    const QVector<UploadStore::ImportTable> fileTables = UploadStore::importTables(version);
    for (const UploadStore::ImportTable &ours : UploadStore::importTables()) {
        const auto inFile = std::find_if(fileTables.begin(), fileTables.end(),
                                         [&](const UploadStore::ImportTable &f) { return f.table == ours.table; });
        for (const QString &c : ours.columns) {
            if (!imported || (inFile != fileTables.end() && inFile->columns.contains(c)))
                continue;
            const QByteArray filled = QStringLiteral("select count(*) from main.%1 where %2 is not null")
                                          .arg(Database::ident(ours.table), Database::ident(c))
                                          .toUtf8();
            if (text(h, filled.constData()) != QLatin1String("0"))
                fail("a column the file's version lacks was filled");
        }
    }
    for (const UploadStore::ImportTable &t : fileTables) {
        const QString cols = columnList(t.columns);
        const QString table = Database::ident(t.table);
        if (!imported) {
            if (text(h, QStringLiteral("select count(*) from %1").arg(table).toUtf8().constData()) != QLatin1String("0"))
                fail("a refused or failed import left rows behind");
            continue;
        }
        const QByteArray make = QStringLiteral("drop table if exists temp.x; create temp table x as select * from main.%1 where 0;"
                                               "insert into temp.x (%2) select %2 from u.%1 not indexed order by %3, rowid;")
                                    .arg(table, cols, Database::ident(t.columns.first()))
                                    .toUtf8();
        if (sqlite3_exec(h, make.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail("plain SQL cannot read a file the import accepted");
        sqlite3_stmt *want = nullptr;
        sqlite3_stmt *have = nullptr;
        const QByteArray w = QStringLiteral("select %1 from temp.x order by rowid").arg(cols).toUtf8();
        const QByteArray v = QStringLiteral("select %1 from main.%2 order by rowid").arg(cols, table).toUtf8();
        if (sqlite3_prepare_v2(h, w.constData(), -1, &want, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(h, v.constData(), -1, &have, nullptr) != SQLITE_OK)
            fail("cannot compare the tables");
        for (;;) {
            const int a = sqlite3_step(want);
            const int b = sqlite3_step(have);
            if (a != b)
                fail("imported row count differs from the file");
            if (a != SQLITE_ROW)
                break;
            for (int i = 0; i < int(t.columns.size()); ++i)
                if (!sameValue(sqlite3_column_value(want, i), sqlite3_column_value(have, i)))
                    fail("an imported value differs from the file");
        }
        sqlite3_finalize(want);
        sqlite3_finalize(have);
    }
    sqlite3_close(h);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    g = new Setup;
    g->app = std::make_unique<QCoreApplication>(*argc, *argv);
    g->dir = std::make_unique<QTemporaryDir>();
    g->uploadPath = g->dir->filePath(QStringLiteral("upload.mdb"));
    g->localPath = g->dir->filePath(QStringLiteral("kavro.mdb"));
    // The empty local database, from the schema definition the build uses.
    const QString empty = g->dir->filePath(QStringLiteral("empty.mdb"));
    QString error;
    if (!Schema::makeEmptyDatabase(empty, Schema::program(), &error))
        fail("cannot make the empty database");
    QFile e(empty);
    if (!e.open(QIODevice::ReadOnly))
        fail("cannot read the empty database");
    g->emptyLocal = e.readAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // What an earlier run's reading left beside the file goes first.
    for (const char *beside : {"-wal", "-shm", "-journal"})
        QFile::remove(g->uploadPath + QLatin1String(beside));
    writeFile(g->uploadPath, reinterpret_cast<const char *>(data), qsizetype(size));
    writeFile(g->localPath, g->emptyLocal.constData(), g->emptyLocal.size());
    bool imported = false;
    {
        UploadStore::Received file(g->uploadPath, g->localPath);
        if (!file.refusal().isSet()) {
            Database local(g->localPath);
            Failure why;
            imported = file.importInto(local, {}, &why);
            if (!imported && why.message.isEmpty())
                fail("a failed import gave no reason");
            if (!imported && why.is(Failure::None))
                fail("a failed import gave no code");
        } else {
            // Nothing was opened on the local side: its bytes are untouched.
            QFile l(g->localPath);
            if (!l.open(QIODevice::ReadOnly) || l.readAll() != g->emptyLocal)
                fail("a refused file changed the local database");
        }
    }
    if (qEnvironmentVariableIsSet("LINTORA_FUZZ_VERBOSE"))
        fprintf(stderr, "upload_import: %s\n", imported ? "imported" : "refused or failed");
    verify(imported);
    return 0;
}
