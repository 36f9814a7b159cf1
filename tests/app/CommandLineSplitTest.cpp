// The program's splitting of its command line against Windows' own, on generated lines:
// a child (argv_echo) reports the C runtime's words, ours and CommandLineToArgvW's.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

struct Splits {
    std::vector<std::wstring> runtime, ours, shell;
};

Splits SplitInChild(const std::wstring& commandLine)
{
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::wstring program = FromUnixPath(BRANTLE_ARGV_ECHO);
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    // The program is named apart, so that the line's first word may be any name.
    bool started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &process);
    CloseHandle(writeEnd);
    std::wstring out;
    if (started) {
        wchar_t buffer[1024];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0)
            out.append(buffer, got / sizeof(wchar_t));
        WaitForSingleObject(process.hProcess, 30000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    EXPECT_TRUE(started);
    Splits splits;
    std::vector<std::wstring>* lists[] = {&splits.runtime, &splits.ours, &splits.shell};
    size_t list = 0;
    std::wstring word;
    for (wchar_t c : out) {
        if (c == L'\x01') {
            lists[list]->push_back(word);
            word.clear();
        } else if (c == L'\x02') {
            if (++list == 3)
                break;
        } else {
            word += c;
        }
    }
    EXPECT_EQ(list, 3u) << "the child's report is cut short";
    return splits;
}

std::string Shown(const std::wstring& line)
{
    return testing::PrintToString(line);
}

TEST(CommandLineSplit, MatchesWindowsOwnSplittingOnGeneratedLines)
{
    // Names of the program as callers write them, then what separates it from the rest.
    const std::wstring names[] = {L"argv_echo.exe", L"\"C:\\my tools\\argv_echo.exe\"", L"C:\\tools\\argv_echo.exe"};
    const std::wstring separators[] = {L" ", L"\t", L"  \t "};
    // Blanks, tabs, backslashes and quotes, with letters between them.
    const wchar_t alphabet[] = {L'a', L'b', L' ', L'\t', L'\\', L'\\', L'"', L'"'};
    std::mt19937 random(20261225);
    std::vector<std::wstring> lines = {
        L"argv_echo.exe C:\\dir\\ C:\\other\\boot.dol /send /noshow",
        L"argv_echo.exe \"\" /send /noshow",
        L"argv_echo.exe \"a\"\"b\" c",
        L"argv_echo.exe \"a\\\\\" b",
    };
    for (int i = 0; i < 120; ++i) {
        std::wstring line = names[random() % 3] + separators[random() % 3];
        for (int length = random() % 16; length > 0; --length)
            line += alphabet[random() % (sizeof(alphabet) / sizeof(alphabet[0]))];
        lines.push_back(line);
    }
    int quoteRuns = 0;
    for (const std::wstring& line : lines) {
        Splits splits = SplitInChild(line);
        EXPECT_EQ(splits.ours, splits.runtime) << Shown(line);
        // CommandLineToArgvW reads a run of quotes ("" and """) its own way; elsewhere
        // it agrees with the C runtime.
        if (line.find(L"\"\"") == std::wstring::npos)
            EXPECT_EQ(splits.ours, splits.shell) << Shown(line);
        else
            ++quoteRuns;
    }
    EXPECT_GT(quoteRuns, 10) << "the generated lines hold runs of quotes";
}

} // namespace
