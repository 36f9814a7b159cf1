#pragma once
#include <windows.h>

// The registry calls whose failures Wine's registry cannot be made to produce. Tests
// swap an entry; the product always uses the platform's.
struct RegistryCalls {
    decltype(&RegCreateKeyExW) createKey;
    decltype(&RegSetValueExW) setValue;
};

extern RegistryCalls g_registryCalls;
extern const RegistryCalls kPlatformRegistryCalls;
