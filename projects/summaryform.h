#pragma once
// The ten-page project summary form (the tab control SSTab1), built from the
// field table. Both the entry window and the editor hold one.

#include "summaryfields.h"

#include <QTabWidget>
#include <QVariant>
#include <QVector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;

class SummaryForm : public QTabWidget
{
    Q_OBJECT
public:
    explicit SummaryForm(SummaryFields::Variant variant, QWidget *parent = nullptr);

    // Empties every input control (text boxes and the edit text of both
    // combo boxes); the selected page stays.
    void clear();

    // The text of the control of field i as it is stored: as typed, with a
    // multi-line box's line breaks as CR LF.
    QString storedText(int i) const;
    void setStoredText(int i, const QString &text);

    // Checks 1 to 11 in order: the message of the first that fails, or ""
    // when every check passes; *where (when given) receives the control the
    // check found wanting (the first empty required box, the overlong box).
    QString firstFailedCheck(QWidget **where = nullptr) const;
    // Shows the page of the control and gives it the focus.
    void reveal(QWidget *control);

    // The columns to write: one per control that is not empty, in the order of
    // the form; numbers as their numeric reading. A number that does not fit
    // is refused: false, *error says which box and why, and its page is shown.
    struct Assignment {
        QString column;
        QVariant value;
    };
    // Columns in skip are left out (and not read).
    bool assignments(QVector<Assignment> *out, QString *error, const QStringList &skip = {});

    // Puts the values of a stored row (columns named by names) into the
    // controls; a null or empty column leaves its control as it is. Numbers
    // in their plain form.
    void load(const QStringList &names, const QVector<QVariant> &values);

    // The columns of the last load() whose controls the user has not changed
    // since: their stored values are to be written back exactly as stored
    // (a control cuts a long text, a number box reads a stored word as 0).
    // A control the load left alone counts only while it is empty; clear()
    // forgets the load.
    QStringList untouchedColumns() const;

    QWidget *control(int i) const { return m_controls.at(i); }
    QList<QWidget *> controls() const { return QList<QWidget *>(m_controls.cbegin(), m_controls.cend()); }

    // The count shown beside a multi-line box with a limit: "n/limit", red
    // once over it (objectName: the box's followed by "Count").
    static QString countName(const QString &boxName) { return boxName + QStringLiteral("Count"); }

protected:
    // Tab from the last box of a page goes on to the first box of the next
    // page, Shift+Tab from the first box back to the last of the page before.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPage(int page, SummaryFields::Variant variant);
    QGroupBox *buildFrame(int fr, SummaryFields::Variant variant, QWidget *pageWidget, bool *frameHasMulti);
    void updateCount(int field);
    // Shows page (wrapping around) and puts the focus in its first or last box.
    void goToPage(int page, bool last = false);

    QVector<QWidget *> m_controls;  // one per field, in table order
    QVector<class QLabel *> m_counts;  // per field: its count, or null
    QVector<int> m_firstOfPage, m_lastOfPage;  // field indexes
    // What each control held right after the last load() (empty: no load).
    QVector<QString> m_loadedText;
    QVector<bool> m_filledByLoad;
};
