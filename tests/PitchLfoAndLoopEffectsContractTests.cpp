/*
 * Runs the same contract tests on five effects, listed in effectsUnderTest. Each entry builds a
 * fresh effect, and makePrepared prepares it at a given rate for blocks of 512 and two channels,
 * then applies the entry's setters. The tests then check four things: process and the setters do
 * not allocate; blocks may switch between one, two and three channels, with channels from
 * BaseEffect::maxChannels up left untouched; a fresh instance gives the same samples whatever the
 * block size; and empty blocks leave the output as it was.
 */
#include "AllocationCounter.h"
#include "TestHelpers.h"
#include "effects/PitchShifter.h"
#include "effects/RepeaterEffect.h"
#include "effects/RingModEffect.h"
#include "effects/TremoloEffect.h"
#include "effects/VibratoEffect.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace testing_helpers;

namespace
{
/** One effect under test, set to a sound that changes every sample, with a call of each of its
    setters as the engine makes them before every block. */
struct EffectUnderTest
{
    // PrintTo prints this, and PrintToStringParamName takes the printed text as each test's
    // suffix, so it must be a valid test-name identifier.
    const char* name;
    // Returns a new instance that has not been prepared; makePrepared prepares it before any
    // setter is called.
    std::function<std::unique_ptr<BaseEffect>()> create;
    // Called once by makePrepared and again before every counted block in the allocation test, so
    // repeating it must be harmless.
    std::function<void (BaseEffect&)> callSetters;
};

std::vector<EffectUnderTest> effectsUnderTest()
{
    return {
        {"PitchShifter", [] { return std::make_unique<PitchShifterEffect>(); },
         [] (BaseEffect& e) { static_cast<PitchShifterEffect&> (e).setShift (-7.3f); }},
        {"Vibrato", [] { return std::make_unique<VibratoEffect>(); },
         [] (BaseEffect& e)
         {
             auto& vibrato = static_cast<VibratoEffect&> (e);
             vibrato.setDepth (0.8f);
             vibrato.setMix (0.7f);
             vibrato.resetPhase();
             vibrato.setRate (6.5f);
         }},
        {"Tremolo", [] { return std::make_unique<TremoloEffect>(); },
         [] (BaseEffect& e)
         {
             auto& tremolo = static_cast<TremoloEffect&> (e);
             tremolo.setDepth (0.9f);
             tremolo.setWaveform (1);
             tremolo.resetPhase();
             tremolo.setRate (7.0f);
         }},
        {"RingMod", [] { return std::make_unique<RingModEffect>(); },
         [] (BaseEffect& e)
         {
             auto& ringMod = static_cast<RingModEffect&> (e);
             // This prepare also runs inside the counted loop of the allocation test, so that test
             // checks that preparing again with the same settings does not allocate.
             e.prepare (48000.0, 512, 2); // the engine prepares a RingMod before every block
             ringMod.setFrequency (220.0f);
             ringMod.setDepth (0.8f);
             ringMod.setWaveform (3);
         }},
        {"Repeater", [] { return std::make_unique<RepeaterEffect>(); },
         [] (BaseEffect& e)
         {
             auto& repeater = static_cast<RepeaterEffect&> (e);
             repeater.setReverse (true);
             repeater.setRepeatNum (8.0f);
             repeater.setTriggerInterval (3000);
             repeater.setNoteDivision (0.75f);
             repeater.setRepeatLength (400);
             repeater.setPlaying (true);
         }},
    };
}

/** Prints an effect under test as its name, which also names its tests, instead of a dump of its bytes. */
void PrintTo (const EffectUnderTest& effect, std::ostream* os)
{
    *os << effect.name;
}

// The fixture adds nothing; TEST_P needs a class to take its parameter from GetParam().
class PitchLfoAndLoopEffects : public testing::TestWithParam<EffectUnderTest>
{
};

// Prepares first and then applies the setters, which is the same order the allocation loop
// repeats.
std::unique_ptr<BaseEffect> makePrepared (const EffectUnderTest& effect, double sampleRate = 48000.0)
{
    auto instance = effect.create();
    instance->prepare (sampleRate, 512, 2);
    effect.callSetters (*instance);
    return instance;
}
} // namespace

