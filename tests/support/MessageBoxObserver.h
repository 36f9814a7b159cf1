#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Watches the message boxes that this thread shows (a thread-local hook): records each one,
// runs an optional action while it is up, then presses OK, so tests run unattended.
struct ObservedBox {
    HWND owner;
    std::wstring caption;
    std::wstring text;
    bool hasIcon;
    std::vector<int> buttons; // control ids of its buttons
};

class MessageBoxObserver {
public:
    explicit MessageBoxObserver(std::function<void(const ObservedBox&)> whileShown = nullptr);
    ~MessageBoxObserver();

    const std::vector<ObservedBox>& Boxes() const { return boxes_; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);

    HHOOK hook_;
    std::function<void(const ObservedBox&)> whileShown_;
    std::vector<ObservedBox> boxes_;
    std::vector<HWND> seen_;
};

// Reads what a message box window shows (also one of another process).
ObservedBox DescribeMessageBox(HWND box);
bool IsMessageBox(HWND window);
