#include "workbookexport.h"

#include "officedocuments.h"
#include "officejob.h"
#include "store/database.h"
#include "store/failure.h"
#include "store/values.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>

namespace Office {

namespace {

// Rows handed to the workbook in one call (and held in memory at most).
constexpr int kExportBlockRows = 500;

QString cellText(const QVariant &value)
{
    // A cell keeps a line break as one line feed.
    return Values::valueText(value).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

bool cancelled(Failure *failure)
{
    return Failure::set(failure, Failure::Cancelled, QStringLiteral("已取消。"));
}

// The rows, read into the spill file: the column names, then each row's
// texts. Returns the number of rows, or -1 with the failure.
qint64 readRows(const QString &dbPath, const QString &sql, QTemporaryFile &spill, QStringList *header,
                Failure *failure)
{
    if (!spill.open()) {
        Failure::set(failure, Failure::FileSystem,
                     QStringLiteral("无法创建临时文件（%1）：%2").arg(QDir::toNativeSeparators(spill.fileTemplate()),
                                                                  spill.errorString()));
        return -1;
    }
    QDataStream out(&spill);
    qint64 rows = 0;
    bool stopped = false;
    Database db(dbPath);
    if (!db.isOpen()) {
        Failure::set(failure, Failure::Other, db.lastError());
        return -1;
    }
    const bool read = db.select(sql, {}, [&](const QSqlQuery &q) {
        if (stopped)
            return;
        const QSqlRecord rec = q.record();
        if (header->isEmpty()) {
            for (int i = 0; i < rec.count(); ++i)
                *header << rec.fieldName(i);
        }
        QStringList row;
        row.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            row << cellText(q.value(i));
        out << row;
        ++rows;
        if (rows % kExportBlockRows == 0) {
            Job::alive();
            stopped = Job::cancelled() || out.status() != QDataStream::Ok;
        }
    });
    if (!read) {
        Failure::set(failure, Failure::Other, db.lastError());
        return -1;
    }
    if (Job::cancelled()) {
        cancelled(failure);
        return -1;
    }
    if (out.status() != QDataStream::Ok || !spill.flush()) {
        Failure::set(failure, Failure::FileSystem,
                     QStringLiteral("无法写入临时文件（%1）：%2").arg(QDir::toNativeSeparators(spill.fileName()),
                                                                  spill.errorString()));
        return -1;
    }
    return rows;
}

}  // namespace

bool exportRows(Backend &office, const QString &dbPath, const QString &sql, const QString &templatePath,
                Failure *failure)
{
    Job::step(QStringLiteral("正在读取数据…"));
    QTemporaryFile spill(QDir(QDir::tempPath()).filePath(QStringLiteral("lintora-export-XXXXXX")));
    QStringList header;
    const qint64 total = readRows(dbPath, sql, spill, &header, failure);
    if (total < 0)
        return false;
    if (total == 0)
        return true;  // nothing to show: no workbook
    if (!QFileInfo::exists(templatePath))
        return Failure::set(failure, Failure::FileSystem,
                            QStringLiteral("导出到电子表格失败：%1")
                                .arg(QStringLiteral("找不到电子表格模板文件：%1")
                                         .arg(QDir::toNativeSeparators(templatePath))));

    Job::step(QStringLiteral("正在写入电子表格…"));
    Failure made;
    std::unique_ptr<Workbook> book = office.newWorkbook(templatePath, &made);
    const auto fail = [&](const Failure &why) {
        if (book)
            book->discard();  // the hidden workbook is not left behind
        if (why.is(Failure::Cancelled))
            return Failure::set(failure, why.code, why.message);
        return Failure::set(failure, why.code, QStringLiteral("导出到电子表格失败：%1").arg(why.message));
    };
    if (!book)
        return fail(made);
    if (Job::cancelled())
        return fail(Failure(Failure::Cancelled, QStringLiteral("已取消。")));
    if (!book->setCells(1, 1, {header}))
        return fail(book->lastFailure());

    spill.seek(0);
    QDataStream in(&spill);
    QVector<QStringList> block;
    block.reserve(kExportBlockRows);
    qint64 done = 0;
    while (done < total) {
        Job::progress(done, total);
        if (Job::cancelled())
            return fail(Failure(Failure::Cancelled, QStringLiteral("已取消。")));
        block.clear();
        while (block.size() < kExportBlockRows && done + block.size() < total) {
            QStringList row;
            in >> row;
            block.append(row);
        }
        if (in.status() != QDataStream::Ok)
            return fail(Failure(Failure::FileSystem,
                                QStringLiteral("无法读取临时文件（%1）。").arg(QDir::toNativeSeparators(spill.fileName()))));
        if (!book->setCells(int(2 + done), 1, block))
            return fail(book->lastFailure());
        done += block.size();
    }
    Job::progress(total, total);
    Job::step(QStringLiteral("正在显示电子表格…"));
    if (!book->show())
        return fail(book->lastFailure());
    return true;
}

}  // namespace Office
