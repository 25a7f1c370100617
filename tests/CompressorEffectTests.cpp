/*
 * Tests for CompressorEffect covering settled compression with its make-up gain, the 20 ms make-up
 * glide that is linear in decibels, how a new make-up target restarts that glide, setter clamping,
 * what reset keeps and clears, bypass, which channels are touched, recovery from NaN input, and
 * that no memory is allocated. Each test builds its own effect and calls prepare before process.
 * Inputs are constant buffers from the local helper or noise buffers from the shared helpers.
 * Results are read back in decibels, as single samples or through getCurrentMakeupGainDb.
 */
#include "effects/CompressorEffect.h"

#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
// Fills every one of numChannels channels with the same constant value, so each channel and the
// level detector see one steady level.
juce::AudioBuffer<float> makeConstant (float level, int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), level, numSamples);

    return buffer;
}

// Level of one sample in decibels; the absolute value lets negative samples be measured too.
double levelDb (const juce::AudioBuffer<float>& buffer, int channel, int sample)
{
    return toDb (std::abs (buffer.getSample (channel, sample)));
}
} // namespace

TEST (CompressorEffect, SteadyLevelFollowsThresholdRatioAndMakeUp)
{
    struct Case
    {
        float thresholdDb, ratio, inputDb, expectedOutputDb;
    };

    // Input held long enough for the detector to settle; the make-up is half the reduction at
    // full scale, at most 12 dB.
    const Case cases[] = {
        { -12.0f, 4.0f, 0.0f, -4.5f },    // -9 dB after compression, +4.5 dB make-up
        { -24.0f, 2.0f, 0.0f, -6.0f },    // -12, +6
        { -30.0f, 3.0f, 0.0f, -10.0f },   // -20, +10
        { -60.0f, 20.0f, 0.0f, -45.0f },  // -57, make-up limited to +12
        { -12.0f, 4.0f, -20.0f, -15.5f }, // below threshold: make-up only
        { 0.0f, 4.0f, -6.0f, -6.0f },     // nothing to compress, nothing to make up
        { -20.0f, 1.0f, -6.0f, -6.0f },   // ratio 1: unity
    };

    // Worked case: threshold -12 dB, ratio 4, 0 dB input is 12 dB over; 12 / 4 leaves 3 dB over,
    // so -9 dB. The full-scale reduction is 9 dB and half of it, 4.5 dB, gives -4.5 dB. At
    // threshold -60 and ratio 20 the reduction is 57 dB, so the make-up would be 28.5 dB but is
    // capped at 12.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.thresholdDb) + " dB, ratio " + juce::String (c.ratio) + ", input " +
                      juce::String (c.inputDb) + " dB");
        CompressorEffect effect;
        effect.prepare (44100.0, 512, 2);
        effect.setThreshold (c.thresholdDb);
        effect.setRatio (c.ratio);

        // One second of input at 44100 Hz; only the last sample, 44099, is checked, after the
        // detector and the make-up glide have settled.
        auto buffer = makeConstant (juce::Decibels::decibelsToGain (c.inputDb), 44100);
        effect.process (buffer);

        for (int channel : { 0, 1 })
            EXPECT_NEAR (levelDb (buffer, channel, 44099), c.expectedOutputDb, 0.05);
    }
}

