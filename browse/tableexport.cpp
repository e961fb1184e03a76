/*
 * Starts a table export as an office job. run gives the job a worker closure and a completion
 * callback, and shows the progress dialog only when the job was accepted.
 */
#include "tableexport.h"

#include "office/officedocuments.h"
#include "office/officejob.h"
#include "office/workbookexport.h"
#include "shell/dialogs.h"
#include "officeprogress.h"

#include <QDir>
#include <QPointer>

namespace TableExport {

void run(QWidget *parent, const AppPaths &paths, const QString &sql, const QString &name)
{
    // The template is installed beside the program; the database may be the
    // user's own, elsewhere.
    const QString templatePath = QDir(paths.proPath).filePath(QStringLiteral("Excel.xls"));
    const QString dbPath = paths.dbPath;
    // A QPointer, because the completion callback can run after the parent window has been
    // destroyed; it then holds null rather than a dangling widget.
    QPointer<QWidget> owner(parent);
    const bool started = Office::Jobs::instance().start(
        Office::backend(),
        [dbPath, sql, templatePath, name](Office::Backend &office, Failure *failure) {
            return Office::exportRows(office, dbPath, sql, templatePath, name, failure);
        },
        [owner](const Failure &failure) {
            if (failure.isSet() && !failure.is(Failure::Cancelled))
                Dialogs::error(owner, failure.message);
        });
    // When start refuses the job, the busy message is shown and no progress dialog appears.
    if (!started) {
        Dialogs::error(parent, OfficeProgress::kBusy);
        return;
    }
    OfficeProgress::show(parent, QStringLiteral("导出到电子表格"));
}

}  // namespace TableExport
