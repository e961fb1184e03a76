/*
 * Runs the data self-check on a worker thread and lists its findings. startCheck resets the state
 * and starts a QThread whose body writes progress into m_done and m_total, and the outcome into
 * m_running, m_ok and m_failure. A 50 ms timer copies the progress to the bar, and the thread's
 * finished signal leads to checkDone, which moves m_running into m_result and fills the list.
 * FindingModel keeps a pointer into m_result.findings plus a filtered index list, so it is cleared
 * before m_result is replaced. Stopping, closing and destruction set m_cancel, and the last two
 * wait for the thread.
 */
#include "frmsjzc.h"

#include "browse/tableexport.h"
#include "shell/dialogs.h"
#include "shell/mdifrmdsk.h"
#include "shell/windowregistry.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// This is the first entry of the severity box; applyFilter turns its index 0 into severity -1,
// which means every finding.
const QString kAll = QStringLiteral("全部");

// The bar runs from 0 to this, whatever the number of rows.
constexpr int kBarSteps = 1000;
}  // namespace

// The problems of the last check, those of the severity chosen.
class FindingModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // severity: -1 every problem, else only those of that severity.
    void show(const QVector<SelfCheck::Finding> *all, int severity)
    {
        // A full reset is used because every row index refers into all, so views must drop
        // everything before m_all changes. For example, with three findings where the first and
        // third match, m_rows becomes {0, 2}.
        beginResetModel();
        m_all = all;
        m_rows.clear();
        if (all)
            for (int i = 0; i < all->size(); ++i)
                if (severity < 0 || int(all->at(i).severity()) == severity)
                    m_rows << i;
        endResetModel();
    }
    void clear() { show(nullptr, -1); }
    const SelfCheck::Finding *finding(int row) const
    {
        // Maps a view row through m_rows to the finding. A row out of range, or no list at all,
        // gives null, which data() turns into an empty QVariant.
        return m_all && row >= 0 && row < m_rows.size() ? &m_all->at(m_rows.at(row)) : nullptr;
    }
    QVector<SelfCheck::Finding> shown() const
    {
        // Copies the visible findings in list order for the export; when no rows are shown it
        // returns an empty vector.
        QVector<SelfCheck::Finding> list;
        list.reserve(m_rows.size());
        for (int i : m_rows)
            list << m_all->at(i);
        return list;
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // The model is a flat table: only the invisible root has rows or columns.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 4; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The heading order must match the column switch in data(): number, table, rule name,
        // note.
        static const QStringList heads{QStringLiteral("项目编号"), QStringLiteral("表"), QStringLiteral("问题"),
                                       QStringLiteral("说明")};
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal)
            return heads.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const SelfCheck::Finding *f = finding(index.row());
        if (!f)
            return QVariant();
        // Severity decides both the warning or information icon in the rule column and the
        // dark-red text of error rows.
        const bool error = f->severity() == SelfCheck::Severity::Error;
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case 0: return f->number;
            case 1: return f->table;
            case 2: return f->ruleInfo().name;
            default: return f->note;
            }
        case Qt::DecorationRole:
            if (index.column() == 2)
                return QApplication::style()->standardIcon(error ? QStyle::SP_MessageBoxWarning
                                                                 : QStyle::SP_MessageBoxInformation);
            return QVariant();
        case Qt::ForegroundRole:
            return error ? QVariant(QColor(0xb0, 0x00, 0x00)) : QVariant();
        // The tooltip repeats the severity, rule and note, so a note cut off by the eliding grid
        // can still be read whole.
        case Qt::ToolTipRole:
            return QStringLiteral("%1：%2\n%3\n双击打开改正它的窗口。")
                .arg(SelfCheck::severityText(f->severity()), f->ruleInfo().name, f->note);
        default:
            return QVariant();
        }
    }

private:
    const QVector<SelfCheck::Finding> *m_all = nullptr;
    QVector<int> m_rows;
};

