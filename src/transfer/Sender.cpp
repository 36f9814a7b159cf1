#include "transfer/Sender.h"

#include <cstdio>
#include <new>

#include "common/FailureMessage.h"
#include "common/Settings.h"
#include "transfer/OemText.h"
#include "transfer/SplitArgs.h"
#include "wire/ArgBlock.h"

const wchar_t* const kCreateFileFailed = L"CreateFile failed, are you sure that the file exists and is readable?";
const wchar_t* const kFileTooLarge = L"The file is too large: files of 2 GB or more cannot be sent.";
const wchar_t* const kNotADiskFile = L"This is a device, not a file on a disk (a name such as NUL, CON, AUX or COM1, with any extension, is one), so nothing was sent:";
namespace {

const wchar_t* const kFileSizeFailed = L"Could not read the size of the file.";
const wchar_t* const kFileReadFailed = L"Could not read the whole file.";
const wchar_t* const kFileMemoryFailed = L"Not enough memory to read the file.";
const wchar_t* const kArgsMemoryFailed = L"Not enough memory to build the arguments.";

// Write takes a signed 32-bit length, so the payload must stay below 2 GiB.
constexpr DWORD kLargestFile = 0x7FFFFFFF;

} // namespace

CSender::CSender()
    : connection(nullptr), fileSize(0xFFFFFFFF), argCount(0), argBlock(nullptr), argBlockLength(0),
      path(nullptr), fileHandle(nullptr), fileData(nullptr)
{
}

CSender::~CSender()
{
    delete[] argBlock;
    if (fileHandle != nullptr && fileHandle != INVALID_HANDLE_VALUE)
        CloseHandle(fileHandle);
    delete[] fileData;
}

void CSender::Send()
{
    connection->Open();
    try {
        SendHeader();
        SendPayload();
        SendArgs();
    } catch (...) {
        if (connection != nullptr)
            connection->Close();
        throw;
    }
    if (connection != nullptr)
        connection->Close();
}

void CSender::SendPayload()
{
    DWORD size = GetFileSize();
    connection->Write(GetFileData(), static_cast<int>(size));
}

void CSender::SendArgs()
{
    connection->Write(argBlock, argBlockLength);
}

void CSender::OpenFile()
{
    path = Settings.file;
    fileHandle = CreateFileW(path, FILE_READ_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (fileHandle == INVALID_HANDLE_VALUE)
        throw kCreateFileFailed;
    // A device name opens the device: NUL would send nothing, and report it as sent.
    if (GetFileType(fileHandle) != FILE_TYPE_DISK) {
        CloseHandle(fileHandle);
        fileHandle = INVALID_HANDLE_VALUE;
        static wchar_t shown[256 + kFileCapacity];
        _snwprintf(shown, sizeof(shown) / sizeof(shown[0]) - 1, L"%ls\n\n%ls", kNotADiskFile, path);
        throw static_cast<FailureMessage>(shown);
    }
    // Refuse what cannot be sent before anything is connected.
    GetFileSize();
}

DWORD CSender::GetFileSize()
{
    if (fileSize == 0xFFFFFFFF) {
        DWORD high = 0;
        SetLastError(NO_ERROR);
        DWORD low = ::GetFileSize(fileHandle, &high);
        if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
            throw kFileSizeFailed;
        if (high != 0 || low > kLargestFile)
            throw kFileTooLarge;
        fileSize = low;
    }
    return fileSize;
}

const BYTE* CSender::GetFileData()
{
    if (fileData == nullptr) {
        DWORD size = GetFileSize();
        BYTE* buffer = new (std::nothrow) BYTE[size == 0 ? 1 : size];
        if (buffer == nullptr)
            throw kFileMemoryFailed;
        DWORD read = 0;
        if (!ReadFile(fileHandle, buffer, size, &read, nullptr) || read != size) {
            delete[] buffer;
            throw kFileReadFailed;
        }
        fileData = buffer;
    }
    return fileData;
}

void CSender::BuildArgs()
{
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p != L'\0'; ++p) {
        if (*p == L'\\')
            name = p + 1;
    }
    int nameLen = lstrlenW(name);

    int argsLen = lstrlenW(Settings.args);
    wchar_t** table = SplitArgs(&argCount);
    ArgBlockSize size = SizeArgBlock(nameLen, OemLength(name), argsLen, OemLength(Settings.args));
    argBlockLength = size.length;
    argBlock = new (std::nothrow) BYTE[argBlockLength]();
    if (argBlock == nullptr) {
        LocalFree(table);
        throw kArgsMemoryFailed;
    }

    // The arguments start right after the name's room, whatever the name converted to.
    char* block = reinterpret_cast<char*>(argBlock);
    ConvertToOem(name, block, size.nameRoom);
    int position = size.nameRoom;
    for (int i = 0; i < argCount; ++i) {
        int room = ArgumentRoom(size, position, argCount - 1 - i);
        if (room < 1)
            break;
        position += ConvertToOem(table[i], block + position, room) + 1;
    }
    LocalFree(table);
}
