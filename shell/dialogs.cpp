#include "dialogs.h"

#include "showntext.h"
#include "userstate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QPushButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>

#include <utility>

namespace Dialogs {

const QString kAppTitle = QStringLiteral("Lintora");

namespace {
QString titleOr(const QString &title) { return title.isEmpty() ? kAppTitle : title; }

// A box is made on the heap and watched: the window it is shown over may go
// while it is open (its own event loop runs timers, the ends of jobs, the
// closing of windows and the program's end), and takes its child box with it.
// A box on the stack would then be destroyed twice. Its result then counts
// as cancelled, and nothing of the box is touched again.
template <typename Box>
class Watched
{
public:
    template <typename... Args>
    explicit Watched(QWidget *parent, Args &&...args)
        : m_parent(parent), m_hadParent(parent != nullptr), m_box(new Box(std::forward<Args>(args)...))
    {
    }
    ~Watched() { delete m_box.data(); }
    Watched(const Watched &) = delete;
    Watched &operator=(const Watched &) = delete;

    Box *operator->() const { return m_box.data(); }
    Box *get() const { return m_box.data(); }
    // exec(); false (the box ended as cancelled) when the box or its window went meanwhile.
    bool exec(int *result)
    {
        const int r = m_box->exec();
        *result = r;
        return !gone();
    }
    bool gone() const { return !m_box || (m_hadParent && !m_parent); }

private:
    QPointer<QWidget> m_parent;
    bool m_hadParent;
    QPointer<Box> m_box;
};

int runBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    Watched<QMessageBox> box(parent, icon, titleOr(title), ShownText::forBox(text), buttons, parent);
    box->setObjectName(QStringLiteral("MsgBox"));
    if (def != QMessageBox::NoButton)
        box->setDefaultButton(def);
    if (buttons & QMessageBox::No)
        box->setEscapeButton(QMessageBox::No);
    int result = QMessageBox::NoButton;
    if (!box.exec(&result))
        return (buttons & QMessageBox::No) ? QMessageBox::No : QMessageBox::NoButton;
    return result;
}
}  // namespace

