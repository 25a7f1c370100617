#include "EngineTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace engine_testing;

namespace
{
using namespace std::chrono_literals;

/** Keeps the message thread inside the parameter state's first flush of a changed value for a
    while, and notes whether the processor was destroyed meanwhile. */
class FlushHold final : public juce::ValueTree::Listener
{
public:
    std::atomic<bool> entered{ false }, processorDestroyed{ false }, destroyedWhileFlushing{ false };

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
    {
        if (entered.exchange (true))
            return;

        std::this_thread::sleep_for (50ms);
        destroyedWhileFlushing = processorDestroyed.load();
    }
};

/** Sets every parameter of the processor to a new value, so that its parameter state's next flush
    has all of them to write. */
void changeEveryParameter (Processor& processor, float normalised)
{
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (normalised);
}
} // namespace

// A host may release an instance on a thread of its own while the message thread runs the
// parameter state's timer: the flush it is in must end before anything of the processor goes.
TEST (ProcessorOffTheMessageThread, IsDestroyedOnlyOnceATimerCallbackOfItsHasEnded)
{
    FlushHold hold;
    auto processor = std::make_unique<Processor>();
    processor->apvts.state.addListener (&hold);
    set (*processor, "dryLeakage", 0.7f);

    std::atomic<bool> done{ false };
    std::thread host (
        [&]
        {
            while (! hold.entered)
                std::this_thread::sleep_for (1ms);

            processor.reset();
            hold.processorDestroyed = true;
            done = true;
        });

    const auto finished = testing_helpers::waitFor ([&] { return done.load(); }, 5000);
    host.join();
    ASSERT_TRUE (finished);
    EXPECT_FALSE (hold.destroyedWhileFlushing) << "the processor was destroyed while its parameter state was flushing";
}

// Instances built and destroyed on several threads at once while the message loop runs: the
// parameter state starts its timer before it has filled its parameter table, and each instance's
// timers fire at 50 Hz while it has changed values to flush. ThreadSanitizer reports any callback
// that overlaps a construction or a destruction.
TEST (ProcessorOffTheMessageThread, InstancesBuiltAndDestroyedOnHostThreadsWhileTimersRun)
{
    constexpr int threads = 4, instancesPerThread = 4;
    std::atomic<int> finished{ 0 };
    std::vector<std::thread> hosts;

    for (int t = 0; t < threads; ++t)
    {
        hosts.emplace_back (
            [&, t]
            {
                juce::Random random (t);

                for (int i = 0; i < instancesPerThread; ++i)
                {
                    auto processor = std::make_unique<Processor>();
                    changeEveryParameter (*processor, random.nextFloat());
                    std::this_thread::sleep_for (std::chrono::milliseconds (random.nextInt (40)));
                    changeEveryParameter (*processor, random.nextFloat());
                    std::this_thread::sleep_for (std::chrono::milliseconds (random.nextInt (40)));
                }

                ++finished;
            });
    }

    const auto allFinished = testing_helpers::waitFor ([&] { return finished == threads; }, 120000);

    for (auto& host : hosts)
        host.join();

    EXPECT_TRUE (allFinished);
}
