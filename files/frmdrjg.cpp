#include "frmdrjg.h"

#include "browse/recordmodel.h"
#include "browse/tableexport.h"
#include "filewidgets.h"
#include "shell/dialogs.h"
#include "shell/showntext.h"
#include "store/database.h"
#include "store/runresults.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
// A column is at most this wide (a file's path narrower still); a longer
// value is cut, its whole text in the cell's tip.
constexpr int kMostWidth = 260;
constexpr int kFileWidth = 240;
const QString kFileColumn = QStringLiteral("文件");
// The rows measured for the widths (those of the first screens).
constexpr int kMeasuredRows = 200;

// The cells of the results: a text that does not fit shows whole in the
// tip; a file's path is cut in its middle, so that the file's name shows.
class ResultDelegate : public QStyledItemDelegate
{
public:
    ResultDelegate(const RecordModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_model->columnName(index.column()) == kFileColumn)
            option->textElideMode = Qt::ElideMiddle;
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || index.data(Qt::ToolTipRole).isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.data().toString();
        if (text.isEmpty() || option.fontMetrics.horizontalAdvance(text) + 8 <= option.rect.width()) {
            QToolTip::hideText();
            return false;
        }
        // Whole as far as a tip is read (a reason may quote a file's value).
        QToolTip::showText(event->globalPos(), ShownText::forTip(text), view, option.rect);
        return true;
    }

private:
    const RecordModel *m_model;
};

// One line a row, numbered by its 序号 alone; each column as wide as its
// heading and its values, up to its bound (fileWidth for the file's path).
// Returns the width of the columns in all.
int fitColumns(QTableView *grid, const RecordModel *model, int fileWidth)
{
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    const QFontMetrics head(grid->horizontalHeader()->font());
    const QFontMetrics cell(grid->font());
    int all = 0;
    for (int c = 0; c < model->columnCount(); ++c) {
        const int most = model->columnName(c) == kFileColumn ? fileWidth : kMostWidth;
        int width = head.horizontalAdvance(model->columnName(c)) + 16;
        for (int r = 0; r < qMin(model->rowCount(), kMeasuredRows) && width < most; ++r)
            width = qMax(width, cell.horizontalAdvance(ShownText::shortened(model->index(r, c).data().toString(),
                                                                            ShownText::kLineLength))
                                    + 16);
        width = qMin(width, most);
        grid->setColumnWidth(c, width);
        all += width;
    }
    return all;
}
}  // namespace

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
    m_grid->setItemDelegate(new ResultDelegate(m_files, m_grid));
    m_numberGrid->setItemDelegate(new ResultDelegate(m_numbers, m_numberGrid));
    // What became of each file is read first: its result and reason stand
    // beside its name, the counts after them (the tables keep their order,
    // so does the export).
    int place = 2;
    for (const QString &name : {QStringLiteral("结果"), QStringLiteral("原因")}) {
        const int c = m_files->columnOf(name);
        if (c >= 0)
            m_grid->horizontalHeader()->moveSection(m_grid->horizontalHeader()->visualIndex(c), place++);
    }
    m_numberGrid->horizontalHeader()->setStretchLastSection(true);  // the case
    // Wide enough for every column, as far as the screen allows.
    // (The repeated numbers have room for their files' whole paths.)
    const int columns = qMax(fitColumns(m_grid, m_files, kFileWidth), fitColumns(m_numberGrid, m_numbers, 2 * kFileWidth));
    const int frame = 2 * m_grid->frameWidth() + m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * 12;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() - 40 : 1200;
    resize(qBound(900, columns + frame, qMax(900, room)), 560);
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
