/*
 * Adds a new project summary through the generic EntryForm, which gets a configuration of
 * captions, messages and flags plus a SummaryBody. The body puts a SummaryForm in the layout given
 * to build, then passes clearing, checks, values and the number field through to that form.
 * FrmTjxm then finds the form among its children by the object name SSTab1. m_form stays null if
 * no SummaryForm has that name.
 */
#include "frmtjxm.h"

#include "summaryform.h"

#include "store/schema.h"

#include <QVBoxLayout>

namespace {

// The summary form as the body of the entry window.
class SummaryBody : public EntryBody
{
public:
    void build(QWidget *window, QVBoxLayout *layout) override
    {
        m_form = new SummaryForm(SummaryFields::Variant::Entry, window);
        layout->addWidget(m_form, 1);
    }
    // The number is read before clear() wipes it. With keepNumber true, for example, "A1" is put
    // back and everything else is emptied.
    void clear(bool keepNumber) override
    {
        const QString number = this->number();
        m_form->clear();
        if (keepNumber)
            m_form->setStoredText(numberField(), number);
    }
    QString firstFailedCheck(QWidget **where) const override { return m_form->firstFailedCheck(where); }
    QList<QWidget *> inputs() const override { return m_form->controls(); }
    bool values(QVector<Value> *out, QString *error) override
    {
        QVector<SummaryForm::Assignment> assignments;
        // out is emptied first, so a refused form leaves it empty.
        out->clear();
        if (!m_form->assignments(&assignments, error))
            return false;
        for (const SummaryForm::Assignment &a : std::as_const(assignments))
            out->append({a.column, a.value});
        return true;
    }
    QString number() const override { return m_form->storedText(numberField()); }
    QWidget *numberControl() const override { return m_form->control(numberField()); }
    // The page tabs.
    QWidget *firstControl() const override { return m_form; }

private:
    // The field index is looked up once and kept in a function-local static.
    static int numberField()
    {
        static const int field = SummaryFields::indexOf(QStringLiteral("TxtXmbh"));
        return field;
    }

    SummaryForm *m_form = nullptr;
};

}  // namespace

EntryForm::Config FrmTjxm::configuration()
{
    Config c;
    c.className = QStringLiteral("FrmTjxm");
    c.caption = QStringLiteral("添加项目总结（项目简表）");
    c.enteringCaption = QStringLiteral("请输入新项目的信息!");
    c.table = Schema::summary().name;
    c.addName = QStringLiteral("CmdTjxxm");
    c.addCaption = QStringLiteral("添加新项目");
    c.addKeepsNumber = false;
    c.redoKeepsNumber = false;
    c.addFocusesNumber = false;
    c.addFocusesBody = true;
    c.addOpensStore = true;
    c.numberTaken = QStringLiteral(" 该编号的信息已经存在，请再次核对，或进行项目编辑！");
    c.storedMessage = QStringLiteral("该条项目信息已被成功添加！");
    c.unitBox = QStringLiteral("CmbSzdw");
    // "%1" passes the form's or database's message on unchanged.
    c.valueRefused = QStringLiteral("%1");  // the form names the box and asks to mend it
    c.notOpened = QStringLiteral("%1");
    c.notWritten = QStringLiteral("项目信息未能保存：\n%1");
    c.songFont = false;
    c.buttonWidth = 120;
    c.buttonsSpread = true;
    c.buttonFrame = QStringLiteral("Frame1");
    c.size = QSize(996, 600);
    return c;
}

// m_form is searched for after the EntryForm base has been constructed with this body.
FrmTjxm::FrmTjxm(const AppPaths &paths, QWidget *parent)
    : EntryForm(configuration(), std::make_unique<SummaryBody>(), paths, parent),
      m_form(findChild<SummaryForm *>(QStringLiteral("SSTab1")))
{
}
