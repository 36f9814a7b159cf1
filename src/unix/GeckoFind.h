#pragma once
#include <string>

// The first FTDI serial device, or "" when there is none. On Linux the ttys under
// sysRoot/class/tty whose USB device has vendor 0403, as devRoot/NAME in name order; on
// macOS the first devRoot/cu.usbserial-*.
std::string FindGeckoDevice(const std::string& sysRoot = "/sys", const std::string& devRoot = "/dev");