FrmSjzc::FrmSjzc(const AppPaths &paths, QWidget *parent) : QWidget(parent), m_paths(paths)
{
    setObjectName(QStringLiteral("FrmSjzc"));
    setWindowTitle(QStringLiteral("数据自查"));
    // buildTopRow creates m_number, m_start, m_stop, m_severity and m_export; the connections
    // below need them to exist.
    QHBoxLayout *top = buildTopRow();

    m_summary = new QLabel(QStringLiteral("请按“开始检查”。"), this);
    m_summary->setObjectName(QStringLiteral("Label1"));
    m_summary->setWordWrap(true);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    // The range stays 0 to kBarSteps whatever the row count, and showProgress scales done and
    // total into it.
    m_bar->setRange(0, kBarSteps);
    m_bar->setValue(0);
    m_bar->setVisible(false);

    buildGrid();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_summary);
    layout->addWidget(m_bar);
    layout->addWidget(m_grid, 1);

    // Progress is polled rather than signalled: the worker only stores numbers, and this timer
    // reads them on the GUI thread while a check runs.
    m_poll = new QTimer(this);
    m_poll->setInterval(50);

    connect(m_start, &QPushButton::clicked, this, &FrmSjzc::startCheck);
    connect(m_number, &QLineEdit::returnPressed, this, &FrmSjzc::startCheck);
    connect(m_stop, &QPushButton::clicked, this, &FrmSjzc::stopCheck);
    connect(m_export, &QPushButton::clicked, this, &FrmSjzc::exportList);
    // Changing the severity re-filters the last result; applyFilter does nothing when no result
    // exists yet.
    connect(m_severity, &QComboBox::currentIndexChanged, this, &FrmSjzc::applyFilter);
    connect(m_grid, &QTableView::doubleClicked, this, &FrmSjzc::openFinding);
    connect(m_poll, &QTimer::timeout, this, &FrmSjzc::showProgress);

    // The window starts idle: stop is disabled and the bar is hidden.
    setChecking(false);
    resize(980, 600);
}

// Along the top: the number to check, start and stop, which findings to
// show, and their export.
QHBoxLayout *FrmSjzc::buildTopRow()
{
    auto *numberLabel = new QLabel(QStringLiteral("项目编号："), this);
    numberLabel->setObjectName(QStringLiteral("Label2"));
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("TxtXmbh"));
    m_number->setPlaceholderText(QStringLiteral("不填则检查全部项目"));
    m_number->setMinimumWidth(200);
    numberLabel->setBuddy(m_number);
    m_start = new QPushButton(QStringLiteral("开始检查"), this);
    m_start->setObjectName(QStringLiteral("CmdJc"));
    m_stop = new QPushButton(QStringLiteral("停止检查"), this);
    m_stop->setObjectName(QStringLiteral("CmdTz"));
    auto *severityLabel = new QLabel(QStringLiteral("显示："), this);
    severityLabel->setObjectName(QStringLiteral("Label3"));
    m_severity = new QComboBox(this);
    m_severity->setObjectName(QStringLiteral("CmbJb"));
    m_severity->addItems({kAll, SelfCheck::severityText(SelfCheck::Severity::Error),
                          SelfCheck::severityText(SelfCheck::Severity::Notice)});
    severityLabel->setBuddy(m_severity);
    m_export = new QPushButton(QStringLiteral("导出"), this);
    m_export->setObjectName(QStringLiteral("CmdDc"));
    for (QPushButton *b : {m_start, m_stop, m_export})
        b->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(numberLabel);
    top->addWidget(m_number, 1);
    top->addWidget(m_start);
    top->addWidget(m_stop);
    top->addSpacing(24);
    top->addWidget(severityLabel);
    top->addWidget(m_severity);
    top->addWidget(m_export);
    return top;
}

// The findings, one a line.
void FrmSjzc::buildGrid()
{
    m_model = new FindingModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DataGrid1"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);
    m_grid->setTextElideMode(Qt::ElideRight);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows get a fixed height of one text line plus 8 pixels, matching the grid's single-line,
    // non-wrapping cells.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setHighlightSections(false);
    // Only the first three columns are given widths; the note column takes the rest through the
    // stretched last section.
    m_grid->setColumnWidth(0, 130);
    m_grid->setColumnWidth(1, 80);
    m_grid->setColumnWidth(2, 230);
}

FrmSjzc::~FrmSjzc()
{
    // Taken down with the main window: the check is stopped and waited for.
    if (m_thread) {
        m_cancel = true;
        // Disconnecting first keeps the thread's finished signal from reaching checkDone on a
        // window being destroyed.
        m_thread->disconnect(this);
        m_thread->wait();
        delete m_thread;
    }
}

