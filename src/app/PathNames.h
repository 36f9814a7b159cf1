#pragma once

// How a path word of the command line becomes the name of its file. Each writes at most
// capacity characters, terminated, into out, and is false when the name does not fit
// (out is then empty) or cannot be made.

// Made full against the current folder, with any dots and blanks that end its last part
// kept, as a /file path keeps them: Windows drops them when it opens the file, and the
// name sent to the console keeps them either way.
bool MakeFullPath(const wchar_t* word, wchar_t* out, int capacity);

// Under Wine, the Windows name of an existing file given by its absolute Unix path
// (/home/you/boot.dol); false on Windows, where Wine's kernel32 export is absent.
bool UnixFileToWindows(const wchar_t* word, wchar_t* out, int capacity);

// A path holding a short (8.3) part, such as older programs hand over, made long in place,
// so that the console gets, and the settings keep, the file's real name; left as it is
// where that cannot be done.
void MakeLongName(wchar_t* path, int capacity);
