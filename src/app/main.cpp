/*
 * Passes the instance and command line to RunBrantle, whose result becomes the exit code.
 */
#include "app/Startup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    return RunBrantle(instance, commandLine);
}
