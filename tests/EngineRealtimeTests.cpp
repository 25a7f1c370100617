#include "AllocationCounter.h"
#include "EngineTestSupport.h"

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
            ScopedAllocationCounter counter;
            processor->processBlock (audio, midi);
            ASSERT_EQ (counter.getCount(), 0u) << "block " << block << " of " << numSamples << " samples";
        }

        ASSERT_TRUE (testing_helpers::allFinite (audio)) << "block " << block;
    }

    processor->setPlayHead (nullptr);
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
