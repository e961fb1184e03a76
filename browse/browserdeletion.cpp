// Deleting records from the browser: the current one, or every selected one.

#include "browserwindow.h"

#include "recordgrid.h"
#include "recordmodel.h"

#include "shell/dialogs.h"

#include <QItemSelectionModel>

#include <algorithm>

QList<int> BrowserWindow::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : m_grid->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void BrowserWindow::deleteRecord()
{
    const QList<int> selected = selectedRows();
    if (selected.size() > 1) {
        deleteSelected(selected);
        return;
    }
    const Dialogs::WindowGuard guard(this);
    const bool yes = Dialogs::ask(this, {QStringLiteral("真的要删除当前指向的记录么?"),
                                         QStringLiteral("信息提示"), QMessageBox::NoIcon, false});
    if (guard.gone())
        return;
    RecordSet *rs = m_model->recordSet();
    if (!yes || !rs || rs->eof())
        return;
    const int row = rs->position();
    // A cell of this row still being edited goes with the row.
    m_grid->dropOpenEditor();
    // Changes of another row are written first.
    if (m_model->hasPending() && m_model->pendingRow() != row && !settle(false))
        return;
    switch (m_model->removeRecord(row)) {
    case RecordModel::Removal::Deleted:
        goToRow(qMin(row, m_model->rowCount() - 1));
        Dialogs::notice(this, QStringLiteral("已删除了一个记录！"));
        break;
    case RecordModel::Removal::AlreadyGone:
        goToRow(qMin(row, m_model->rowCount() - 1));
        Dialogs::error(this, m_model->lastError() + QStringLiteral("\n表格中已将其移去，没有删除其他记录。"));
        break;
    case RecordModel::Removal::Changed:
    case RecordModel::Removal::Failed:
        Dialogs::error(this, m_model->lastError());
        break;
    }
}

void BrowserWindow::deleteSelected(const QList<int> &rows)
{
    const int n = rows.size();
    const Dialogs::WindowGuard guard(this);
    const bool yes = Dialogs::ask(this, {QStringLiteral("真的要删除选中的 %1 个记录么?").arg(n),
                                         QStringLiteral("信息提示"), QMessageBox::NoIcon, false});
    if (guard.gone() || !yes || !m_model->recordSet())
        return;
    // A cell of a selected row still being edited goes with its row; one of
    // another row is taken, and changes of another row are written first.
    if (rows.contains(currentRow()))
        m_grid->dropOpenEditor();
    else
        commitEditor();
    if (m_model->hasPending() && !rows.contains(m_model->pendingRow()) && !settle(false))
        return;
    int deleted = 0, gone = 0, changed = 0;
    QString failure;
    int notTried = 0;
    {
        Dialogs::BusyCursor busy;
        // From the last row up: the rows above keep their places.
        for (int i = n - 1; i >= 0; --i) {
            switch (m_model->removeRecord(rows.at(i))) {
            case RecordModel::Removal::Deleted:
                ++deleted;
                break;
            case RecordModel::Removal::AlreadyGone:
                ++gone;
                break;
            case RecordModel::Removal::Changed:
                ++changed;
                break;
            case RecordModel::Removal::Failed:
                failure = m_model->lastError();
                notTried = i;
                i = -1;  // a failing file fails the rest too: stop here
                break;
            }
        }
    }
    goToRow(qMin(rows.first(), m_model->rowCount() - 1));
    if (deleted == n) {
        Dialogs::notice(this, QStringLiteral("已删除了 %1 个记录！").arg(n));
        return;
    }
    QStringList report{QStringLiteral("已删除了 %1 个记录。").arg(deleted)};
    if (changed > 0)
        report << QStringLiteral("%1 个记录已在其他窗口中被修改，没有删除，仍在表格中。请刷新后再试。").arg(changed);
    if (gone > 0)
        report << QStringLiteral("%1 个记录已不在数据库中（可能已在其他窗口中删除），表格中已将其移去。").arg(gone);
    if (!failure.isEmpty())
        report << QStringLiteral("删除未能完成：%1\n另有 %2 个选中的记录没有删除。").arg(failure).arg(notTried + 1);
    Dialogs::error(this, report.join(QLatin1Char('\n')));
}
