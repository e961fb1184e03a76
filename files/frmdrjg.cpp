#include "frmdrjg.h"

#include "browse/recordmodel.h"
#include "browse/tableexport.h"
#include "filewidgets.h"
#include "shell/dialogs.h"
#include "store/database.h"
#include "store/runresults.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

FrmDrjg::FrmDrjg(const AppPaths &paths, std::shared_ptr<RunResults> results, const QString &summary, QWidget *parent)
    : QWidget(parent, Qt::Window), m_paths(paths), m_results(std::move(results))
{
    setObjectName(QStringLiteral("FrmDrjg"));
    setWindowTitle(QStringLiteral("导入结果"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_note = new QLabel(summary, this);
    m_note->setObjectName(QStringLiteral("Label1"));
    m_note->setWordWrap(true);

    m_files = new RecordModel(this);
    m_files->setObjectName(QStringLiteral("Adodc1"));
    m_grid = FileWidgets::recordGrid(this);
    m_grid->setModel(m_files);
    m_export = new QPushButton(QStringLiteral("导出"), this);
    m_export->setObjectName(QStringLiteral("Command1"));

    auto *numbersLabel = new QLabel(QStringLiteral("本次运行中重复的项目编号（本次已导入过的，或本地数据库已有的）："), this);
    numbersLabel->setObjectName(QStringLiteral("Label2"));
    m_numbers = new RecordModel(this);
    m_numbers->setObjectName(QStringLiteral("Adodc2"));
    m_numberGrid = FileWidgets::recordGrid(this);
    m_numberGrid->setObjectName(QStringLiteral("DataGrid2"));
    m_numberGrid->setModel(m_numbers);
    m_exportNumbers = new QPushButton(QStringLiteral("导出重复编号"), this);
    m_exportNumbers->setObjectName(QStringLiteral("Command2"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_note, 1);
    top->addWidget(m_export);
    auto *middle = new QHBoxLayout;
    middle->addWidget(numbersLabel, 1);
    middle->addWidget(m_exportNumbers);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 3);
    layout->addLayout(middle);
    layout->addWidget(m_numberGrid, 2);

    if (m_results && m_results->isValid()) {
        m_db = std::make_unique<Database>(m_results->path(), Database::Mode::ReadOnlyUntrusted);
        if (!m_db->isOpen() || !m_files->load(m_db.get(), RecordSet::Query::all(RunResults::kResults))
            || !m_numbers->load(m_db.get(), RecordSet::Query::all(RunResults::kNumbers))) {
            m_note->setText(summary + QStringLiteral("\n无法列出导入结果：")
                            + (m_db->isOpen() ? m_files->lastError() + m_numbers->lastError() : m_db->lastError()));
            m_files->clear();
            m_numbers->clear();
        }
    }
    connect(m_export, &QPushButton::clicked, this, [this] { exportTable(RunResults::kResults); });
    connect(m_exportNumbers, &QPushButton::clicked, this, [this] { exportTable(RunResults::kNumbers); });
    resize(900, 560);
}

FrmDrjg::~FrmDrjg()
{
    m_files->clear();  // before the database they list goes
    m_numbers->clear();
}

void FrmDrjg::exportTable(const QString &table)
{
    if (!m_results || !m_results->isValid()) {
        Dialogs::error(this, QStringLiteral("没有可以导出的导入结果。"));
        return;
    }
    // The export reads the run's record as it reads a database of ours.
    AppPaths paths = m_paths;
    paths.dbPath = m_results->path();
    TableExport::run(this, paths, RunResults::exportStatement(table), table);
}
