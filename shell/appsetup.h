#pragma once
// What the application needs before its first window: Chinese standard
// buttons, the typefaces the windows ask for, the application's name.

class QApplication;

namespace AppSetup {
void apply(QApplication &app);
}
