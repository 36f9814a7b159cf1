#pragma once
#include <string>

// Text as an English Windows hands it to the loader: code page 437, one byte for each
// UTF-16 unit, '?' for what the code page lacks (a character beyond the Basic
// Multilingual Plane is two units, so "??").
struct Cp437Text {
    std::string bytes;
    int units = 0; // the text's length in UTF-16 units, as the argument block counts it
};

// Reads the text as UTF-8, whatever the locale; a byte that is not UTF-8 is one '?'.
Cp437Text ToCp437(const std::string& utf8);
