#include "app/PathNames.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "common/Settings.h"

namespace {

// Wine's code page of Unix file names (CP_UNIXCP); only Wine knows it, and only Wine is
// asked to convert.
constexpr UINT kUnixCodePage = 65010;
// A UTF-8 character takes at most three bytes for each UTF-16 unit.
constexpr int kUnixNameCapacity = kFileCapacity * 3;

using DosFileName = WCHAR*(CDECL*)(const char*);
using UnixFileName = char*(CDECL*)(const WCHAR*);

// One of Wine's own kernel32 exports; null on Windows.
template <typename Function>
Function WineExport(const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

// The Linux name of a Windows path as Wine maps it, into out; false when it has none or
// it does not fit.
bool ToUnixName(UnixFileName toUnix, const wchar_t* windowsName, char* out, size_t capacity)
{
    char* unixName = toUnix(windowsName);
    if (unixName == nullptr)
        return false;
    size_t length = strlen(unixName);
    bool fits = length < capacity;
    if (fits)
        memcpy(out, unixName, length + 1);
    HeapFree(GetProcessHeap(), 0, unixName);
    return fits;
}

// Appends the parts of name to path, a clean absolute Linux name ("" for the root), as
// Linux reads them: empty parts and "." are nothing, ".." climbs. Only the word's leading
// ".." may climb: after "b" in "b/../c", "b" may be a link, and Linux would climb from
// where it leads while Windows climbs back to the folder that holds it.
bool AppendLinuxParts(char* path, size_t capacity, const char* name)
{
    size_t length = strlen(path);
    bool named = false;
    while (*name != '\0') {
        const char* end = strchr(name, '/');
        size_t part = end != nullptr ? static_cast<size_t>(end - name) : strlen(name);
        if (part == 2 && name[0] == '.' && name[1] == '.') {
            if (named)
                return false;
            while (length > 0 && path[length - 1] != '/')
                --length;
            if (length > 0)
                --length;
        } else if (part > 0 && !(part == 1 && name[0] == '.')) {
            if (length + 1 + part >= capacity)
                return false;
            path[length++] = '/';
            memcpy(path + length, name, part);
            length += part;
            named = true;
        }
        name += part;
        if (*name == '/')
            ++name;
    }
    if (length == 0)
        path[length++] = '/';
    path[length] = '\0';
    return true;
}

bool Fits(const wchar_t* name, wchar_t* out, int capacity)
{
    size_t length = wcslen(name);
    if (length >= static_cast<size_t>(capacity)) {
        out[0] = L'\0';
        return false;
    }
    wmemcpy(out, name, length + 1);
    return true;
}

// The dots and blanks that end the word's last part, unless that part is nothing else
// ("." and ".." name folders).
const wchar_t* TrailingDotsAndBlanks(const wchar_t* word)
{
    const wchar_t* end = word + wcslen(word);
    const wchar_t* run = end;
    while (run > word && (run[-1] == L'.' || run[-1] == L' '))
        --run;
    if (run == end || run == word || run[-1] == L'\\' || run[-1] == L'/' || run[-1] == L':')
        return end;
    return run;
}

// Whether two names lead to one file: its volume and its index on it.
bool SameFile(const wchar_t* one, const wchar_t* other)
{
    BY_HANDLE_FILE_INFORMATION info[2];
    const wchar_t* names[2] = {one, other};
    for (int i = 0; i < 2; ++i) {
        HANDLE file = CreateFileW(names[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        BOOL read = GetFileInformationByHandle(file, &info[i]);
        CloseHandle(file);
        if (!read)
            return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

} // namespace

bool MakeFullPath(const wchar_t* word, wchar_t* out, int capacity)
{
    DWORD full = GetFullPathNameW(word, static_cast<DWORD>(capacity), out, nullptr);
    if (full == 0 || full >= static_cast<DWORD>(capacity)) {
        out[0] = L'\0';
        return false;
    }
    const wchar_t* kept = TrailingDotsAndBlanks(word);
    size_t length = wcslen(out);
    size_t extra = wcslen(kept);
    if (extra > 0 && (length < extra || wcscmp(out + length - extra, kept) != 0)) {
        if (length + extra >= static_cast<size_t>(capacity)) {
            out[0] = L'\0';
            return false;
        }
        wmemcpy(out + length, kept, extra + 1);
    }
    return true;
}

bool UnixFileToWindows(const wchar_t* word, wchar_t* out, int capacity)
{
    out[0] = L'\0';
    auto toDos = WineExport<DosFileName>("wine_get_dos_file_name");
    if (toDos == nullptr || word[0] != L'/')
        return false;
    char unixName[kUnixNameCapacity];
    if (WideCharToMultiByte(kUnixCodePage, 0, word, -1, unixName, sizeof(unixName), nullptr, nullptr) <= 0)
        return false;
    WCHAR* dos = toDos(unixName);
    if (dos == nullptr)
        return false;
    bool fits = Fits(dos, out, capacity);
    HeapFree(GetProcessHeap(), 0, dos);
    if (!fits || !IsExistingFile(out)) {
        out[0] = L'\0';
        return false;
    }
    return true;
}

bool NamesItsLinuxFile(const wchar_t* word, const wchar_t* windowsName)
{
    auto toUnix = WineExport<UnixFileName>("wine_get_unix_file_name");
    if (toUnix == nullptr)
        return true;
    bool slash = wcschr(word, L'/') != nullptr;
    if (wcschr(word, L'\\') != nullptr)
        return !slash;
    if (word[0] != L'\0' && word[1] == L':')
        return true;
    // The name the word spells: below the current folder unless it starts at the root.
    char spelled[kUnixNameCapacity] = "";
    if (word[0] != L'/') {
        wchar_t here[kFileCapacity];
        DWORD length = GetCurrentDirectoryW(kFileCapacity, here);
        if (length == 0 || length >= kFileCapacity || !ToUnixName(toUnix, here, spelled, sizeof(spelled)))
            return false;
        if (strcmp(spelled, "/") == 0)
            spelled[0] = '\0';
    }
    char name[kUnixNameCapacity];
    char found[kUnixNameCapacity];
    return WideCharToMultiByte(kUnixCodePage, 0, word, -1, name, sizeof(name), nullptr, nullptr) > 0 &&
           AppendLinuxParts(spelled, sizeof(spelled), name) &&
           ToUnixName(toUnix, windowsName, found, sizeof(found)) && strcmp(spelled, found) == 0;
}

bool IsExistingFile(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void MakeLongName(wchar_t* path, int capacity)
{
    // Only a short name holds a tilde; a long one is left exactly as given.
    if (wcschr(path, L'~') == nullptr)
        return;
    wchar_t longName[kFileCapacity];
    DWORD room = static_cast<DWORD>(capacity < kFileCapacity ? capacity : kFileCapacity);
    DWORD length = GetLongPathNameW(path, longName, room);
    if (length > 0 && length < room && SameFile(path, longName))
        wmemcpy(path, longName, length + 1);
}
