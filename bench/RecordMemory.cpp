// The record buffers' memory: how often the background thread wakes, what the first write into a
// fresh region of a record buffer costs, and what page faults a take brings to the audio thread.

#include "RecordMemory.h"

#include "Measurements.h"
#include "platform/LazyZeroBuffer.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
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

/** A host's transport, started and stopped from outside the blocks. */
struct Transport final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing.load());
        info.setBpm (120.0);
        return info;
    }

    std::atomic<bool> playing{ false };
};

long minorFaultsOfThisThread()
{
    rusage usage{};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

constexpr double takeRate = 48000.0;
constexpr int takeBlock = 512;

/** Plays blocks of silence at real-time pace on the calling thread for the given time, and counts
    each block's minor faults; blocksDone counts the blocks as they finish. */
std::vector<long> playAtPace (AudioPluginAudioProcessor& processor, double seconds,
                              std::atomic<int>* blocksDone = nullptr)
{
    const auto blocks = (int) (seconds * takeRate / takeBlock);
    const std::chrono::duration<double> period (takeBlock / takeRate);
    juce::AudioBuffer<float> buffer (2, takeBlock);
    juce::MidiBuffer midi;
    std::vector<long> faults ((size_t) blocks);
    auto due = std::chrono::steady_clock::now();

    for (auto& blockFaults : faults)
    {
        buffer.clear();
        const auto before = minorFaultsOfThisThread();
        processor.processBlock (buffer, midi);
        blockFaults = minorFaultsOfThisThread() - before;

        if (blocksDone != nullptr)
            ++*blocksDone;

        due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
        std::this_thread::sleep_until (due);
    }

    return faults;
}

double millisecondsOf (const std::function<void()>& action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

/** Faults in the first and the second half second of the blocks counted. */
std::pair<long, long> halfSeconds (const std::vector<long>& faults)
{
    const auto half = (int) (takeRate / 2 / takeBlock);
    const auto sum = [&] (int from)
    {
        long total = 0;
        for (auto i = from; i < juce::jmin (from + half, (int) faults.size()); ++i)
            total += faults[(size_t) i];
        return total;
    };

    return { sum (0), sum (half) };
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

int runFirstTakeBenchmark()
{
    using Processor = AudioPluginAudioProcessor;
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr int runs = 5;

    const auto prepared = [] (Transport& transport)
    {
        auto processor = std::make_unique<Processor>();
        processor->setRateAndBufferSizeDetails (takeRate, takeBlock);
        processor->prepareToPlay (takeRate, takeBlock);
        processor->setPlayHead (&transport);
        return processor;
    };

    // A take before the measured ones maps the code and the stack that the blocks use.
    {
        Transport transport;
        auto processor = prepared (transport);
        processor->addEffectSlot (Processor::Repeater, 1);
        transport.playing = true;
        playAtPace (*processor, 0.2);
        processor->setPlayHead (nullptr);
    }

    std::printf ("Minor page faults of the thread running the blocks (48 kHz stereo, blocks of 512 at real-time "
                 "pace)\nin the first and the second half second of the take; %d runs, each in a fresh instance\n",
                 runs);

    // Each case sets up an instance and returns the faults of its take's blocks from the first of the
    // take on, and how long its placing or preparing took on the calling thread.
    struct Case
    {
        const char* name;
        std::function<std::pair<std::vector<long>, double> (Processor&, Transport&)> run;
    };

    const Case cases[] = {
        { "placed, transport started 10 ms later",
          [] (Processor& processor, Transport& transport)
          {
              const auto ms = millisecondsOf ([&] { processor.addEffectSlot (Processor::Repeater, 1); });
              std::this_thread::sleep_for (std::chrono::milliseconds (10));
              transport.playing = true;
              return std::pair{ playAtPace (processor, 1.0), ms };
          } },
        { "placed while the transport plays",
          [] (Processor& processor, Transport& transport)
          {
              transport.playing = true;
              std::atomic<int> blocksDone{ 0 };
              int placedAt = 0;
              double ms = 0.0;
              std::thread messageThread (
                  [&]
                  {
                      std::this_thread::sleep_for (std::chrono::milliseconds (100));
                      placedAt = blocksDone.load();
                      ms = millisecondsOf ([&] { processor.addEffectSlot (Processor::Repeater, 1); });
                  });
              auto faults = playAtPace (processor, 1.2, &blocksDone);
              messageThread.join();
              faults.erase (faults.begin(), faults.begin() + placedAt);
              return std::pair{ faults, ms };
          } },
        { "prepared again, played at once",
          [] (Processor& processor, Transport& transport)
          {
              processor.addEffectSlot (Processor::Repeater, 1);
              processor.releaseResources();
              const auto ms = millisecondsOf ([&] { processor.prepareToPlay (takeRate, takeBlock); });
              transport.playing = true;
              return std::pair{ playAtPace (processor, 1.0), ms };
          } },
        { "a later take, after 1 s played and 1 s stopped",
          [] (Processor& processor, Transport& transport)
          {
              processor.addEffectSlot (Processor::Repeater, 1);
              transport.playing = true;
              playAtPace (processor, 1.0);
              transport.playing = false;
              playAtPace (processor, 1.0);
              transport.playing = true;
              return std::pair{ playAtPace (processor, 1.0), 0.0 };
          } },
    };

    for (const auto& c : cases)
    {
        std::printf ("  %-46s", c.name);
        std::vector<double> milliseconds;

        for (int run = 0; run < runs; ++run)
        {
            Transport transport;
            auto processor = prepared (transport);
            const auto [faults, ms] = c.run (*processor, transport);
            const auto [first, second] = halfSeconds (faults);
            std::printf (" %3ld+%-3ld", first, second);
            milliseconds.push_back (ms);
            processor->setPlayHead (nullptr);
        }

        std::sort (milliseconds.begin(), milliseconds.end());
        if (milliseconds.back() > 0.0)
            std::printf ("  (placing or preparing: median %.2f ms)", milliseconds[runs / 2]);
        std::printf ("\n");
    }

    return 0;
}
