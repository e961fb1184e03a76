#include "frmtjxm.h"

#include "summaryform.h"

#include "shell/dialogs.h"
#include "store/database.h"
#include "store/recordset.h"
#include "store/schema.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kCaption = QStringLiteral("添加项目总结（项目简表）");
const QString kEnteringCaption = QStringLiteral("请输入新项目的信息!");
const QString kExists = QStringLiteral(" 该编号的信息已经存在，请再次核对，或进行项目编辑！");
const QString kAdded = QStringLiteral("该条项目信息已被成功添加！");
}  // namespace

FrmTjxm::FrmTjxm(const AppPaths &paths, QWidget *parent) : QWidget(parent), m_paths(paths)
{
    setObjectName(QStringLiteral("FrmTjxm"));
    setWindowTitle(kCaption);

    m_form = new SummaryForm(SummaryFields::Variant::Entry, this);
    auto *buttons = new QGroupBox(this);
    buttons->setObjectName(QStringLiteral("Frame1"));
    auto *row = new QHBoxLayout(buttons);
    m_add = new QPushButton(QStringLiteral("添加新项目"), buttons);
    m_add->setObjectName(QStringLiteral("CmdTjxxm"));
    m_confirm = new QPushButton(QStringLiteral("确认输入"), buttons);
    m_confirm->setObjectName(QStringLiteral("CmdQrsr"));
    m_reenter = new QPushButton(QStringLiteral("重新输入"), buttons);
    m_reenter->setObjectName(QStringLiteral("CmdCxsr"));
    row->addStretch(1);
    for (QPushButton *b : {m_add, m_confirm, m_reenter}) {
        b->setMinimumWidth(120);
        row->addWidget(b);
        row->addStretch(1);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_form, 1);
    layout->addWidget(buttons);

    connect(m_add, &QPushButton::clicked, this, &FrmTjxm::addNew);
    connect(m_confirm, &QPushButton::clicked, this, &FrmTjxm::confirm);
    connect(m_reenter, &QPushButton::clicked, this, &FrmTjxm::reenter);

    resize(996, 600);

    // Loading: page 1, the connection and the record set, Ready.
    m_form->setCurrentIndex(0);
    setEntering(false);
    if (!openStore()) {
        // Told once the window is on the screen, so that the user sees which window speaks.
        const QString why = m_db->lastError();
        QTimer::singleShot(0, this, [this, why] { Dialogs::error(this, why); });
    }
}

FrmTjxm::~FrmTjxm() = default;

bool FrmTjxm::openStore()
{
    m_rs.reset();
    m_db = std::make_unique<Database>(m_paths.dbPath);
    if (!m_db->isOpen())
        return false;
    m_rs = std::make_unique<RecordSet>(*m_db);
    if (!m_rs->open(RecordSet::Query::all(Schema::summary().name))) {
        // Keep the record set's reason where the caller looks for it.
        m_db->fail(m_rs->lastError());
        m_rs.reset();
        return false;
    }
    return true;
}

bool FrmTjxm::ensureStore()
{
    if (m_rs && m_db->isOnOpenedFile())
        return true;
    if (!openStore())
        return false;
    if (m_entering)
        m_rs->addNew();
    return true;
}

void FrmTjxm::setEntering(bool entering)
{
    m_entering = entering;
    m_add->setEnabled(!entering);
    m_confirm->setEnabled(entering);
    m_reenter->setEnabled(entering);
}

void FrmTjxm::addNew()
{
    // A file that could not be opened when the window loaded is tried again,
    // so that the user can go on once it is back.
    if (!ensureStore()) {
        Dialogs::error(this, m_db->lastError());
        return;
    }
    m_form->clear();
    m_rs->addNew();
    setWindowTitle(kEnteringCaption);
    setEntering(true);
}

void FrmTjxm::reenter()
{
    m_form->clear();
}

void FrmTjxm::confirm()
{
    if (!m_entering)
        return;
    const QString failed = m_form->firstFailedCheck();
    if (!failed.isEmpty()) {
        Dialogs::notice(this, failed);
        return;
    }
    // Written only into the file that is at dbPath now.
    if (!ensureStore()) {
        Dialogs::error(this, m_db->lastError());
        return;
    }

    // The number is bound as a parameter, so a quote in it is only a character.
    static const int numberField = SummaryFields::indexOf(QStringLiteral("TxtXmbh"));
    const QString number = m_form->storedText(numberField);
    {
        RecordSet existing(*m_db);
        if (!existing.open(RecordSet::Query::forNumber(Schema::summary().name, number))) {
            Dialogs::error(this, existing.lastError());
            return;
        }
        if (!existing.eof()) {
            Dialogs::notice(this, kExists);
            return;
        }
    }

    QVector<SummaryForm::Assignment> values;
    QString error;
    if (!m_form->assignments(&values, &error)) {
        Dialogs::error(this, error);
        return;
    }
    // The pending row gets exactly the columns of the controls that are not
    // empty now (assignments of an earlier failed attempt are dropped).
    m_rs->cancelUpdate();
    m_rs->addNew();
    for (const SummaryForm::Assignment &a : std::as_const(values))
        m_rs->setValue(a.column, a.value);
    if (!m_rs->update()) {
        // The row stays pending and every typed value is still on the form.
        Dialogs::error(this, QStringLiteral("项目信息未能保存：\n%1").arg(m_rs->lastError()));
        return;
    }
    setEntering(false);
    Dialogs::notice(this, kAdded);
}
