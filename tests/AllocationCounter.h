#pragma once

#include <atomic>
#include <cstddef>

/** Counts heap allocations made on the calling thread while a ScopedAllocationCounter lives.
    The test binary replaces the global operator new/delete so every allocation is seen. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t getCount() const;

private:
    std::size_t startCount;
};
