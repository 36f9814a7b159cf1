/*
 * Builds the platform's table and a replaceable copy, so swapping an entry leaves the original
 * intact.
 */
#include "connections/SerialCalls.h"

const SerialCalls kPlatformSerialCalls = {GetCommState, SetCommState, SetCommTimeouts, SetCommMask, PurgeComm,
                                             WriteFile};
SerialCalls g_serialCalls = kPlatformSerialCalls;
