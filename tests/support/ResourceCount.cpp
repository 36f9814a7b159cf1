#include "ResourceCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_liveBlocks{0};

void* Allocate(size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr)
        ++g_liveBlocks;
    return block;
}

void Release(void* block)
{
    if (block != nullptr) {
        --g_liveBlocks;
        std::free(block);
    }
}

// Wine answers GetProcessHandleCount with 0, and its server (Wine 8) crashes when asked
// for the system's handle list (SystemHandleInformation) while some process of the prefix
// holds no handle at all, as one just starting does: every process of the prefix then
// waits for ever. So each handle value is asked after in turn. Handles are multiples of 4,
// each new one takes the lowest free value: after 1024 free values in a row, none is left.
DWORD CountOwnHandles()
{
    DWORD count = 0;
    DWORD freeInARow = 0;
    for (ULONG_PTR value = 4; freeInARow < 1024; value += 4) {
        DWORD flags;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            freeInARow = 0;
        } else {
            ++freeInARow;
        }
    }
    return count;
}

} // namespace

// The program's every operator new and delete, so that a block a transfer keeps shows.
void* operator new(size_t size)
{
    void* block = Allocate(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, size_t) noexcept { Release(block); }
void operator delete[](void* block, size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }

ResourceCount CountResources()
{
    ResourceCount count{g_liveBlocks.load(), 0, 0};
    HANDLE heap = GetProcessHeap();
    HeapLock(heap);
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
            count.heapBytes += entry.cbData;
    }
    HeapUnlock(heap);
    count.handles = CountOwnHandles();
    return count;
}

std::string ResourcesKept(const ResourceCount& before, const ResourceCount& after, int times, size_t heapSlack)
{
    std::string kept;
    if (after.newBlocks != before.newBlocks)
        kept += std::to_string(after.newBlocks - before.newBlocks) + " blocks from new; ";
    if (after.handles >= before.handles + times || after.handles < before.handles)
        kept += std::to_string(static_cast<long>(after.handles) - static_cast<long>(before.handles)) + " handles; ";
    if (after.heapBytes > before.heapBytes + heapSlack)
        kept += std::to_string(after.heapBytes - before.heapBytes) + " bytes of the process heap; ";
    return kept;
}
