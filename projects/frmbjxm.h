#pragma once
// FrmBjxm: looks up the summary row of one project by its number and
// replaces it by the edited form.
//
// Searching: the lookup box and "查询" enabled. A lookup that finds exactly
// one row loads it into the form and goes to Editing, where "提交修改" checks
// the form and replaces the row in one transaction, and "放弃修改" drops the
// changes; both clear the form and go back to Searching. The replacement
// happens only while the stored row still holds exactly what was looked up;
// otherwise the window goes back to Searching with the typed values kept.

#include "shell/apppaths.h"
#include "shell/recordtarget.h"

#include <QByteArray>
#include <QWidget>

#include <memory>

class Database;
class QLineEdit;
class QPushButton;
class RecordSet;
class SummaryForm;

class FrmBjxm : public QWidget, public RecordTarget
{
    Q_OBJECT
public:
    explicit FrmBjxm(const AppPaths &paths, QWidget *parent = nullptr);
    ~FrmBjxm() override;

    SummaryForm *form() const { return m_form; }

    // Looks the project record.number up, as "查询" does, and shows the page
    // and box of record.column. While another project is being edited, its
    // changes are kept and the record is not shown.
    bool showRecord(const RecordRef &record, QString *message) override;

private:
    void lookUp();   // "查询"
    void submit();   // "提交修改"
    void abandon();  // "放弃修改"
    void setEditing(bool editing);
    bool replaceRow(QString *error);

    AppPaths m_paths;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<RecordSet> m_rs;
    QByteArray m_version; // the looked-up row's version: the guard of the replacement
    bool m_stale = false; // the last submit found the row changed or gone
    SummaryForm *m_form = nullptr;
    QLineEdit *m_number = nullptr;
    QPushButton *m_lookUp = nullptr;
    QPushButton *m_submit = nullptr;
    QPushButton *m_abandon = nullptr;
};
