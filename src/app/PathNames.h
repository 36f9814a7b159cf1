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

// Whether the existing file windowsName, made from a path word, is the file the word
// names as Linux reads it. Under Wine a Linux name can reach another file: Wine finds
// names whatever their letter case and by their short names, Windows drops the dots and
// blanks that end a name, and "\" is a separator for Windows but a character for Linux.
// So the Windows name must lead back to the Linux name the word spells. A word with a
// drive, or with backslashes only, is a Windows path; one with backslashes and slashes
// is refused. Always true on Windows.
bool NamesItsLinuxFile(const wchar_t* word, const wchar_t* windowsName);

// Whether path names an existing file (not a folder).
bool IsExistingFile(const wchar_t* path);

// A path holding a short (8.3) part, such as older programs hand over, made long in place,
// so that the console gets, and the settings keep, the file's real name; left as it is
// where that cannot be done, or where the long name is another file (a real file named
// as the short name of another, in another letter case).
void MakeLongName(wchar_t* path, int capacity);
