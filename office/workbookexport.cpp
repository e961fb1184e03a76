#include "workbookexport.h"

#include "officedocuments.h"
#include "store/database.h"
#include "store/values.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

namespace Office {

namespace {

// Rows handed to the workbook in one call (and held in memory at most).
constexpr int kExportBlockRows = 500;

QString cellText(const QVariant &value)
{
    // A cell keeps a line break as one line feed.
    return Values::valueText(value).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

bool exportRows(Database &db, const QString &sql, const QString &templatePath, QString *failure)
{
    // The rows go to the workbook block by block while they are read, so that
    // a large table is never held whole in memory. The workbook is made at
    // the first row: a table without rows opens nothing.
    std::unique_ptr<Workbook> book;
    QString officeError;
    bool officeFailed = false;
    QVector<QStringList> block;
    int nextRow = 2;  // row 1 holds the column names
    const auto handOver = [&] {
        if (!officeFailed && !block.isEmpty() && !book->setCells(nextRow, 1, block))
            officeFailed = true;
        nextRow += block.size();
        block.clear();
    };
    const bool read = db.select(sql, {}, [&](const QSqlQuery &q) {
        if (officeFailed)
            return;
        const QSqlRecord rec = q.record();
        if (!book) {
            if (!QFileInfo::exists(templatePath)) {
                officeError = QStringLiteral("找不到电子表格模板文件：%1")
                                  .arg(QDir::toNativeSeparators(templatePath));
                officeFailed = true;
                return;
            }
            book = backend().newWorkbook(templatePath, &officeError);
            QStringList header;
            for (int i = 0; i < rec.count(); ++i)
                header << rec.fieldName(i);
            if (!book || !book->setCells(1, 1, {header})) {
                officeFailed = true;
                return;
            }
            block.reserve(kExportBlockRows);
        }
        QStringList row;
        row.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            row << cellText(q.value(i));
        block.append(row);
        if (block.size() == kExportBlockRows)
            handOver();
    });
    if (book && read)
        handOver();
    QString message;
    if (!read) {
        message = db.lastError();
    } else if (officeFailed || (book && !book->show())) {
        if (book)
            officeError = book->lastError();
        message = QStringLiteral("导出到电子表格失败：%1").arg(officeError);
    }
    if (message.isEmpty())
        return true;
    if (book)
        book->discard();  // the hidden workbook is not left behind
    *failure = message;
    return false;
}

}  // namespace Office
