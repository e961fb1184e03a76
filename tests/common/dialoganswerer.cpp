/*
 * Answers modal dialogs from a 10 ms timer. Each poll takes the application's active modal widget,
 * records what it shows in a SeenDialog, takes the next pushed action (or cancel when none is
 * left) and runs it from a zero-delay single shot. m_current marks the dialog whose action is
 * still queued. m_handled keeps each answered dialog with the time it was answered, so a dialog
 * still on top within a second is neither recorded nor answered twice. The static factories build
 * the actions, and each one rejects a dialog of a type it does not expect.
 */
#include "dialoganswerer.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QDialogButtonBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

DialogAnswerer::DialogAnswerer()
{
    // Ten milliseconds keeps the delay between a dialog opening and its answer short.
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &DialogAnswerer::poll);
    m_timer.start();
}

DialogAnswerer::~DialogAnswerer() = default;

void DialogAnswerer::poll()
{
    QWidget *w = QApplication::activeModalWidget();
    // Nothing is modal, or this dialog's action is already queued: there is nothing to do until
    // that action has run and cleared m_current.
    if (!w || w == m_current)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Entries whose dialog is gone (the QPointer turned null) or that were answered over 1000 ms
    // ago are dropped. For example, a dialog answered at 5000 and polled at 6001 is dropped, and
    // if it is still open it is answered anew.
    m_handled.erase(std::remove_if(m_handled.begin(), m_handled.end(),
                                   [now](const auto &h) { return !h.first || now - h.second > 1000; }),
                    m_handled.end());
    for (const auto &h : std::as_const(m_handled))
        if (h.first == w)
            return;
    // This is set before the action is queued, so the timer ticks that come before it runs skip
    // this dialog.
    m_current = w;
    m_handled.append({QPointer<QWidget>(w), now});
    SeenDialog s;
    s.title = w->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
        s.kind = QStringLiteral("message");
        s.text = box->text();
        s.icon = box->icon();
        s.buttons = box->standardButtons();
        // Without a default button, defaultButton stays NoButton.
        if (box->defaultButton())
            s.defaultButton = box->standardButton(box->defaultButton());
    } else if (auto *in = qobject_cast<QInputDialog *>(w)) {
        s.kind = QStringLiteral("input");
        s.text = in->labelText();
    } else if (auto *fd = qobject_cast<QFileDialog *>(w)) {
        s.kind = QStringLiteral("file");
        // What the user reads in the list of filters, not what Qt filters with.
        if (auto *types = fd->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
            for (int i = 0; i < types->count(); ++i)
                s.nameFilters << types->itemText(i);
        else
            s.nameFilters = fd->nameFilters();
        s.directory = fd->directory().absolutePath();
        // Without a child of that name, fileName stays empty.
        if (auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            s.fileName = edit->text();
        s.saveDialog = fd->acceptMode() == QFileDialog::AcceptSave;
    } else {
        // Any other modal widget is recorded under its class name, for example "QProgressDialog".
        s.kind = QString::fromLatin1(w->metaObject()->className());
    }
    Action act;
    // A dialog with no action left is still recorded, marked unexpected and cancelled, so the test
    // goes on instead of waiting on it.
    if (m_actions.isEmpty()) {
        s.unexpected = true;
        act = cancel();
    } else {
        // Actions are taken first in, first out, so they meet the dialogs in the order the dialogs
        // appear.
        act = m_actions.takeFirst();
    }
    m_seen.append(s);
    // Act from the event loop, not inside this timer: the action may open a
    // nested dialog.
    QPointer<QWidget> guard(w);
    // The guard turns null if the dialog is destroyed before the single shot runs, and the action
    // is then skipped. m_current is cleared either way, so the next poll can see a following or
    // nested dialog.
    QTimer::singleShot(0, this, [this, guard, act] {
        if (guard)
            act(guard);
        m_current = nullptr;
    });
}

// This spins the event loop in 10 ms steps. The last 20 ms wait lets the final taken action, which
// is queued on a zero-delay single shot, actually run. The result is true when every action was
// taken, not when each one did what it meant to.
bool DialogAnswerer::waitUntilAnswered(int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!m_actions.isEmpty() && t.elapsed() < timeoutMs)
        QTest::qWait(10);
    QTest::qWait(20);
    return m_actions.isEmpty();
}

