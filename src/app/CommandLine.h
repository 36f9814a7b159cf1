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
// start with "/", an empty one ("") included, and under Wine an existing file's absolute
// Unix path. The first is made a full path against the current folder; it is empty when
// it does not fit the field, as a /file path too long is not taken. A word that cannot be
// taken is unknown, and the first one is kept, so that the command line sends nothing in
// its stead: one that starts with "/" and neither holds a switch nor is such a path; an
// existing file's path that holds a switch; and under Wine one whose Windows name is
// another file than Linux gives it. Each of those that names a file is counted.
struct BareFiles {
    int count = 0;
    wchar_t first[kFileCapacity] = {};
    wchar_t unknown[kFileCapacity] = {};
};

BareFiles FindBareFiles(const wchar_t* text);
