#include "common/ShowError.h"

HWND g_failureOwner = nullptr;

void ShowError(const wchar_t* text)
{
    MessageBoxW(g_failureOwner, text, kFailureCaption, MB_OK);
}
