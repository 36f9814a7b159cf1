#include "unix/ArgsText.h"

bool JoinArgs(const std::vector<std::string>& args, std::string* text)
{
    text->clear();
    for (const std::string& arg : args) {
        if (arg.find('"') != std::string::npos)
            return false;
        if (&arg != &args.front())
            *text += ' ';
        bool quoted = arg.empty() || arg.find_first_of(" \t\n\r") != std::string::npos;
        if (quoted)
            *text += '"';
        *text += arg;
        if (quoted)
            *text += '"';
    }
    return true;
}
