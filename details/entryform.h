#pragma once
// The entry pattern: one window that adds rows to one table, with the states
// Ready and Entering and three buttons (Add, Confirm, Redo) under its input
// controls, its body. The detail windows FrmTjry, FrmTjcg, FrmTjlwz and
// FrmTjhx are configurations of it whose body is built from a table of
// controls and checks; the summary entry FrmTjxm is one whose body is the
// ten-page summary form.
//
// The window opens its own connection and record set when it loads. Add
// begins a new row; only Confirm writes it, after the body's checks, and a
// row begun but not confirmed is discarded when the window closes. A failure
// of the database shows a Chinese message and leaves the window in Entering
// with everything typed, so that Confirm can be tried again.

#include "shell/apppaths.h"

#include <QHash>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <memory>

class Database;
class QCloseEvent;
class QPushButton;
class QShowEvent;
class QTimer;
class QVBoxLayout;
class RecordSet;
namespace UserState {
class Draft;
}

// The input controls of an entry window, which the window drives.
class EntryBody
{
public:
    struct Value {
        QString column;
        QVariant value;
    };

    virtual ~EntryBody() = default;

    // Makes the controls, children of window, and adds them to layout.
    virtual void build(QWidget *window, QVBoxLayout *layout) = 0;
    // Puts the controls in their tab order and returns the last of them;
    // nullptr: the order in which they were made.
    virtual QWidget *orderTabs() { return nullptr; }
    // Empties every control, the project number's too unless keepNumber.
    virtual void clear(bool keepNumber) = 0;
    // The message of the first check that fails, or "" when all pass; *where
    // (when given) receives the control that check found wanting.
    virtual QString firstFailedCheck(QWidget **where = nullptr) const = 0;
    // Every input control, in the order of the form; each has an objectName.
    virtual QList<QWidget *> inputs() const = 0;
    // The columns to write, in order. A value that cannot be stored is
    // refused: false, *error says which control and why, and that control
    // is shown with the focus.
    virtual bool values(QVector<Value> *out, QString *error) = 0;
    // The project number as it will be stored, and its box.
    virtual QString number() const = 0;
    virtual QWidget *numberControl() const = 0;
    // What takes the focus when the body is given it as a whole.
    virtual QWidget *firstControl() const = 0;
};

class EntryForm : public QWidget
{
    Q_OBJECT
public:
    enum class State { Ready, Entering };

    static const QString kConfirmCaption;  // "确认输入"
    static const QString kRedoCaption;     // "重新输入"
    static const QString kStoredMessage;   // "该信息已被成功添加！"
    static const QString kNotStored;       // the detail windows' message of a row not stored, %1 the reason

    // One input control of a body built from a table, in the order Confirm
    // writes them.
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

    // One check of Confirm in such a body; the first that fails shows its message.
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
        // The body built from a table (a window that brings its own body
        // leaves these empty).
        QStringList frameCaptions;    // one per input frame ("" for none)
        QVector<Control> controls;    // the first is the project number box
        QVector<Check> checks;
        QString addName;              // objectName of the Add button
        QString addCaption;
        bool redoKeepsNumber = false; // Redo empties the project number too unless set
        bool addFocusesNumber = true; // Add puts the focus in the project number box
        bool addFocusesBody = false;  // Add puts the focus in the body's first control (overrides the above)

        // What the summary entry does otherwise; the defaults are the detail windows'.
        bool addKeepsNumber = true;   // Add empties every control but the project number
        bool addOpensStore = false;   // Add opens the file first (again) and begins nothing while it cannot
        QString enteringCaption;      // the caption from Add on ("": the caption stays)
        QString numberTaken;          // "": a number may be stored twice; else the notice that refuses it
        QString unitBox;              // objectName of the combo box whose last stored unit heads its list ("": none)
        QString storedMessage = kStoredMessage;
        // The messages of a row not stored, %1 the reason: a value the store
        // cannot take, a file that cannot be opened or read, a refused write.
        QString valueRefused = kNotStored;
        QString notOpened = kNotStored;
        QString notWritten = kNotStored;

        // The look around the body.
        bool songFont = true;         // the window in 宋体 12, else the program's font
        int buttonWidth = 0;          // least width of a button; 0: as wide as "添加后续项目" needs
        bool buttonsSpread = false;   // the buttons spread over the row, else 24 apart in its middle
        QString buttonFrame;          // objectName of the buttons' frame; "": after the input frames
        QSize size;                   // the window's first size; empty: as the body needs, 640 wide at least
    };

    // A window whose body is built from config's controls and checks.
    EntryForm(const Config &config, const AppPaths &paths, QWidget *parent = nullptr);
    // A window with a body of its own.
    EntryForm(const Config &config, std::unique_ptr<EntryBody> body, const AppPaths &paths,
              QWidget *parent = nullptr);
    ~EntryForm() override;

    State state() const { return m_state; }
    const Config &config() const { return m_config; }

    // The question when the window opens on a draft of its own.
    static const QString kDraftQuestion;  // "上次未确认的输入已保留，是否恢复？"
    // The question when the window closes on input whose draft cannot be
    // written, %1 the reason.
    static const QString kDraftNotKept;  // "未确认的输入无法保存：%1，仍要关闭吗？"
    // How long the draft waits after the last change before it is written.
    static constexpr int kDraftDelayMs = 1000;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // The program's main window closing closes no child window: its close
    // is watched, so that input whose draft cannot be written is asked about
    // there too.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void add();
    void confirm();
    void redo();

    // Opens the connection and the record set (again, when the file was
    // replaced or removed since); false with the reason in *error.
    bool ensureStore(QString *error);
    void setState(State state);

    // The draft: what the user typed and has not confirmed, kept in the
    // user's data folder while typing (a moment after the last change), when
    // the window closes and when the program ends; offered back once when the
    // window opens next; gone once confirmed, redone or declined. It is this
    // window's alone while the window lives (UserState::Draft); one left by a
    // program that ended is offered to the next window of its kind. Each
    // draft records the table's last row id when it was written, so that
    // input whose row was added since (confirmed, but the draft could not be
    // removed) is recognised and never offered again. A closing window whose
    // draft cannot be written says so and asks first.
    void edited();
    // Writes the draft of what the controls hold now (none when they are
    // empty); true when it is kept or nothing is to be kept, else false with
    // the reason in *why. force: also when nothing changed since.
    bool keepDraft(QString *why = nullptr, bool force = false);
    void dropDraft();
    void offerDraft();
    // Before the window or the program closes: true when nothing typed is
    // lost by it (kept, or the user chose to close anyway).
    bool mayClose();
    // Whether the draft's input (byName: control -> text) was confirmed
    // already: the table holds, after the row id recorded with the draft, a
    // row of exactly the values Confirm stores for that input.
    bool draftStoredAlready(const QHash<QString, QString> &byName, qint64 after);

    Config m_config;
    std::unique_ptr<EntryBody> m_body;
    AppPaths m_paths;
    State m_state = State::Ready;
    QPushButton *m_add = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_redo = nullptr;

    std::unique_ptr<Database> m_db;
    std::unique_ptr<RecordSet> m_rs;

    QTimer *m_draftTimer = nullptr;
    bool m_typed = false;  // changed by the user since the last confirm, redo or clean opening
    int m_quiet = 0;       // > 0: the window itself is changing the controls
    bool m_closed = false;
    QJsonObject m_draft;   // the draft found when the window opened, until offered
    std::unique_ptr<UserState::Draft> m_draftFile;
};
