#pragma once

// Sends the file of Settings with the protocol of Settings. Shows any failure itself and
// returns whether the file was sent; everything it created is released on return.
bool RunTransfer();

extern const wchar_t* const kNoProtocolChosen;
