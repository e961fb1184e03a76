#pragma once
// FrmTjxm: adds one new project summary to 项目简表; the entry pattern with
// the ten-page summary form as its body.
//
// Ready: "添加新项目" enabled, no pending row. "添加新项目" clears the form,
// begins a new row and goes to Entering, where "确认输入" checks the form,
// tests that the number is not yet stored, writes every non-empty control and
// stores the row (back to Ready), and "重新输入" only clears the form.

#include "details/entryform.h"

class SummaryForm;

class FrmTjxm : public EntryForm
{
    Q_OBJECT
public:
    explicit FrmTjxm(const AppPaths &paths, QWidget *parent = nullptr);
    static EntryForm::Config configuration();

    SummaryForm *form() const { return m_form; }

private:
    SummaryForm *m_form = nullptr;
};
