#pragma once
// "重复项目编号一览": every project number that more than one summary holds,
// with how many rows hold it, in number order (the same numbers "核对" finds
// one at a time). Choosing a number shows its rows side by side, one column
// per row and one line per field; the fields whose values differ are marked.
// A row can be deleted there, under the grid's question and guard; the list
// is read again afterwards.

#include "shell/apppaths.h"
#include "store/duplicatecheck.h"
#include "store/recordset.h"

#include <QHash>
#include <QWidget>

#include <memory>

class Database;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class RepeatedNumbersModel;

class FrmCfbh : public QWidget
{
    Q_OBJECT
public:
    explicit FrmCfbh(const AppPaths &paths, QWidget *parent = nullptr);
    ~FrmCfbh() override;

    // The numbers listed, in order.
    const QVector<DuplicateCheck::Repeated> &numbers() const;
    // Makes the number at this place of the list the chosen one.
    void chooseNumber(int index);
    // The row ids of the chosen number's rows, one per column of DataGrid2.
    const QVector<qint64> &shownRows() const { return m_rowIds; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildUi();
    void fitColumns();
    // Reads the list again; the number chosen before stays chosen while it is
    // still repeated, else the one now at its place.
    void refresh();
    void showRows(int index);
    // What was read of each row: its values and its version.
    using ReadRows = QHash<qint64, QPair<QVector<QVariant>, QByteArray>>;
    void fillDetail(const QVector<qint64> &ids, const ReadRows &read, const QStringList &differing);
    void deleteRecord();
    void tell(const QString &error);

    const AppPaths m_paths;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<RecordSet> m_rows;
    QVector<qint64> m_rowIds;
    QVector<QByteArray> m_versions;
    RepeatedNumbersModel *m_list = nullptr;
    QStandardItemModel *m_detail = nullptr;
    QTableView *m_numbersGrid = nullptr;
    QTableView *m_rowsGrid = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_rowsTitle = nullptr;
    QPushButton *m_delete = nullptr;
};
