#pragma once
// Answers the modal dialogs a window opens during a test and records what
// each one showed.
//
//   DialogAnswerer answer;
//   answer.push(DialogAnswerer::button(QMessageBox::Yes));
//   QTest::mouseClick(button, Qt::LeftButton);
//   QCOMPARE(answer.seen().at(0).text, "...");
//
// Dialogs are answered in the order the actions were pushed; a dialog that
// arrives with no action left is rejected (Escape) and recorded as unexpected.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>

class QWidget;

struct SeenDialog {
    QString kind;          // "message", "input", "file", or the class name
    QString title;
    QString text;          // message text, input prompt
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QStringList nameFilters;  // file dialogs: the filters as the dialog shows them
    QString directory;        // file dialogs: the folder it shows
    QString fileName;         // file dialogs: the name it offers
    bool saveDialog = false;  // file dialogs: save rather than open
    bool unexpected = false;  // no action was left for it
};

class DialogAnswerer : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void(QWidget *dialog)>;

    DialogAnswerer();
    ~DialogAnswerer() override;

    void push(Action action) { m_actions.append(std::move(action)); }
    const QVector<SeenDialog> &seen() const { return m_seen; }
    int pending() const { return m_actions.size(); }
    void clear() { m_seen.clear(); m_actions.clear(); }
    // Lets queued events run until every pushed action has been used, or the time runs out.
    bool waitUntilAnswered(int timeoutMs = 5000);

    // Clicks a standard button of a message box.
    static Action button(QMessageBox::StandardButton which);
    // Types text into an input box and accepts it (or cancels it).
    static Action inputText(const QString &text);
    static Action cancel();
    // Chooses a file in a file dialog and accepts it.
    static Action chooseFile(const QString &path);
    // Types several files into the name box of an open dialog, as quoted
    // names in this order, and accepts it.
    static Action chooseFiles(const QStringList &paths);
    // Accepts a file dialog with the name it offers, as a user pressing Enter.
    static Action acceptOffered();

private:
    void poll();

    QTimer m_timer;
    QVector<Action> m_actions;
    QVector<SeenDialog> m_seen;
    QWidget *m_current = nullptr;
    // Dialogs already answered, with when: one still open right after its
    // answer (a file dialog behind its overwrite question) is not answered
    // again; one still open a second later is answered anew.
    QVector<QPair<QPointer<QWidget>, qint64>> m_handled;
};

// The checks of a message box the program showed: a notice has exactly this
// text, an error (a warning) contains this fragment; both under the title
// "Lintora" with one OK button, and answered as planned.
void checkNotice(const SeenDialog &seen, const QString &text);
void checkError(const SeenDialog &seen, const QString &fragment);
