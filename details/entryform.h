#pragma once
// The entry pattern of the detail windows: one window that adds rows to one
// table, with the states Ready and Entering and three buttons (Add, Confirm,
// Redo). FrmTjry, FrmTjcg, FrmTjlwz and FrmTjhx are configurations of it.
//
// The window opens its own connection and record set when it loads. Add
// begins a new row; only Confirm writes it, after the window's checks, and a
// row begun but not confirmed is discarded when the window closes. A failure
// of the database shows a Chinese message and leaves the window in Entering
// with everything typed, so that Confirm can be tried again.

#include "shell/apppaths.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <memory>

class Database;
class QPushButton;
class RecordSet;

class EntryForm : public QWidget
{
    Q_OBJECT
public:
    enum class State { Ready, Entering };

    // One input control, in the order Confirm writes them.
    struct Control {
        enum class Kind { Text, Combo };
        enum class Write {
            IfNotEmpty,        // the text as typed, only when not empty
            Always,            // the text as typed, the empty text included
            NumberIfNotEmpty,  // the numeric reading, only when not empty
        };
        QString name;          // objectName
        Kind kind = Kind::Text;
        QString label;         // shown to the left; unused when afterDash
        QString column;
        QStringList items;     // combo list, in order
        int frame = 0;         // input frame, top to bottom
        int row = 0;           // row in its frame
        int side = 0;          // 0 left, 1 right
        Write write = Write::IfNotEmpty;
        bool afterDash = false;  // a month box: beside the year box before it, after "-"
        int labelBreak = 0;      // > 0: the label runs over two lines, the second from this character
        bool narrow = false;     // a year box: a few characters wide
    };

    // One check of Confirm; the first that fails shows its message.
    struct Check {
        enum class Kind {
            DateLengths,  // controls: year (at most 4 characters), month (at most 2)
            NotEmpty,     // none of the controls is empty
        };
        Kind kind;
        QStringList controls;
        QString message;
    };

    struct Config {
        QString className;            // objectName of the window
        QString caption;              // window caption
        QString table;
        QStringList frameCaptions;    // one per input frame ("" for none)
        QVector<Control> controls;    // the first is the project number box
        QVector<Check> checks;
        QString addName;              // objectName of the Add button
        QString addCaption;
        bool redoKeepsNumber = false; // Redo empties the project number too unless set
        bool addFocusesNumber = true; // Add puts the focus in the project number box
    };

    EntryForm(const Config &config, const AppPaths &paths, QWidget *parent = nullptr);
    ~EntryForm() override;

    State state() const { return m_state; }
    const Config &config() const { return m_config; }

    static const QString kConfirmCaption;  // "确认输入"
    static const QString kRedoCaption;     // "重新输入"
    static const QString kStoredMessage;   // "该信息已被成功添加！"

private:
    void build();
    void add();
    void confirm();
    void redo();

    // Opens the connection and the record set (again, when the file was
    // replaced or removed since); false with the reason in *error.
    bool ensureStore(QString *error);
    void setState(State state);
    void emptyControls(bool keepNumber);
    QString text(int index) const;
    int indexOf(const QString &name) const;
    bool runChecks();

    Config m_config;
    AppPaths m_paths;
    State m_state = State::Ready;
    QVector<QWidget *> m_inputs;  // parallel to m_config.controls
    QPushButton *m_add = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_redo = nullptr;

    std::unique_ptr<Database> m_db;
    std::unique_ptr<RecordSet> m_rs;
};
