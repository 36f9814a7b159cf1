#include "connections/SerialCalls.h"

const SerialCalls kPlatformSerialCalls = {SetCommTimeouts, SetCommMask, WriteFile};
SerialCalls g_serialCalls = kPlatformSerialCalls;
