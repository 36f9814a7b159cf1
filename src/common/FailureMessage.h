#pragma once

// A transfer is abandoned by throwing one of these constant texts; RunTransfer catches
// them and shows them. They are never allocated or freed.
using FailureMessage = const wchar_t*;
