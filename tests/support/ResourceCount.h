#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

// What this process holds at one moment: blocks from operator new (counted by the
// allocator that ResourceCount.cpp puts in place of the runtime's), bytes in use on the
// process heap (GlobalAlloc and LocalAlloc take from it) and open handles.
struct ResourceCount {
    long newBlocks;
    size_t heapBytes;
    DWORD handles;
};

ResourceCount CountResources();

// Why `after`, taken `times` runs of one action later, shows that the action keeps
// something, or an empty text. Blocks from new must be back exactly. The system makes
// some handles and heap entries when it first needs them and keeps them (Wine did so once
// within 20 transfers), so handles may grow by fewer than one per run and heap bytes by
// less than `heapSlack`.
std::string ResourcesKept(const ResourceCount& before, const ResourceCount& after, int times, size_t heapSlack);

// Runs `action` (which returns whether it went as expected) once to let the system make
// what it keeps for later, then `times` times more; says what those later runs kept, or
// which run went wrong, or gives an empty text.
template <typename Action>
std::string WhatRepeatingKeeps(Action action, int times, size_t heapSlack)
{
    if (!action())
        return "the first run went wrong";
    ResourceCount before = CountResources();
    for (int i = 0; i < times; ++i) {
        if (!action())
            return "run " + std::to_string(i + 2) + " went wrong";
    }
    return ResourcesKept(before, CountResources(), times, heapSlack);
}
