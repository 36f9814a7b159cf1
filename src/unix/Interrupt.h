#pragma once

// Ctrl+C and termination requests are noted, not obeyed at once, so that the one line
// saying how far the send got is printed and the terminal is left clean. Blocking calls
// are interrupted (no SA_RESTART), and every wait checks Interrupted() often.
void CatchInterrupts();
bool Interrupted();
// Ends the process by the signal that arrived, so that a calling shell or make sees it.
[[noreturn]] void EndByInterrupt();
