#include "uploadfile.h"

#include "myfilecopy.h"
#include "store/database.h"
#include "store/schema.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace UploadFile {

namespace {
QString native(const QString &path) { return QDir::toNativeSeparators(path); }

bool failWith(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// The Chinese message of a failure reported by the engine on handle h.
QString engineError(sqlite3 *h, const QString &path)
{
    const int code = h ? sqlite3_extended_errcode(h) : SQLITE_ERROR;
    const QString text = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString();
    return Database::describe(QSqlError(QString(), text, QSqlError::StatementError, QString::number(code)),
                              path);
}

// A prepared statement released on every path.
class Statement
{
public:
    Statement(sqlite3 *h, const QString &sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (h)
            sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

QString identList(const QStringList &columns)
{
    QStringList out;
    out.reserve(columns.size());
    for (const QString &c : columns)
        out << Database::ident(c);
    return out.join(QLatin1Char(','));
}
}  // namespace

QString dialogFilter()
{
    // The pairs of description and pattern the dialogs offer.
    const QString pairs = QStringLiteral("Access文件(*.mdb)|*.mdb|所有文件(*.*)|*.*");
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString &desc = parts.at(i);
        const QString &pattern = parts.at(i + 1);
        filters << (desc.endsWith(QLatin1Char('(') + pattern + QLatin1Char(')'))
                        ? desc
                        : QStringLiteral("%1 (%2)").arg(desc, pattern));
    }
    return filters.join(QStringLiteral(";;"));
}

const QVector<ImportTable> &importTables()
{
    static const QVector<ImportTable> tables{
        {QStringLiteral("项目简表"),
         {QStringLiteral("项目编号"), QStringLiteral("项目名称"), QStringLiteral("项目负责人"),
          QStringLiteral("技术职务"), QStringLiteral("研究领域"), QStringLiteral("所在单位"),
          QStringLiteral("单位性质"), QStringLiteral("实际参加人数"), QStringLiteral("高级人数"),
          QStringLiteral("中级人数"), QStringLiteral("初级人数"), QStringLiteral("博士后人数"),
          QStringLiteral("博士生人数"), QStringLiteral("硕士生人数"), QStringLiteral("实际支出"),
          QStringLiteral("资助经费"), QStringLiteral("单位配套"), QStringLiteral("计划起始年"),
          QStringLiteral("计划起始月"), QStringLiteral("计划完成年"), QStringLiteral("计划完成月"),
          QStringLiteral("实际完成年"), QStringLiteral("实际完成月"), QStringLiteral("论文合计"),
          QStringLiteral("国际期刊"), QStringLiteral("国内期刊"), QStringLiteral("一般期刊"),
          QStringLiteral("国际会议"), QStringLiteral("全国会议"), QStringLiteral("专著合计"),
          QStringLiteral("已出版专著"), QStringLiteral("拟出版专著"), QStringLiteral("专利合计"),
          QStringLiteral("专利授权"), QStringLiteral("专利受理"), QStringLiteral("获奖合计"),
          QStringLiteral("国家自然奖"), QStringLiteral("国家进步奖"), QStringLiteral("国家发明奖"),
          QStringLiteral("省部自然奖"), QStringLiteral("省部进步奖"), QStringLiteral("国际奖"),
          QStringLiteral("其他奖"), QStringLiteral("应用推广数"), QStringLiteral("推广效益"),
          QStringLiteral("成果鉴定数"), QStringLiteral("鉴定结论"), QStringLiteral("人才培养合计"),
          QStringLiteral("博士后培养数"), QStringLiteral("博士培养数"), QStringLiteral("硕士培养数"),
          QStringLiteral("研究内容及方法"), QStringLiteral("研究结论"), QStringLiteral("研究创新成果"),
          QStringLiteral("研究意义与应用前景"), QStringLiteral("项目评价"), QStringLiteral("单位审核"),
          QStringLiteral("系统初评"), QStringLiteral("综合评价"), QStringLiteral("备注")}},
        {QStringLiteral("研究人员"),
         {QStringLiteral("项目编号"), QStringLiteral("人员姓名"), QStringLiteral("性别"),
          QStringLiteral("技术职务"), QStringLiteral("工作单位"), QStringLiteral("备注")}},
        {QStringLiteral("论文著"),
         {QStringLiteral("项目编号"), QStringLiteral("论著名称"), QStringLiteral("作者"),
          QStringLiteral("类别"), QStringLiteral("刊物级别"), QStringLiteral("论著类型"),
          QStringLiteral("发表年"), QStringLiteral("发表月"), QStringLiteral("刊物名称")}},
        {QStringLiteral("研究成果"),
         {QStringLiteral("项目编号"), QStringLiteral("成果名称"), QStringLiteral("完成者"),
          QStringLiteral("鉴定单位"), QStringLiteral("鉴定年"), QStringLiteral("鉴定月"),
          QStringLiteral("授奖单位"), QStringLiteral("奖励名称"), QStringLiteral("奖励等级"),
          QStringLiteral("奖励年"), QStringLiteral("奖励月"), QStringLiteral("专利国别"),
          QStringLiteral("专利类别"), QStringLiteral("专利号")}},
        {QStringLiteral("后续项目"),
         {QStringLiteral("项目编号"), QStringLiteral("后续项目名称"), QStringLiteral("后续项目类别"),
          QStringLiteral("后续项目编号"), QStringLiteral("后续项目负责人"), QStringLiteral("项目主管部门"),
          QStringLiteral("获得经费")}},
    };
    return tables;
}

QString check(Database &file, const QString &localDbPath)
{
    const QString path = file.path();
    if (FileCopy::sameFile(path, localDbPath))
        return QStringLiteral("所选的文件“%1”就是本系统自己的数据库文件，不能作为上传文件导入。\n请选择别人生成的上传文件。")
            .arg(native(path));
    if (!file.isOpen())
        return file.lastError();

    const QString notOurs = QStringLiteral("文件“%1”不是本系统生成的上传文件，不能导入。").arg(native(path));
    // Our files carry our application id; a file without any id is accepted
    // when its tables are right (a copy made before the id was stamped).
    const QVariant appId = file.scalar(QStringLiteral("PRAGMA application_id"));
    if (!appId.isValid())
        return file.lastError();
    if (appId.toLongLong() != 0 && appId.toLongLong() != Schema::kApplicationId)
        return notOurs;

    // Our files hold tables only: nothing in an upload file may run code.
    const QVariant code = file.scalar(
        QStringLiteral("select count(*) from sqlite_master where type in ('trigger','view')"));
    if (!code.isValid())
        return file.lastError();
    if (code.toLongLong() != 0)
        return QStringLiteral("文件“%1”中含有触发器或视图，不是本系统生成的上传文件，不能导入。").arg(native(path));

    for (const ImportTable &t : importTables()) {
        QString type;
        bool withoutRowid = false;
        bool found = false;
        if (!file.select(QStringLiteral("select type, wr from pragma_table_list where schema = 'main' and name = ?"),
                         {t.table}, [&](const QSqlQuery &q) {
                             found = true;
                             type = q.value(0).toString();
                             withoutRowid = q.value(1).toInt() != 0;
                         }))
            return file.lastError();
        if (!found)
            return QStringLiteral("上传文件“%1”中缺少数据表“%2”，不能导入。").arg(native(path), t.table);
        if (type != QLatin1String("table") || withoutRowid)
            return notOurs;
        // Our tables hold plain columns of the types we declare: a generated
        // column (an expression the engine runs when the row is read) or a
        // column of another type is not from a file of ours.
        const Schema::Table *ours = Schema::table(t.table);
        QString refusal;
        if (!file.select(QStringLiteral("select name, upper(type), hidden from pragma_table_xinfo(?)"), {t.table},
                         [&](const QSqlQuery &q) {
                             if (!refusal.isEmpty())
                                 return;
                             const QString name = q.value(0).toString();
                             if (q.value(2).toInt() != 0) {
                                 refusal = QStringLiteral("上传文件“%1”的数据表“%2”中含有计算列“%3”，不是本系统生成的上传文件，不能导入。")
                                               .arg(native(path), t.table, name);
                                 return;
                             }
                             const Schema::Column *col = ours ? ours->column(name) : nullptr;
                             if (!col || !t.columns.contains(name))
                                 return;
                             const QString want = col->kind == Schema::Kind::Number ? QStringLiteral("REAL")
                                                                                   : QStringLiteral("TEXT");
                             if (q.value(1).toString() != want)
                                 refusal = QStringLiteral("上传文件“%1”的数据表“%2”中列“%3”的类型不对，不是本系统生成的上传文件，不能导入。")
                                               .arg(native(path), t.table, name);
                         }))
            return file.lastError();
        if (!refusal.isEmpty())
            return refusal;
        const QStringList have = file.columns(t.table);
        for (const QString &c : t.columns)
            if (!have.contains(c))
                return QStringLiteral("上传文件“%1”的数据表“%2”中缺少列“%3”，不能导入。").arg(native(path), t.table, c);
    }

    // A file cut short reads as if its missing bytes were zeros: its length
    // must hold every page its header counts.
    const QVariant pageSize = file.scalar(QStringLiteral("PRAGMA page_size"));
    const QVariant pageCount = file.scalar(QStringLiteral("PRAGMA page_count"));
    if (!pageSize.isValid() || !pageCount.isValid())
        return file.lastError();
    if (QFileInfo(path).size() < pageSize.toLongLong() * pageCount.toLongLong())
        return QStringLiteral("文件“%1”不完整（可能只复制了一部分），已经损坏，不能导入。").arg(native(path));

    // The whole file must read back soundly before anything is taken from it (last,
    // since it reads every page).
    const QVariant integrity = file.scalar(QStringLiteral("PRAGMA quick_check"));
    if (!integrity.isValid())
        return file.lastError();
    if (integrity.toString() != QLatin1String("ok"))
        return QStringLiteral("文件“%1”已经损坏，不能导入。").arg(native(path));

    return QString();
}

namespace {
// Binds column `column` of the current row of `from` to parameter `param` of
// `to`, with its storage class and bytes as they are. Texts and blobs point
// into the row of `from`, which must stay current until `to` has been stepped.
void bindInPlace(sqlite3_stmt *to, int param, sqlite3_stmt *from, int column)
{
    switch (sqlite3_column_type(from, column)) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(to, param, sqlite3_column_int64(from, column));
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(to, param, sqlite3_column_double(from, column));
        break;
    case SQLITE_TEXT: {
        const unsigned char *text = sqlite3_column_text(from, column);
        sqlite3_bind_text(to, param, reinterpret_cast<const char *>(text), sqlite3_column_bytes(from, column),
                          SQLITE_STATIC);
        break;
    }
    case SQLITE_BLOB: {
        const void *blob = sqlite3_column_blob(from, column);
        const int bytes = sqlite3_column_bytes(from, column);
        if (blob)
            sqlite3_bind_blob(to, param, blob, bytes, SQLITE_STATIC);
        else
            sqlite3_bind_zeroblob(to, param, 0);
        break;
    }
    default:
        sqlite3_bind_null(to, param);
        break;
    }
}
}  // namespace

bool import(Database &local, Database &file, const Progress &progress, QString *error)
{
    if (!local.isOpen())
        return failWith(error, local.lastError());
    if (!file.isOpen())
        return failWith(error, file.lastError());
    sqlite3 *in = file.handle();
    sqlite3 *out = local.handle();
    if (!in || !out)
        return failWith(error, QStringLiteral("数据库驱动不可用，无法导入。"));

    qint64 total = 0;
    for (const ImportTable &t : importTables()) {
        const QVariant n = file.scalar(QStringLiteral("select count(*) from %1").arg(Database::ident(t.table)));
        if (!n.isValid())
            return failWith(error, file.lastError());
        total += n.toLongLong();
    }
    if (progress)
        progress(0, total);

    Transaction tx(local);
    if (!tx.isActive())
        return failWith(error, local.lastError());

    qint64 done = 0;
    for (const ImportTable &t : importTables()) {
        const QString cols = identList(t.columns);
        QStringList marks;
        for (int i = 0; i < t.columns.size(); ++i)
            marks << QStringLiteral("?");
        Statement read(in, QStringLiteral("select %1 from %2 order by %3, rowid")
                               .arg(cols, Database::ident(t.table), Database::ident(Schema::kProjectNumber)));
        if (!read)
            return failWith(error, engineError(in, file.path()));
        Statement write(out, QStringLiteral("insert into %1 (%2) values (%3)")
                                 .arg(Database::ident(t.table), cols, marks.join(QLatin1Char(','))));
        if (!write)
            return failWith(error, engineError(out, local.path()));
        const int n = int(t.columns.size());
        int rc;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
            // Each value goes over as the file holds it: type and bytes unchanged.
            // Texts and blobs are bound in place, not copied: the row read
            // stays current until the row written from it is stored.
            for (int i = 0; i < n; ++i)
                bindInPlace(write.get(), i + 1, read.get(), i);
            if (sqlite3_step(write.get()) != SQLITE_DONE)
                return failWith(error, QStringLiteral("导入数据表“%1”时出错，没有导入任何数据。\n%2")
                                           .arg(t.table, engineError(out, local.path())));
            sqlite3_reset(write.get());
            ++done;
            if (progress && done % 512 == 0)
                progress(done, total);
        }
        if (rc != SQLITE_DONE)
            return failWith(error, QStringLiteral("读取上传文件的数据表“%1”时出错，没有导入任何数据。\n%2")
                                       .arg(t.table, engineError(in, file.path())));
    }
    if (!tx.commit())
        return failWith(error, QStringLiteral("保存导入的数据时出错，没有导入任何数据。\n%1").arg(local.lastError()));
    if (progress)
        progress(done, total);
    return true;
}

