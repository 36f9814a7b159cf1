/*
 * Makes and removes the scratch files and folders that tests work on, and the byte patterns that
 * fill them. A TempFile gets a folder of its own from MakeTempFolder and writes one file into it;
 * its destructor gives the folder to RemoveFolder, so files a test put beside it go too. Failing
 * to create the folder or the file throws, while removal ignores errors.
 */
#include "TempFile.h"

#include <shellapi.h>

#include <cwchar>
#include <random>
#include <stdexcept>
#include <string>

std::wstring MakeTempFolder()
{
    // Wine hands a finished process's id to the next one at once, and the test programs of a
    // prefix share its temporary folder: a random part keeps one program's names from
    // meeting another's, and a name whose folder is still being removed (access denied)
    // counts as taken.
    static int counter = 0;
    static const std::wstring session = std::to_wstring(std::random_device{}());
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // The counter moves on with every try, so a taken name is never tried twice, and later calls
    // in this process go on from there.
    for (int tries = 0;; ++tries) {
        std::wstring folder = std::wstring(base) + L"brantle-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              session + L"-" + std::to_wstring(++counter);
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
        // Read at once, before building the message can make a call that replaces it.
        DWORD error = GetLastError();
        if ((error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) || tries > 1000)
            throw std::runtime_error("cannot create a temporary folder in " + std::string(base, base + wcslen(base)) +
                                     " (error " + std::to_string(error) + ")");
    }
}

void RemoveFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            // Following these two would recurse into the same folder without end, or climb into
            // its parent.
            if (name == L"." || name == L"..")
                continue;
            std::wstring full = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveFolder(full);
            else
                DeleteFileW(full.c_str());
        } while (FindNextFileW(find, &entry));
        // The search handle holds the folder open, so it has to go before RemoveDirectoryW, which
        // also needs the folder empty.
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

// path_ is built from folder_, so folder_ must stay declared first in the class.
TempFile::TempFile(const std::vector<uint8_t>& bytes, const std::wstring& name)
    : folder_(MakeTempFolder()), path_(folder_ + L"\\" + name)
{
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create a temporary file");
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

TempFile::~TempFile()
{
    RemoveFolder(folder_);
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed)
{
    // The standard fixes this generator's output, so one seed gives the same bytes in every run.
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(generator());
    return bytes;
}

std::vector<uint8_t> CompressibleBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // The 22-character text repeats, shifted by 0, 1 or 2 for each block of 4096 bytes: byte 4096
    // is character 4, 'b', plus 1, so 'c'.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>("homebrew program text "[i % 22] + (i / 4096) % 3);
    return bytes;
}

std::vector<uint8_t> ReadWholeFile(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A file that cannot be opened gives the same empty result as an empty one.
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    DWORD size = GetFileSize(file, nullptr);
    bytes.resize(size);
    DWORD read = 0;
    if (size != 0)
        ReadFile(file, bytes.data(), size, &read, nullptr);
    // Keeps only what was really read, so a short read leaves no zeros at the end.
    bytes.resize(read);
    CloseHandle(file);
    return bytes;
}

bool MakeFileOfSize(const std::wstring& path, long long size)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER end;
    end.QuadPart = size;
    // Moving the pointer past the end changes nothing by itself; SetEndOfFile makes that position
    // the size.
    bool made = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return made;
}
