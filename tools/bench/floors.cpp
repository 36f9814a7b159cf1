// Measures what a send cannot be faster than, over the same bytes:
//   floors.exe FILE PORT REPEATS
// prints "compress_ms=<median>" (zlib compress2 at level 6, one call) and
// "send_ms=<median>" (connect to 127.0.0.1:PORT, send the whole file, close), one
// connection per repeat.
#include <winsock2.h>
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Scales the tick count to milliseconds: at 10,000,000 ticks a second, 25,000 ticks give 2.5. Only
// the difference between two calls means anything.
double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Takes its own copy, so sorting leaves the caller's order alone. Needs at least one value; with
// an even count it picks the upper middle one, so 4 values give the third smallest.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4)
        return 2;
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    DWORD size = GetFileSize(file, nullptr);
    std::vector<BYTE> data(size);
    DWORD read = 0;
    ReadFile(file, data.data(), size, &read, nullptr);
    CloseHandle(file);
    int port = _wtoi(argv[2]);
    int repeats = _wtoi(argv[3]);

    std::vector<double> compress, send;
    std::vector<BYTE> out(static_cast<size_t>(size * 1.02) + 1);
    for (int i = 0; i < repeats; ++i) {
        // compress2 reads this as the room in out and overwrites it with the packed size, so it is
        // set again on each pass.
        uLongf length = static_cast<uLongf>(out.size());
        double start = Now();
        compress2(out.data(), &length, data.data(), size, 6);
        compress.push_back(Now() - start);
    }

    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    for (int i = 0; i < repeats; ++i) {
        // The clock starts before the socket exists, so creating it and connecting count too,
        // while WSAStartup does not.
        double start = Now();
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(port));
        address.sin_addr.s_addr = inet_addr("127.0.0.1");
        if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return 3;
        const char* p = reinterpret_cast<const char*>(data.data());
        int remaining = static_cast<int>(size);
        while (remaining > 0) {
            // The :: is needed because the local vector send hides the Winsock function. One call
            // may take fewer bytes than asked, hence the loop.
            int n = ::send(s, p, remaining, 0);
            if (n <= 0)
                return 3;
            p += n;
            remaining -= n;
        }
        closesocket(s);
        // Taken once the socket is closed, without waiting for any reply from the receiver.
        send.push_back(Now() - start);
    }
    WSACleanup();
    printf("compress_ms=%.1f\nsend_ms=%.1f\n", Median(compress), Median(send));
    return 0;
}
