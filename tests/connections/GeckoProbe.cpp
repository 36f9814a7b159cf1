// Tries to load the D2XX library the way the USB Gecko connection does, and says
// whether it could: exit code 0 when loaded, 3 when refused.
#include <cstdio>

#include "connections/ComConnection.h"

int wmain()
{
    try {
        CComConnection connection;
        return 0;
    } catch (const wchar_t* message) {
        fwprintf(stderr, L"%ls\n", message);
        return 3;
    }
}
