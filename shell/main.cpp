#include "shell/appsetup.h"
#include "shell/mdifrmdsk.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    AppSetup::apply(app);
    MDIFrmDsk desk;
    desk.show();
    return app.exec();
}
