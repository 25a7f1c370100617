#pragma once

#include <gtest/gtest.h>

// Whether the tests run under ASan, TSan or UBSan. UBSan has no predefined macro: the sanitiser
// build defines GYRAFIELD_SANITIZE_UNDEFINED.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(GYRAFIELD_SANITIZE_UNDEFINED)
#define GYRAFIELD_SANITISED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GYRAFIELD_SANITISED 1
#endif
#endif
#ifndef GYRAFIELD_SANITISED
#define GYRAFIELD_SANITISED 0
#endif

/** Skips the calling test in a sanitised build, where it would measure nothing true: the allocation
    counter stands aside for the sanitiser's own, and resident sizes include the sanitiser's shadow memory. */
#define GYRAFIELD_SKIP_WHEN_SANITISED()                                                                                \
    if (! GYRAFIELD_SANITISED)                                                                                         \
    {                                                                                                                  \
    }                                                                                                                  \
    else                                                                                                               \
        GTEST_SKIP() << "sanitised build: allocations are not counted and resident memory includes the "               \
                        "sanitiser's own"
