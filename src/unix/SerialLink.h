#pragma once
#include <memory>
#include <string>

#include "unix/Link.h"

// Opens the USB Gecko's tty raw at 115200 8N1, for this program alone. Throws Failure.
std::unique_ptr<CLink> OpenSerial(const std::string& device);
