#include "dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QFileDialog>
#include <QInputDialog>

namespace Dialogs {

const QString kAppTitle = QStringLiteral("Lintora");

namespace {
QString titleOr(const QString &title) { return title.isEmpty() ? kAppTitle : title; }

int runBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    QMessageBox box(icon, titleOr(title), text, buttons, parent);
    box.setObjectName(QStringLiteral("MsgBox"));
    if (def != QMessageBox::NoButton)
        box.setDefaultButton(def);
    if (buttons & QMessageBox::No)
        box.setEscapeButton(QMessageBox::No);
    return box.exec();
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
    QInputDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("InputBox"));
    dlg.setWindowTitle(titleOr(title));
    dlg.setLabelText(prompt);
    dlg.setInputMode(QInputDialog::TextInput);
    const bool accepted = dlg.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? dlg.textValue() : QString();
}

namespace {
QString runFileDialog(QWidget *parent, QFileDialog::AcceptMode mode, const QString &caption,
                      const QString &filter, const QString &dir)
{
    QFileDialog dlg(parent, caption, dir, filter);
    dlg.setObjectName(QStringLiteral("FileDialog"));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(mode);
    dlg.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                    : QFileDialog::AnyFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}
}  // namespace

QString saveFileName(QWidget *parent, const QString &caption, const QString &filter,
                     const QString &dir)
{
    return runFileDialog(parent, QFileDialog::AcceptSave, caption, filter, dir);
}

QString openFileName(QWidget *parent, const QString &caption, const QString &filter,
                     const QString &dir)
{
    return runFileDialog(parent, QFileDialog::AcceptOpen, caption, filter, dir);
}

QStringList openFileNames(QWidget *parent, const QString &caption, const QString &filter, const QString &dir)
{
    QFileDialog dlg(parent, caption, dir, filter);
    dlg.setObjectName(QStringLiteral("FileDialog"));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return dlg.selectedFiles();
}

int choose(QWidget *parent, const QString &text, const QStringList &buttons, const QString &checkText, bool *checked)
{
    QMessageBox box(QMessageBox::Question, kAppTitle, text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("MsgBox"));
    QList<QAbstractButton *> made;
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton *b = box.addButton(buttons.at(i), QMessageBox::ActionRole);
        b->setObjectName(QStringLiteral("Choice%1").arg(i));
        made.append(b);
        if (i == 0)
            box.setDefaultButton(b);
    }
    // Escape is the last button's (the one that gives up).
    if (!made.isEmpty())
        box.setEscapeButton(made.constLast());
    QCheckBox *check = nullptr;
    if (!checkText.isEmpty()) {
        check = new QCheckBox(checkText, &box);
        check->setObjectName(QStringLiteral("CheckAll"));
        box.setCheckBox(check);
    }
    box.exec();
    if (checked)
        *checked = check && check->isChecked();
    return int(made.indexOf(box.clickedButton()));
}

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace Dialogs
