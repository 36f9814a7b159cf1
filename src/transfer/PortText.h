#pragma once
#include <cstdint>

// The port number of a port text: read as wcstol reads it in base 10, low 16 bits kept,
// so "65536" gives 0 and "-1" gives 65535.
uint16_t PortFromText(const wchar_t* text);
