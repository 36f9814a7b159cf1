// An empty GUI program that imports user32, as every dialog program does: shows what
// Wine's user32 start-up costs on its own.
#include <windows.h>

volatile void* g_keepImport;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    g_keepImport = reinterpret_cast<void*>(&MessageBoxW);
    return 0;
}
