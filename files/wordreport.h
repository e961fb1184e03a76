#pragma once
// The Word report run of the "生成Word报告" window: checks that the office
// can start, asks for the project number, lets the user choose where the
// report goes, copies word.doc there with the progress shown, and has the
// office fill and show it as an office job (office/officejob.h), off the
// window thread, with its progress in a dialog that can cancel it.

#include "shell/apppaths.h"

#include <QString>

class QProgressBar;
class QWidget;

namespace WordReport {

// Every failure ends in a message box on parent; a cancelled dialog or
// report ends quietly. Returns once the office's part has begun (or failed
// before): the job ends on its own, with its message when it fails.
void run(QWidget *parent, const AppPaths &paths, QProgressBar *bar);

}  // namespace WordReport
