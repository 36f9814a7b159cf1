#include "connections/ComConnection.h"

#include "connections/SerialCalls.h"
#include "wire/GeckoChunks.h"

const wchar_t* const kGeckoLibraryMissing = L"Cannot load the required dll's for USB Gecko.";
const wchar_t* const kGeckoDriverFailed = L"Cannot start driver needed for USB Gecko";
const wchar_t* const kGeckoPortNumberFailed = L"Cannot find correct COM portnumber";
const wchar_t* const kGeckoOpenPortFailed = L"Cannot open port";
const wchar_t* const kGeckoTimeoutsFailed = L"Cannot set timeouts on port.";
const wchar_t* const kGeckoEventMaskFailed = L"Cannot set event mask on port.";
const wchar_t* const kGeckoWriteFailed = L"Error while writing to USB Gecko";

void FormatComPortName(LONG number, wchar_t* name, int capacity)
{
    // Ports above 9 open only through the device namespace; the prefix works for all.
    // The longest name, "\\.\COM-2147483648", takes 19 characters.
    if (capacity >= 20)
        wsprintfW(name, L"\\\\.\\COM%d", static_cast<int>(number));
    else if (capacity > 0)
        name[0] = L'\0';
}

CComConnection::CComConnection() : portHandle(INVALID_HANDLE_VALUE), d2xx{}
{
    if (!LoadD2xxLibrary(&d2xx))
        throw kGeckoLibraryMissing;
}

void CComConnection::Open()
{
    void* device = nullptr;
    if (d2xx.open(0, &device) != 0)
        throw kGeckoDriverFailed;
    LONG number = -1;
    ULONG status = d2xx.getComPortNumber(device, &number);
    d2xx.close(device);
    // The number is used as returned: one the platform has no port for fails to open.
    if (status != 0)
        throw kGeckoPortNumberFailed;

    wchar_t name[32];
    FormatComPortName(number, name, 32);
    portHandle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (portHandle == INVALID_HANDLE_VALUE)
        throw kGeckoOpenPortFailed;

    DCB line{};
    line.DCBlength = sizeof line;
    if (!g_serialCalls.getCommState(portHandle, &line)) {
        // Nothing to keep: start from a plain binary line. SetCommState refuses a set-up
        // whose XON and XOFF characters are equal, so they get their usual values.
        line = DCB{};
        line.DCBlength = sizeof line;
        line.fBinary = TRUE;
        line.XonChar = 0x11;
        line.XoffChar = 0x13;
    }
    line.BaudRate = CBR_115200;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    g_serialCalls.setCommState(portHandle, &line);

    // Reads return at once; writes wait until the driver has taken every byte.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    if (!g_serialCalls.setCommTimeouts(portHandle, &timeouts)) {
        Close();
        throw kGeckoTimeoutsFailed;
    }
    if (!g_serialCalls.setCommMask(portHandle, 0)) {
        Close();
        throw kGeckoEventMaskFailed;
    }
    g_serialCalls.purgeComm(portHandle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

void CComConnection::Write(const void* data, int length)
{
    auto position = static_cast<const BYTE*>(data);
    auto remaining = static_cast<DWORD>(length);
    while (remaining != 0) {
        auto chunk = static_cast<DWORD>(NextGeckoChunk(remaining));
        DWORD written = 0;
        // A write that takes nothing would loop for ever.
        if (!g_serialCalls.writeFile(portHandle, position, chunk, &written, nullptr) || written == 0 ||
            written > chunk)
            throw kGeckoWriteFailed;
        position += written;
        remaining -= written;
    }
}

void CComConnection::Close()
{
    if (portHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(portHandle);
        portHandle = INVALID_HANDLE_VALUE;
    }
}
