/*
 * Builds the small widgets the file windows share: a progress bar, the status label and cancel
 * button beside it, each created hidden but keeping its place in the layout, and a read-only grid
 * for listing records.
 */
#include "filewidgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

namespace FileWidgets {

QProgressBar *hiddenProgressBar(QWidget *parent, const char *objectName)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(objectName));
    bar->setMinimum(0);
    bar->setValue(0);
    // sizePolicy() returns a copy, so the changed policy only takes effect once it is set back on
    // the bar.
    QSizePolicy sp = bar->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(sp);
    bar->hide();
    return bar;
}

namespace {
void keepPlaceWhenHidden(QWidget *w)
{
    QSizePolicy sp = w->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    w->setSizePolicy(sp);
    w->hide();
}
}  // namespace

QLabel *progressText(QWidget *parent, const char *objectName)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    // Plain text keeps a status string that happens to contain markup characters from being
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    keepPlaceWhenHidden(label);
    return label;
}

QPushButton *cancelButton(QWidget *parent, const char *objectName)
{
    auto *button = new QPushButton(QStringLiteral("取消"), parent);
    button->setObjectName(QString::fromLatin1(objectName));
    keepPlaceWhenHidden(button);
    return button;
}

QTableView *recordGrid(QWidget *parent)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(QStringLiteral("DataGrid1"));
    // No gesture opens an editor, and a click selects the whole record row, so the grid only
    // lists.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setAlternatingRowColors(true);
    grid->horizontalHeader()->setDefaultSectionSize(110);
    grid->verticalHeader()->setDefaultSectionSize(24);
    return grid;
}

}  // namespace FileWidgets
