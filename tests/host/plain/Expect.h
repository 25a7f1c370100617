#pragma once

// How the plain host's programs check what they expect and say so.
#include <cstdio>

namespace plain_host
{
/** Prints whether a thing expected holds, and returns it. */
inline bool expect (bool holds, const char* what)
{
    std::printf ("%s: %s\n", holds ? "ok" : "FAILED", what);
    return holds;
}
} // namespace plain_host
