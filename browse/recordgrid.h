#pragma once

#include <QTableView>

// The grid: a table view that tells whether a cell is being edited and
// hands its open editor's text to the model on demand. Its project-number
// column stays at the left while the grid scrolls sideways: a second view
// over the same model and selection, laid over the grid's left edge, shows
// that column only. Cells are always edited in the grid itself (the overlay
// steps aside meanwhile), so there is one editor to take or drop.

class RecordGrid : public QTableView
{
public:
    explicit RecordGrid(QWidget *parent);

    QTableView *frozen() const { return m_frozen; }
    int frozenColumn() const { return m_frozenColumn; }

    // After a (re)load: the overlay shows the column of that name only.
    void freezeColumn(const QString &name);

    bool isEditing() const { return state() == EditingState; }
    // The open editor's text handed to the model, or dropped.
    void commitOpenEditor();
    void dropOpenEditor();

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;

private:
    void placeFrozen();

    QTableView *m_frozen = nullptr;
    int m_frozenColumn = -1;
    bool m_overlayAside = false;
};
