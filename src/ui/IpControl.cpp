/*
 * Sets the control's text, then sends a valid dotted address as a number or clears the control for
 * an empty text. Any other text gets no second message.
 */
#include "ui/IpControl.h"

#include <commctrl.h>

namespace {

// "a.b.c.d" with each part 0 to 255; false for anything else.
bool ParseDottedAddress(const wchar_t* text, BYTE parts[4])
{
    const wchar_t* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != L'.')
            return false;
        int value = 0;
        int digits = 0;
        // Stopping at four digits is enough to detect an overlong part and keeps value from
        // overflowing.
        while (*p >= L'0' && *p <= L'9' && digits < 4) {
            value = value * 10 + (*p++ - L'0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        parts[i] = static_cast<BYTE>(value);
    }
    return *p == L'\0';
}

} // namespace

void SetIpControlText(HWND control, const wchar_t* text)
{
    SetWindowTextW(control, text);
    BYTE parts[4];
    if (ParseDottedAddress(text, parts))
        SendMessageW(control, IPM_SETADDRESS, 0, MAKEIPADDRESS(parts[0], parts[1], parts[2], parts[3]));
    else if (text[0] == L'\0')
        SendMessageW(control, IPM_CLEARADDRESS, 0, 0);
}
