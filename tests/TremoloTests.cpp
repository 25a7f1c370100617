#include "TestHelpers.h"
#include "effects/TremoloEffect.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
constexpr double rate = 48000.0;

/** The gain a tremolo applies, sample by sample: its output for a constant input of 1. */
juce::AudioBuffer<float> gainCurve (TremoloEffect& tremolo, int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<float> ones (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::fill (ones.getWritePointer (channel), 1.0f, numSamples);

    tremolo.process (ones);
    return ones;
}
} // namespace

TEST (Tremolo, EachWaveformShapesTheGainOverACycle)
{
    // 375/32 Hz at 48 kHz: a cycle of 4096 samples, a step the phase takes without rounding, so
    // the quarter points fall exactly on samples, discontinuities included.
    struct Case
    {
        int waveform;
        std::array<float, 4> gainAtQuarters;
    };

    for (const auto c : {Case{0, {0.5f, 1.0f, 0.5f, 0.0f}},    // Sine
                         Case{1, {0.0f, 0.5f, 1.0f, 0.5f}},    // Triangle
                         Case{2, {0.0f, 0.0f, 1.0f, 1.0f}},    // Square
                         Case{3, {0.0f, 0.25f, 0.5f, 0.75f}},  // SawUP
                         Case{4, {1.0f, 0.75f, 0.5f, 0.25f}}}) // SawDown
    {
        SCOPED_TRACE (c.waveform);
        TremoloEffect tremolo;
        tremolo.prepare (rate, 512, 2);
        tremolo.setRate (375.0f / 32.0f);
        tremolo.setDepth (1.0f);
        tremolo.setWaveform (c.waveform);

        const auto gain = gainCurve (tremolo, 3 * 4096);

        for (int cycle = 0; cycle < 3; ++cycle)
            for (int quarter = 0; quarter < 4; ++quarter)
                for (int channel = 0; channel < 2; ++channel)
                    EXPECT_NEAR (gain.getSample (channel, cycle * 4096 + quarter * 1024),
                                 c.gainAtQuarters[(size_t) quarter], 1.0e-6)
                        << "cycle " << cycle << " quarter " << quarter;

        // At full depth every shape swings over the whole range from silence to unity.
        const auto range = gain.findMinMax (0, 0, 4096);
        EXPECT_NEAR (range.getStart(), 0.0f, 1.0e-3f);
        EXPECT_NEAR (range.getEnd(), 1.0f, 1.0e-3f);
    }
}

TEST (Tremolo, DepthSetsTheSwingAroundHalfGain)
{
    // The gain swings between 0.5 - depth / 2 and 0.5 + depth / 2: depth 0 leaves a steady
    // 6 dB cut, whatever the waveform and rate.
    for (const float depth : {0.0f, 0.25f, 0.5f, 1.0f, 1.5f, -0.5f})
    {
        for (const int waveform : {0, 2, 4})
        {
            SCOPED_TRACE (juce::String ("depth ") + juce::String (depth) + ", waveform " + juce::String (waveform));
            TremoloEffect tremolo;
            tremolo.prepare (rate, 512, 2);
            tremolo.setRate (3.0f);
            tremolo.setWaveform (waveform);
            tremolo.setDepth (depth);

            const auto swing = juce::jlimit (0.0f, 1.0f, depth);
            const auto range = gainCurve (tremolo, 16000).findMinMax (0, 0, 16000);
            EXPECT_NEAR (range.getStart(), 0.5f - swing / 2.0f, 1.0e-3f);
            EXPECT_NEAR (range.getEnd(), 0.5f + swing / 2.0f, 1.0e-3f);
        }
    }

    TremoloEffect steady;
    steady.prepare (rate, 512, 2);
    steady.setDepth (0.0f);
    const auto cut = gainAtFrequencyDb ([&] (auto& buffer) { steady.process (buffer); }, 1000.0, rate);
    EXPECT_NEAR (cut, -6.02, 0.01);
}

TEST (Tremolo, RateSetsTheCycleLengthWithinItsLimits)
{
    // The rising sawtooth drops from full gain back to silence once per cycle: the spacing of
    // those drops is the cycle length.
    struct Case
    {
        float rate;
        double cycleSamples;
    };

    for (const auto c : {Case{5.0f, 9600.0}, Case{0.5f, 96000.0}, Case{20.0f, 2400.0}, Case{50.0f, 2400.0},
                         Case{0.01f, 480000.0}, Case{7.3f, rate / 7.3}})
    {
        SCOPED_TRACE (c.rate);
        TremoloEffect tremolo;
        tremolo.prepare (rate, 512, 2);
        tremolo.setWaveform (3);
        tremolo.setDepth (1.0f);
        tremolo.setRate (c.rate);

        const int length = (int) (c.cycleSamples * 3.5);
        const auto gain = gainCurve (tremolo, length, 1);

        std::vector<int> drops;
        for (int i = 1; i < length; ++i)
            if (gain.getSample (0, i) < gain.getSample (0, i - 1) - 0.5f)
                drops.push_back (i);

        ASSERT_EQ (drops.size(), 3u);
        // The phase steps in single precision: slow rates drift by about a tenth of a percent.
        EXPECT_NEAR ((drops.back() - drops.front()) / 2.0, c.cycleSamples, 0.002 * c.cycleSamples);
    }
}

TEST (Tremolo, ChannelsKeepTheirOwnPhaseAndResetPhaseRestartsThem)
{
    TremoloEffect tremolo;
    tremolo.prepare (rate, 512, 2);
    tremolo.setDepth (1.0f);
    tremolo.setRate (10.0f);

    // A mono block moves only channel 0's LFO: the next stereo block finds the two apart by
    // exactly the mono block's length.
    gainCurve (tremolo, 1200, 1);
    const auto stereo = gainCurve (tremolo, 2400);
    EXPECT_NEAR (stereo.getSample (0, 0), 1.0f, 1.0e-3f); // a quarter cycle in
    EXPECT_NEAR (stereo.getSample (1, 0), 0.5f, 1.0e-3f); // still at the start
    EXPECT_NEAR (stereo.getSample (1, 1200), 1.0f, 1.0e-3f);

    tremolo.resetPhase();
    const auto restarted = gainCurve (tremolo, 1);
    EXPECT_FLOAT_EQ (restarted.getSample (0, 0), 0.5f);
    EXPECT_FLOAT_EQ (restarted.getSample (1, 0), 0.5f);
}
