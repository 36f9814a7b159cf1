#include "transfer/PortText.h"

#include <cwchar>

uint16_t PortFromText(const wchar_t* text)
{
    long value = wcstol(text, nullptr, 10);
    // long is 64 bits on some C libraries: clamp to the signed 32-bit range first.
    if (value > 2147483647L)
        value = 2147483647L;
    if (value < -2147483647L - 1)
        value = -2147483647L - 1;
    return static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
}
