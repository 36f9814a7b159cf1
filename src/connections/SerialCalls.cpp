#include "connections/SerialCalls.h"

const SerialCalls kPlatformSerialCalls = {SetCommTimeouts, SetCommMask, PurgeComm, WriteFile};
SerialCalls g_serialCalls = kPlatformSerialCalls;
