#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "SanitisedBuild.h"
#include "StateTestSupport.h"
#include "platform/MemoryTrimThread.h"

#include <thread>

#if JUCE_LINUX
#include <sys/resource.h>
#endif

using namespace engine_testing;

TEST (EngineRealtime, ProcessBlockNeverAllocatesWhateverTheSlotsMovementAndParametersDo)
{
    constexpr int preparedBlock = 512;
    auto processor = makePrepared (48000.0, preparedBlock);
    TestPlayHead playHead;
    processor->setPlayHead (&playHead);

    for (int type = 1; type <= 13; ++type)
    {
        ASSERT_EQ (processor->addEffectSlot ((Type) type, type), 0);
        processor->setEffectPositionNormalized ((Type) type, 0, 0.05f * (float) type, 0.4f);
        setSlot (*processor, (Type) type, 0, "coverage", 1.0f);
    }

    for (int step = 0; step < 16; ++step)
    {
        set (*processor, Processor::getSequencerStepEffectTypeParamID (step), (float) (step % 15));
        set (*processor, Processor::getSequencerStepSlotIndexParamID (step), 0.0f);
    }

    const auto& parameters = processor->getParameters();
    juce::Random random (42);
    const int blockSizes[] = { 512, 64, 1, 333, 2048, 0, 512 };
    const auto longest = 2048;
    juce::AudioBuffer<float> buffer (2, longest);

    for (int block = 0; block < 600; ++block)
    {
        // The host changes parameters between blocks: every law of every effect gets its turn.
        set (*processor, "movementType", (float) ((block / 40) % 4));
        set (*processor, "sequentialMoveType", (float) ((block / 160) % 4));
        playHead.playing = (block / 25) % 3 != 0;
        playHead.bpm = 60.0 + (block % 7) * 30.0;

        for (int i = 0; i < 40; ++i)
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

        const auto numSamples = blockSizes[block % (int) std::size (blockSizes)];
        juce::AudioBuffer<float> audio (buffer.getArrayOfWritePointers(), 2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (ch, i, 0.5f * random.nextFloat() - 0.25f);

        juce::MidiBuffer midi;
        {
            // A sanitised build counts nothing, but the drive still runs there, under the sanitiser's eye.
            ScopedAllocationCounter counter;
            processor->processBlock (audio, midi);
            ASSERT_EQ (counter.getCount(), 0u) << "block " << block << " of " << numSamples << " samples";
        }

        ASSERT_TRUE (testing_helpers::allFinite (audio)) << "block " << block;
    }

    processor->setPlayHead (nullptr);
}

TEST (EngineRealtime, InAMonoHostPresetLoadsAllocateNothingOnTheAudioThread)
{
    // Decimater, Phasor, Vibrato and Tremolo are prepared for two channels when a preset places
    // them, RingMod in every block: prepared for one channel by the host, they would grow there.
    GYRAFIELD_SKIP_WHEN_SANITISED();
    state_testing::ScopedTemporaryHome home;
    auto processor = makePrepared (48000.0, 256, 1);
    ASSERT_TRUE (processor->getPresetFile ("mono").replaceWithText (
        R"({"effectSlots": [{"type": 8, "slotIndex": 0}, {"type": 9, "slotIndex": 1}, {"type": 10, "slotIndex": 2},
                            {"type": 11, "slotIndex": 0}, {"type": 13, "slotIndex": 1}]})"));

    juce::AudioBuffer<float> audio (1, 256);
    juce::MidiBuffer midi;

    for (int block = 0; block < 4; ++block)
    {
        if (block == 1)
            ASSERT_TRUE (processor->loadPreset ("mono"));

        audio.clear();
        ScopedAllocationCounter counter;
        processor->processBlock (audio, midi);
        EXPECT_EQ (counter.getCount(), 0u) << "block " << block;
    }

    EXPECT_EQ (processor->activeSlots.size(), 5u);
}

TEST (EngineRealtime, BlocksLongerThanPreparedAreProcessedLikeShorterOnes)
{
    auto processor = makePrepared (48000.0, 256);
    placeAtListeningPoint (*processor, Type::PitchShifter);
    runSilence (*processor, 2, 256); // past the slot's fade-in

    const auto input = testing_helpers::makeNoise (5000, 2, 3);
    const auto output = render (*processor, input, 5000);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i), 1.0e-5f) << i;
}

TEST (EngineRealtime, AHostBlockLongerThanPreparedRunsTheEngineOnceAndRampsAcrossTheWholeBlock)
{
    // The same scene in two processors: one prepared for the host's blocks, one for a tenth of
    // them. Parameter push, movement, sequencer and gain ramps belong to the host block, so
    // both must render the same.
    struct Case
    {
        const char* movement;
        float movementType;
    };

    for (const auto& c : { Case{ "sinusoidal", 2.0f }, Case{ "sequential", 1.0f } })
    {
        constexpr int hostBlock = 640;
        TestPlayHead playHead;
        std::vector<juce::AudioBuffer<float>> outputs;

        for (const auto prepared : { hostBlock, hostBlock / 10 })
        {
            auto processor = makePrepared (48000.0, prepared);
            processor->setPlayHead (&playHead);

            for (auto [type, x] : { std::pair{ Type::Filter, 0.2f }, std::pair{ Type::Delay, 0.6f } })
            {
                processor->addEffectSlot (type, 1);
                processor->setEffectPositionNormalized (type, 0, x, 0.4f);
                setSlot (*processor, type, 0, "coverage", 0.5f);
            }

            for (int step = 0; step < 16; ++step)
            {
                set (*processor, Processor::getSequencerStepEffectTypeParamID (step), step % 2 == 0 ? 5.0f : 3.0f);
                set (*processor, Processor::getSequencerStepSlotIndexParamID (step), 0.0f);
            }

            set (*processor, "noteUnit", 20.0f); // 1/64: several steps in the rendered second
            set (*processor, "autoMoveSmoothness", 2.0f);
            set (*processor, "autoMoveHorizontalFreq", 5.0f);
            set (*processor, "movementType", c.movementType);

            outputs.push_back (render (*processor, testing_helpers::makeNoise (75 * hostBlock, 2, 9), hostBlock));
            processor->setPlayHead (nullptr);
        }

        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < outputs[0].getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (outputs[0].getSample (ch, i) - outputs[1].getSample (ch, i)));

        EXPECT_LT (largest, 1.0e-4f) << c.movement; // piecewise ramps round a little differently
        EXPECT_GT (testing_helpers::rms (outputs[1], 0), 0.01) << c.movement;
    }
}

