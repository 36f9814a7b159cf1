#include "ResourceCount.h"

#include <winternl.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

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

// Wine answers GetProcessHandleCount with 0, so the handles are counted in the system's
// handle list (SystemHandleInformation), which Windows and Wine both give.
struct HandleEntry {
    ULONG processId;
    UCHAR objectType;
    UCHAR flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};

DWORD CountOwnHandles()
{
    using Query = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    const ULONG kSystemHandleInformation = 16;
    const NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);
    std::vector<char> buffer(1 << 20);
    NTSTATUS status;
    while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), nullptr)) ==
           kInfoLengthMismatch)
        buffer.resize(buffer.size() * 2);
    if (status != 0)
        return 0xFFFFFFFF;
    ULONG count = *reinterpret_cast<ULONG*>(buffer.data());
    auto entries = reinterpret_cast<HandleEntry*>(buffer.data() + sizeof(ULONG_PTR));
    DWORD own = 0;
    for (ULONG i = 0; i < count; ++i)
        own += entries[i].processId == GetCurrentProcessId() ? 1 : 0;
    return own;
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

std::string ResourcesGivenBack(const ResourceCount& before, const ResourceCount& after, int times, size_t heapSlack)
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
