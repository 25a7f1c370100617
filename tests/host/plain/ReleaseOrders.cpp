// Builds instances of the bundle while another instance is half released, as a plain VST3 host may:
// VST3 leaves it to the host whether an instance's component or its edit controller goes first, and
// how long the other lives on.
//
//   ReleaseOrders <bundle> --keep-controller
//   ReleaseOrders <bundle> --keep-component
//   ReleaseOrders <bundle> --threads N --cycles C
//   ReleaseOrders <bundle> --only-controllers-live [--name-a-channel [--cycles C]]
//
// With --keep-controller, instance A is built, its component released and its controller kept; then
// B is built, processes, and is released, and A's controller last. Building and releasing B each
// take the framework's message manager lock, whose message the plug-in's message thread must
// deliver; B's messages and timers must run meanwhile: the framework's message queue must not grow.
// --keep-component is the mirror order: A's controller goes first. With --threads, N threads each
// build and release C pairs of instances at once, each pair released in an order of its own, the
// halves of one instance apart.
//
// With --only-controllers-live, A and B are built and both their components released: the two
// processors that the controllers keep are all that holds the framework. The messages the framework
// goes on posting meanwhile must not pile up in its queue. With
// --name-a-channel, the host names A's channel through A's controller instead, which has the
// framework post a message to A's processor; then A's controller goes, and with it that processor,
// and C is built, processes and is released, starting a message thread that must not deliver the
// message to the freed processor. All of it C times (once by default), each time from nothing: the
// message reaches the processor before or after its release as the threads happen to run.
//
// The framework must stay while any part of an instance lives, and be gone, its descriptors
// closed, once nothing does. It prints each step and exits 0, or 1 if a check failed; a step that
// has not returned after 30 s is stuck in the plug-in, which nothing can unwind: the program prints
// it and exits 2.
#include "ChannelNaming.h"
#include "Expect.h"
#include "MessageQueueProbe.h"
#include "PlainVst3Host.h"
#include "Timings.h"
#include "Watchdog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace Steinberg;
using plain_host::Clock;
using plain_host::expect;
using plain_host::Milliseconds;
using plain_host::Watchdog;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

enum class Mode
{
    keepController,
    keepComponent,
    threads,
    onlyControllersLive
};

struct Settings
{
    std::string bundle;
    Mode mode = Mode::keepController;
    int threads = 3, cycles = 0; // none: each way's own
    bool nameAChannel = false;
};

Settings readSettings (int argc, char** argv)
{
    Settings settings;
    settings.bundle = argc > 1 ? argv[1] : "";
    const std::pair<const char*, Mode> modes[]{ { "--keep-controller", Mode::keepController },
                                                { "--keep-component", Mode::keepComponent },
                                                { "--only-controllers-live", Mode::onlyControllersLive } };

    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];
        const auto mode =
            std::find_if (std::begin (modes), std::end (modes), [&] (auto& m) { return option == m.first; });

        if (mode != std::end (modes))
        {
            settings.mode = mode->second;
            continue;
        }

        if (option == "--name-a-channel")
        {
            settings.nameAChannel = true;
            continue;
        }

        const auto value = i + 1 < argc ? std::max (1, std::atoi (argv[++i])) : 1;

        if (option == "--threads")
        {
            settings.mode = Mode::threads;
            settings.threads = value;
        }
        else if (option == "--cycles")
        {
            settings.cycles = value;
        }
    }

    return settings;
}

bool expectTheFrameworkGone (const std::set<int>& descriptorsBefore)
{
    return expect (plain_host::openDescriptors().size() == descriptorsBefore.size(),
                   "the framework is gone once nothing of it lives");
}

std::unique_ptr<plain_host::Instance> makeInstance (const plain_host::Module& module)
{
    static const auto state = plain_host::componentStateWithEffects (3);
    return std::make_unique<plain_host::Instance> (module, state, sampleRate, blockSize,
                                                   plain_host::ReleaseOrder::componentFirst);
}

void processSomeBlocks (plain_host::Instance& instance)
{
    std::vector<float> left (blockSize, 0.25f), right (blockSize, -0.25f), outLeft (blockSize), outRight (blockSize);
    float* inputs[]{ left.data(), right.data() };
    float* outputs[]{ outLeft.data(), outRight.data() };

    for (int block = 0; block < 8; ++block)
        instance.process (inputs, outputs, blockSize, {});
}

void releaseFirstHalf (plain_host::Instance& instance, bool keepController)
{
    if (keepController)
        instance.releaseComponent();
    else
        instance.releaseController();
}

int buildWhileAnotherIsHalfReleased (const plain_host::Module& module, bool keepController,
                                     const std::set<int>& descriptorsBefore)
{
    Watchdog watchdog ("building A");
    const std::string kept = keepController ? "A's controller" : "A's component";
    bool passed = true;

    auto a = makeInstance (module);
    const plain_host::MessageQueueProbe queue (descriptorsBefore);
    processSomeBlocks (*a);

    watchdog.begin (keepController ? "releasing A's component" : "releasing A's controller");
    releaseFirstHalf (*a, keepController);
    passed &= expect (plain_host::openDescriptors().size() > descriptorsBefore.size(),
                      "the framework stays while half of A lives");

    watchdog.begin ("building B while " + kept + " lives");
    auto begun = Clock::now();
    auto b = makeInstance (module);
    std::printf ("B built in %.2f ms while %s lived\n", Milliseconds (Clock::now() - begun).count(), kept.c_str());

    watchdog.begin ("B processing");
    processSomeBlocks (*b);

    // B's processor runs a timer, whose messages pile up unless a message thread delivers them.
    watchdog.begin ("watching the framework's message queue");
    passed &= plain_host::expectNoMessagesPileUp (queue, "B lives and only " + kept + " does");

    watchdog.begin ("releasing B's component while " + kept + " lives");
    begun = Clock::now();
    b->releaseComponent();
    std::printf ("B's component released in %.2f ms\n", Milliseconds (Clock::now() - begun).count());

    watchdog.begin ("releasing the rest of A, then B's controller");
    a.reset();
    b.reset();

    passed &= expectTheFrameworkGone (descriptorsBefore);
    return passed ? 0 : 1;
}

