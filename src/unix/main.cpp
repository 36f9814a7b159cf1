// The native command-line sender: brantle [options] FILE [ARG...].
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "unix/FileRead.h"
#include "unix/Failure.h"
#include "unix/GeckoFind.h"
#include "unix/Interrupt.h"
#include "unix/Options.h"
#include "unix/Progress.h"
#include "unix/SerialLink.h"
#include "unix/TcpLink.h"
#include "unix/Transfer.h"

namespace {

constexpr int kSent = 0;
constexpr int kNotSent = 1;
constexpr int kMisuse = 2;

int Say(const std::string& line, int status)
{
    std::fprintf(stderr, "brantle: %s\n", line.c_str());
    return status;
}

std::string BaseName(const std::string& path)
{
    // A bare name has no slash and is kept whole; "/tmp/boot.dol" gives "boot.dol".
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A Gecko device typed after a blank ("-g /dev/ttyUSB0") becomes the file.
std::string DeviceHint(const Options& options)
{
    struct stat status {};
    bool gecko = kProtocolKinds[options.protocol].connection == ConnectionKind::UsbGecko;
    // st_mode is read only after stat has succeeded. An ordinary file that fails to read gets no
    // hint, since only a character device passes the last test.
    if (gecko && options.device.empty() && stat(options.file.c_str(), &status) == 0 && S_ISCHR(status.st_mode))
        return "; to name the USB Gecko's device, write it without a blank: -g" + options.file;
    return "";
}

std::unique_ptr<CLink> OpenLink(const Options& options)
{
    if (kProtocolKinds[options.protocol].connection == ConnectionKind::Tcp)
        return ConnectTcp(options.host, options.port);
    // A device given in the options wins; the search runs only without one, and an empty result
    // means it found none.
    std::string device = options.device.empty() ? FindGeckoDevice() : options.device;
    if (device.empty())
        throw Failure{"no USB Gecko found (no FTDI serial device is plugged in); name its tty with -gDEVICE"};
    return OpenSerial(device);
}

// Writes the transfer in the link's pieces, then waits until the last byte has left; the
// bar shows the bytes that have left.
void SendTransfer(CLink& link, const Transfer& transfer, CProgress& progress)
{
    struct Piece {
        const unsigned char* data;
        size_t length;
    };
    // The order here is the order on the wire. An empty argument block has length 0, so its inner
    // loop never runs.
    const Piece pieces[] = {{transfer.header.data(), transfer.header.size()},
                            {transfer.payload, transfer.payloadLength},
                            {transfer.argBlock.data(), transfer.argBlock.size()}};
    size_t done = 0;
    size_t total = transfer.Total();
    try {
        for (const Piece& piece : pieces) {
            for (size_t offset = 0; offset < piece.length;) {
                // Checked before each piece, so a stop takes effect between writes even when the
                // link never has to wait.
                if (Interrupted())
                    throw Stopped{};
                // With a PieceSize of 3968, a 10000-byte payload goes as 3968, 3968 and 2064.
                size_t length = piece.length - offset < link.PieceSize() ? piece.length - offset : link.PieceSize();
                link.Write(piece.data + offset, length);
                offset += length;
                // Added only after Write returns, so a piece that fails midway is not counted.
                done += length;
                size_t pending = link.Pending();
                // Bytes still pending in the link are not shown as sent: 8000 written with 3000
                // pending shows 5000. The comparison keeps the unsigned subtraction from wrapping.
                progress.Update(done > pending ? done - pending : 0);
            }
        }
        link.Finish([&](size_t left) { progress.Update(total - left); });
    } catch (const LinkLost& lost) {
        progress.Clear();
        link.Abort();
        throw Failure{"the link was lost after " + std::to_string(done) + " of " + std::to_string(total) +
                      " bytes (" + lost.reason + "); the file was not sent"};
    } catch (const Stopped&) {
        progress.Clear();
        // Pending is asked before Abort, so that the count told leaves out bytes still waiting in
        // the link.
        size_t pending = link.Pending();
        done = done > pending ? done - pending : 0;
        link.Abort();
        Say("stopped after " + std::to_string(done) + " of " + std::to_string(total) +
                " bytes; the file was not sent",
            kNotSent);
        EndByInterrupt();
    }
    progress.Clear();
}

} // namespace

int main(int argc, char** argv)
{
    // A link that goes away is an error to report, not a signal that ends the program.
    std::signal(SIGPIPE, SIG_IGN);

    Options options;
    std::string problem;
    switch (ParseOptions(argc, argv, std::getenv("BRANTLE_ADDRESS"), &options, &problem)) {
    case Parsed::Help:
        std::fputs(kUsage, stdout);
        return kSent;
    case Parsed::Version:
        std::printf("brantle %s\n", BRANTLE_VERSION);
        return kSent;
    case Parsed::Usage:
        return Say(problem + " (brantle --help tells more)", kMisuse);
    case Parsed::Send:
        break;
    }

    CatchInterrupts();
    try {
        // Declared before transfer and so destroyed after it: an uncompressed payload points into
        // these bytes.
        FileContent file;
        try {
            file = ReadSendFile(options.file);
        } catch (const Failure& failure) {
            // Only read failures get the hint; a failure from a later step keeps its own line.
            throw Failure{failure.line + DeviceHint(options)};
        }
        Transfer transfer = BuildTransfer(kProtocolKinds[options.protocol].sender, file.bytes.get(), file.size,
                                          BaseName(options.file), options.args);
        // Opened only after the file is read and packed, so an unreadable file fails before any
        // connection is made.
        std::unique_ptr<CLink> link = OpenLink(options);
        CProgress progress(transfer.Total(), !options.quiet);
        SendTransfer(*link, transfer, progress);
    } catch (const Failure& failure) {
        return Say(failure.line, kNotSent);
    } catch (const Stopped&) {
        // SendTransfer deals with its own stops, so one caught here came before the first piece,
        // such as while connecting.
        Say("stopped; nothing was sent", kNotSent);
        EndByInterrupt();
    }
    return kSent;
}
