/*
 * Checks a tone stage whose single tone value moves a low-pass corner below 0.5 and a high-pass
 * corner above it. toneGainDb prepares a fresh stage, optionally sets a tone, and measures
 * steady-state sine gain through gainAtFrequencyDb. Other tests drive a stage directly to check
 * clamping of out-of-range and NaN tones, stability at low rates, and filter memory that survives
 * setTone but not prepare. The rest cover per-channel state, channel counts and recovery from
 * non-finite input.
 */
#include "dsp/ToneStage.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <optional>

using namespace testing_helpers;

namespace
{
constexpr double testRate = 48000.0;

/** Gain of a freshly prepared tone stage, optionally turned to a tone, at one frequency. */
double toneGainDb (std::optional<float> tone, double frequencyHz, double sampleRate = testRate)
{
    ToneStage stage;
    stage.prepare (sampleRate, 512, 2);
    // Without a tone the stage keeps its default, which the cases place at -3 dB corners of 200 Hz
    // and 8 kHz.
    if (tone)
        stage.setTone (*tone);

    // The 2 is the number of channels filtered.
    return gainAtFrequencyDb ([&] (auto& buffer) { stage.process (buffer, 2); }, frequencyHz, sampleRate);
}
} // namespace

TEST (ToneStage, CornersFollowTheToneLaw)
{
    struct Case
    {
        std::optional<float> tone;
        double frequencyHz, expectedDb, toleranceDb;
    };

    // Each corner is a Butterworth -3 dB point; two octaves beyond it the slope has reached about -24 dB
    // (a little more for corners high enough that the bilinear warp steepens the skirt).
    // The other corner lies far enough away to add almost nothing.
    const Case cases[] = {
        { std::nullopt, 50.0, -24.1, 0.5 }, { std::nullopt, 200.0, -3.0, 0.2 },
        { std::nullopt, 1250.0, 0.0, 0.1 }, { std::nullopt, 8000.0, -3.0, 0.2 },
        { 0.0f, 20.0, -3.0, 0.3 },          { 0.0f, 100.0, -3.0, 0.2 },
        { 0.0f, 400.0, -24.1, 0.5 },        { 0.25f, 100.0, 0.0, 0.1 },
        { 0.25f, 1414.2, -3.0, 0.2 },       { 0.25f, 5657.0, -24.9, 0.5 },
        { 0.5f, 20.0, -3.0, 0.3 },          { 0.5f, 1000.0, 0.0, 0.05 },
        { 0.5f, 20000.0, -3.0, 0.2 },       { 0.75f, 100.0, -24.1, 0.5 },
        { 0.75f, 400.0, -3.0, 0.2 },        { 0.75f, 5000.0, 0.0, 0.1 },
        { 1.0f, 2000.0, -25.7, 0.5 },       { 1.0f, 8000.0, -3.0, 0.2 },
    };

    // The table encodes an exponential law. Below 0.5 the low-pass corner is 100 * 200^(2t): 100
    // Hz at 0, 1414.2 Hz at 0.25, 20 kHz at 0.5. Above 0.5 the high-pass corner is 20 * 400^(2(t -
    // 0.5)): 20 Hz at 0.5, 400 Hz at 0.75, 8 kHz at 1.
    for (const auto& c : cases)
        EXPECT_NEAR (toneGainDb (c.tone, c.frequencyHz), c.expectedDb, c.toleranceDb)
            << "tone " << (c.tone ? *c.tone : -1.0f) << " at " << c.frequencyHz << " Hz";
}

TEST (ToneStage, TheTwoBranchesMeetInTheMiddle)
{
    // Just below 0.5 the low-pass is almost fully open; at 0.5 the high-pass has not started rising.
    EXPECT_NEAR (toneGainDb (0.4999f, 10000.0), toneGainDb (0.5f, 10000.0), 0.05);
    EXPECT_NEAR (toneGainDb (0.5001f, 100.0), toneGainDb (0.5f, 100.0), 0.05);
}

TEST (ToneStage, ToneOutsideItsRangeActsAsTheNearestEnd)
{
    // A tone of -3 must give exactly the gain of tone 0, and 7 that of tone 1.
    EXPECT_NEAR (toneGainDb (-3.0f, 400.0), toneGainDb (0.0f, 400.0), 1.0e-9);
    EXPECT_NEAR (toneGainDb (7.0f, 2000.0), toneGainDb (1.0f, 2000.0), 1.0e-9);
    // A NaN tone must leave the stage as if setTone were never called.
    EXPECT_NEAR (toneGainDb (std::numeric_limits<float>::quiet_NaN(), 50.0), toneGainDb (std::nullopt, 50.0), 1.0e-9);
}

