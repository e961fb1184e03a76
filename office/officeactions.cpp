#include "officeactions.h"

#include "officedocuments.h"
#include "reportwriter.h"
#include "files/myfilecopy.h"
#include "shell/dialogs.h"
#include "store/database.h"
#include "store/recordset.h"
#include "store/schema.h"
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

// Rows handed to the workbook in one call.
constexpr int kExportBlockRows = 2000;

QString cellText(const QVariant &value)
{
    // A cell keeps a line break as one line feed.
    return Values::valueText(value).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

void exportTable(QWidget *parent, const QString &dbPath, const QString &sql)
{
    QString failure;
    {
        Dialogs::BusyCursor busy;
        Database db(dbPath);
        if (!db.isOpen()) {
            failure = db.lastError();
        } else {
            QVector<QStringList> rows;
            QStringList header;
            const bool ok = db.select(sql, {}, [&](const QSqlQuery &q) {
                const QSqlRecord rec = q.record();
                if (header.isEmpty())
                    for (int i = 0; i < rec.count(); ++i)
                        header << rec.fieldName(i);
                QStringList row;
                row.reserve(rec.count());
                for (int i = 0; i < rec.count(); ++i)
                    row << cellText(q.value(i));
                rows.append(row);
            });
            if (!ok) {
                failure = db.lastError();
            } else if (!rows.isEmpty()) {
                const QString templatePath =
                    QFileInfo(dbPath).absoluteDir().filePath(QStringLiteral("Excel.xls"));
                QString error;
                std::unique_ptr<Office::Workbook> book;
                if (!QFileInfo::exists(templatePath))
                    error = QStringLiteral("找不到电子表格模板文件：%1").arg(QDir::toNativeSeparators(templatePath));
                else
                    book = Office::backend().newWorkbook(templatePath, &error);
                bool written = book && book->setCells(1, 1, {header});
                for (int first = 0; written && first < rows.size(); first += kExportBlockRows)
                    written = book->setCells(first + 2, 1, rows.mid(first, kExportBlockRows));
                if (written)
                    written = book->show();
                if (!written) {
                    if (book) {
                        error = book->lastError();
                        book->discard();  // the hidden workbook is not left behind
                    }
                    failure = QStringLiteral("导出到电子表格失败：%1").arg(error);
                }
            }
        }
    }
    if (!failure.isEmpty())
        Dialogs::error(parent, failure);
}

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

    // MyFileCopy refuses a copy of the template onto itself.
    QString copyError;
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
        if (doc) {
            ReportWriter::writeReport(*doc, sources);
            shown = doc->show();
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
