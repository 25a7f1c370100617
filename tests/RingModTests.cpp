#include "TestHelpers.h"
#include "effects/RingModEffect.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
juce::AudioBuffer<float> constantOnes (int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<float> ones (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::fill (ones.getWritePointer (channel), 1.0f, numSamples);
    return ones;
}
} // namespace

TEST (RingMod, ASineCarrierMovesAToneToTheSumAndDifferenceFrequencies)
{
    // sin(a) sin(b) = (cos(a - b) - cos(a + b)) / 2: the input tone disappears and two tones of
    // half its amplitude take its place.
    constexpr double sampleRate = 48000.0, tone = 1000.0;

    for (const float carrier : {100.0f, 300.0f, 2500.0f, 220.0f})
    {
        SCOPED_TRACE (carrier);
        RingModEffect ringMod;
        ringMod.prepare (sampleRate, 512, 2);
        ringMod.setFrequency (carrier);
        ringMod.setDepth (1.0f);
        ringMod.setWaveform (0);

        auto signal = makeSine ((float) tone, sampleRate, 48000);
        ringMod.process (signal);

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_NEAR (amplitudeAt (signal, channel, std::abs (tone - carrier), sampleRate), 0.25, 0.005);
            EXPECT_NEAR (amplitudeAt (signal, channel, tone + carrier, sampleRate), 0.25, 0.005);
            EXPECT_LT (amplitudeAt (signal, channel, tone, sampleRate), 0.002);
            EXPECT_LT (amplitudeAt (signal, channel, carrier, sampleRate), 0.002);
        }
    }
}

TEST (RingMod, EachWaveformIndexDrawsItsCarrier)
{
    // 375 Hz at 48 kHz: a cycle of 128 samples, a step the phase takes without rounding, so the
    // quarter points fall exactly on samples. A constant input shows the carrier itself.
    struct Case
    {
        int waveform;
        std::array<float, 4> valueAtQuarters;
    };

    for (const auto c : {Case{0, {0.0f, 1.0f, 0.0f, -1.0f}},   // sine
                         Case{1, {-1.0f, 0.0f, 1.0f, 0.0f}},   // triangle
                         Case{2, {-1.0f, -1.0f, 1.0f, 1.0f}},  // square
                         Case{3, {-1.0f, -0.5f, 0.0f, 0.5f}},  // rising sawtooth
                         Case{7, {-1.0f, -0.5f, 0.0f, 0.5f}},  // beyond the list: the last
                         Case{-2, {0.0f, 1.0f, 0.0f, -1.0f}}}) // below it: the first
    {
        SCOPED_TRACE (c.waveform);
        RingModEffect ringMod;
        ringMod.prepare (48000.0, 512, 2);
        ringMod.setFrequency (375.0f);
        ringMod.setDepth (1.0f);
        ringMod.setWaveform (c.waveform);

        auto carrier = constantOnes (3 * 128);
        ringMod.process (carrier);

        for (int cycle = 0; cycle < 3; ++cycle)
            for (int quarter = 0; quarter < 4; ++quarter)
                for (int channel = 0; channel < 2; ++channel)
                    EXPECT_NEAR (carrier.getSample (channel, cycle * 128 + quarter * 32),
                                 c.valueAtQuarters[(size_t) quarter], 1.0e-6f);
    }
}

TEST (RingMod, DepthScalesTheCarrierByItsSquare)
{
    struct Case
    {
        float depth, peak;
    };

    for (const auto c : {Case{0.0f, 0.0f}, Case{0.5f, 0.25f}, Case{1.0f, 1.0f}, Case{-1.0f, 1.0f}, Case{2.0f, 4.0f}})
    {
        SCOPED_TRACE (c.depth);
        RingModEffect ringMod;
        ringMod.prepare (48000.0, 512, 2);
        ringMod.setFrequency (480.0f);
        ringMod.setWaveform (2);
        ringMod.setDepth (c.depth);

        auto output = constantOnes (1000);
        ringMod.process (output);
        const auto range = output.findMinMax (0, 0, 1000);
        EXPECT_FLOAT_EQ (range.getStart(), -c.peak);
        EXPECT_FLOAT_EQ (range.getEnd(), c.peak);
    }

    // Before any depth is set the carrier is at its full default depth.
    RingModEffect fresh;
    fresh.prepare (48000.0, 512, 2);
    fresh.setFrequency (480.0f);
    auto output = constantOnes (1000);
    fresh.process (output);
    EXPECT_NEAR (output.findMinMax (0, 0, 1000).getEnd(), 1.0f, 1.0e-3f);
}

TEST (RingMod, CarrierRunsOnAcrossBlocksAndPreparesAndStaysInItsCycleAtAnyFrequency)
{
    // The engine prepares a RingMod before every block: the carrier must not restart.
    const auto input = makeNoise (4096);
    auto whole = input;
    RingModEffect continuous;
    continuous.prepare (48000.0, 512, 2);
    continuous.setFrequency (333.0f);
    continuous.process (whole);

    auto pieces = input;
    RingModEffect blockwise;
    for (int start = 0; start < pieces.getNumSamples(); start += 512)
    {
        blockwise.prepare (48000.0, 512, 2);
        blockwise.setFrequency (333.0f);
        juce::AudioBuffer<float> block (pieces.getArrayOfWritePointers(), 2, start, 512);
        blockwise.process (block);
    }

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (whole.getSample (channel, i), pieces.getSample (channel, i)) << i;

    // Carriers at and above the sample rate still draw values of their waveform.
    for (const float frequency : {48000.0f, 2.3f * 48000.0f, 1.0e7f, -700.0f})
    {
        for (const int waveform : {1, 3})
        {
            RingModEffect ringMod;
            ringMod.prepare (48000.0, 512, 2);
            ringMod.setFrequency (frequency);
            ringMod.setWaveform (waveform);
            auto output = constantOnes (5000);
            ringMod.process (output);
            const auto range = output.findMinMax (0, 0, 5000);
            EXPECT_GE (range.getStart(), -1.0f) << frequency;
            EXPECT_LE (range.getEnd(), 1.0f) << frequency;
        }
    }
}
