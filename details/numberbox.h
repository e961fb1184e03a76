#pragma once
// What the boxes of the entry windows and the summary forms remember for the
// user: the stored project numbers offered under a number box while typing,
// and the unit last used in a window as the first item of its unit list.

#include "shell/apppaths.h"

#include <QString>

class QComboBox;
class QLineEdit;

namespace NumberBox {

// Offers the project numbers stored in 项目简表 of the database at
// paths.dbPath as a popup list under edit while the user types: the numbers
// that begin with the typed text, picked by click or Enter; the typed text is
// never completed in the box itself. The list is read again each time the box
// gets the focus, so that numbers stored meanwhile by any window are offered;
// a file that cannot be read leaves the list as it was.
void offerStoredNumbers(QLineEdit *edit, const AppPaths &paths);

// The unit last used in the window (kept in the user's data folder) as the
// first item of box's list, above its fixed items, which stay as they are.
void restoreLastUnit(QComboBox *box, const AppPaths &paths, const QString &window);
// Makes box's text the last unit used in the window (nothing when empty).
void rememberLastUnit(QComboBox *box, const AppPaths &paths, const QString &window);

}  // namespace NumberBox
