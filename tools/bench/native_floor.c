/* The floor of a native send: the work no sender can skip, done plainly.
 *   native_floor FILE PORT PROTOCOL
 * Reads the whole file, compresses it with compress2 at level 6 for protocol 2, connects
 * to 127.0.0.1:PORT, sends the header, the payload and a small argument block, ends its
 * side and waits for the receiver to end its own (which the receiver does once it has
 * read everything: the least a sender must wait for before it may call a file sent),
 * and exits. */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

static void Put32(unsigned char* out, unsigned long value)
{
    out[0] = (unsigned char)(value >> 24);
    out[1] = (unsigned char)(value >> 16);
    out[2] = (unsigned char)(value >> 8);
    out[3] = (unsigned char)value;
}

static int SendAll(int s, const unsigned char* data, size_t length)
{
    while (length > 0) {
        ssize_t sent = send(s, data, length, 0);
        if (sent <= 0)
            return 0;
        data += sent;
        length -= (size_t)sent;
    }
    return 1;
}

int main(int argc, char** argv)
{
    static const unsigned char args[] = "sample.dol\0-v\0bench\0";
    unsigned char *data, *payload, header[16];
    uLongf packedSize = 0;
    size_t size, got = 0, payloadSize, headerSize;
    struct stat status;
    struct sockaddr_in to;
    int protocol, file, s;

    if (argc < 4)
        return 2;
    protocol = atoi(argv[3]);
    file = open(argv[1], O_RDONLY);
    if (file < 0 || fstat(file, &status) != 0)
        return 3;
    size = (size_t)status.st_size;
    data = malloc(size ? size : 1);
    while (data != NULL && got < size) {
        ssize_t n = read(file, data + got, size - got);
        if (n <= 0)
            return 3;
        got += (size_t)n;
    }
    close(file);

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

    s = socket(AF_INET, SOCK_STREAM, 0);
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons((unsigned short)atoi(argv[2]));
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (s < 0 || connect(s, (struct sockaddr*)&to, sizeof to) != 0)
        return 5;
    if (!SendAll(s, header, headerSize) || !SendAll(s, payload, payloadSize) ||
        (protocol != 0 && !SendAll(s, args, sizeof args)))
        return 6;
    shutdown(s, SHUT_WR);
    while (recv(s, header, sizeof header, 0) > 0) {
    }
    close(s);
    return 0;
}
