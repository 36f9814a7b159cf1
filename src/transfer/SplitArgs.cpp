/*
 * Cuts a text at white space in one pass, writing the characters behind a pointer table in the
 * same block, so one free releases both. Double quotes keep separators inside an argument and are
 * themselves dropped. A quote left open runs to the end of the text.
 */
#include "transfer/SplitArgs.h"

#include <windows.h>

#include "common/FailureMessage.h"
#include "common/Settings.h"

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\t' || c == L'\n' || c == L'\r' || c == L' ';
}

} // namespace

wchar_t** SplitArgText(const wchar_t* text, int* count)
{
    size_t n = lstrlenW(text);
    // A text of n units holds at most (n + 1) / 2 arguments, plus the null entry; its
    // characters and one zero per argument take at most n + 1 units.
    size_t entries = (n + 2) / 2 + 1;
    // For "a b", n is 3: three entries (two arguments and the null) and room for five characters.
    size_t bytes = entries * sizeof(wchar_t*) + (n + 2) * sizeof(wchar_t);
    auto table = static_cast<wchar_t**>(GlobalAlloc(GMEM_FIXED, bytes));
    if (table == nullptr)
        throw FailureMessage(L"Not enough memory to split the arguments.");

    wchar_t* out = reinterpret_cast<wchar_t*>(table + entries);
    int found = 0;
    bool inQuotes = false;
    bool inArgument = false;
    bool atStart = true;

    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        wchar_t c = *p;
        if (inQuotes) {
            // A closing quote does not end the argument: a"b c"d becomes ab cd.
            if (c == L'"')
                inQuotes = false;
            else
                *out++ = c;
        } else if (IsSeparator(c)) {
            // Only the first separator of a run writes a terminator.
            if (inArgument)
                *out++ = L'\0';
            inArgument = false;
            atStart = true;
        } else {
            inArgument = true;
            // The entry is made before the quote is examined, so "" counts as an empty argument.
            if (atStart)
                table[found++] = out;
            atStart = false;
            if (c == L'"')
                inQuotes = true;
            else
                *out++ = c;
        }
    }
    *out = L'\0';
    table[found] = nullptr;
    *count = found;
    return table;
}

wchar_t** SplitArgs(int* count)
{
    return SplitArgText(Settings.args, count);
}
