#pragma once
// FrmTjxm: adds one new project summary to 项目简表.
//
// Ready: "添加新项目" enabled, no pending row. "添加新项目" clears the form,
// begins a new row and goes to Entering, where "确认输入" checks the form,
// tests that the number is not yet stored, writes every non-empty control and
// stores the row (back to Ready), and "重新输入" only clears the form.

#include "shell/apppaths.h"

#include <QWidget>

#include <memory>

class Database;
class QPushButton;
class RecordSet;
class SummaryForm;

class FrmTjxm : public QWidget
{
    Q_OBJECT
public:
    explicit FrmTjxm(const AppPaths &paths, QWidget *parent = nullptr);
    ~FrmTjxm() override;

    SummaryForm *form() const { return m_form; }

private:
    bool openStore();
    // The store is open on the file that is at dbPath now; reopened when that
    // file was removed or replaced since (a pending row is begun again).
    bool ensureStore();
    void addNew();       // "添加新项目"
    void confirm();      // "确认输入"
    void reenter();      // "重新输入"
    void setEntering(bool entering);

    AppPaths m_paths;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<RecordSet> m_rs;
    bool m_entering = false;
    SummaryForm *m_form = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_reenter = nullptr;
};
