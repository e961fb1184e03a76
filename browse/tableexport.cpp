#include "tableexport.h"

#include "office/workbookexport.h"
#include "shell/dialogs.h"
#include "store/database.h"

#include <QDir>
#include <QFileInfo>

namespace TableExport {

void run(QWidget *parent, const QString &dbPath, const QString &sql)
{
    QString failure;
    {
        Dialogs::BusyCursor busy;
        Database db(dbPath);
        if (!db.isOpen()) {
            failure = db.lastError();
        } else {
            const QString templatePath =
                QFileInfo(dbPath).absoluteDir().filePath(QStringLiteral("Excel.xls"));
            Office::exportRows(db, sql, templatePath, &failure);
        }
    }
    if (!failure.isEmpty())
        Dialogs::error(parent, failure);
}

}  // namespace TableExport
