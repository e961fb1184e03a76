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
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryFile>

#include <cmath>

namespace Office {

namespace {

// Rows handed to the workbook in one call (and held in memory at most).
constexpr int kExportBlockRows = 500;

// Whole numbers beyond this are not all held exactly by a double.
constexpr qint64 kExactWholeNumbers = qint64(1) << 53;

// The cell a value goes into. A number (stored as one, in a column not
// declared as text) goes in as a number when the workbook holds it exactly:
// a finite real, a whole number within 2^53 either way. Everything else
// keeps its text as stored: a text in a number column, a larger whole number
// (a double would round it), infinity; a cell keeps a line break as one line
// feed.
SheetCell sheetCell(const QVariant &value, bool textColumn)
{
    const QString text = Values::valueText(value);
    if (!textColumn && !value.isNull()) {
        switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            if (std::isfinite(value.toDouble()))
                return SheetCell::ofNumber(value.toDouble(), text);
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            if (value.toLongLong() >= -kExactWholeNumbers && value.toLongLong() <= kExactWholeNumbers)
                return SheetCell::ofNumber(double(value.toLongLong()), text);
            break;
        default:
            break;
        }
    }
    return SheetCell::ofText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// A row in the spill file.
void writeRow(QDataStream &out, const SheetRow &row)
{
    out << qint32(row.size());
    for (const SheetCell &cell : row)
        out << cell.isNumber << cell.text << cell.number;
}

SheetRow readRow(QDataStream &in)
{
    qint32 size = 0;
    in >> size;
    SheetRow row;
    for (qint32 i = 0; i < size && in.status() == QDataStream::Ok; ++i) {
        SheetCell cell;
        in >> cell.isNumber >> cell.text >> cell.number;
        row << cell;
    }
    return row;
}

bool cancelled(Failure *failure)
{
    return Failure::set(failure, Failure::Cancelled, QStringLiteral("已取消。"));
}

// The rows, read into the spill file: the column names, then each row's
// texts. Returns the number of rows, or -1 with the failure.
qint64 readRows(const QString &dbPath, const QString &sql, QTemporaryFile &spill, SheetRow *header,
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
    QVector<bool> textColumns;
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
            // A column declared as text holds texts only, whatever they read like.
            for (int i = 0; i < rec.count(); ++i) {
                *header << SheetCell::ofText(rec.fieldName(i));
                textColumns << (rec.field(i).metaType().id() == QMetaType::QString);
            }
        }
        SheetRow row;
        row.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            row << sheetCell(q.value(i), textColumns.value(i));
        writeRow(out, row);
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
                const QString &name, Failure *failure)
{
    Job::step(QStringLiteral("正在读取数据…"));
    QTemporaryFile spill(QDir(QDir::tempPath()).filePath(QStringLiteral("lintora-export-XXXXXX")));
    SheetRow header;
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
    std::unique_ptr<Workbook> book = office.newWorkbook(templatePath, name, &made);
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
    QVector<SheetRow> block;
    block.reserve(kExportBlockRows);
    qint64 done = 0;
    while (done < total) {
        Job::progress(done, total);
        if (Job::cancelled())
            return fail(Failure(Failure::Cancelled, QStringLiteral("已取消。")));
        block.clear();
        while (block.size() < kExportBlockRows && done + block.size() < total) {
            block.append(readRow(in));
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
