#pragma once

#include "SanitisedBuild.h"

#include <atomic>
#include <cstddef>
#include <functional>

/** Counts heap allocations made on the calling thread while a ScopedAllocationCounter lives.
    The test binary replaces malloc and the global operator new/delete so every allocation is seen;
    in a sanitised build it replaces nothing and counts nothing. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t getCount() const;

private:
    std::size_t startCount;
};

/** Calls a function at each operator new of the calling thread while it lives, before the
    allocation is made: the function may wait there, to pause the thread in the middle of what it
    does, or throw std::bad_alloc, to fail the allocation. What the function itself allocates is
    not reported to it. In a sanitised build it replaces nothing and is never called. */
class ScopedAllocationHook
{
public:
    explicit ScopedAllocationHook (std::function<void()> onAllocation);
    ~ScopedAllocationHook();

    static constexpr bool isAvailable() { return ! GYRAFIELD_SANITISED; }

    /** Runs the current hook of the calling thread, if any; the replaced operator new calls it. */
    static void report();

private:
    std::function<void()> function;
    ScopedAllocationHook* previous = nullptr;
};
