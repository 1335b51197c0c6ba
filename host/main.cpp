#include "shell/app_main.h"

int main(int argc, char **argv)
{
    return solvane::shell::appMain(argc, argv);
}
