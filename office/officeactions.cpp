/*
 * Carries out the two office actions the windows call. exportTable reads the query's rows and
 * hands them to a workbook made from a template, block by block as they are read. wordReport
 * checks that exactly one project has the given number, copies the report template to a file the
 * user picks, and opens the detail record sets. The report writer then fills the document before
 * it is shown. Each action gathers one failure text and shows it only after its busy section, and
 * a workbook or document that fails is discarded.
 */
#include "officeactions.h"

#include "officedocuments.h"
#include "reportwriter.h"
#include "files/myfilecopy.h"
#include "shell/dialogs.h"
#include "store/database.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "store/userfiles.h"
#include "store/values.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

namespace OfficeActions {

namespace {

const QString kNoNumber = QStringLiteral("项目编号不能为空，请重新输入。");
const QString kNotOneProject =
    QStringLiteral("该编号的项目信息不存在，或是存在多个符合条件的项目，请再次确认！");

// Rows handed to the workbook in one call (and held in memory at most).
constexpr int kExportBlockRows = 500;

// Turns each line break of the value's text into one line feed, so "a\r\nb" becomes "a\nb".
QString cellText(const QVariant &value)
{
    // A cell keeps a line break as one line feed.
    return Values::valueText(value).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

void exportTable(QWidget *parent, const AppPaths &paths, const QString &sql)
{
    // Set inside the busy block but shown after it, so the error dialog appears once the busy
    // cursor and the database are gone.
    QString failure;
    {
        Dialogs::BusyCursor busy;
        Database db(paths.dbPath);
        if (!db.isOpen()) {
            failure = db.lastError();
        } else {
            // The rows go to the workbook block by block while they are read,
            // so that a large table is never held whole in memory. The
            // workbook is made at the first row: a table without rows opens
            // nothing.
            std::unique_ptr<Office::Workbook> book;
            QString officeError;
            bool officeFailed = false;
            QVector<QStringList> block;
            // Data rows start below the header, so the first block is written from row 2.
            int nextRow = 2;  // row 1 holds the column names
            // Writes the pending block at nextRow and advances nextRow by its size. After 500 rows
            // it writes rows 2 to 501 and nextRow becomes 502. After an office failure, blocks are
            // dropped but still cleared.
            const auto handOver = [&] {
                if (!officeFailed && !block.isEmpty() && !book->setCells(nextRow, 1, block))
                    officeFailed = true;
                nextRow += block.size();
                block.clear();
            };
            // Called once per row; after an office failure the remaining rows are skipped but
            // still read.
            const bool read = db.select(sql, {}, [&](const QSqlQuery &q) {
                if (officeFailed)
                    return;
                const QSqlRecord rec = q.record();
                // The first row makes the workbook and writes the header from that row's field
                // names, so an empty result never creates one.
                if (!book) {
                    const QString templatePath =
                        QDir(paths.proPath).filePath(QStringLiteral("Excel.xls"));
                    if (!QFileInfo::exists(templatePath)) {
                        officeError = QStringLiteral("找不到电子表格模板文件：%1")
                                          .arg(QDir::toNativeSeparators(templatePath));
                        officeFailed = true;
                        return;
                    }
                    book = Office::backend().newWorkbook(templatePath, &officeError);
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
                // A full block goes out at once, so at most kExportBlockRows rows are held.
                if (block.size() == kExportBlockRows)
                    handOver();
            });
            // The last, partial block is written only when reading succeeded.
            if (book && read)
                handOver();
            // A read error wins over any office error. show() is tried only when reading and every
            // cell write succeeded.
            if (!read) {
                failure = db.lastError();
            } else if (officeFailed || (book && !book->show())) {
                // The workbook's own failure replaces the text gathered while it was being made.
                if (book)
                    officeError = book->lastError();
                failure = QStringLiteral("导出到电子表格失败：%1").arg(officeError);
            }
            if (book && !failure.isEmpty())
                book->discard();  // the hidden workbook is not left behind
        }
    }
    if (!failure.isEmpty())
        Dialogs::error(parent, failure);
}

// Asks, checks and copies in order. Every check that fails shows its message and returns before
// the template is copied or the office is used.
void wordReport(QWidget *parent, const AppPaths &paths, QProgressBar *bar)
{
    Database db(paths.dbPath);
    if (!db.isOpen()) {
        Dialogs::error(parent, db.lastError());
        return;
    }

    const QString number =
        Dialogs::input(parent, QStringLiteral("请输入所要生成Word报告的项目编号。"));
    if (number.isEmpty()) {
        Dialogs::notice(parent, kNoNumber);
        return;
    }

    RecordSet summary(db);
    if (!summary.open(RecordSet::Query::forNumber(Schema::summary().name, number))) {
        Dialogs::error(parent, summary.lastError());
        return;
    }
    // No match and several matches give the same notice.
    if (summary.count() != 1) {
        Dialogs::notice(parent, kNotOneProject);
        return;
    }
    summary.moveFirst();

    const QString templatePath = QDir(paths.proPath).filePath(QStringLiteral("word.doc"));
    if (!QFileInfo(templatePath).isFile()) {
        Dialogs::error(parent, QStringLiteral("找不到Word报告模板文件：%1")
                                   .arg(QDir::toNativeSeparators(templatePath)));
        return;
    }

    const QString reportPath = Dialogs::saveFileName(
        parent, QString(), QStringLiteral("Word文件(*.doc);;所有文件(*.*)"));
    if (reportPath.isEmpty())
        return;  // cancelled: nothing to make

    // Never over the template, the database or the program, nor into a pipe
    // or a device.
    const QString refusal = UserFiles::writeRefusal(reportPath, {paths.dbPath, paths.proPath});
    if (!refusal.isEmpty()) {
        Dialogs::error(parent, refusal);
        return;
    }
    QString copyError;
    // The report is filled in this copy; the template itself is never opened.
    if (!MyFileCopy(templatePath, reportPath, bar, &copyError)) {
        Dialogs::error(parent, copyError);
        return;
    }

    // The detail sections; one that cannot be opened is left out.
    RecordSet researchers(db), results(db), papers(db), followOns(db);
    const auto openDetail = [&](RecordSet &rs, const Schema::Table &table) -> RecordSet * {
        return rs.open(RecordSet::Query::forNumber(table.name, number)) ? &rs : nullptr;
    };
    ReportWriter::Sources sources;
    sources.summary = &summary;
    sources.researchers = openDetail(researchers, Schema::researchers());
    sources.results = openDetail(results, Schema::results());
    sources.papers = openDetail(papers, Schema::papers());
    sources.followOns = openDetail(followOns, Schema::followOns());

    QString failure;
    {
        Dialogs::BusyCursor busy;
        QString error;
        std::unique_ptr<Office::WordDocument> doc = Office::backend().openDocument(reportPath, &error);
        bool shown = false;
        // A null document leaves openDocument's message in error.
        if (doc) {
            ReportWriter::writeReport(*doc, sources);
            shown = doc->show();
            // A document that could not be shown is closed unsaved, and its failure becomes the
            // message.
            if (!shown) {
                error = doc->lastError();
                doc->discard();
            }
        }
        if (!shown)
            failure = QStringLiteral("无法在LibreOffice中打开Word报告：%1").arg(error);
    }
    if (!failure.isEmpty())
        Dialogs::error(parent, failure);
}

}  // namespace OfficeActions