bool clearAll(Database &db, QString *error)
{
    if (!db.isOpen())
        return failWith(error, db.lastError());
    static const QStringList statements{
        QStringLiteral("delete from 项目简表 "), QStringLiteral("delete from 研究人员 "),
        QStringLiteral("delete from 研究成果 "), QStringLiteral("delete from 论文著 "),
        QStringLiteral("delete from 后续项目 "),
    };
    Transaction tx(db);
    if (!tx.isActive())
        return failWith(error, db.lastError());
    for (const QString &sql : statements)
        if (!db.exec(sql))
            return failWith(error, QStringLiteral("清空数据时出错，没有删除任何数据。\n%1").arg(db.lastError()));
    if (!tx.commit())
        return failWith(error, QStringLiteral("清空数据时出错，没有删除任何数据。\n%1").arg(db.lastError()));
    return true;
}

bool copyDatabase(const QString &dbPath, const QString &destination, QProgressBar *bar, QString *error)
{
    if (FileCopy::sameFile(dbPath, destination))
        return failWith(error, QStringLiteral("所选的文件“%1”就是本系统的数据库文件，复制到它自身会毁坏数据库。\n请另选一个文件名。")
                                   .arg(native(destination)));
    Database db(dbPath);
    if (!db.isOpen())
        return failWith(error, db.lastError());
    // A read transaction: an unfinished write left by a crash is rolled back
    // first, and no other program can write while the bytes are copied.
    if (!db.exec(QStringLiteral("BEGIN")))
        return failWith(error, db.lastError());
    if (!db.scalar(QStringLiteral("select count(*) from sqlite_master")).isValid()) {
        const QString why = db.lastError();
        db.rollback();
        return failWith(error, why);
    }
    const bool ok = MyFileCopy(dbPath, destination, bar, error);
    db.rollback();
    return ok;
}

}  // namespace UploadFile
