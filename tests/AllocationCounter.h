#pragma once

#include "SanitisedBuild.h"

#include <atomic>
#include <cstddef>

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
