/*
 * Looks up the dialog's library functions at run time and keeps them in g_dialogCalls. The main
 * set is published only when complete, while the Browse call is resolved separately on demand.
 * Callers must see the matching loader succeed before calling through a pointer.
 */
#include "ui/DialogLibraries.h"

#include "common/LibraryLoading.h"

DialogCalls g_dialogCalls;

namespace {

template <typename Call>
bool Resolve(HMODULE library, const char* name, Call* call)
{
    if (library == nullptr)
        return false;
    *call = reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return *call != nullptr;
}

} // namespace

bool LoadDialogLibraries()
{
    // This pointer marks the whole main set as loaded, since the set is copied in together.
    if (g_dialogCalls.initCommonControlsEx != nullptr)
        return true;
    // Collected locally, so a failed lookup leaves g_dialogCalls unchanged.
    DialogCalls calls{};
    HMODULE comctl = LoadSystemLibrary(L"comctl32.dll");
    HMODULE shell = LoadSystemLibrary(L"shell32.dll");
    HMODULE shlwapi = LoadSystemLibrary(L"shlwapi.dll");
    bool loaded = Resolve(comctl, "InitCommonControlsEx", &calls.initCommonControlsEx) &&
                  Resolve(shell, "DragAcceptFiles", &calls.dragAcceptFiles) &&
                  Resolve(shell, "DragQueryFileW", &calls.dragQueryFile) &&
                  Resolve(shell, "DragFinish", &calls.dragFinish) &&
                  Resolve(shlwapi, "PathFileExistsW", &calls.pathFileExists);
    if (!loaded)
        return false;
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_INTERNET_CLASSES | ICC_STANDARD_CLASSES};
    calls.initCommonControlsEx(&classes);
    // The copy below replaces every member; without this line a Browse call already resolved would
    // be lost.
    calls.getOpenFileName = g_dialogCalls.getOpenFileName;
    g_dialogCalls = calls;
    return true;
}

bool LoadBrowseCall()
{
    if (g_dialogCalls.getOpenFileName != nullptr)
        return true;
    return Resolve(LoadSystemLibrary(L"comdlg32.dll"), "GetOpenFileNameW", &g_dialogCalls.getOpenFileName);
}
