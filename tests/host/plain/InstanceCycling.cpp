// Cycles instances of the bundle as a plain VST3 host does: its main thread creates, restores,
// activates, deactivates and releases them, never opening an editor, while its audio thread
// processes every live instance at real-time pace with parameter changes in each block. A number
// of instances live at once, each for a random 0 to 100 ms of processing, and are replaced one at
// a time. The component is released before the edit controller, or after it with
// --controller-first.
//
//   InstanceCycling <bundle> [--seconds S] [--cycles C] [--instances N] [--changes K] [--controller-first]
//
// Prints the cycles run and what a create and a release cost. Exits 0 after S seconds or C cycles,
// whichever comes first (30 s where neither is given); a crash ends it by its signal, and a main
// thread that completes no cycle for 30 s ends it with 2.
#include "PlainVst3Host.h"
#include "Timings.h"
#include "Watchdog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

namespace
{
using plain_host::Clock;
using plain_host::Milliseconds;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Settings
{
    std::string bundle;
    int seconds = 0, cycles = 0; // none: no limit of that kind
    int instances = 16;
    int changesPerBlock = 8;
    plain_host::ReleaseOrder releaseOrder = plain_host::ReleaseOrder::componentFirst;
};

Settings readSettings (int argc, char** argv)
{
    Settings settings;
    settings.bundle = argc > 1 ? argv[1] : "";

    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];

        if (option == "--controller-first")
        {
            settings.releaseOrder = plain_host::ReleaseOrder::controllerFirst;
            continue;
        }

        const auto value = i + 1 < argc ? std::atoi (argv[++i]) : 0;

        if (option == "--seconds")
            settings.seconds = value;
        else if (option == "--cycles")
            settings.cycles = value;
        else if (option == "--instances")
            settings.instances = std::max (1, value);
        else if (option == "--changes")
            settings.changesPerBlock = std::clamp (value, 0, plain_host::maxChangesPerBlock);
    }

    return settings;
}

/** The live instances: the main thread replaces them, the audio thread processes them. */
struct Rack
{
    std::mutex lock;
    std::vector<std::unique_ptr<plain_host::Instance>> slots;
};

/** Processes every live instance once a block period until told to stop. */
class AudioThread
{
public:
    AudioThread (Rack& rackToUse, int changesPerBlockToUse)
        : rack (rackToUse), changesPerBlock (changesPerBlockToUse), thread ([this] { run(); })
    {
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        std::vector<float> left (blockSize), right (blockSize), outLeft (blockSize), outRight (blockSize);
        float* inputs[]{ left.data(), right.data() };
        float* outputs[]{ outLeft.data(), outRight.data() };
        std::mt19937 random (1);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<plain_host::ParameterChange> changes ((size_t) changesPerBlock);
        const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));

        for (auto next = Clock::now(); running; next += period)
        {
            std::generate (left.begin(), left.end(), [&] { return noise (random); });
            right = left;

            // Held one instance at a time, so that the main thread gets in between even where
            // processing falls behind real time, as it does under a sanitiser.
            for (size_t slot = 0;; ++slot)
            {
                const std::scoped_lock held (rack.lock);

                if (slot >= rack.slots.size())
                    break;

                auto& instance = rack.slots[slot];

                if (instance == nullptr || instance->getParameterIds().empty())
                    continue;

                const auto& ids = instance->getParameterIds();

                for (auto& change : changes)
                    change = { ids[random() % ids.size()], (random() % 1000) / 999.0 };

                instance->process (inputs, outputs, blockSize, changes);
            }

            std::this_thread::sleep_until (next + period);
        }
    }

    Rack& rack;
    const int changesPerBlock;
    std::atomic<bool> running{ true };
    std::thread thread;
};
} // namespace

int main (int argc, char** argv)
{
    const auto settings = readSettings (argc, argv);

    if (settings.bundle.empty())
    {
        std::fprintf (stderr, "usage: InstanceCycling <bundle> [--seconds S] [--cycles C] [--instances N] "
                              "[--changes K] [--controller-first]\n");
        return 1;
    }

    try
    {
        const plain_host::Module module (settings.bundle);
        const auto state = plain_host::componentStateWithEffects (10);
        Rack rack;
        rack.slots.resize ((size_t) settings.instances);
        std::vector<Clock::time_point> stopAt (rack.slots.size());
        std::mt19937 random (2);
        plain_host::Costs costs;
        long cycles = 0;

        // A host's thread stuck in the plug-in never comes back: the process ends with 2.
        const auto cycling = "creating and releasing instances";
        plain_host::Watchdog watchdog (cycling);
        AudioThread audio (rack, settings.changesPerBlock);
        const auto seconds = settings.seconds > 0 || settings.cycles > 0 ? settings.seconds : 30;
        const auto end = Clock::now() + std::chrono::seconds (seconds);
        const auto done = [&]
        { return (settings.cycles > 0 && cycles >= settings.cycles) || (seconds > 0 && Clock::now() >= end); };

        const auto replace = [&] (size_t slot)
        {
            std::unique_ptr<plain_host::Instance> old;

            {
                const std::scoped_lock held (rack.lock);
                std::swap (old, rack.slots[slot]);
            }

            if (old != nullptr)
            {
                const auto start = Clock::now();
                old.reset();
                costs.release.push_back (Milliseconds (Clock::now() - start).count());
                ++cycles;
            }

            const auto start = Clock::now();
            auto fresh = std::make_unique<plain_host::Instance> (module, state, sampleRate, blockSize,
                                                                 settings.releaseOrder);
            costs.create.push_back (Milliseconds (Clock::now() - start).count());
            stopAt[slot] = Clock::now() + std::chrono::milliseconds (random() % 101);

            const std::scoped_lock held (rack.lock);
            rack.slots[slot] = std::move (fresh);
            watchdog.begin (cycling);
        };

        for (size_t slot = 0; slot < rack.slots.size(); ++slot)
            replace (slot);

        while (! done())
        {
            const auto next = (size_t) (std::min_element (stopAt.begin(), stopAt.end()) - stopAt.begin());
            std::this_thread::sleep_until (stopAt[next]);
            replace (next);
        }

        const std::scoped_lock held (rack.lock);
        rack.slots.clear();
        std::printf ("%ld cycles of %d instances, the %s released last, no failure\n", cycles, settings.instances,
                     settings.releaseOrder == plain_host::ReleaseOrder::componentFirst ? "controller" : "component");
        costs.print();
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "%s\n", e.what());
        return 1;
    }

    return 0;
}
