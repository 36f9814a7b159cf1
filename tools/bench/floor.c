/* The floor of a send: the work no sender can skip, done plainly.
 *   floor.exe FILE PORT PROTOCOL
 * Starts Windows Sockets, reads the whole file, compresses it with compress2 at level 6
 * for protocol 2, connects to 127.0.0.1:PORT, sends the header, the payload and a small
 * argument block, closes, pauses 1000 ms as a silent success does, and exits. Built once
 * plain and once importing user32, as every dialog program does. */
#include <winsock2.h>
#include <windows.h>
#include <zlib.h>

#include <stdlib.h>

#ifdef FLOOR_USER32
int (WINAPI* volatile keepImport)(HWND, LPCWSTR, LPCWSTR, UINT);
#endif

static void Put32(unsigned char* out, unsigned long value)
{
    out[0] = (unsigned char)(value >> 24);
    out[1] = (unsigned char)(value >> 16);
    out[2] = (unsigned char)(value >> 8);
    out[3] = (unsigned char)value;
}

static int SendAll(SOCKET s, const unsigned char* data, unsigned long length)
{
    while (length > 0) {
        int sent = send(s, (const char*)data, (int)length, 0);
        if (sent <= 0)
            return 0;
        data += sent;
        length -= (unsigned long)sent;
    }
    return 1;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show)
{
    /* A windows program, as brantle.exe is: no console to set up. */
    int argc = __argc;
    wchar_t** argv = __wargv;
    static const unsigned char args[] = "sample.dol\0-v\0bench\0";
    WSADATA wsa;
    HANDLE file;
    DWORD size, got = 0;
    unsigned char *data, *payload, header[16];
    uLongf packedSize = 0;
    unsigned long payloadSize, headerSize;
    int protocol;
    SOCKET s;
    struct sockaddr_in to;

    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    if (argc < 4 || WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return 2;
#ifdef FLOOR_USER32
    keepImport = MessageBoxW; /* imported, as in brantle.exe, and not called */
#endif
    protocol = _wtoi(argv[3]);
    file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 3;
    size = GetFileSize(file, NULL);
    data = malloc(size ? size : 1);
    if (data == NULL || !ReadFile(file, data, size, &got, NULL) || got != size)
        return 3;
    CloseHandle(file);

    payload = data;
    payloadSize = size;
    if (protocol == 2) {
        packedSize = compressBound(size);
        payload = malloc(packedSize);
        if (payload == NULL || compress2(payload, &packedSize, data, size, 6) != Z_OK)
            return 4;
        payloadSize = packedSize;
    }
    if (protocol == 0) {
        Put32(header, size);
        headerSize = 4;
    } else {
        header[0] = 'H', header[1] = 'A', header[2] = 'X', header[3] = 'X';
        header[4] = 0, header[5] = (unsigned char)(protocol == 2 ? 5 : 4), header[6] = 0, header[7] = 2;
        Put32(header + 8, payloadSize);
        Put32(header + 12, protocol == 2 ? size : 0);
        headerSize = protocol == 2 ? 16 : 12;
    }

    s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ZeroMemory(&to, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons((u_short)_wtoi(argv[2]));
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (s == INVALID_SOCKET || connect(s, (struct sockaddr*)&to, sizeof to) != 0)
        return 5;
    if (!SendAll(s, header, headerSize) || !SendAll(s, payload, payloadSize) ||
        (protocol != 0 && !SendAll(s, args, sizeof args)))
        return 6;
    closesocket(s);
    Sleep(1000);
    WSACleanup();
    return 0;
}
