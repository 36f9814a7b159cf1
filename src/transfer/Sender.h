#pragma once
#include <windows.h>

#include "connections/Connection.h"

// The order of one send and the file and argument access shared by every protocol.
// A subclass supplies the header and may replace the payload or argument step.
class CSender {
public:
    CSender();
    // Virtual, so that destroying a sender held as a CSender releases what its class holds.
    virtual ~CSender();
    CSender(const CSender&) = delete;
    CSender& operator=(const CSender&) = delete;

    virtual void SendHeader() = 0;
    virtual void SendPayload();
    virtual void SendArgs();
    // Opens the connection, writes header, payload and arguments, and closes the
    // connection, also when a step fails.
    void Send();

    void OpenFile();
    DWORD GetFileSize();
    const BYTE* GetFileData();
    void BuildArgs();

    CConnection* connection;
    DWORD fileSize;
    int argCount;
    BYTE* argBlock;
    int argBlockLength;
    const wchar_t* path;
    HANDLE fileHandle;
    BYTE* fileData;
};

extern const wchar_t* const kCreateFileFailed;
extern const wchar_t* const kFileTooLarge;
// The start of the box for a name that opens a device; the name follows it.
extern const wchar_t* const kNotADiskFile;