TEST (CompressorEffect, MakeUpFadesInLinearlyInDecibelsOver20Milliseconds)
{
    struct Case
    {
        double sampleRate;
        int rampLength;
    };

    // 20 ms is 882 samples at 44100 Hz and 960 samples at 48000 Hz.
    for (const auto& c : { Case{ 44100.0, 882 }, Case{ 48000.0, 960 } })
    {
        SCOPED_TRACE (c.sampleRate);
        CompressorEffect effect;
        effect.prepare (c.sampleRate, 256, 2);

        // Far below the default -12 dB threshold, so only the make-up gain acts.
        const float input = 0.01f;
        auto buffer = makeConstant (input, 4 * c.rampLength);
        effect.process (buffer); // longer than the prepared block size on purpose

        // Gain applied in decibels, found as output level minus input level.
        const auto gainDbAt = [&] (int sample) { return levelDb (buffer, 0, sample) - toDb (input); };

        // Sample k has taken k + 1 steps of the glide.
        for (int sample :
             { 0, c.rampLength / 4, c.rampLength / 2 - 1, c.rampLength - 1, c.rampLength, 3 * c.rampLength })
            EXPECT_NEAR (gainDbAt (sample), 4.5 * juce::jmin (1.0, (sample + 1.0) / c.rampLength), 1.0e-3) << sample;

        // 4.5 dB as a linear gain: 10^(4.5 / 20) is about 1.6788.
        EXPECT_NEAR (buffer.getSample (0, 3 * c.rampLength) / input, 1.6788, 1.0e-3);

        // Exact equality: both channels must get the same gain at every sample.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << "both channels share the gain";
    }
}

TEST (CompressorEffect, NewTargetGlidesFromTheValueReachedAndRepeatsDoNotRestart)
{
    const float input = 0.001f; // -60 dB: below every threshold used here

    CompressorEffect effect;
    effect.prepare (44100.0, 441, 1);
    auto first = makeConstant (input, 441, 1);
    effect.process (first);
    // 441 of the 882 steps have been taken at default settings, so the gain is half of the 4.5 dB
    // target.
    EXPECT_NEAR (effect.getCurrentMakeupGainDb(), 2.25f, 1.0e-3f);

    // Same settings again: the glide goes on to 4.5 dB at sample 882 as before.
    CompressorEffect repeated;
    repeated.prepare (44100.0, 441, 1);
    auto part = makeConstant (input, 441, 1);
    repeated.process (part);
    // These match the settings that give the 4.5 dB target (threshold -12, ratio 4), so the target
    // is unchanged and the glide must not start again.
    repeated.setThreshold (-12.0f);
    repeated.setRatio (4.0f);
    part = makeConstant (input, 441, 1);
    repeated.process (part);
    EXPECT_NEAR (repeated.getCurrentMakeupGainDb(), 4.5f, 1.0e-3f);
    EXPECT_NEAR (toDb (part.getSample (0, 440) / input), 4.5, 1.0e-3);

    // -24 dB at ratio 4 asks for 9 dB: a fresh 882-step glide from 2.25 dB.
    effect.setThreshold (-24.0f);
    auto second = makeConstant (input, 882, 1);
    effect.process (second);
    // Sample 440 has taken 441 of 882 steps from 2.25 dB toward 9 dB, so it sits near the midpoint
    // of 5.625 dB; sample 881 reaches 9 dB.
    EXPECT_NEAR (toDb (second.getSample (0, 440) / input), (2.25 + 9.0) / 2.0, 1.0e-2);
    EXPECT_NEAR (toDb (second.getSample (0, 881) / input), 9.0, 1.0e-3);
}

TEST (CompressorEffect, SettersKeepTheirRanges)
{
    CompressorEffect effect;
    effect.setAttack (0.05f);
    effect.setRelease (5000.0f);
    effect.setRatio (0.5f);
    effect.setThreshold (3.0f);
    // Attack is clamped up to 0.1, release down to 1000, ratio up to 1 and threshold down to 0 dB.
    EXPECT_FLOAT_EQ (effect.getAttack(), 0.1f);
    EXPECT_FLOAT_EQ (effect.getRelease(), 1000.0f);
    EXPECT_FLOAT_EQ (effect.getRatio(), 1.0f);
    EXPECT_FLOAT_EQ (effect.getThreshold(), 0.0f);

    effect.setThreshold (-100.0f);
    effect.setRatio (50.0f);
    EXPECT_FLOAT_EQ (effect.getThreshold(), -60.0f);
    EXPECT_FLOAT_EQ (effect.getRatio(), 20.0f);

    // Ratio 0.5 acts as 1: once the glide has ended, the output equals the input.
    effect.prepare (44100.0, 512, 2);
    effect.setThreshold (-30.0f);
    effect.setRatio (0.5f);
    auto buffer = makeNoise (4096);
    const auto input = buffer;
    effect.process (buffer);

    // Only samples from 1000 on are compared, after the 882-sample glide has ended; with ratio 1
    // there is no full-scale reduction, so the make-up target is zero.
    for (int i = 1000; i < 4096; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), input.getSample (0, i));
}

