#pragma once

// Sends the file of Settings with the protocol of Settings. Shows any failure itself and
// returns whether the file was sent; everything it created is released on return.
bool RunTransfer();

constexpr unsigned kProtocolCount = 5;

// The protocol labels, by index.
extern const wchar_t* const kProtocolLabels[kProtocolCount];

extern const wchar_t* const kNoProtocolChosen;
extern const wchar_t* const kTransferMemoryFailed;
