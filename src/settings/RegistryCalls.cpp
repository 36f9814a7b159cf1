/*
 * Starts the replaceable call table as a copy of the platform's.
 */
#include "settings/RegistryCalls.h"

const RegistryCalls kPlatformRegistryCalls = {RegCreateKeyExW, RegSetValueExW};
RegistryCalls g_registryCalls = kPlatformRegistryCalls;
