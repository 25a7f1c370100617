// The record buffers' memory: how often the background thread wakes, and what the first write
// into a fresh region of a record buffer costs.

#include "RecordMemory.h"

#include "Measurements.h"
#include "platform/LazyZeroBuffer.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
/** Voluntary context switches of every thread of this process but the main one, summed, and how
    many threads that is. With no message loop running, only the memory thread has cause to wake:
    its name is not a reliable mark, as the system keeps only 15 characters of one. */
std::pair<long, int> backgroundThreadSwitches()
{
    long switches = 0;
    int threads = 0;
    const auto mainThread = std::to_string (getpid());

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
        {
            const std::string id = entry->d_name;
            if (id == "." || id == ".." || id == mainThread)
                continue;

            ++threads;
            std::ifstream status ("/proc/self/task/" + id + "/status");
            for (std::string line; std::getline (status, line);)
                if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                    switches += std::stol (line.substr (24));
        }

        closedir (dir);
    }

    return { switches, threads };
}

/** The mapping's flags from /proc/self/smaps, for the mapping that starts at the given address. */
std::string mappingFlags (const void* start)
{
    std::ifstream smaps ("/proc/self/smaps");
    const auto address = (unsigned long long) reinterpret_cast<std::uintptr_t> (start);
    bool inMapping = false;

    for (std::string line; std::getline (smaps, line);)
    {
        if (std::isxdigit ((unsigned char) line[0]) && line.find ('-') != std::string::npos)
            inMapping = std::stoull (line.substr (0, line.find ('-')), nullptr, 16) == address;
        else if (inMapping && line.rfind ("VmFlags:", 0) == 0)
            return line;
    }

    return {};
}
} // namespace

int runMemoryThreadBenchmark()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr double seconds = 5.0;

    // With a Repeater placed the transport stays stopped: no block runs, so nothing records.
    for (auto [instances, repeaters] : { std::pair{ 1, 0 }, std::pair{ 4, 0 }, std::pair{ 1, 1 } })
    {
        std::vector<std::unique_ptr<AudioPluginAudioProcessor>> processors;
        for (int i = 0; i < instances; ++i)
        {
            processors.push_back (std::make_unique<AudioPluginAudioProcessor>());
            processors.back()->setRateAndBufferSizeDetails (48000.0, 512);
            processors.back()->prepareToPlay (48000.0, 512);
        }

        for (int i = 0; i < repeaters; ++i)
            processors.front()->addEffectSlot (AudioPluginAudioProcessor::Repeater, i + 1);

        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        const auto [before, threads] = backgroundThreadSwitches();
        std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
        const auto after = backgroundThreadSwitches().first;

        std::printf ("%d prepared instance(s), %d Repeater(s) placed, not recording: %.1f wake-ups/s of the %d "
                     "thread(s) besides the main one\n",
                     instances, repeaters, (double) (after - before) / seconds, threads);
    }

    return 0;
}

int runRecordPagesBenchmark()
{
    constexpr int rate = 48000;
    constexpr int samples = 360 * rate;
    constexpr int regions = 60;

    for (const auto emulateAlways : { true, false })
    {
        LazyZeroBuffer buffer;
        if (! buffer.allocate (2, samples))
            return 1;

        auto* start = buffer.getWritePointer (0);
        const auto flags = mappingFlags (start);
        const auto optedOut = flags.find (" nh") != std::string::npos;
        if (emulateAlways && ! optedOut)
            madvise (start, (size_t) (buffer.getWritePointer (1) - start) * 2 * sizeof (float), MADV_HUGEPAGE);

        const auto residentBefore = measurements::residentMegabytes();
        buffer.commit (0, rate);
        const auto committed = measurements::residentMegabytes() - residentBefore;

        // One write into each of 60 regions more than 2 MB apart (so that no two share a huge
        // page), none committed before.
        std::vector<double> microseconds;
        for (int r = 0; r < regions; ++r)
        {
            auto* sample =
                buffer.getWritePointer (r % 2) + rate + (juce::int64) (r / 2) * (samples - rate) / (regions / 2);
            // CPU time of this thread, so that time spent waiting for a core on a busy machine is not counted.
            const auto before = measurements::threadCpuSeconds();
            *sample = 1.0f;
            microseconds.push_back (1.0e6 * (measurements::threadCpuSeconds() - before));
        }

        std::sort (microseconds.begin(), microseconds.end());
        std::printf ("%s%s: first write median %.1f us, longest %.1f us; one second committed ahead holds %.2f MB "
                     "(stereo, %.2f MB of samples)\n",
                     emulateAlways ? "huge pages on for every mapping (emulated)" : "this system's own setting",
                     optedOut ? ", mapping opted out" : "", microseconds[regions / 2], microseconds.back(), committed,
                     2.0 * rate * sizeof (float) / (1024.0 * 1024.0));
    }

    return 0;
}
