/*
 * Runs appMain with a callback that installs the termination restore on the QApplication.
 */
#include "app_delegate.h"
#include "shell/app_main.h"

#include <QApplication>

int main(int argc, char **argv)
{
    return solvane::shell::appMain(argc, argv,
                                   [](QApplication &app) { solvane::host::installTerminationRestore(app); });
}