TEST (CompressorEffect, ResetForgetsTheDetectedLevelButNotTheMakeUp)
{
    const auto quietAfterLoud = [] (bool resetBetween)
    {
        CompressorEffect effect;
        effect.prepare (44100.0, 512, 2);
        // One second at full scale leaves the detector holding 0 dB.
        auto loud = makeConstant (1.0f, 44100);
        effect.process (loud);

        if (resetBetween)
            effect.reset();

        auto quiet = makeConstant (0.1f, 64); // -20 dB, below the -12 dB threshold
        effect.process (quiet);
        return levelDb (quiet, 0, 0);
    };

    // The detector still holds the loud level: about 9 dB of reduction on top of the make-up.
    EXPECT_LT (quietAfterLoud (false), -20.0 + 4.5 - 6.0);
    EXPECT_NEAR (quietAfterLoud (true), -20.0 + 4.5, 0.01);
}

TEST (CompressorEffect, DisabledLeavesTheBufferAndTheGlideAlone)
{
    CompressorEffect effect;
    effect.prepare (44100.0, 512, 2);
    effect.setEnabled (false);

    auto buffer = makeNoise (2048);
    const auto input = buffer;
    effect.process (buffer);

    for (int channel : { 0, 1 })
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i));

    // Exactly zero: a disabled process never starts the make-up glide.
    EXPECT_EQ (effect.getCurrentMakeupGainDb(), 0.0f);
}

TEST (CompressorEffect, TouchesOnlyPreparedChannelsAndRecoversFromNonFiniteInput)
{
    CompressorEffect effect;
    effect.prepare (44100.0, 512, 2);

    auto wide = makeConstant (0.5f, 2048, 3);
    effect.process (wide);
    // 0.5 is about -6 dB, above the default -12 dB threshold, so the prepared channels must be
    // changed.
    EXPECT_NE (wide.getSample (0, 2047), 0.5f);
    EXPECT_EQ (wide.getSample (1, 2047), wide.getSample (0, 2047));
    EXPECT_EQ (wide.getSample (2, 2047), 0.5f) << "a channel beyond the prepared two stays as it was";

    auto poisoned = makeConstant (0.5f, 512);
    poisoned.setSample (0, 511, std::numeric_limits<float>::quiet_NaN());
    // The NaN in channel 0's last sample reaches the detector; the next block must still come out
    // finite.
    effect.process (poisoned);

    auto clean = makeConstant (0.5f, 512);
    effect.process (clean);
    EXPECT_TRUE (allFinite (clean));
}

TEST (CompressorEffect, ProcessAndSettersDoNotAllocate)
{
    GYRAFIELD_SKIP_WHEN_SANITISED();

    CompressorEffect effect;
    effect.prepare (48000.0, 256, 2);
    auto stereo = makeNoise (1000); // longer than prepared
    auto mono = makeNoise (100, 1);

    // The count covers the setters, a stereo block longer than the prepared 256 samples, a mono
    // block and reset, and must stay zero.
    ScopedAllocationCounter counter;
    effect.setThreshold (-30.0f);
    effect.setRatio (8.0f);
    effect.setAttack (1.0f);
    effect.setRelease (50.0f);
    effect.process (stereo);
    effect.process (mono);
    effect.reset();
    EXPECT_EQ (counter.getCount(), 0u);
}
