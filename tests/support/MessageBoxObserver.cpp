/*
 * Recognizes message boxes, records what they show and answers them through a hook on the current
 * thread. The hook procedure is static and finds its object through a thread-local pointer, so a
 * thread can have one observer at a time, created and destroyed on the thread that shows the
 * boxes. The two free functions need no observer and also serve callers that find windows by
 * enumeration.
 */
#include "MessageBoxObserver.h"

#include <algorithm>

namespace {

thread_local MessageBoxObserver* t_observer = nullptr;

std::wstring TextOf(HWND window)
{
    // A longer text is cut to 2047 characters and the terminator.
    wchar_t text[2048] = L"";
    GetWindowTextW(window, text, 2048);
    return text;
}

} // namespace

bool IsMessageBox(HWND window)
{
    wchar_t className[64] = L"";
    GetClassNameW(window, className, 64);
    // A dialog with an OK button (id 1) and the box's text control; the main dialog has neither.
    return lstrcmpW(className, L"#32770") == 0 && GetDlgItem(window, IDOK) != nullptr &&
           GetDlgItem(window, 0xFFFF) != nullptr && GetDlgItem(window, 1000) == nullptr;
}

ObservedBox DescribeMessageBox(HWND box)
{
    ObservedBox seen{GetWindow(box, GW_OWNER), TextOf(box), TextOf(GetDlgItem(box, 0xFFFF)), false, {}};
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[64] = L"";
        GetClassNameW(child, className, 64);
        LONG style = GetWindowLongW(child, GWL_STYLE);
        // An icon control counts only when it really holds an icon; an empty one leaves hasIcon
        // false.
        if (lstrcmpiW(className, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
            SendMessageW(child, STM_GETICON, 0, 0) != 0)
            seen.hasIcon = true;
        // Tests the button's own style bit. IsWindowVisible would also ask about the box, which
        // isn't shown yet during WM_INITDIALOG.
        if (lstrcmpiW(className, L"Button") == 0 && (style & WS_VISIBLE))
            seen.buttons.push_back(GetDlgCtrlID(child));
    }
    return seen;
}

MessageBoxObserver::MessageBoxObserver(std::function<void(const ObservedBox&)> whileShown)
    : hook_(nullptr), whileShown_(std::move(whileShown))
{
    // Set before the hook is installed, so that its first call finds the object; the destructor
    // undoes the two in reverse order.
    t_observer = this;
    // After the box's WM_INITDIALOG: its controls are filled in, and unlike activation this
    // comes whether or not another program holds the focus.
    hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, Hook, nullptr, GetCurrentThreadId());
}

MessageBoxObserver::~MessageBoxObserver()
{
    UnhookWindowsHookEx(hook_);
    t_observer = nullptr;
}

LRESULT CALLBACK MessageBoxObserver::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    MessageBoxObserver* self = t_observer;
    auto call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (self != nullptr && code == HC_ACTION && call->message == WM_INITDIALOG) {
        HWND window = call->hwnd;
        // The list of seen windows keeps a box from being recorded and answered twice if the
        // message comes again.
        if (IsMessageBox(window) && std::find(self->seen_.begin(), self->seen_.end(), window) == self->seen_.end()) {
            self->seen_.push_back(window);
            self->boxes_.push_back(DescribeMessageBox(window));
            if (self->whileShown_)
                self->whileShown_(self->boxes_.back());
            // Posted, not sent: the box handles it in its own message loop, after its setup and
            // the action above are done.
            PostMessageW(window, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(self != nullptr ? self->hook_ : nullptr, code, wParam, lParam);
}
