#include "shell/app_main.h"

#include <QApplication>
#include <QWidget>

namespace solvane::shell {

int appMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1000, 720);
    window.show();
    return app.exec();
}

} // namespace solvane::shell
