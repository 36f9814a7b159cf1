#pragma once
#include <windows.h>

#include "connections/Connection.h"
#include "connections/D2xxLibrary.h"

// The USB Gecko: the D2XX library names the first FTDI device's COM port, and the bytes
// go through that port at 115200 baud, 8N1, in writes of at most 3968 bytes.
class CComConnection : public CConnection {
public:
    // Raises kGeckoLibraryMissing when the library cannot be loaded.
    CComConnection();

    void Open() override;
    void Write(const void* data, int length) override;
    void Close() override;

    HANDLE portHandle;
    D2xxEntryPoints d2xx;
};

// The device namespace name of a COM port: "\\.\COM<n>".
void FormatComPortName(LONG number, wchar_t* name, int capacity);

extern const wchar_t* const kGeckoLibraryMissing;
extern const wchar_t* const kGeckoDriverFailed;
extern const wchar_t* const kGeckoPortNumberFailed;
extern const wchar_t* const kGeckoOpenPortFailed;
extern const wchar_t* const kGeckoTimeoutsFailed;
extern const wchar_t* const kGeckoEventMaskFailed;
extern const wchar_t* const kGeckoWriteFailed;