TEST_P (PitchLfoAndLoopEffects, ProcessAndSettersNeverAllocate)
{
    GYRAFIELD_SKIP_WHEN_SANITISED();

    auto effect = makePrepared (GetParam());
    auto buffer = makeNoise (512);
    auto mono = makeNoise (512, 1);
    effect->process (buffer); // first touches of prepared memory happen outside the count

    ScopedAllocationCounter counter;

    // Every fifth block (block 4, 9, …) is mono, so the 50 counted blocks are 40 stereo and 10
    // mono.
    for (int block = 0; block < 50; ++block)
    {
        GetParam().callSetters (*effect);
        effect->process (block % 5 == 4 ? mono : buffer);
    }

    EXPECT_EQ (counter.getCount(), 0u);
}

TEST_P (PitchLfoAndLoopEffects, TakesMonoAndStereoBlocksInAnyOrderAndPassesExtraChannelsUnchanged)
{
    auto effect = makePrepared (GetParam());

    for (const int channels : {1, 2, 3, 1, 2})
    {
        SCOPED_TRACE (channels);
        const auto input = makeNoise (700, channels, channels);
        auto output = input;
        effect->process (output);

        EXPECT_TRUE (allFinite (output));

        // With one or two channels this loop has nothing to check, so those blocks are only tested
        // for finite output.
        for (int channel = BaseEffect::maxChannels; channel < channels; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i));
    }
}

TEST_P (PitchLfoAndLoopEffects, SameInputAfterAFreshPrepareGivesTheSameOutputInAnyBlockSize)
{
    for (const double sampleRate : {44100.0, 48000.0, 96000.0})
    {
        // A quarter second of input: 11025 samples at 44100 Hz, 12000 at 48000 Hz, 24000 at 96000
        // Hz.
        const auto input = makeNoise ((int) sampleRate / 4);

        auto reference = input;
        makePrepared (GetParam(), sampleRate)->process (reference);

        // Blocks of 4096 are longer than the prepared 512. Blocks of 250 leave a short last block
        // only at 44100 Hz: 44 full blocks, then one of 25 samples.
        for (const int blockSize : {1, 250, 512, 4096})
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, blocks of " + juce::String (blockSize));
            auto effect = makePrepared (GetParam(), sampleRate);
            auto output = input;

            for (int start = 0; start < output.getNumSamples(); start += blockSize)
            {
                // This buffer refers to output's own channel data from start onwards, so each
                // block is processed in place.
                juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start,
                                                juce::jmin (blockSize, output.getNumSamples() - start));
                effect->process (block);
            }

            // The comparison is exact: any difference from splitting the input into blocks fails
            // the test.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (channel, i), reference.getSample (channel, i)) << i;
        }
    }
}

TEST_P (PitchLfoAndLoopEffects, AnEmptyBlockChangesNothing)
{
    const auto input = makeNoise (2000);

    auto straight = input;
    makePrepared (GetParam())->process (straight);

    auto withEmptyBlocks = input;
    auto effect = makePrepared (GetParam());
    // empty has two channels of zero length, and noChannels has neither channels nor samples, so
    // both edge cases are covered.
    juce::AudioBuffer<float> empty (2, 0), noChannels (0, 0);
    juce::AudioBuffer<float> firstHalf (withEmptyBlocks.getArrayOfWritePointers(), 2, 0, 1000);
    juce::AudioBuffer<float> secondHalf (withEmptyBlocks.getArrayOfWritePointers(), 2, 1000, 1000);
    effect->process (empty);
    effect->process (firstHalf);
    effect->process (empty);
    effect->process (noChannels);
    effect->process (secondHalf);

    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (withEmptyBlocks.getSample (1, i), straight.getSample (1, i)) << i;
}

// Each instance is named after its entry's name through PrintTo, e.g.
// Effects/PitchLfoAndLoopEffects.AnEmptyBlockChangesNothing/Tremolo.
INSTANTIATE_TEST_SUITE_P (Effects, PitchLfoAndLoopEffects, testing::ValuesIn (effectsUnderTest()),
                          testing::PrintToStringParamName());
