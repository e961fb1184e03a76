#pragma once
// The record browser, written once: a grid over one table with its
// data-source bar, refresh, guarded editing, deletion, submission and export.
// The five browser windows (browsers.h) are its configurations.
//
// Editing is guarded from the start: until "允许编辑" the grid changes and
// deletes nothing. A changed row is written when the user leaves it, and
// before refresh, deletion, export, the duplicate check, "拒绝编辑",
// "提交编辑" and closing; a write that fails (or a value a number column
// refuses) is reported, and the user either corrects the row, which stays as
// typed, or drops the change.

#include "shell/apppaths.h"
#include "shell/recordtarget.h"
#include "store/recordset.h"

#include <QWidget>

#include <memory>

class Database;
class DataSourceBar;
class QLabel;
class QPushButton;
class QTableView;
class QVBoxLayout;
class RecordGrid;
class RecordModel;

class BrowserWindow : public QWidget, public RecordTarget
{
    Q_OBJECT
public:
    // How long a find through the grid runs before it shows its progress
    // (half a second; a test shows it at once).
    void setFindProgressDelay(int ms) { m_findProgressDelay = ms; }
    struct Config {
        QString className;       // objectName of the window
        QString caption;
        QString table;
        QString barCaption;      // caption of the data-source bar (objectName Adodc1)
        QString title;           // first words of Label2
        int blanks = 0;          // blanks between the title and the export hint
        // objectNames of the 允许编辑 and 拒绝编辑 buttons (the summaries' browser
        // has them the other way round)
        QString allowButtonName = QStringLiteral("Command2");
        QString denyButtonName = QStringLiteral("Command1");
        QString refreshName;     // CmdChaxun or cmdChaXun
        QString refreshCaption;
        QString exportSql;       // what "导出" exports
        bool duplicateCheck = false;
    };

    BrowserWindow(const Config &config, const AppPaths &paths, QWidget *parent = nullptr);
    ~BrowserWindow() override;

    // Shows the rows the query selects; the edit state stays as it is.
    bool LoadGrid(const RecordSet::Query &query);

    // The query of load and refresh: the window's table in project-number order.
    RecordSet::Query loadQuery() const;
    RecordModel *model() const { return m_model; }
    QTableView *grid() const;
    bool editingAllowed() const { return m_allowed; }

    // Makes the row with record.rowId current, at the cell of record.column
    // when it names one; the whole table is listed again first when the row
    // is not in the grid (added since, or the duplicate check narrowed it).
    bool showRecord(const RecordRef &record, QString *message) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class State { Initial, Allowed, Denied };

    void buildUi();
    void buildTitleRows(QVBoxLayout *page);
    void buildGrid(QVBoxLayout *page);
    void buildBottomRow(QVBoxLayout *page);
    void setState(State state);
    void setPermissions(bool allowed);
    void loadAfresh();
    void onCurrentRowChanged(const QModelIndex &current);
    void goToRow(int row, int column = -1);
    int currentRow() const;
    void commitEditor();
    bool settle(bool commitOpenEditor = true);

    void refresh();
    void allowEditing();
    void denyEditing();
    void deleteRecord();
    void sortBy(int column, Qt::SortOrder order);
    void findText();
    void findNext();
    bool loadRows(const RecordSet::Query &query);
    void fitColumns();
    void showSortIndicator();
    // The selected rows (several): one question naming how many, then each
    // deleted under its own guard, and what became of them told.
    void deleteSelected(const QList<int> &rows);
    QList<int> selectedRows() const;
    void submitEdits();
    void exportTable();
    void checkDuplicates();

    const Config m_config;
    const AppPaths m_paths;
    std::unique_ptr<Database> m_db;
    RecordModel *m_model = nullptr;
    RecordGrid *m_grid = nullptr;
    DataSourceBar *m_bar = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_allow = nullptr;
    QPushButton *m_deny = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_submit = nullptr;
    bool m_allowed = false;
    // The order chosen by a click on a heading (none: project-number order).
    QString m_sortColumn;
    bool m_sortDescending = false;
    QString m_findText;
    int m_findProgressDelay = 500;
    bool m_settleQueued = false;
    bool m_settling = false;
};
