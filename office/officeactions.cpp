#include "officeactions.h"

#include "shell/dialogs.h"

namespace OfficeActions {

void exportTable(QWidget *parent, const QString &, const QString &)
{
    Dialogs::notice(parent, QStringLiteral("该功能尚未提供。"));
}

void wordReport(QWidget *parent, const AppPaths &, QProgressBar *)
{
    Dialogs::notice(parent, QStringLiteral("该功能尚未提供。"));
}

}  // namespace OfficeActions
