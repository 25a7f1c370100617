#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local ScopedAllocationHook* currentHook = nullptr;
} // namespace

// A sanitiser's own malloc and operator new must stay in place: replacing them collides with its
// definitions at link time (TSan) or mixes two heaps (ASan).
#if ! GYRAFIELD_SANITISED
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
}

namespace
{
void* countedAllocate (std::size_t size)
{
    if (counting)
        ++allocations;

    ScopedAllocationHook::report();

    // __libc_malloc bypasses the counting malloc below, so operator new counts once.
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* countedAlignedAllocate (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;

    ScopedAllocationHook::report();

    const auto align = static_cast<std::size_t> (alignment);
    if (auto* p = std::aligned_alloc (align, (size + align - 1) / align * align))
        return p;

    throw std::bad_alloc();
}
} // namespace

// JUCE's HeapBlock and many C APIs allocate with malloc directly, so malloc is counted too (glibc).
extern "C" void* malloc (std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_realloc (p, size);
}

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t align) { return countedAlignedAllocate (size, align); }
void* operator new[] (std::size_t size, std::align_val_t align) { return countedAlignedAllocate (size, align); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif

ScopedAllocationCounter::ScopedAllocationCounter() : startCount (allocations) { counting = true; }
ScopedAllocationCounter::~ScopedAllocationCounter() { counting = false; }
std::size_t ScopedAllocationCounter::getCount() const { return allocations - startCount; }

ScopedAllocationHook::ScopedAllocationHook (std::function<void()> onAllocation)
    : function (std::move (onAllocation)), previous (currentHook)
{
    currentHook = this;
}

ScopedAllocationHook::~ScopedAllocationHook() { currentHook = previous; }

void ScopedAllocationHook::report()
{
    auto* hook = currentHook;
    if (hook == nullptr)
        return;

    // Taken off while it runs, so that its own allocations do not call it again.
    struct Reinstate
    {
        ScopedAllocationHook* hook;
        ~Reinstate() { currentHook = hook; }
    } reinstate{ hook };

    currentHook = nullptr;
    hook->function();
}
