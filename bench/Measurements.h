#pragma once

#include <ctime>
#include <fstream>
#include <string>

/** What the benchmarks read off the running process. */
namespace measurements
{
/** CPU time of the calling thread so far, in seconds. */
inline double threadCpuSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

/** Resident memory of this process in MB, from the kernel's own account (VmRSS). */
inline double residentMegabytes()
{
    std::ifstream status ("/proc/self/status");

    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;

    return 0.0;
}
} // namespace measurements
