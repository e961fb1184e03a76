#pragma once
// The Word report run of the "生成Word报告" window: asks for the project
// number, lets the user choose where the report goes, copies word.doc there
// with the progress shown, and has the office fill and show it.

#include "shell/apppaths.h"

class QProgressBar;
class QWidget;

namespace WordReport {

// Every failure ends in a message box on parent; a cancelled dialog ends
// quietly.
void run(QWidget *parent, const AppPaths &paths, QProgressBar *bar);

}  // namespace WordReport
