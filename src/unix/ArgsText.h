#pragma once
#include <string>
#include <vector>

// The Args text that holds these arguments as the Windows program splits it: joined by
// single blanks, an argument that is empty or holds a blank, tab or line break in double
// quotation marks. False when an argument holds a double quotation mark, which no Args
// text can carry.
bool JoinArgs(const std::vector<std::string>& args, std::string* text);
