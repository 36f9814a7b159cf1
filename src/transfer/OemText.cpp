#include "transfer/OemText.h"

int ConvertToCodePage(UINT codePage, const wchar_t* text, char* dest, int room)
{
    int needed = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed > 0 && needed <= room) {
        WideCharToMultiByte(codePage, 0, text, -1, dest, needed, nullptr, nullptr);
        return needed - 1;
    }

    // Too long for the room (a multi-byte code page): take whole characters while they fit,
    // keeping a surrogate pair together.
    int written = 0;
    for (const wchar_t* p = text; *p != L'\0';) {
        int units = (IS_HIGH_SURROGATE(p[0]) && IS_LOW_SURROGATE(p[1])) ? 2 : 1;
        char bytes[16];
        int n = WideCharToMultiByte(codePage, 0, p, units, bytes, sizeof bytes, nullptr, nullptr);
        if (n <= 0 || written + n > room - 1)
            break;
        CopyMemory(dest + written, bytes, n);
        written += n;
        p += units;
    }
    dest[written] = '\0';
    return written;
}