#if JUCE_LINUX
namespace
{
long minorFaultsOfThisThread()
{
    rusage usage{};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

/** Minor page faults that processBlock takes on the calling thread in the first half second of a
    take at 48 kHz: the longest the record buffers' thread sleeps before a round of it can notice
    that the take began. The blocks follow each other at once, which leaves that thread less time
    than a host's pace would, not more. */
long faultsInTheFirstHalfSecondOfATake (Processor& processor, TestPlayHead& playHead)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    long faults = 0;
    playHead.playing = true;

    for (int i = 0; i < 48000 * MemoryTrimThread::idleIntervalMs / 1000 / blockSize; ++i)
    {
        block.clear();
        const auto before = minorFaultsOfThisThread();
        processor.processBlock (block, midi);
        faults += minorFaultsOfThisThread() - before;
    }

    return faults;
}

/** Places a Repeater on another thread, as the message thread would, and runs the first half
    second of a take on this one from the first block that finds it listed. Those blocks hold
    processLock, as a block in progress does, so all of them run before anything the placing does
    after listing the Repeater: a host's next block may come that soon. -1 when it is never listed. */
long faultsOfATakeBeginningAsARepeaterIsListed (Processor& processor, TestPlayHead& playHead,
                                                const std::function<void (Processor&)>& place)
{
    std::thread messageThread ([&] { place (processor); });
    long faults = -1;

    for (const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
         faults < 0 && juce::Time::getMillisecondCounter() < giveUp; std::this_thread::yield())
    {
        const juce::ScopedLock blockInProgress (processor.processLock);
        if (! processor.activeSlots.empty())
            faults = faultsInTheFirstHalfSecondOfATake (processor, playHead);
    }

    messageThread.join();
    return faults;
}
} // namespace

TEST (EngineRealtime, TheFirstTakeOfAPlacedRepeaterTakesNoPageFaults)
{
    // The record buffers' thread commits ahead of a recording only once a round of it finds the
    // write position moved, and the next round may come half a second after a take begins: what
    // the first take after placing or preparing a Repeater records into must be committed before
    // any block can run it. A take before the measured ones maps the code and the stack that the
    // blocks use. A sanitiser's shadow memory takes faults of its own; the drive still runs there.
    TestPlayHead playHead;
    juce::MemoryBlock withRepeater;
    {
        auto processor = makePrepared (48000.0, 512);
        processor->setPlayHead (&playHead);
        processor->addEffectSlot (Type::Repeater, 1);
        faultsInTheFirstHalfSecondOfATake (*processor, playHead);
        processor->getStateInformation (withRepeater);
        processor->setPlayHead (nullptr);
    }

    struct Case
    {
        const char* name;
        bool playingBefore;
        std::function<void (Processor&)> place;
    };

    const auto placeOne = [] (Processor& processor) { processor.addEffectSlot (Type::Repeater, 1); };
    const Case cases[] = {
        { "placed, then the transport starts", false, placeOne },
        { "placed while the transport plays", true, placeOne },
        { "placed by a restored state", true,
          [&withRepeater] (Processor& processor)
          { processor.setStateInformation (withRepeater.getData(), (int) withRepeater.getSize()); } },
    };

    for (const auto& c : cases)
    {
        auto processor = makePrepared (48000.0, 512);
        processor->setPlayHead (&playHead);
        playHead.playing = c.playingBefore;
        runSilence (*processor, 4, 512);

        const auto faults = faultsOfATakeBeginningAsARepeaterIsListed (*processor, playHead, c.place);
        ASSERT_GE (faults, 0) << c.name << ": never listed";
        if (! GYRAFIELD_SANITISED)
        {
            EXPECT_EQ (faults, 0) << c.name;
        }

        processor->setPlayHead (nullptr);
    }

    // A host runs no block before prepareToPlay returns, which gives the record buffer anew.
    auto processor = makePrepared (48000.0, 512);
    processor->setPlayHead (&playHead);
    processor->addEffectSlot (Type::Repeater, 1);
    playHead.playing = true;
    runSilence (*processor, 4, 512);
    playHead.playing = false;
    runSilence (*processor, 4, 512);
    processor->releaseResources();
    processor->prepareToPlay (48000.0, 512);

    const auto faults = faultsInTheFirstHalfSecondOfATake (*processor, playHead);
    if (! GYRAFIELD_SANITISED)
    {
        EXPECT_EQ (faults, 0) << "prepared again after a take";
    }

    processor->setPlayHead (nullptr);
}
#endif