TEST (ToneStage, WideOpenCornerStaysStableAtLowSampleRates)
{
    // At each of these rates the 20 kHz corner of tone 0.5 lies above Nyquist. The output must
    // still stay finite, below unity for noise of amplitude 0.5, and flat at a tenth of the rate.
    for (double sampleRate : { 8000.0, 22050.0, 32000.0 })
    {
        ToneStage stage;
        stage.prepare (sampleRate, 512, 2);
        stage.setTone (0.5f);
        auto buffer = makeNoise ((int) sampleRate);
        stage.process (buffer, 2);

        EXPECT_TRUE (allFinite (buffer)) << sampleRate;
        EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 1.0f) << sampleRate;
        EXPECT_NEAR (toneGainDb (0.5f, sampleRate / 10.0, sampleRate), 0.0, 0.2) << sampleRate;
    }
}

TEST (ToneStage, TurningTheToneKeepsTheFiltersRingingWhilePrepareSilencesThem)
{
    ToneStage stage;
    stage.prepare (testRate, 512, 2);
    auto loud = makeNoise (512);
    stage.process (loud, 2);

    // Changing the tone after loud input must not clear the filters, so silence still rings out in
    // the first 64 samples.
    stage.setTone (0.8f);
    juce::AudioBuffer<float> tail (2, 512);
    tail.clear();
    stage.process (tail, 2);
    EXPECT_GT (tail.getMagnitude (0, 0, 64), 1.0e-3f);

    stage.process (loud, 2);
    // prepare clears all filter state, so the same silence then comes out exactly zero.
    stage.prepare (testRate, 512, 2);
    tail.clear();
    stage.process (tail, 2);
    EXPECT_EQ (tail.getMagnitude (0, 512), 0.0f);
}

TEST (ToneStage, ChannelsHaveTheirOwnMemory)
{
    ToneStage stage;
    stage.prepare (testRate, 512, 2);
    stage.setTone (0.2f);

    auto buffer = makeNoise (512);
    buffer.clear (1, 0, 512);
    stage.process (buffer, 2);
    // A silent channel 1 stays exactly silent beside filtered noise, so the channels do not share
    // state.
    EXPECT_EQ (buffer.getMagnitude (1, 0, 512), 0.0f);

    // Channel 0 of a mono block continues where channel 0 left off; channel 1 stays clean.
    ToneStage reference;
    reference.prepare (testRate, 512, 2);
    reference.setTone (0.2f);
    auto first = makeNoise (512);
    // makeNoise with its default seed matches the stage's earlier input on channel 0, so both
    // stages carry the same channel 0 state into the impulse.
    reference.process (first, 2);

    auto impulse = makeImpulse (256, 2);
    reference.process (impulse, 2);
    juce::AudioBuffer<float> mono (1, 256);
    mono.copyFrom (0, 0, makeImpulse (256, 1), 0, 0, 256);
    stage.process (mono, 1);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (mono.getSample (0, i), impulse.getSample (0, i));
}

TEST (ToneStage, OnlyTheRequestedChannelsAreFiltered)
{
    ToneStage stage;
    stage.prepare (testRate, 512, 2);
    stage.setTone (0.0f);

    const auto input = makeNoise (512);
    auto buffer = input;
    // Only channel 0 is filtered. The narrow band of tone 0 at least halves its noise level, while
    // channel 1 must come out bit for bit unchanged.
    stage.process (buffer, 1);

    EXPECT_LT (rms (buffer, 0), 0.5 * rms (input, 0));
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i));
}

TEST (ToneStage, ANonFiniteSampleDoesNotLatch)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        ToneStage stage;
        stage.prepare (testRate, 512, 2);
        auto poisoned = makeNoise (512);
        // One bad sample on channel 1 at index 17. The next block, with seed 9, must come out
        // finite and not silenced on that channel.
        poisoned.setSample (1, 17, bad);
        stage.process (poisoned, 2);

        auto next = makeNoise (512, 2, 9);
        stage.process (next, 2);
        EXPECT_TRUE (allFinite (next));
        EXPECT_GT (rms (next, 1), 0.05);
    }
}
