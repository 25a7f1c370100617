// No initialiser is held in this program's main: the framework lives exactly as long as the tests'
// own initialisers and processors.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
bool frameworkExists()
{
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

/** Runs each body on a thread of its own, the threads released together so that they overlap. */
void runAtOnce (const std::vector<std::function<void()>>& bodies)
{
    std::atomic<size_t> waiting{ bodies.size() };
    std::vector<std::thread> threads;

    for (const auto& body : bodies)
        threads.emplace_back (
            [&waiting, &body]
            {
                --waiting;

                while (waiting.load() > 0)
                    std::this_thread::yield();

                body();
            });

    for (auto& thread : threads)
        thread.join();
}

void onEightThreadsAtOnce (const std::function<void()>& body)
{
    runAtOnce (std::vector<std::function<void()>> (8, body));
}
} // namespace

// A host builds and releases instances on several threads at once, and the VST3 wrapper takes an
// initialiser in each. Counted wrong, the framework shuts down under live instances, or never.
TEST (FrameworkInitialiser, CountsEveryInitialiserOfThreadsTakingThemAtOnce)
{
    auto heldThroughout = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

    onEightThreadsAtOnce (
        []
        {
            for (int i = 0; i < 20000; ++i)
                const juce::ScopedJuceInitialiser_GUI taken;
        });

    EXPECT_TRUE (frameworkExists()) << "shut down while an initialiser was still held";
    heldThroughout.reset();
    EXPECT_FALSE (frameworkExists()) << "still there after the last initialiser went";
}

// With none held throughout, the threads' initialisers start and end the framework over and over:
// none may return before the framework is whole, nor see a shutdown under way.
TEST (FrameworkInitialiser, IsWholeForEveryThreadHoldingOneWhileOthersStartAndEndIt)
{
    std::atomic<int> heldWithoutAFramework{ 0 };

    onEightThreadsAtOnce (
        [&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                const juce::ScopedJuceInitialiser_GUI taken;

                if (! frameworkExists())
                    ++heldWithoutAFramework;
            }
        });

    EXPECT_EQ (heldWithoutAFramework.load(), 0);
    EXPECT_FALSE (frameworkExists());
}

// The VST3 wrapper's edit controller holds no initialiser, so a processor it destroys may be the
// last thing of the plug-in still alive.
TEST (FrameworkInitialiser, StaysWhileAProcessorLivesAndGoesWithIt)
{
    auto initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    initialiser.reset();
    EXPECT_TRUE (frameworkExists()) << "shut down under a live processor";

    processor.reset();
    EXPECT_FALSE (frameworkExists());
}

// As when a host releases an instance's component on one thread and its edit controller, with the
// processor, on another: whichever goes last shuts the framework down, after the processor is gone.
// ThreadSanitizer reports a processor destroyed during a shutdown.
TEST (FrameworkInitialiser, ShutsDownOnlyOnceAProcessorDestroyedOnAnotherThreadIsGone)
{
    for (int round = 0; round < 20; ++round)
    {
        auto initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        auto processor = std::make_unique<AudioPluginAudioProcessor>();
        // The component's release and the controller's, on threads of their own.
        runAtOnce ({ [&] { initialiser.reset(); }, [&] { processor.reset(); } });

        ASSERT_FALSE (frameworkExists()) << "round " << round;
    }
}

// A processor destroyed on a thread that is not the message thread holds message delivery off while
// it goes, and must let go before its initialiser shuts the framework down: let go after, it would
// unlock a mutex of the message queue that the shutdown freed. A shutdown deletes the framework's
// DeletedAtShutdown objects first, so one of them sees whether the hold is still held.
TEST (FrameworkInitialiser, LetsDeliveryGoBeforeAProcessorDestroyedOnAnotherThreadShutsTheFrameworkDown)
{
    struct ShutdownWitness final : juce::DeletedAtShutdown
    {
        explicit ShutdownWitness (std::atomic<int>& heldToSet) : held (heldToSet) {}
        ~ShutdownWitness() override { held = juce::MessageManager::existsAndIsLockedByCurrentThread() ? 1 : 0; }
        std::atomic<int>& held;
    };

    std::atomic<int> heldAtShutdown{ -1 };
    auto processor = std::make_unique<AudioPluginAudioProcessor>(); // this thread becomes the message thread
    new ShutdownWitness (heldAtShutdown);
    std::thread ([&] { processor.reset(); }).join();

    EXPECT_EQ (heldAtShutdown.load(), 0) << "-1: no shutdown; 1: shut down while delivery was still held off";
    EXPECT_FALSE (frameworkExists());
}