/** Releases A's and B's components and keeps their controllers, whose processors are then all that
    holds the framework. Then watches the framework's message queue, or names A's channel, releases
    A's controller and builds C. */
int keepOnlyControllers (const plain_host::Module& module, bool nameAChannel, const std::set<int>& descriptorsBefore)
{
    Watchdog watchdog ("building A and B");
    bool passed = true;
    auto a = makeInstance (module);
    const plain_host::MessageQueueProbe queue (descriptorsBefore);
    auto b = makeInstance (module);
    processSomeBlocks (*a);
    processSomeBlocks (*b);

    watchdog.begin ("releasing A's and B's components");
    a->releaseComponent();
    b->releaseComponent();
    passed &= expect (plain_host::openDescriptors().size() > descriptorsBefore.size(),
                      "the framework stays while only the controllers live");

    if (nameAChannel)
    {
        watchdog.begin ("naming A's channel through A's controller");
        passed &= expect (plain_host::nameChannel (a->getController(), u"Lead vocal"),
                          "A's controller takes its channel's name");

        watchdog.begin ("releasing A's controller, and with it A's processor");
        a->releaseController();

        watchdog.begin ("building C, which starts a message thread, and processing");
        auto c = makeInstance (module);
        processSomeBlocks (*c);

        watchdog.begin ("releasing C");
        c.reset();
    }
    else
    {
        watchdog.begin ("watching the framework's message queue");
        passed &= plain_host::expectNoMessagesPileUp (queue, "only the controllers live");
    }

    watchdog.begin ("releasing the controllers");
    a.reset();
    b.reset();

    passed &= expectTheFrameworkGone (descriptorsBefore);
    return passed ? 0 : 1;
}

/** Each thread builds two instances, releases one of A's halves, then the rest in a random order,
    so that the threads' instances go and come in every order around each other's. */
int buildAndReleaseOnThreadsAtOnce (const plain_host::Module& module, const Settings& settings,
                                    const std::set<int>& descriptorsBefore)
{
    Watchdog watchdog ("the threads' cycles");
    std::atomic<long> cyclesDone{ 0 };
    std::exception_ptr failure;
    std::mutex failureLock;
    std::vector<std::thread> threads;

    for (int t = 0; t < settings.threads; ++t)
        threads.emplace_back (
            [&, seed = (unsigned) t + 1]
            {
                std::mt19937 random (seed);

                try
                {
                    for (int cycle = 0; cycle < (settings.cycles > 0 ? settings.cycles : 200); ++cycle)
                    {
                        auto a = makeInstance (module);
                        releaseFirstHalf (*a, random() % 2 == 0);
                        auto b = makeInstance (module);

                        if (random() % 2 == 0)
                            std::swap (a, b);

                        a.reset();
                        b.reset();

                        if (++cyclesDone % 20 == 0)
                            watchdog.begin ("the threads' cycles, " + std::to_string (cyclesDone.load()) + " done");
                    }
                }
                catch (...)
                {
                    const std::scoped_lock held (failureLock);
                    failure = std::current_exception();
                }
            });

    for (auto& thread : threads)
        thread.join();

    if (failure != nullptr)
        std::rethrow_exception (failure);

    std::printf ("%ld cycles on %d threads\n", cyclesDone.load(), settings.threads);
    return expectTheFrameworkGone (descriptorsBefore) ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Line by line: a crash in the plug-in still leaves the steps it got through.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    const auto settings = readSettings (argc, argv);

    if (settings.bundle.empty())
    {
        std::fprintf (stderr, "usage: ReleaseOrders <bundle> [--keep-controller | --keep-component | "
                              "--threads N --cycles C | --only-controllers-live [--name-a-channel [--cycles C]]]\n");
        return 1;
    }

    try
    {
        const plain_host::Module module (settings.bundle);
        const auto descriptorsBefore = plain_host::openDescriptors();

        switch (settings.mode)
        {
            case Mode::threads: return buildAndReleaseOnThreadsAtOnce (module, settings, descriptorsBefore);
            case Mode::onlyControllersLive:
            {
                const auto cycles = settings.nameAChannel ? std::max (1, settings.cycles) : 1;

                for (int cycle = 0; cycle < cycles; ++cycle)
                    if (keepOnlyControllers (module, settings.nameAChannel, descriptorsBefore) != 0)
                        return 1;

                return 0;
            }
            case Mode::keepController:
            case Mode::keepComponent: break;
        }

        return buildWhileAnotherIsHalfReleased (module, settings.mode == Mode::keepController, descriptorsBefore);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "%s\n", e.what());
        return 1;
    }
}
