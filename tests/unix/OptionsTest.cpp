/*
 * Feeds command lines to ParseOptions and checks the outcome, the options filled in and the exact
 * problem text. Parse turns a list of words into an argv and passes the environment's address as a
 * plain parameter, so no test depends on the real environment. One table holds lines that lead to
 * a send, the other lines that are refused; single cases after them cover the quiet option, the
 * length limit, help and version.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unix/Options.h"

namespace {

// Everything one call gives back; each Parse makes a new one, so no row sees what another left.
struct ParseResult {
    Parsed parsed;
    Options options;
    std::string problem;
};

ParseResult Parse(std::vector<std::string> words, const char* env = nullptr)
{
    // Must come before any pointer is taken, since inserting moves the strings.
    words.insert(words.begin(), "brantle");
    std::vector<char*> argv;
    // Also right for an empty word, where it points at the terminating null.
    for (std::string& word : words)
        argv.push_back(&word[0]);
    // Ends the array as main's argv ends, but is not counted: for -a h f the count is 4 and the
    // array has 5 entries.
    argv.push_back(nullptr);
    ParseResult run;
    run.parsed = ParseOptions(static_cast<int>(words.size()), argv.data(), env, &run.options, &run.problem);
    return run;
}

TEST(Options, WhatIsSentAndWhere)
{
    const struct {
        std::vector<std::string> words;
        // The address from the environment, used when -a is not given. An -a wins over it, and the
        // last of several wins: "-a h -a k" with "env" gives k.
        const char* env;
        // 2 when nothing is chosen, or 4 with -g. The name hbc-1.0.4 means 1 over TCP but 3
        // together with -g, while svpe is 0.
        unsigned protocol;
        std::string host;
        // 4299 unless the address names a port, even where the USB Gecko makes it irrelevant.
        int port;
        // The device must be attached to its option: "-g/dev/ttyUSB1" names one, but in "-g a.dol"
        // the next word is the file and the device stays empty.
        std::string device;
        // Every word after the file belongs here, even one that looks like an option. A "--" ahead
        // of the file is dropped and lets "-file.dol" be the file; after the file it is kept as an
        // argument.
        std::vector<std::string> args;
    } cases[] = {
        {{"-a", "192.168.1.20", "boot.dol"}, nullptr, 2, "192.168.1.20", 4299, "", {}},
        {{"-a", "wii.lan:4300", "boot.dol", "-v", "x"}, nullptr, 2, "wii.lan", 4300, "", {"-v", "x"}},
        {{"--address=10.0.0.1:1", "-p", "0", "a.dol"}, nullptr, 0, "10.0.0.1", 1, "", {}},
        {{"-p", "svpe", "a.dol"}, "10.0.0.2:65535", 0, "10.0.0.2", 65535, "", {}},
        {{"-p", "hbc-1.0.4", "a.dol"}, "10.0.0.2", 1, "10.0.0.2", 4299, "", {}},
        {{"-a", "h", "-a", "k", "a.dol"}, "env", 2, "k", 4299, "", {}},
        {{"-g", "a.dol"}, "10.0.0.2", 4, "", 4299, "", {}},
        {{"-g/dev/ttyUSB1", "-p", "hbc-1.0.4", "a.dol"}, nullptr, 3, "", 4299, "/dev/ttyUSB1", {}},
        {{"--gecko=/dev/ttyS0", "a.dol"}, nullptr, 4, "", 4299, "/dev/ttyS0", {}},
        {{"-p", "3", "a.dol"}, nullptr, 3, "", 4299, "", {}},
        {{"-p", "4", "-g", "a.dol", "--", "-q"}, nullptr, 4, "", 4299, "", {"--", "-q"}},
        {{"-a", "h", "--", "-file.dol", "-a"}, nullptr, 2, "h", 4299, "", {"-a"}},
        {{"-a", "h", "a.dol", "", "b c"}, nullptr, 2, "h", 4299, "", {"", "b c"}},
        {{"-q", "-a", "h", "a.dol"}, nullptr, 2, "h", 4299, "", {}},
    };
    for (const auto& row : cases) {
        ParseResult run = Parse(row.words, row.env);
        std::string line = ::testing::PrintToString(row.words);
        // Stops the test here, since the options of a refused line say nothing, and shows the
        // problem text that explains the refusal.
        ASSERT_EQ(run.parsed, Parsed::Send) << line << ": " << run.problem;
        EXPECT_EQ(run.options.protocol, row.protocol) << line;
        EXPECT_EQ(run.options.host, row.host) << line;
        EXPECT_EQ(run.options.port, row.port) << line;
        EXPECT_EQ(run.options.device, row.device) << line;
        EXPECT_EQ(run.options.args, row.args) << line;
    }
    ParseResult last = Parse({"-a", "h", "boot.dol", "-q"});
    EXPECT_EQ(last.options.file, "boot.dol");
    EXPECT_FALSE(last.options.quiet) << "options end at the file";
    // The counterpart: the same option ahead of the file does take effect.
    EXPECT_TRUE(Parse({"-q", "-a", "h", "f"}).options.quiet);
}

TEST(Options, UsageErrorsNameTheirProblem)
{
    const struct {
        std::vector<std::string> words;
        // Null and an empty text both count as no address, but ":1" counts as one whose host is
        // empty.
        const char* env;
        // Ports are strict: "000080" is refused although its value is 80, and "h:1:2" is not read
        // as host "h:1" with port 2. With the USB Gecko an explicit -a is an error, whereas an
        // address from the environment is passed over, as the first table shows.
        std::string problem;
    } cases[] = {
        {{"boot.dol"}, nullptr, "no address: give -a HOST, or set BRANTLE_ADDRESS"},
        {{"boot.dol"}, "", "no address: give -a HOST, or set BRANTLE_ADDRESS"},
        {{"-a", "", "boot.dol"}, nullptr, "the address is empty"},
        {{"-a", ":4299", "boot.dol"}, nullptr, "the address is empty"},
        {{"boot.dol"}, ":1", "the address is empty"},
        {{"-a", "h:0", "boot.dol"}, nullptr, "the port in 'h:0' is not a number from 1 to 65535"},
        {{"-a", "h:65536", "boot.dol"}, nullptr, "the port in 'h:65536' is not a number from 1 to 65535"},
        {{"-a", "h:", "boot.dol"}, nullptr, "the port in 'h:' is not a number from 1 to 65535"},
        {{"-a", "h:+80", "boot.dol"}, nullptr, "the port in 'h:+80' is not a number from 1 to 65535"},
        {{"-a", "h:000080", "boot.dol"}, nullptr, "the port in 'h:000080' is not a number from 1 to 65535"},
        {{"-a", "h:1:2", "boot.dol"}, nullptr, "the port in 'h:1:2' is not a number from 1 to 65535"},
        {{"-p", "5", "-a", "h", "f"}, nullptr, "unknown protocol '5' (hbc, hbc-1.0.4, svpe, or 0 to 4)"},
        {{"-p", "HBC", "-a", "h", "f"}, nullptr, "unknown protocol 'HBC' (hbc, hbc-1.0.4, svpe, or 0 to 4)"},
        {{"-p", "", "-a", "h", "f"}, nullptr, "unknown protocol '' (hbc, hbc-1.0.4, svpe, or 0 to 4)"},
        {{"-g", "-p", "svpe", "f"}, nullptr, "svpe goes over TCP only"},
        {{"-g", "-p", "2", "f"}, nullptr, "protocol 2 goes over TCP; the USB Gecko takes 3 or 4"},
        {{"-g", "-a", "h", "f"}, nullptr, "-a is for TCP; the USB Gecko needs no address"},
        {{"-p", "4", "-a", "h", "f"}, nullptr, "-a is for TCP; the USB Gecko needs no address"},
        {{"-a", "h"}, nullptr, "no file to send"},
        {{"-x", "-a", "h", "f"}, nullptr, "unknown option -x"},
        {{"--fast", "-a", "h", "f"}, nullptr, "unknown option --fast"},
        {{"-a"}, nullptr, "option -a needs a value"},
        {{"-a", "h", "f", "say \"hi\""}, nullptr,
         "an argument holds a double quotation mark, which the loader's arguments cannot carry"},
        {{"-a", "h", "f", std::string(1025, 'x')}, nullptr, "the arguments take 1025 characters; at most 1024 fit"},
    };
    for (const auto& row : cases) {
        ParseResult run = Parse(row.words, row.env);
        EXPECT_EQ(run.parsed, Parsed::Usage) << ::testing::PrintToString(row.words);
        EXPECT_EQ(run.problem, row.problem) << ::testing::PrintToString(row.words);
    }
    // The longest text that fits; one more character is the last refused row above.
    EXPECT_EQ(Parse({"-a", "h", "f", std::string(1024, 'x')}).parsed, Parsed::Send);
    // The limit applies to the joined text, not to the words alone: the blank at the end of the
    // second word forces quotation marks around it, so 510 + 1 + 513 = 1024.
    EXPECT_EQ(Parse({"-a", "h", "f", std::string(510, 'x'), std::string(510, 'y') + " "}).parsed, Parsed::Send)
        << "1021 characters, a blank between them and two quotation marks: 1024";
    // Help is answered before the unknown -x is reached, and neither help nor version asks for a
    // file or an address.
    EXPECT_EQ(Parse({"--help", "-x"}).parsed, Parsed::Help);
    EXPECT_EQ(Parse({"--version"}).parsed, Parsed::Version);
}

} // namespace
