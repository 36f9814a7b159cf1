#pragma once

// Cuts the next word off a command-line text as Windows programs split their arguments
// (blanks and tabs separate words outside double quotes; 2n backslashes before a quote
// give n and the quote opens or closes, 2n + 1 give n and a quote; "" inside quotes is a
// quote). The word goes into room characters, cut if need be and always terminated;
// length gets its whole length. False when no word is left.
bool NextCommandLineWord(const wchar_t** text, wchar_t* word, int room, int* length);
