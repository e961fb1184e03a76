#include "tableexport.h"

#include "office/workbookexport.h"
#include "shell/dialogs.h"
#include "store/database.h"

#include <QDir>

namespace TableExport {

void run(QWidget *parent, const AppPaths &paths, const QString &sql)
{
    QString failure;
    {
        Dialogs::BusyCursor busy;
        Database db(paths.dbPath);
        if (!db.isOpen()) {
            failure = db.lastError();
        } else {
            // The template is installed beside the program; the database may
            // be the user's own, elsewhere.
            const QString templatePath = QDir(paths.proPath).filePath(QStringLiteral("Excel.xls"));
            Office::exportRows(db, sql, templatePath, &failure);
        }
    }
    if (!failure.isEmpty())
        Dialogs::error(parent, failure);
}

}  // namespace TableExport
