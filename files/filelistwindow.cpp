#include "filelistwindow.h"

#include "browse/recordmodel.h"
#include "filewidgets.h"
#include "shell/dialogs.h"
#include "store/database.h"
#include "store/userfiles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

FileListWindow::FileListWindow(const AppPaths &paths, const QString &objectName, const QString &caption,
                               const QString &note, const QString &buttonCaption, QWidget *parent)
    : QWidget(parent), m_paths(paths)
{
    setObjectName(objectName);
    setWindowTitle(caption);

    Label1 = new QLabel(note, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);

    Command1 = new QPushButton(buttonCaption, this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setEnabled(true);
    Command1->setMinimumWidth(140);

    ProgressBar1 = FileWidgets::hiddenProgressBar(this, "ProgressBar1");

    Adodc1 = new RecordModel(this);
    Adodc1->setObjectName(QStringLiteral("Adodc1"));
    DataGrid1 = FileWidgets::recordGrid(this);
    DataGrid1->setModel(Adodc1);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(Command1);
    buttonRow->addWidget(ProgressBar1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(buttonRow);
    layout->addWidget(DataGrid1, 1);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    resize(860, 520);
}

FileListWindow::~FileListWindow()
{
    Adodc1->clear();  // before the file it lists goes
}

void FileListWindow::releaseListing()
{
    Adodc1->clear();
    m_listed.reset();
}

bool FileListWindow::ShowFileRecords(const RecordSet::Query &query, const QString &path)
{
    Adodc1->clear();
    m_listed.reset();
    const QString unreadable = UserFiles::readRefusal(path);
    if (!unreadable.isEmpty()) {
        Dialogs::error(this, QStringLiteral("无法列出文件中的记录。\n%1").arg(unreadable));
        return false;
    }
    m_listed = std::make_unique<Database>(path, Database::Mode::ReadOnlyUntrusted);
    if (m_listed->isOpen() && Adodc1->load(m_listed.get(), query))
        return true;
    const QString why = m_listed->isOpen() ? Adodc1->lastError() : m_listed->lastError();
    Adodc1->clear();
    m_listed.reset();
    Dialogs::error(this, QStringLiteral("无法列出文件中的记录。\n%1").arg(why));
    return false;
}