QString FrmSjzc::targetClass(const SelfCheck::Finding &finding)
{
    // A record is corrected in its table's editor when the number names it
    // alone; the table's grid shows it otherwise (a repeated or empty number).
    const WindowRegistry &windows = WindowRegistry::instance();
    const QString editor = windows.tableWindow(finding.table, WindowRegistry::Role::Editor);
    // The editor is chosen only when one is registered for the table and the finding's number
    // identifies a single summary.
    if (!editor.isEmpty() && finding.uniqueSummary)
        return editor;
    return windows.tableWindow(finding.table, WindowRegistry::Role::Browser);
}

void FrmSjzc::setChecking(bool checking)
{
    // While checking, only stop can be used, so the number, the result and the export cannot
    // change under the running thread.
    m_number->setEnabled(!checking);
    m_start->setEnabled(!checking);
    m_stop->setEnabled(checking);
    m_export->setEnabled(!checking);
    m_bar->setVisible(checking);
}

void FrmSjzc::startCheck()
{
    // Only one check runs at a time; a second start while m_thread exists is ignored.
    if (m_thread)
        return;
    // Blanks alone mean no number, as an empty box does.
    m_checkedNumber = m_number->text().trimmed().isEmpty() ? QString() : m_number->text();
    m_cancel = false;
    m_done = 0;
    m_total = 0;
    m_running = SelfCheck::Result();
    m_failure = Failure();
    m_ok = false;
    // The list lets go of the last result before it goes.
    m_model->clear();
    m_hasResult = false;
    m_result = SelfCheck::Result();
    m_bar->setValue(0);
    m_summary->setText(QStringLiteral("正在检查……"));
    setChecking(true);

    const QString dbPath = m_paths.dbPath;
    const QString number = m_checkedNumber;
    // The thread body uses this. Every path that ends a check (checkDone, closeEvent and the
    // destructor) waits for the thread before deleting it.
    m_thread = QThread::create([this, dbPath, number] {
        SelfCheck::Options options;
        options.number = number;
        options.cancel = &m_cancel;
        // This callback runs on the worker thread and only stores the counts; showProgress reads
        // them on the GUI thread.
        options.progress = [this](qint64 done, qint64 total) {
            m_total = total;
            m_done = done;
        };
        m_ok = SelfCheck::run(dbPath, options, &m_running, &m_failure);
    });
    m_thread->setObjectName(QStringLiteral("FrmSjzc check"));
    // The thread object lives on the GUI thread, so finished is delivered to checkDone there
    // rather than on the worker.
    connect(m_thread, &QThread::finished, this, &FrmSjzc::checkDone);
    m_thread->start();
    m_poll->start();
}

void FrmSjzc::showProgress()
{
    const qint64 total = m_total, done = m_done;
    // For example, 250 of 1000 rows gives 250 × 1000 / 1000 = 250. Computing in qint64 keeps done
    // × kBarSteps from overflowing int, and min caps a done above total. A total of 0 leaves the
    // bar where it was.
    if (total > 0)
        m_bar->setValue(int(std::min<qint64>(kBarSteps, done * kBarSteps / total)));
}

void FrmSjzc::stopCheck()
{
    // Stopping only raises the flag; the thread ends by itself, and checkDone then reports the
    // cancellation and tidies up.
    if (m_thread)
        m_cancel = true;
}

void FrmSjzc::checkDone()
{
    // If the thread has already been taken down (by closeEvent), a late call finds m_thread null
    // and does nothing.
    if (!m_thread)
        return;
    // finished is emitted while the thread is still ending, so it is waited for before deletion.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_poll->stop();
    setChecking(false);
    if (m_ok) {
        // The result is moved only on success; after a cancel or failure the list stays cleared
        // and m_hasResult stays false.
        m_result = std::move(m_running);
        m_resultNumber = m_checkedNumber;
        m_hasResult = true;
        applyFilter();
    } else if (m_failure.is(Failure::Cancelled)) {
        m_summary->setText(QStringLiteral("检查已停止，没有完成，未列出问题。"));
    } else {
        m_summary->setText(QStringLiteral("检查未能完成。"));
        // The error box can outlive the window; when it does, checkEnded is not emitted.
        const Dialogs::WindowGuard guard(this);
        Dialogs::error(this, m_failure.message);
        if (guard.gone())
            return;
    }
    // checkEnded is emitted after success, after cancellation, and after a failure whose dialog
    // left the window alive.
    emit checkEnded();
}

