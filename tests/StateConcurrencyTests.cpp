#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "StateTestSupport.h"
#include "effects/FilterEffect.h"
#include "platform/MemoryTrimThread.h"
#include "processor/PresetFormat.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using namespace state_testing;

namespace
{
using Type = Processor::EffectType;

/** Renders blocks of noise on its own thread for as long as it lives. */
class AudioThread final
{
public:
    AudioThread (Processor& processorToRun, int blockSize)
        : processor (processorToRun), thread ([this, blockSize] { run (blockSize); })
    {
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    /** True once the given number of blocks has completed after the call; false when they have
        not within seconds, which means the audio thread waits on something. */
    bool completesBlocks (int count = 2) const
    {
        const auto target = completed.load() + count;
        return testing_helpers::spinUntil ([&] { return completed.load() >= target; });
    }

    bool allFinite() const { return finite.load(); }

private:
    void run (int blockSize)
    {
        const auto noise = testing_helpers::makeNoise (blockSize, 2, 3);
        auto block = noise;

        while (running.load())
        {
            block.makeCopyOf (noise, true);
            engine_testing::process (processor, block);

            if (! testing_helpers::allFinite (block))
                finite = false;

            ++completed;
        }
    }

    Processor& processor;
    std::atomic<bool> running{ true }, finite{ true };
    std::atomic<int> completed{ 0 };
    std::thread thread;
};

/** A client of the Repeaters' record buffers' thread whose round the test can hold: while it is
    held, placing or removing a client, and so starting or stopping the thread, waits for it. */
class HeldRound final : private MemoryTrimThread::Client
{
public:
    HeldRound() { trimThread->addClient (*this); }

    ~HeldRound() override
    {
        release();
        trimThread->removeClient (*this);
    }

    /** Holds the thread's next round; true once the thread is in it. */
    bool holdNextRound()
    {
        std::unique_lock lock (mutex);
        holding = true;
        entered = false;
        return changed.wait_for (lock, std::chrono::milliseconds (testing_helpers::arrivalDeadlineMs),
                                 [this] { return entered; });
    }

    /** True once a call that adds or removes a client waits for the held round; false if none
        comes to it in time. */
    bool waitForACallToWait() const
    {
        return testing_helpers::spinUntil ([this] { return trimThread->getNumCallsWaitingForRound() > 0; },
                                           testing_helpers::arrivalDeadlineMs);
    }

    void release()
    {
        {
            const std::lock_guard lock (mutex);
            holding = false;
        }

        changed.notify_all();
    }

private:
    bool trimMemory() override
    {
        std::unique_lock lock (mutex);

        if (holding)
        {
            entered = true;
            changed.notify_all();
            // Bounded, so that a test that never releases it cannot hang the thread for good; longer
            // than all that a test waits for while it holds the round.
            changed.wait_for (lock, std::chrono::minutes (1), [this] { return ! holding; });
        }

        return false;
    }

