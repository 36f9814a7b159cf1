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

// The files named on a command line that has no /file, as Explorer hands them over
// (dropped on the program, "Open with", a Send To shortcut): every word that does not
// start with "/". The first is made a full path against the current folder; it is empty
// when that does not fit the field, as a /file path too long is not taken.
struct BareFiles {
    int count = 0;
    wchar_t first[kFileCapacity] = {};
};

BareFiles FindBareFiles(const wchar_t* text);
