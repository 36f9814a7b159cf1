#include "app/CommandLineWords.h"

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// Appends to the word as far as its room goes, counting every character.
struct WordOut {
    wchar_t* word;
    int room;
    int length;

    void Put(wchar_t c, int times = 1)
    {
        for (; times > 0; --times, ++length) {
            if (length < room - 1)
                word[length] = c;
        }
    }
};

} // namespace

bool NextCommandLineWord(const wchar_t** text, wchar_t* word, int room, int* length)
{
    const wchar_t* p = *text;
    while (IsBlank(*p))
        ++p;
    *text = p;
    if (*p == L'\0')
        return false;
    WordOut out{word, room, 0};
    bool quoted = false;
    while (*p != L'\0' && (quoted || !IsBlank(*p))) {
        int backslashes = 0;
        while (*p == L'\\') {
            ++backslashes;
            ++p;
        }
        if (*p != L'"') {
            // Backslashes before anything but a quote are themselves; what follows them
            // is read afresh, so a blank after them still ends the word.
            out.Put(L'\\', backslashes);
            if (backslashes == 0)
                out.Put(*p++);
            continue;
        }
        out.Put(L'\\', backslashes / 2);
        if (backslashes % 2 == 1) {
            out.Put(L'"');
        } else if (quoted && p[1] == L'"') {
            out.Put(L'"');
            ++p;
        } else {
            quoted = !quoted;
        }
        ++p;
    }
    if (room > 0)
        word[out.length < room ? out.length : room - 1] = L'\0';
    *length = out.length;
    *text = p;
    return true;
}