void FrmSjzc::applyFilter()
{
    if (!m_hasResult)
        return;
    // The box index minus one is used as the severity value: 全部 gives -1, and the entries after it
    // must follow the order of the severity values.
    m_model->show(&m_result.findings, m_severity->currentIndex() - 1);
    showSummary();
}

void FrmSjzc::showSummary()
{
    QString line;
    if (!m_resultNumber.isEmpty())
        line = QStringLiteral("项目编号“%1”：").arg(m_resultNumber);
    // For example, three findings of which two are errors give "发现问题 3 个（错误 2 个，提示 1 个）", followed
    // by the per-rule counts.
    line += QStringLiteral("共检查项目 %1 个，").arg(m_result.summaries);
    const QVector<SelfCheck::Finding> &all = m_result.findings;
    if (all.isEmpty()) {
        m_summary->setText(line + QStringLiteral("未发现问题。"));
        return;
    }
    // By kind: per severity, then per rule in the order of the rules.
    int errors = 0;
    // perRule is indexed by each finding's rule number, and rules with no findings are left out of
    // the text, which keeps the order of rules().
    QVector<int> perRule(SelfCheck::rules().size(), 0);
    for (const SelfCheck::Finding &f : all) {
        ++perRule[f.rule];
        if (f.severity() == SelfCheck::Severity::Error)
            ++errors;
    }
    QStringList kinds;
    for (int r = 0; r < perRule.size(); ++r)
        if (perRule.at(r))
            kinds << QStringLiteral("%1 %2 个").arg(SelfCheck::rules().at(r).name).arg(perRule.at(r));
    line += QStringLiteral("发现问题 %1 个（错误 %2 个，提示 %3 个）：%4。")
                .arg(QString::number(all.size()), QString::number(errors), QString::number(all.size() - errors),
                     kinds.join(QStringLiteral("，")));
    // The count of listed rows is added only when a single severity is chosen, since with 全部 it
    // equals the total.
    if (m_severity->currentIndex() > 0)
        line += QStringLiteral("列表中显示%1 %2 个。").arg(m_severity->currentText()).arg(m_model->rowCount());
    m_summary->setText(line);
}

void FrmSjzc::exportList()
{
    // No export while a check runs (the button is disabled then as well).
    if (m_thread)
        return;
    // The export takes the filtered rows as listed, not every finding of the check.
    const QVector<SelfCheck::Finding> rows = m_model->shown();
    if (rows.isEmpty()) {
        Dialogs::notice(this, QStringLiteral("列表中没有问题，没有可导出的内容。"));
        return;
    }
    TableExport::run(this, m_paths, SelfCheck::listingSql(rows), windowTitle());
}

void FrmSjzc::openFinding(const QModelIndex &index)
{
    const SelfCheck::Finding *f = m_model->finding(index.row());
    if (!f)
        return;
    // The main window opens the window, which shows the record.
    auto *desk = qobject_cast<MDIFrmDsk *>(window());
    if (!desk) {
        Dialogs::error(this, QStringLiteral("只有在主窗口中才能打开改正该问题的窗口。"));
        return;
    }
    // Copied: the window opened may take the focus and this list may change.
    const RecordRef record{f->table, f->rowId, f->number, f->column, f->rowVersion};
    QString message;
    const Dialogs::WindowGuard guard(this);
    // A message is shown only when showRecord fails, this window is still alive, and the main
    // window gave a reason.
    if (!desk->showRecord(targetClass(*f), record, &message) && !guard.gone() && !message.isEmpty())
        Dialogs::notice(this, message);
}

void FrmSjzc::closeEvent(QCloseEvent *event)
{
    // A check under way is stopped; it ends within a moment.
    if (m_thread) {
        m_cancel = true;
        // Disconnecting means checkDone will not run for this thread, so its cleanup is done here,
        // and the destructor then finds m_thread null.
        m_thread->disconnect(this);
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
        m_poll->stop();
        setChecking(false);
    }
    QWidget::closeEvent(event);
}
