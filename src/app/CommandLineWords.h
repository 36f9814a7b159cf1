#pragma once

// Cuts the next word off a command-line text as the C runtime (msvcrt, __wgetmainargs)
// splits a program's arguments: blanks and tabs separate words outside double quotes;
// backslashes before anything but a quote are themselves, 2n before a quote give n and the
// quote opens or closes, 2n + 1 give n and a quote; "" inside quotes is a quote and the
// quotes go on. CommandLineToArgvW agrees but for runs of quotes, which it reads its own
// way. The word goes into room characters, cut if need be and always terminated; length
// gets its whole length. False when no word is left.
bool NextCommandLineWord(const wchar_t** text, wchar_t* word, int room, int* length);
