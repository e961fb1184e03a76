/*
 * Keeps two remembered things for the boxes of a window. Stored project numbers are offered by a
 * completer on a line edit, and the last unit used is shown as item 0 of a combo. A StoredNumbers
 * object, owned by the edit, refreshes its model from the database on each focus-in. The unit
 * functions both go through showFirst, and only rememberLastUnit writes to UserState.
 */
#include "numberbox.h"

#include "shell/userstate.h"
#include "store/database.h"
#include "store/projectnumbers.h"

#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QJsonObject>
#include <QLineEdit>
#include <QStringListModel>

namespace NumberBox {

namespace {

const QString kLastUnit = QStringLiteral("unit");
// Marks the remembered item of a unit list.
const QString kRemembered = QStringLiteral("last used");

class StoredNumbers : public QObject
{
public:
    StoredNumbers(QLineEdit *edit, const AppPaths &paths) : QObject(edit), m_paths(paths)
    {
        m_model = new QStringListModel(this);
        auto *completer = new QCompleter(m_model, this);
        completer->setCompletionMode(QCompleter::PopupCompletion);
        completer->setCaseSensitivity(Qt::CaseSensitive);
        completer->setFilterMode(Qt::MatchStartsWith);
        completer->setModelSorting(QCompleter::UnsortedModel);
        completer->setMaxVisibleItems(12);
        edit->setCompleter(completer);
        edit->installEventFilter(this);
    }

    // Returns false so that the focus event still reaches the edit after the list is refreshed.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            reload();
        return false;
    }

private:
    void reload()
    {
        Database db(m_paths.dbPath);
        QStringList numbers;
        if (db.isOpen() && ProjectNumbers::stored(db, &numbers))
            m_model->setStringList(numbers);
    }

    AppPaths m_paths;
    QStringListModel *m_model = nullptr;
};

// Only item 0 is checked for the marker, so repeated calls rename that one item instead of adding
// more. Inserting can select an item, for example index -1 becoming 0. The index is then set back
// to -1 and the typed text restored.
void showFirst(QComboBox *box, const QString &unit)
{
    const QString typed = box->currentText();
    const int current = box->currentIndex();
    const bool hadOne = box->count() > 0 && box->itemData(0).toString() == kRemembered;
    if (hadOne) {
        box->setItemText(0, unit);
    } else {
        box->insertItem(0, unit, kRemembered);
    }
    // The box keeps what it showed.
    if (current < 0 && box->currentIndex() >= 0)
        box->setCurrentIndex(-1);
    if (box->currentText() != typed)
        box->setEditText(typed);
}

}  // namespace

void offerStoredNumbers(QLineEdit *edit, const AppPaths &paths)
{
    // The pointer is not kept: the edit is its QObject parent and deletes it.
    new StoredNumbers(edit, paths);
}

void restoreLastUnit(QComboBox *box, const AppPaths &paths, const QString &window)
{
    const QString unit = UserState::read(paths, window, kLastUnit).value(QStringLiteral("unit")).toString();
    if (!unit.isEmpty())
        showFirst(box, unit);
}

void rememberLastUnit(QComboBox *box, const AppPaths &paths, const QString &window)
{
    const QString unit = box->currentText();
    // An empty box neither changes the list nor overwrites the stored unit.
    if (unit.isEmpty())
        return;
    showFirst(box, unit);
    UserState::write(paths, window, kLastUnit, QJsonObject{{QStringLiteral("unit"), unit}});
}

}  // namespace NumberBox
