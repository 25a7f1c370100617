#pragma once

// What the plain host's programs time, and how they print it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

namespace plain_host
{
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

/** The time a given fraction of the way up the sorted times: 0.5 the median, 1 the longest. */
inline double percentile (std::vector<double> times, double fraction)
{
    if (times.empty())
        return 0.0;

    std::sort (times.begin(), times.end());
    return times[(size_t) (fraction * (double) (times.size() - 1))];
}

/** One line: the median, the 99th percentile and the longest of the times, in milliseconds. */
inline void printTimes (const char* name, const std::vector<double>& times)
{
    std::printf ("%s: median %.2f ms, 99th percentile %.2f ms, most %.2f ms\n", name, percentile (times, 0.5),
                 percentile (times, 0.99), percentile (times, 1.0));
}

/** What each create and each release of an instance took, in milliseconds. */
struct Costs
{
    std::vector<double> create, release;

    void print() const
    {
        printTimes ("create", create);
        printTimes ("release", release);
    }
};
} // namespace plain_host
