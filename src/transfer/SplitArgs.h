#pragma once

// Cuts the Args text of Settings into arguments. Returns one GlobalAlloc block: a null-ended
// table of pointers followed by the arguments' characters. The caller frees it with
// LocalFree. Raises a failure message when the block cannot be allocated.
wchar_t** SplitArgs(int* count);

// The same over any text; SplitArgs reads Settings.args.
wchar_t** SplitArgText(const wchar_t* text, int* count);
