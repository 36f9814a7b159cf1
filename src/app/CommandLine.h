#pragma once
#include "common/Settings.h"

// What the switches of a command line ask for. Switches are case-sensitive substrings
// found anywhere in the text after the program's name.
struct CommandLine {
    bool noShow = false;
    bool send = false;
    bool fileGiven = false;
    wchar_t file[kFileCapacity] = {}; // the /file path; empty when it could not be taken whole
};

CommandLine ParseCommandLine(const wchar_t* text);
