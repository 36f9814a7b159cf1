#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "unix/Link.h"

// Resolves host to an IPv4 address (what the loader listens on) and connects. Throws
// Failure or Stopped.
std::unique_ptr<CLink> ConnectTcp(const std::string& host, uint16_t port);