void notice(QWidget *parent, const QString &text, const QString &title)
{
    runBox(parent, QMessageBox::NoIcon, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void error(QWidget *parent, const QString &text)
{
    runBox(parent, QMessageBox::Warning, QString(), text, QMessageBox::Ok, QMessageBox::Ok);
}

bool ask(QWidget *parent, const Question &q)
{
    const int r = runBox(parent, q.icon, q.title, q.text, QMessageBox::Yes | QMessageBox::No,
                         q.defaultNo ? QMessageBox::No : QMessageBox::Yes);
    return r == QMessageBox::Yes;
}

QString input(QWidget *parent, const QString &prompt, const QString &title, bool *ok)
{
    Watched<QInputDialog> dlg(parent, parent);
    dlg->setObjectName(QStringLiteral("InputBox"));
    dlg->setWindowTitle(titleOr(title));
    dlg->setLabelText(ShownText::forBox(prompt));
    dlg->setInputMode(QInputDialog::TextInput);
    int result = QDialog::Rejected;
    const bool accepted = dlg.exec(&result) && result == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? dlg->textValue() : QString();
}

namespace {
// The program's own state: the folder the last file dialog showed.
const QString kStateWindow = QStringLiteral("FileDialog");
const QString kStateName = QStringLiteral("lastFolder");
const QString kStateKey = QStringLiteral("folder");

// Longest suggested name in UTF-8 bytes: file systems allow 255, and the
// dialog refuses a longer name without a word.
constexpr int kMostNameBytes = 200;

QString startFolder()
{
    const QString last = UserState::readProgram(kStateWindow, kStateName).value(kStateKey).toString();
    if (!last.isEmpty() && QDir::isAbsolutePath(last) && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void rememberFolderOf(const QString &chosen)
{
    const QString folder = QFileInfo(chosen).absolutePath();
    if (!folder.isEmpty())
        UserState::writeProgram(kStateWindow, kStateName, QJsonObject{{kStateKey, folder}});
}

// "描述(*.a *.b)": the description as a whole and the patterns inside the
// last parentheses (the whole text when it has none), as Qt reads a filter.
const QRegularExpression &filterPattern()
{
    static const QRegularExpression re(QStringLiteral("^(.*)\\(([a-zA-Z0-9_.,*? +;#\\-\\[\\]@\\{\\}/!<>\\$%&=^~:\\|]*)\\)$"));
    return re;
}

QStringList patternsOf(const QString &filter)
{
    const QRegularExpressionMatch m = filterPattern().match(filter);
    const QString patterns = m.hasMatch() ? m.captured(2) : filter;
    return patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The filters as Qt takes them: each shown text stays as written (the dialog
// hides what it is given in the last parentheses, and shows the rest), the
// patterns behind it have "*.*" as "*": a name without a dot is a file too.
QStringList filtersForQt(const QString &filter)
{
    QStringList out;
    for (const QString &shown : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        QStringList patterns = patternsOf(shown);
        for (QString &p : patterns)
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        out << QStringLiteral("%1 (%2)").arg(shown, patterns.join(QLatin1Char(' ')));
    }
    return out;
}

// The first filter's extension: "Word文件(*.doc);;..." gives "doc".
QString defaultSuffix(const QString &filter)
{
    const QStringList filters = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (filters.isEmpty())
        return QString();
    static const QRegularExpression ext(QStringLiteral("^\\*\\.([A-Za-z0-9_]+)$"));
    for (const QString &p : patternsOf(filters.constFirst())) {
        const QRegularExpressionMatch m = ext.match(p);
        if (m.hasMatch())
            return m.captured(1);
    }
    return QString();
}

// The save dialog: a typed name without an extension that names nothing
// yet gets the usual extension, before the dialog goes on to ask about
// replacing a file, so that it asks about the file that will be written. A
// name that exists without an extension (a file chosen from the list under
// "所有文件", a folder, a device) stays: it is what the user pointed at.
class SaveDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;
    QString suffix;

    void accept() override
    {
        const QStringList files = selectedFiles();
        auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!suffix.isEmpty() && files.size() == 1 && edit) {
            const QFileInfo info(files.constFirst());
            if (!info.fileName().isEmpty() && !info.fileName().contains(QLatin1Char('.')) && !info.exists()
                && !info.isSymLink())
                edit->setText(info.absoluteFilePath() + QLatin1Char('.') + suffix);
        }
        QFileDialog::accept();
    }
};

QStringList runFileDialog(QWidget *parent, QFileDialog::FileMode fileMode, const QString &caption,
                          const QString &filter, const QString &suggestedName)
{
    const QFileDialog::AcceptMode mode =
        fileMode == QFileDialog::AnyFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen;
    Watched<SaveDialog> dlg(parent, parent, caption, startFolder());
    dlg->setObjectName(QStringLiteral("FileDialog"));
    dlg->setOption(QFileDialog::DontUseNativeDialog, true);
    dlg->setOption(QFileDialog::HideNameFilterDetails, true);
    dlg->setNameFilters(filtersForQt(filter));
    dlg->setAcceptMode(mode);
    dlg->setFileMode(fileMode);
    if (mode == QFileDialog::AcceptSave) {
        dlg->suffix = defaultSuffix(filter);
        const QString name = fileNameFrom(suggestedName);
        if (!name.isEmpty())
            dlg->selectFile(name);
    }
    int result = QDialog::Rejected;
    if (!dlg.exec(&result) || result != QDialog::Accepted || dlg->selectedFiles().isEmpty())
        return {};
    const QStringList chosen = dlg->selectedFiles();
    rememberFolderOf(chosen.constFirst());
    return chosen;
}
}  // namespace

QString fileNameFrom(const QString &text)
{
    QString name;
    name.reserve(text.size());
    for (QChar c : text) {
        // Separators, characters other systems refuse in a name, control
        // characters and lone halves of a surrogate pair.
        const bool bad = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('"') || c == QLatin1Char('<')
            || c == QLatin1Char('>') || c == QLatin1Char('|') || c.unicode() < 0x20 || c.unicode() == 0x7f;
        name += bad ? QLatin1Char('_') : c;
    }
    // Lone surrogates: a pair stays, a half becomes "_".
    for (int i = 0; i < name.size(); ++i) {
        if (name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (name.at(i).isSurrogate())
            name[i] = QLatin1Char('_');
    }
    name = name.trimmed();
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    if (name.toUtf8().size() > kMostNameBytes) {
        // Shortened in front of the extension, never inside a pair.
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
        QString stem = name.left(name.size() - ext.size());
        while (!stem.isEmpty() && (stem + ext).toUtf8().size() > kMostNameBytes) {
            stem.chop(1);
            if (!stem.isEmpty() && stem.back().isHighSurrogate())
                stem.chop(1);
        }
        name = stem + ext;
    }
    return name;
}

QString dateForName() { return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")); }

QString saveFileName(QWidget *parent, const QString &caption, const QString &filter,
                     const QString &suggestedName)
{
    return runFileDialog(parent, QFileDialog::AnyFile, caption, filter, suggestedName).value(0);
}

QString openFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    return runFileDialog(parent, QFileDialog::ExistingFile, caption, filter, QString()).value(0);
}

QStringList openFileNames(QWidget *parent, const QString &caption, const QString &filter)
{
    return runFileDialog(parent, QFileDialog::ExistingFiles, caption, filter, QString());
}

int choose(QWidget *parent, const QString &text, const QStringList &buttons, const QString &checkText, bool *checked)
{
    Watched<QMessageBox> box(parent, QMessageBox::Question, kAppTitle, ShownText::forBox(text), QMessageBox::NoButton,
                             parent);
    box->setObjectName(QStringLiteral("MsgBox"));
    QList<QAbstractButton *> made;
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton *b = box->addButton(buttons.at(i), QMessageBox::ActionRole);
        b->setObjectName(QStringLiteral("Choice%1").arg(i));
        made.append(b);
        if (i == 0)
            box->setDefaultButton(b);
    }
    // Escape is the last button's (the one that gives up).
    if (!made.isEmpty())
        box->setEscapeButton(made.constLast());
    QCheckBox *check = nullptr;
    if (!checkText.isEmpty()) {
        check = new QCheckBox(checkText, box.get());
        check->setObjectName(QStringLiteral("CheckAll"));
        box->setCheckBox(check);
    }
    int result = 0;
    if (!box.exec(&result)) {
        // Gone with its window: nothing was chosen.
        if (checked)
            *checked = false;
        return -1;
    }
    if (checked)
        *checked = check && check->isChecked();
    return int(made.indexOf(box->clickedButton()));
}

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace Dialogs