    juce::SharedResourcePointer<MemoryTrimThread> trimThread;
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, entered = false;
};

/** One of two states that share a Filter slot but differ in its settings, in the second slot and
    in the Dry Leak: a block or a save that pairs one state's Filter settings with the other's
    second slot is a mix. */
struct Sound
{
    Type second;
    float filterType, cutoff, dryLeakage;
};

const Sound sounds[]{ { Type::Delay, 0.0f, 300.0f, 0.5f }, { Type::Reverb, 2.0f, 5000.0f, 0.25f } };

/** Sets the processor to the sound and returns it as a chunk; also saved as preset "sound0" or "sound1".
    No slot reaches the listening point, so a block lets through the Dry Leak's share of its input. */
juce::MemoryBlock makeSound (Processor& processor, int sound)
{
    processor.resetAll();

    // The Phasor is set up afresh by every preset load.
    for (auto [type, instanceId] : { std::pair{ Type::Filter, 1 }, { sounds[sound].second, 2 }, { Type::Phasor, 3 } })
        engine_testing::setSlot (processor, type, processor.addEffectSlot (type, instanceId), "coverage", 0.0f);

    engine_testing::setSlot (processor, Type::Filter, 0, "type", sounds[sound].filterType);
    engine_testing::setSlot (processor, Type::Filter, 0, "cutoff", sounds[sound].cutoff);
    engine_testing::set (processor, "dryLeakage", sounds[sound].dryLeakage);
    EXPECT_TRUE (processor.savePreset ("sound" + juce::String (sound)));
    return saveState (processor);
}

/** Which sound the Filter's settings belong to, or -1 for neither. */
int soundOfFilter (const FilterEffect& filter)
{
    for (int i = 0; i < 2; ++i)
        if (filter.getFilterType() == (int) sounds[i].filterType &&
            std::abs (filter.getCutoffFrequency() - sounds[i].cutoff) <= 1.0f)
            return i;

    return -1;
}

/** The share of its input one block lets through: with every slot out of reach, the Dry Leak it plays. */
float dryShareOfABlock (Processor& processor)
{
    const auto input = testing_helpers::makeNoise (64, 2, 5);
    auto block = input;
    engine_testing::process (processor, block);
    return (float) (testing_helpers::rms (block, 0) / testing_helpers::rms (input, 0));
}

/** Which sound the slot list's second slot belongs to, or -1 for neither. */
int soundOfSlots (const std::vector<Processor::EffectSlot>& slots)
{
    for (int i = 0; i < 2; ++i)
        for (const auto& slot : slots)
            if (slot.type == sounds[i].second)
                return i;

    return -1;
}
} // namespace

// Another thread stops at every allocation of an operation until the audio thread has completed
// two more blocks: whatever the operation holds while it allocates, the audio thread never waits on.
// On a starved machine each stop takes long: an operation stops for 45 s at most, then runs on
// unpaused, so that the test ends well within CTest's limit.
TEST (AudioThreadNeverWaits, BlocksCompleteWhileAStateOperationIsPausedAtAnyOfItsAllocations)
{
    if (! ScopedAllocationHook::isAvailable())
        GTEST_SKIP() << "sanitised build: allocations are not hooked";

    ScopedTemporaryHome home;
    auto processor = engine_testing::makePrepared (48000.0, 64);
    makeSound (*processor, 0);
    const auto chunk = makeSound (*processor, 1);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    editor->setSize (760, 760);
    auto& presetListener = dynamic_cast<Processor::PresetListener&> (*editor);

    struct Case
    {
        const char* name;
        std::function<void()> run;
    };

    const Case cases[]{
        { "saving the host state", [&] { saveState (*processor); } },
        { "saving a preset", [&] { processor->savePreset ("saved"); } },
        { "restoring the host state", [&] { restore (*processor, chunk); } },
        { "loading a preset", [&] { processor->loadPreset ("sound0"); } },
        { "resetting", [&] { processor->resetAll(); } },
        { "placing and removing a slot",
          [&]
          {
              const auto slot = processor->addEffectSlot (Type::Chorus, 20);
              processor->removeEffectSlot (Type::Chorus, slot);
          } },
        { "the editor copying the slot list to rebuild its tiles", [&] { presetListener.presetLoaded ("sound1"); } },
    };

    AudioThread audio (*processor, 64);

    for (const auto& c : cases)
    {
        restore (*processor, chunk);
        int pauses = 0;
        bool stalled = false;
        const auto stopPausingAt = std::chrono::steady_clock::now() + std::chrono::seconds (45);

        {
            const ScopedAllocationHook pauseHere (
                [&]
                {
                    if (stalled || std::chrono::steady_clock::now() >= stopPausingAt)
                        return;

                    ++pauses;
                    stalled = ! audio.completesBlocks();
                });

            c.run();
        }

        EXPECT_GT (pauses, 0) << c.name;
        EXPECT_FALSE (stalled) << c.name << ": the blocks stopped at its allocation " << pauses;
    }

    EXPECT_TRUE (audio.allFinite());
}

// Placing or removing a Repeater starts or stops the record buffers' thread, which waits for the
// round the thread is in (a join waits for it too). Every change that places or removes one waits
// there outside processLock (before its swap when it places one, after it when it removes one):
// the blocks go on meanwhile.
TEST (AudioThreadNeverWaits, BlocksCompleteWhileAChangeWaitsForTheRecordBuffersThread)
{
    ScopedTemporaryHome home;
    auto processor = engine_testing::makePrepared (48000.0, 64);
    auto repeaterSlot = processor->addEffectSlot (Type::Repeater, 1);
    const auto withRepeater = saveState (*processor);
    ASSERT_TRUE (processor->savePreset ("with a Repeater"));
    processor->resetAll();
    const auto withoutRepeater = saveState (*processor);

    struct Case
    {
        const char* name;
        bool placesRepeater;
        std::function<void()> run;
    };

    // Each case places the Repeater or removes the one the case before it placed.
    const Case cases[]{
        { "placing a Repeater", true, [&] { repeaterSlot = processor->addEffectSlot (Type::Repeater, 1); } },
        { "removing it", false, [&] { processor->removeEffectSlot (Type::Repeater, repeaterSlot); } },
        { "restoring a state that places a Repeater", true, [&] { restore (*processor, withRepeater); } },
        { "restoring a state that removes it", false, [&] { restore (*processor, withoutRepeater); } },
        { "loading a preset that places a Repeater", true, [&] { processor->loadPreset ("with a Repeater"); } },
        { "resetting", false, [&] { processor->resetAll(); } },
    };

    /** Whether the slot list holds a Repeater, read when processLock is free; nothing when it is not. */
    const auto repeaterListed = [&]() -> std::optional<bool>
    {
        if (! processor->processLock.tryEnter())
            return std::nullopt;

        const auto listed = std::any_of (processor->activeSlots.begin(), processor->activeSlots.end(),
                                         [] (const auto& slot) { return slot.type == Type::Repeater; });
        processor->processLock.exit();
        return listed;
    };

    AudioThread audio (*processor, 64);
    HeldRound round;

    for (const auto& c : cases)
    {
        ASSERT_TRUE (round.holdNextRound()) << c.name;
        std::thread change (c.run);

        // A Repeater is placed before it is listed and listed no more before it is removed, so while
        // the change waits the list holds none, either way.
        const auto changeWaits = round.waitForACallToWait();
        std::optional<bool> listed;
        const auto lockFree =
            changeWaits && testing_helpers::spinUntil ([&] { return (listed = repeaterListed()).has_value(); });
        const auto blocksGoOn = lockFree && audio.completesBlocks();
        round.release();
        change.join();

        ASSERT_TRUE (changeWaits) << c.name << ": the change did not wait for the record buffers' thread";
        EXPECT_TRUE (lockFree) << c.name << ": processLock stayed held while the change waited";
        EXPECT_EQ (listed, std::optional (false)) << c.name << ": a Repeater was listed while not placed";
        EXPECT_TRUE (blocksGoOn) << c.name << ": the blocks waited for the record buffers' thread";
        EXPECT_TRUE (testing_helpers::spinUntil ([&] { return repeaterListed() == std::optional (c.placesRepeater); }))
            << c.name << ": the change did not take effect";
    }

    EXPECT_TRUE (audio.allFinite());
}

// A block held by a second state change, before any block took up the first, plays the first
// state whole: its slots with the parameters it came with, Dry Leak included, not those the
// second is writing nor those the last block played.
TEST (StateChanges, ABlockHeldByASecondChangeTakesUpTheFirstWithItsOwnParameters)
{
    ScopedTemporaryHome home;
    auto processor = engine_testing::makePrepared (48000.0, 64);
    const std::array<juce::MemoryBlock, 2> chunks{ makeSound (*processor, 0), makeSound (*processor, 1) };
    const auto& filter = *processor->slotEffects.filterEffects[0];

    struct Change
    {
        const char* name;
        std::function<void (int sound)> apply;
    };

    const Change changes[]{
        { "state restore", [&] (int sound) { restore (*processor, chunks[(size_t) sound]); } },
        { "preset load", [&] (int sound) { processor->loadPreset ("sound" + juce::String (sound)); } },
    };

    /** Renders one block from inside the second change, once it has written the new cutoff. */
    struct BlockInTheMiddle final : juce::AudioProcessorValueTreeState::Listener
    {
        BlockInTheMiddle (Processor& p, const FilterEffect& f) : processor (p), filter (f) {}

        void parameterChanged (const juce::String&, float) override
        {
            if (std::exchange (rendered, true))
                return;

            dryShare = dryShareOfABlock (processor);
            filterSound = soundOfFilter (filter);
            slotSound = soundOfSlots (processor.copySlotList());
        }

        Processor& processor;
        const FilterEffect& filter;
        bool rendered = false;
        int filterSound = -1, slotSound = -1;
        float dryShare = -1.0f;
    };

    const auto cutoffId = engine_testing::slotId (*processor, Type::Filter, 0, "cutoff");

    for (const auto& first : changes)
    {
        for (const auto& second : changes)
        {
            SCOPED_TRACE (juce::String (first.name) + ", then " + second.name);
            first.apply (1);
            ASSERT_NEAR (dryShareOfABlock (*processor), sounds[1].dryLeakage, 1.0e-4);
            ASSERT_EQ (soundOfFilter (filter), 1);

            first.apply (0); // no block follows before the second change begins
            BlockInTheMiddle middle (*processor, filter);
            processor->apvts.addParameterListener (cutoffId, &middle);
            second.apply (1);
            processor->apvts.removeParameterListener (cutoffId, &middle);

            ASSERT_TRUE (middle.rendered);
            EXPECT_EQ (middle.slotSound, 0);
            EXPECT_EQ (middle.filterSound, 0) << "the held block pushed the second change's parameters";
            EXPECT_NEAR (middle.dryShare, sounds[0].dryLeakage, 1.0e-4) << "the held block's Dry Leak";

            EXPECT_NEAR (dryShareOfABlock (*processor), sounds[1].dryLeakage, 1.0e-4);
            EXPECT_EQ (soundOfFilter (filter), 1);
            EXPECT_EQ (soundOfSlots (processor->copySlotList()), 1);
        }
    }
}

// A save, of the host state or of a preset, while restores, loads and resets land on another
// thread is always one whole state: one sound, or the reset state, never half of one and half of
// another.
TEST (StateChanges, ASaveRacingLoadsRestoresAndResetsHoldsOneWholeState)
{
    ScopedTemporaryHome home;
    auto processor = engine_testing::makePrepared (48000.0, 64);
    const std::array<juce::MemoryBlock, 2> chunks{ makeSound (*processor, 0), makeSound (*processor, 1) };
    const auto cutoffId = engine_testing::slotId (*processor, Type::Filter, 0, "cutoff");
    const auto& cutoffParameter = engine_testing::parameter (*processor, cutoffId);
    const auto defaultCutoff = (double) cutoffParameter.convertFrom0to1 (cutoffParameter.getDefaultValue());

    /** What a save holds of the two sounds: the Filter's cutoff and the types of the slots. */
    struct Saved
    {
        std::optional<double> cutoff;
        std::vector<int> slotTypes;
    };

    const auto cutoffIn = [&] (const juce::XmlElement* parameters)
    {
        const auto* cutoff = parameters != nullptr ? parameters->getChildByAttribute ("id", cutoffId) : nullptr;
        return cutoff != nullptr ? std::optional (cutoff->getDoubleAttribute ("value")) : std::nullopt;
    };

    struct Save
    {
        const char* name;
        std::function<Saved()> run;
    };

    const Save saves[]{
        { "the host state",
          [&]
          {
              Saved saved;

              if (const auto document = chunkDocument (saveState (*processor)))
              {
                  saved.cutoff = cutoffIn (document->getChildByName ("PARAMETERS"));

                  if (const auto* effects = document->getChildByName ("EFFECTS"))
                      for (const auto* effect : effects->getChildIterator())
                          saved.slotTypes.push_back (effect->getIntAttribute ("type"));
              }

              return saved;
          } },
        { "a preset",
          [&]
          {
              Saved saved;

              if (processor->savePreset ("saved"))
              {
                  if (const auto contents = preset_format::read (processor->getPresetFile ("saved").loadFileAsString()))
                  {
                      saved.cutoff = cutoffIn (contents->parameters.get());

                      for (const auto& slot : contents->slots)
                          saved.slotTypes.push_back ((int) slot.type);
                  }
              }

              return saved;
          } },
    };

    constexpr int resetState = 2;

    /** The state a save holds whole (a sound or resetState), or -1 when it holds a mix or nothing. */
    const auto wholeStateOf = [&] (const Saved& saved)
    {
        if (! saved.cutoff.has_value())
            return -1;

        int ofParameters = std::abs (*saved.cutoff - defaultCutoff) <= 1.0 ? resetState : -1;
        int ofSlots = saved.slotTypes.empty() ? resetState : -1;

        for (int i = 0; i < 2; ++i)
        {
            if (std::abs (*saved.cutoff - sounds[i].cutoff) <= 1.0)
                ofParameters = i;

            if (std::find (saved.slotTypes.begin(), saved.slotTypes.end(), (int) sounds[i].second) !=
                saved.slotTypes.end())
                ofSlots = i;
        }

        return ofParameters == ofSlots ? ofParameters : -1;
    };

    for (const auto& save : saves)
    {
        std::atomic<bool> done{ false };
        std::thread changes (
            [&]
            {
                for (int i = 0; i < 250; ++i)
                {
                    const auto sound = i % 2;

                    if (i % 5 < 2)
                        restore (*processor, chunks[(size_t) sound]);
                    else if (i % 5 < 4)
                        processor->loadPreset ("sound" + juce::String (sound));
                    else
                        processor->resetAll();
                }

                done = true;
            });

        int saveCount = 0, mixed = 0;

        while (! done.load() || saveCount == 0)
        {
            mixed += wholeStateOf (save.run()) < 0 ? 1 : 0;
            ++saveCount;
        }

        changes.join();
        EXPECT_EQ (mixed, 0) << "saving " << save.name << ", in " << saveCount << " saves";
    }
}

// Placing a slot sets up its effect while the host may prepare every effect on another thread:
// the two never work on one effect at once (ThreadSanitizer checks it).
TEST (StateChanges, PreparingAndPlacingASlotOnTwoThreadsAreSerialised)
{
    auto processor = engine_testing::makePrepared (48000.0, 64);
    std::atomic<bool> done{ false };

    std::thread host (
        [&]
        {
            for (int i = 0; ! done.load() || i < 20; ++i)
                processor->prepareToPlay (i % 2 == 0 ? 44100.0 : 48000.0, 64 + 64 * (i % 3));
        });

    for (int i = 0; i < 100; ++i)
        for (auto type : { Type::Phasor, Type::RingMod, Type::Delay, Type::Repeater })
            processor->removeEffectSlot (type, processor->addEffectSlot (type, i + 1));

    done = true;
    host.join();

    processor->prepareToPlay (48000.0, 64);
    engine_testing::placeAtListeningPoint (*processor, Type::Phasor);
    auto block = testing_helpers::makeNoise (64, 2, 3);
    engine_testing::process (*processor, block);
    EXPECT_TRUE (testing_helpers::allFinite (block));
}

// A load or a restore that fails at any allocation keeps what it changed, and lets the engine go on:
// the next block reads the play head and pushes parameters again. The processor is not prepared,
// so that taking up a swap that no block took up would allocate too.
TEST (StateChanges, ALoadOrRestoreThatFailsAtAnyAllocationLeavesTheEngineRunning)
{
    if (! ScopedAllocationHook::isAvailable())
        GTEST_SKIP() << "sanitised build: allocations are not hooked";

    ScopedTemporaryHome home;
    std::array<juce::MemoryBlock, 2> chunks;

    {
        auto maker = engine_testing::makePrepared (48000.0, 64);
        chunks = { makeSound (*maker, 0), makeSound (*maker, 1) };
    }

    struct Change
    {
        const char* name;
        std::function<void (Processor&, int sound)> apply;
    };

    const Change changes[]{
        { "state restore", [&] (Processor& p, int sound) { restore (p, chunks[(size_t) sound]); } },
        { "preset load", [] (Processor& p, int sound) { p.loadPreset ("sound" + juce::String (sound)); } },
    };

    engine_testing::TestPlayHead playHead;
    playHead.bpm = 97.0;

    for (const auto& change : changes)
    {
        int failures = 0;

        // Every allocation up to 16, then steps a quarter larger each.
        for (int failAt = 1;; failAt = failAt < 16 ? failAt + 1 : failAt + failAt / 4)
        {
            Processor processor;
            change.apply (processor, 0); // no block follows: its swap waits

            int allocations = 0;

            try
            {
                const ScopedAllocationHook failing (
                    [&]
                    {
                        if (++allocations == failAt)
                            throw std::bad_alloc();
                    });

                change.apply (processor, 1);
            }
            catch (const std::bad_alloc&)
            {
            }

            processor.setPlayHead (&playHead);
            processor.setRateAndBufferSizeDetails (48000.0, 64);
            processor.prepareToPlay (48000.0, 64);
            engine_testing::runSilence (processor, 1, 64);
            EXPECT_EQ (processor.getHostBpm(), 97.0f) << change.name << ", failing at allocation " << failAt;

            if (allocations < failAt)
                break;

            ++failures;
        }

        EXPECT_GT (failures, 16) << change.name;
    }
}
