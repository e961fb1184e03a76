#include "filewidgets.h"

#include <QHeaderView>
#include <QProgressBar>
#include <QTableView>

namespace FileWidgets {

QProgressBar *hiddenProgressBar(QWidget *parent, const char *objectName)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(objectName));
    bar->setMinimum(0);
    bar->setValue(0);
    QSizePolicy sp = bar->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(sp);
    bar->hide();
    return bar;
}

QTableView *recordGrid(QWidget *parent)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(QStringLiteral("DataGrid1"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setAlternatingRowColors(true);
    grid->horizontalHeader()->setDefaultSectionSize(110);
    grid->verticalHeader()->setDefaultSectionSize(24);
    return grid;
}

}  // namespace FileWidgets