DialogAnswerer::Action DialogAnswerer::button(QMessageBox::StandardButton which)
{
    // If the box has no such button, or the widget is not a message box, the dialog is rejected
    // rather than left open.
    return [which](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            if (QAbstractButton *b = box->button(which)) {
                b->click();
                return;
            }
        }
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
    };
}

DialogAnswerer::Action DialogAnswerer::inputText(const QString &text)
{
    return [text](QWidget *w) {
        if (auto *in = qobject_cast<QInputDialog *>(w)) {
            // The text is set before accept(), so the dialog gives it back as its value.
            in->setTextValue(text);
            in->accept();
        } else if (auto *d = qobject_cast<QDialog *>(w)) {
            d->reject();
        }
    };
}

DialogAnswerer::Action DialogAnswerer::cancel()
{
    // A modal widget that is not a QDialog has no reject(), so it is closed instead.
    return [](QWidget *w) {
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    };
}

DialogAnswerer::Action DialogAnswerer::chooseFile(const QString &path)
{
    return [path](QWidget *w) {
        if (auto *fd = qobject_cast<QFileDialog *>(w)) {
            fd->selectFile(path);
            // The dialog's own line edit holds what accept() takes.
            if (auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                edit->setText(path);
            static_cast<QDialog *>(fd)->accept();  // QFileDialog::accept via the public base
        } else if (auto *d = qobject_cast<QDialog *>(w)) {
            d->reject();
        }
    };
}

DialogAnswerer::Action DialogAnswerer::chooseFiles(const QStringList &paths)
{
    return [paths](QWidget *w) {
        auto *fd = qobject_cast<QFileDialog *>(w);
        // Without the name box the several names cannot be typed, so the dialog is rejected.
        auto *edit = fd ? fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit) {
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            return;
        }
        QStringList quoted;
        // Each name is quoted and the names are joined by blanks: a.txt and b c.txt give "a.txt"
        // "b c.txt", which keeps names with blanks whole.
        for (const QString &p : paths)
            quoted << QLatin1Char('"') + p + QLatin1Char('"');
        edit->setText(quoted.join(QLatin1Char(' ')));
        // What the dialog selected in its views while the names were typed
        // would be taken instead of them (in the views' order): the names
        // as typed go.
        for (QAbstractItemView *view : fd->findChildren<QAbstractItemView *>())
            if (view->selectionModel())
                view->selectionModel()->clearSelection();
        static_cast<QDialog *>(fd)->accept();
    };
}

DialogAnswerer::Action DialogAnswerer::acceptOffered()
{
    // The dialog is accepted with whatever folder and name it already shows.
    return [](QWidget *w) {
        if (auto *fd = qobject_cast<QFileDialog *>(w))
            static_cast<QDialog *>(fd)->accept();
        else if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
    };
}

// QCOMPARE returns from this function at the first mismatch, so the fields after it are not
// checked for that dialog.
void checkNotice(const SeenDialog &seen, const QString &text)
{
    QCOMPARE(seen.kind, QStringLiteral("message"));
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.title, QStringLiteral("Lintora"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!seen.unexpected);
}

void checkError(const SeenDialog &seen, const QString &fragment)
{
    QCOMPARE(seen.kind, QStringLiteral("message"));
    // On failure the whole text is shown, so the missing fragment can be seen against what the box
    // said.
    QVERIFY2(seen.text.contains(fragment), qPrintable(seen.text));
    QCOMPARE(seen.title, QStringLiteral("Lintora"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!seen.unexpected);
}
