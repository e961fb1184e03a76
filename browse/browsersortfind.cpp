// The browser's order and its search: a click on a heading sorts the grid,
// Ctrl+F and F3 find a text in it.

#include "browserwindow.h"

#include "recordgrid.h"
#include "recordmodel.h"

#include "shell/dialogs.h"
#include "store/schema.h"

#include <QHeaderView>
#include <QProgressDialog>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWindow>

#include <memory>

void BrowserWindow::showSortIndicator()
{
    const int column = m_model->columnOf(m_sortColumn.isEmpty() ? Schema::kProjectNumber : m_sortColumn);
    const Qt::SortOrder order = m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
    for (QHeaderView *header : {m_grid->horizontalHeader(), m_grid->frozen()->horizontalHeader()}) {
        const QSignalBlocker quiet(header);
        header->setSortIndicator(column, order);
    }
}

void BrowserWindow::sortBy(int column, Qt::SortOrder order)
{
    const QString name = m_model->columnName(column);
    // A changed row is written first, as before a refresh; if it cannot be,
    // the order stays.
    if (name.isEmpty() || !m_model->isLoaded() || !settle()) {
        showSortIndicator();
        return;
    }
    const qint64 current = m_model->rowId(currentRow());
    // The project number ascending is the window's first order.
    if (name == Schema::kProjectNumber && order == Qt::AscendingOrder) {
        m_sortColumn.clear();
        m_sortDescending = false;
    } else {
        m_sortColumn = name;
        m_sortDescending = order == Qt::DescendingOrder;
    }
    QVector<int> widths;
    for (int c = 0; c < m_model->columnCount(); ++c)
        widths << m_grid->columnWidth(c);
    const int sideways = m_grid->horizontalScrollBar()->value();
    bool ok;
    {
        Dialogs::BusyCursor busy;
        ok = loadRows(m_model->query().sortedBy(m_sortColumn, m_sortDescending));
    }
    for (int c = 0; c < widths.size() && c < m_model->columnCount(); ++c)
        m_grid->setColumnWidth(c, widths.at(c));
    m_grid->horizontalScrollBar()->setValue(sideways);
    // The same record stays the current one.
    const int row = current >= 0 ? m_model->rowOf(current) : -1;
    goToRow(row >= 0 ? row : 0);
    if (!ok)
        Dialogs::error(this, m_model->lastError());
}

void BrowserWindow::findText()
{
    bool ok = false;
    const QString text = Dialogs::input(this, QStringLiteral("请输入要查找的内容："), QString(), &ok);
    if (!ok || text.isEmpty())
        return;
    m_findText = text;
    findNext();
}

void BrowserWindow::findNext()
{
    if (m_findText.isEmpty()) {
        findText();
        return;
    }
    if (!m_model->isLoaded())
        return;
    const QModelIndex at = m_grid->currentIndex();
    int row = -1, column = -1;
    RecordModel::Found found;
    const Dialogs::WindowGuard guard(this);
    {
        // A search through many rows shows its progress after half a second
        // and can be cancelled; the window takes no other input meanwhile.
        // The events let in may close or destroy this window, taking its
        // model with it: the search then stops and nothing is touched. The
        // dialog is the search's own, not a child of the window, so that it
        // is never destroyed inside its own setValue, which lets those
        // events in and goes on using the dialog afterwards.
        Dialogs::BusyCursor busy;
        const QString shownText = m_findText.size() > 40 ? m_findText.left(40) + QStringLiteral("…") : m_findText;
        const auto progress = std::make_unique<QProgressDialog>(
            QStringLiteral("正在查找“%1”…").arg(shownText), QStringLiteral("取消"), 0, m_model->rowCount() + 1);
        progress->setObjectName(QStringLiteral("FindProgress"));
        progress->setWindowTitle(Dialogs::kAppTitle);
        progress->setWindowModality(Qt::ApplicationModal);
        progress->winId();  // its native window, placed over this one
        progress->windowHandle()->setTransientParent(window()->windowHandle());
        progress->setMinimumDuration(m_findProgressDelay);
        progress->setAutoReset(false);
        progress->setAutoClose(false);
        progress->setValue(0);
        found = m_model->find(m_findText, at.isValid() ? at.row() : -1, at.isValid() ? at.column() : -1,
                              &row, &column, [&progress, &guard](int done, int total) {
                                  progress->setMaximum(total);
                                  progress->setValue(done);  // shows it in time, and lets events in
                                  return !guard.gone() && !progress->wasCanceled();
                              });
    }
    if (guard.gone() || !m_model->isLoaded())
        return;
    switch (found) {
    case RecordModel::Found::Yes:
        goToRow(row, column);
        break;
    case RecordModel::Found::No:
        Dialogs::notice(this, QStringLiteral("表格中没有找到“%1”。").arg(m_findText));
        break;
    case RecordModel::Found::Failed:
        Dialogs::error(this, m_model->lastError());
        break;
    case RecordModel::Found::Cancelled:
        break;  // the current cell stays
    }
}
