#include "unix/Options.h"

#include <getopt.h>

#include "unix/ArgsText.h"
#include "unix/Cp437Text.h"
#include "wire/Protocols.h"

const char* const kUsage =
    "usage: brantle [-a HOST[:PORT]] [-p PROTOCOL] [-g[DEVICE] | --gecko[=DEVICE]] [-q] FILE [ARG...]\n"
    "Sends FILE (a DOL, ELF or ZIP) to the console's loader, with ARGs for the program.\n"
    "\n"
    "  -a, --address=HOST[:PORT]  the console over TCP (port 4299 unless given);\n"
    "                             BRANTLE_ADDRESS when -a is absent\n"
    "  -p, --protocol=PROTOCOL    hbc (the default), hbc-1.0.4, svpe, or 0 to 4 as the\n"
    "                             Windows program numbers them\n"
    "  -g, --gecko[=DEVICE]       through the USB Gecko: the tty named (written without\n"
    "                             a blank: -g/dev/ttyUSB0), or the first FTDI device\n"
    "  -q, --quiet                no progress bar\n"
    "      --help                 this text\n"
    "      --version              the version\n"
    "\n"
    "Exit status: 0 when the file was sent, 1 when it was not, 2 for a usage error.\n";

namespace {

// The loader's argument text is at most this long, as the Windows program's Args box.
constexpr int kLongestArgs = 1024;

enum class Named { None, Svpe, HbcOld, Hbc };

struct ProtocolChoice {
    int index = -1;  // 0 to 4 when given as a number
    Named name = Named::None;
};

bool ParseProtocol(const std::string& text, ProtocolChoice* choice)
{
    if (text == "svpe")
        choice->name = Named::Svpe;
    else if (text == "hbc-1.0.4")
        choice->name = Named::HbcOld;
    else if (text == "hbc")
        choice->name = Named::Hbc;
    else if (text.size() == 1 && text[0] >= '0' && text[0] < static_cast<char>('0' + kProtocolCount))
        choice->index = text[0] - '0';
    else
        return false;
    return true;
}

// HOST[:PORT], the port 1 to 65535 in decimal.
bool ParseAddress(const std::string& text, Options* options, std::string* problem)
{
    std::string host = text;
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        std::string port = text.substr(colon + 1);
        unsigned long value = 0;
        bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
        if (digits)
            value = std::stoul(port);
        if (!digits || value < 1 || value > 65535) {
            *problem = "the port in '" + text + "' is not a number from 1 to 65535";
            return false;
        }
        options->port = static_cast<uint16_t>(value);
    }
    if (host.empty()) {
        *problem = "the address is empty";
        return false;
    }
    options->host = host;
    return true;
}

// The protocol index for what was asked: a number as it is, a name by its transport.
bool ChooseProtocol(ProtocolChoice choice, bool gecko, Options* options, std::string* problem)
{
    if (choice.index >= 0) {
        bool overGecko = kProtocolKinds[choice.index].connection == ConnectionKind::UsbGecko;
        if (gecko && !overGecko) {
            *problem = "protocol " + std::to_string(choice.index) + " goes over TCP; the USB Gecko takes 3 or 4";
            return false;
        }
        options->protocol = static_cast<unsigned>(choice.index);
        return true;
    }
    switch (choice.name) {
    case Named::Svpe:
        if (gecko) {
            *problem = "svpe goes over TCP only";
            return false;
        }
        options->protocol = 0;
        return true;
    case Named::HbcOld:
        options->protocol = gecko ? 3 : 1;
        return true;
    case Named::None:
    case Named::Hbc:
        options->protocol = gecko ? 4 : 2;
        return true;
    }
    return false;
}

} // namespace

Parsed ParseOptions(int argc, char** argv, const char* envAddress, Options* options, std::string* problem)
{
    enum { kHelp = 1000, kVersion };
    static const option kLong[] = {
        {"address", required_argument, nullptr, 'a'}, {"protocol", required_argument, nullptr, 'p'},
        {"gecko", optional_argument, nullptr, 'g'},   {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, kHelp},        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0}};

#if defined(__APPLE__) || defined(__FreeBSD__)
    optreset = 1;
    optind = 1;
#else
    optind = 0;
#endif
    opterr = 0;
    bool gecko = false;
    bool addressGiven = false;
    std::string address;
    ProtocolChoice choice;
    *options = Options{};
    // "+": the options end at FILE, so that the program's own arguments may start with '-';
    // ":": a missing value is told apart from an unknown option.
    for (int c; (c = getopt_long(argc, argv, "+:a:p:g::q", kLong, nullptr)) != -1;) {
        switch (c) {
        case 'a':
            address = optarg;
            addressGiven = true;
            break;
        case 'p':
            choice = ProtocolChoice{};
            if (!ParseProtocol(optarg, &choice)) {
                *problem = "unknown protocol '" + std::string(optarg) + "' (hbc, hbc-1.0.4, svpe, or 0 to 4)";
                return Parsed::Usage;
            }
            break;
        case 'g':
            gecko = true;
            options->device = optarg != nullptr ? optarg : "";
            break;
        case 'q':
            options->quiet = true;
            break;
        case kHelp:
            return Parsed::Help;
        case kVersion:
            return Parsed::Version;
        default: {
            // getopt names a short option by optopt, a long one only by the word it read.
            std::string word = optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                           : std::string(argv[optind - 1]);
            *problem = c == ':' ? "option " + word + " needs a value" : "unknown option " + word;
            return Parsed::Usage;
        }
        }
    }
    // Protocols 3 and 4 are the Gecko's.
    if (choice.index >= 0 && kProtocolKinds[choice.index].connection == ConnectionKind::UsbGecko)
        gecko = true;
    if (!ChooseProtocol(choice, gecko, options, problem))
        return Parsed::Usage;

    if (gecko) {
        if (addressGiven) {
            *problem = "-a is for TCP; the USB Gecko needs no address";
            return Parsed::Usage;
        }
    } else {
        if (!addressGiven && envAddress != nullptr && *envAddress != '\0')
            address = envAddress;
        else if (!addressGiven) {
            *problem = "no address: give -a HOST, or set BRANTLE_ADDRESS";
            return Parsed::Usage;
        }
        if (!ParseAddress(address, options, problem))
            return Parsed::Usage;
    }

    if (optind >= argc) {
        *problem = "no file to send";
        return Parsed::Usage;
    }
    options->file = argv[optind];
    options->args.assign(argv + optind + 1, argv + argc);
    std::string text;
    if (!JoinArgs(options->args, &text)) {
        *problem = "an argument holds a double quotation mark, which the loader's arguments cannot carry";
        return Parsed::Usage;
    }
    int units = ToCp437(text).units;
    if (units > kLongestArgs) {
        *problem = "the arguments take " + std::to_string(units) + " characters; at most " +
                   std::to_string(kLongestArgs) + " fit";
        return Parsed::Usage;
    }
    return Parsed::Send;
}
