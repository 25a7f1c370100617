/*
 * Tests a thread that calls trimMemory on each registered client in rounds: it starts with its
 * first client and is joined when its last one leaves. It then checks that a RepeaterEffect keeps
 * the shared thread alive only while it is both prepared and placed, and that its
 * commitMemoryAhead is true only after fresh recording. Finally it checks that the plugin
 * processor's workspace starts and stops the thread as Repeater slots are added, removed,
 * restored, reset or prepared again. The shared copy comes through SharedResourcePointer, so every
 * holder in a test sees the same instance.
 */
#include "effects/RepeaterEffect.h"
#include "platform/MemoryTrimThread.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
/** Counts the rounds that serve it and tells a waiting test of each one. */
struct CountingClient final : MemoryTrimThread::Client
{
    explicit CountingClient (bool recordsToUse) : records (recordsToUse) {}

    bool trimMemory() override
    {
        ++calls;
        // The count rises before the signal, so a woken waiter sees it. Several signals between
        // waits merge into one, which is why waitForCalls loops on the count.
        served.signal();
        return records;
    }

    /** Waits, within a generous limit, until the thread has served this client n more times. */
    bool waitForCalls (int n)
    {
        // Counted from now, so rounds already served do not satisfy the wait.
        const auto target = calls.load() + n;
        while (calls.load() < target)
            if (! served.wait (10000))
                return false;
        return true;
    }

    const bool records;
    std::atomic<int> calls{ 0 };
    juce::WaitableEvent served;
};
} // namespace

TEST (MemoryTrimThread, RunsOnlyWhileItHasClientsAndNeverCallsOneRemoved)
{
    MemoryTrimThread thread;
    CountingClient idle (false), recording (true);
    EXPECT_FALSE (thread.isRunning()) << "no thread before the first client";

    thread.addClient (idle);
    thread.addClient (recording);
    EXPECT_TRUE (thread.isRunning());
    ASSERT_TRUE (recording.waitForCalls (2));
    ASSERT_TRUE (idle.waitForCalls (1)) << "each round serves every client";

    thread.removeClient (idle);
    // Sampled right after removal: three more rounds for the other client must leave it unchanged.
    const auto callsWhenRemoved = idle.calls.load();
    ASSERT_TRUE (recording.waitForCalls (3));
    EXPECT_EQ (idle.calls.load(), callsWhenRemoved);

    thread.removeClient (recording);
    // The thread is joined by the time removeClient returns, not later.
    EXPECT_FALSE (thread.isRunning()) << "joined with its last client";

    thread.addClient (idle);
    EXPECT_TRUE (thread.isRunning()) << "and started again with a new one";
    EXPECT_TRUE (idle.waitForCalls (1));
    thread.removeClient (idle);
    EXPECT_FALSE (thread.isRunning());
}

TEST (MemoryTrimThread, LivesWhileAPlacedRepeaterHoldsARecordBufferAndHearsOnlyOneThatRecords)
{
    // Holding the pointer for the whole test keeps the one instance alive, so every isRunning
    // check reads the object the Repeaters use.
    const juce::SharedResourcePointer<MemoryTrimThread> shared;

    {
        RepeaterEffect placed, unplaced;
        placed.setPlaced (true);
        EXPECT_FALSE (shared->isRunning()) << "a Repeater that was never prepared needs no thread";

        for (auto* repeater : { &placed, &unplaced })
        {
            repeater->prepare (48000.0, 512, 2);
            repeater->setTriggerInterval (4800);
            repeater->setRepeatLength (480);
            repeater->setPlaying (true);
        }

        // Only once prepared does the placed Repeater need the thread.
        ASSERT_TRUE (shared->isRunning());

        // Only a Repeater the engine runs records: the other tells the thread that it may sleep.
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        placed.process (block);
        EXPECT_TRUE (placed.commitMemoryAhead());
        // The unplaced one was never processed, so it has recorded nothing.
        EXPECT_FALSE (unplaced.commitMemoryAhead());
        EXPECT_FALSE (placed.commitMemoryAhead()) << "nothing recorded since the last look";

        placed.setPlaying (false);
        placed.process (block);
        EXPECT_FALSE (placed.commitMemoryAhead()) << "stopped";

        // Unplacing alone is enough to join, although the Repeater stays prepared.
        placed.setPlaced (false);
        EXPECT_FALSE (shared->isRunning()) << "joined when no placed Repeater is left";

        placed.setPlaced (true);
        EXPECT_TRUE (shared->isRunning());
    }

    EXPECT_FALSE (shared->isRunning()) << "joined when the last Repeater is gone";
}

TEST (MemoryTrimThread, RunsOnlyWhileTheWorkspaceHoldsARepeater)
{
    using Processor = AudioPluginAudioProcessor;
    const juce::SharedResourcePointer<MemoryTrimThread> shared;

    const auto prepared = []
    {
        auto processor = std::make_unique<Processor>();
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        return processor;
    };

    juce::MemoryBlock withRepeater;
    {
        const auto processor = prepared();
        EXPECT_FALSE (shared->isRunning()) << "prepared, nothing placed";

        processor->addEffectSlot (Processor::Delay, 1);
        EXPECT_FALSE (shared->isRunning()) << "no Repeater placed";

        const auto slot = processor->addEffectSlot (Processor::Repeater, 2);
        EXPECT_TRUE (shared->isRunning()) << "a Repeater placed";
        // Saved while the Repeater is placed and restored twice below.
        processor->getStateInformation (withRepeater);

        processor->removeEffectSlot (Processor::Repeater, slot);
        EXPECT_FALSE (shared->isRunning()) << "the Repeater removed";
    }

    const auto processor = prepared();
    processor->setStateInformation (withRepeater.getData(), (int) withRepeater.getSize());
    EXPECT_TRUE (shared->isRunning()) << "a restored state places a Repeater";

    processor->resetAll();
    EXPECT_FALSE (shared->isRunning()) << "a reset empties the workspace";

    processor->setStateInformation (withRepeater.getData(), (int) withRepeater.getSize());
    processor->releaseResources();
    // Preparing again at other settings must start the thread again for the restored Repeater.
    processor->prepareToPlay (44100.0, 256);
    EXPECT_TRUE (shared->isRunning()) << "prepared again with a Repeater placed";
}
