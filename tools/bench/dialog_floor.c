/* The floor of showing the dialog: the same template and manifest (common controls 6),
 * with comctl32, shell32 and shlwapi imported, and nothing else: no sockets, no settings.
 *   dialog_floor.exe   (closes with the window) */
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>

#include "resource.h"

static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    (void)lParam;
    if (message == WM_INITDIALOG) {
        DragAcceptFiles(dialog, TRUE);
        EnableWindow(GetDlgItem(dialog, IDC_SEND), PathFileExistsW(L"C:\\") ? TRUE : FALSE);
        return FALSE;
    }
    if (message == WM_CLOSE) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show)
{
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_INTERNET_CLASSES | ICC_STANDARD_CLASSES};
    (void)previous;
    (void)commandLine;
    (void)show;
    InitCommonControlsEx(&classes);
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), NULL, Proc, 0);
    return 0;
}
