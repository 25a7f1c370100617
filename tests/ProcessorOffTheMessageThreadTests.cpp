#include "AllocationCounter.h"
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

/** Pauses a host thread for a while where it calls pauseHere(), and posts the message thread a
    message during the pause: notes whether the message thread delivered it before the pause ended. */
class MessageDuringPause
{
public:
    /** On the host thread. */
    void pauseHere()
    {
        paused = true;
        std::this_thread::sleep_for (200ms);
        paused = false;
    }

    /** On the message thread: waits for the pause, posts the message and runs the loop until it is
        delivered. False when the host thread never paused or the message never came. */
    bool postDuringPause()
    {
        if (! testing_helpers::spinUntil ([this] { return paused.load(); }))
            return false;

        juce::MessageManager::callAsync (
            [this]
            {
                deliveredDuringPause = paused.load();
                delivered = true;
            });

        return testing_helpers::waitFor ([this] { return delivered.load(); }, 5000);
    }

    std::atomic<bool> deliveredDuringPause{ false };

private:
    std::atomic<bool> paused{ false }, delivered{ false };
};

/** Pauses the thread that releases it: held by the processor's parameter state, it is released as
    the processor's members are destroyed, after the destructor's body. */
class PauseOnRelease final : public juce::ReferenceCountedObject
{
public:
    explicit PauseOnRelease (MessageDuringPause& pauseToUse) : pause (pauseToUse) {}
    ~PauseOnRelease() override { pause.pauseHere(); }

private:
    MessageDuringPause& pause;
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

// The parameter state starts its timer before it has filled its parameter table: no message may be
// delivered while a host thread is in the middle of building a processor.
TEST (ProcessorOffTheMessageThread, DeliversNoMessageWhileAHostThreadBuildsIt)
{
    if (! ScopedAllocationHook::isAvailable())
        GTEST_SKIP() << "sanitised build: the allocation hook that pauses the construction is not there";

    MessageDuringPause pause;
    std::unique_ptr<Processor> processor;

    std::thread host (
        [&]
        {
            // Far into the construction: the parameter state is built, its parameters are being made.
            int allocations = 0;
            const ScopedAllocationHook pauseMidway (
                [&]
                {
                    if (++allocations == 2000)
                        pause.pauseHere();
                });

            processor = std::make_unique<Processor>();
        });

    const auto posted = pause.postDuringPause();
    host.join();
    ASSERT_TRUE (posted);
    EXPECT_FALSE (pause.deliveredDuringPause) << "a message was delivered while the processor was half built";
}

// Members and bases go after the destructor's body, the parameter state's timer among them: no
// message may be delivered until the last of them has gone.
TEST (ProcessorOffTheMessageThread, DeliversNoMessageUntilAHostThreadHasDestroyedItsLastMember)
{
    MessageDuringPause pause;
    auto processor = std::make_unique<Processor>();
    processor->apvts.state.setProperty ("pauseOnRelease", juce::var (new PauseOnRelease (pause)), nullptr);

    std::thread host ([&] { processor.reset(); });

    const auto posted = pause.postDuringPause();
    host.join();
    ASSERT_TRUE (posted);
    EXPECT_FALSE (pause.deliveredDuringPause) << "a message was delivered while the processor's members were being destroyed";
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
