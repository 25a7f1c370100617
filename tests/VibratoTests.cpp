#include "PitchMeasurement.h"
#include "TestHelpers.h"
#include "effects/VibratoEffect.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testing_helpers;

TEST (Vibrato, PitchDeviationFollowsDepthAndRateAtEverySampleRate)
{
    // A delay swept by depth x 10 ms x sin(2 pi rate t) bends a tone by at most
    // depth x 10 ms x 2 pi rate of its frequency, and the bend repeats rate times a second.
    constexpr double tone = 1000.0;

    struct Case
    {
        double sampleRate;
        float rate, depth;
    };

    for (const auto c :
         {Case{48000.0, 5.0f, 1.0f}, Case{48000.0, 2.0f, 0.5f}, Case{48000.0, 10.0f, 0.25f}, Case{44100.0, 1.0f, 1.0f},
          Case{96000.0, 5.0f, 0.5f}, Case{192000.0, 5.0f, 0.5f}, Case{48000.0, 7.0f, 0.0f}})
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, rate " + juce::String (c.rate) + ", depth " +
                      juce::String (c.depth));
        VibratoEffect vibrato;
        vibrato.prepare (c.sampleRate, 512, 2);
        vibrato.setRate (c.rate);
        vibrato.setDepth (c.depth);
        vibrato.setMix (1.0f);

        const int length = (int) (c.sampleRate * 2.0);
        auto signal = makeSine ((float) tone, c.sampleRate, length);
        vibrato.process (signal);

        const int settled = (int) (c.sampleRate * 0.1);
        const auto frequencies =
            pitch_measurement::cycleFrequencies (signal, 1, c.sampleRate, settled, length - settled);
        const auto [lowest, highest] = std::minmax_element (frequencies.begin(), frequencies.end());
        const auto deviation = (*highest - *lowest) / 2.0 / tone;
        const auto expected = c.depth * 0.01 * juce::MathConstants<double>::twoPi * c.rate;
        EXPECT_NEAR (deviation, expected, 0.03 * expected + 0.001);

        if (c.depth == 0.0f)
            continue;

        // The bend's own rate: how often the measured pitch rises through the tone's.
        int rises = 0;
        for (size_t i = 1; i < frequencies.size(); ++i)
            rises += frequencies[i - 1] < tone && frequencies[i] >= tone ? 1 : 0;

        const auto seconds = (length - settled) / c.sampleRate;
        EXPECT_NEAR (rises / seconds, c.rate, 1.0 / seconds);
    }
}

TEST (Vibrato, AtRestTheDelayIsTenMillisecondsAndMixBlendsItWithTheInput)
{
    // Depth 0 holds the delay at its centre: an impulse comes back 10 ms later, scaled by mix,
    // with the rest of it passing straight through.
    for (const double sampleRate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        for (const float mix : {1.0f, 0.5f, 0.0f})
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, mix " + juce::String (mix));
            VibratoEffect vibrato;
            vibrato.prepare (sampleRate, 512, 2);
            vibrato.setDepth (0.0f);
            vibrato.setMix (mix);

            auto signal = makeImpulse ((int) sampleRate / 20, 2, 100);
            vibrato.process (signal);

            const int delayed = 100 + (int) std::lround (sampleRate * 0.01);
            for (int channel = 0; channel < 2; ++channel)
            {
                EXPECT_FLOAT_EQ (signal.getSample (channel, 100), 1.0f - mix);
                EXPECT_FLOAT_EQ (signal.getSample (channel, delayed), mix);
                EXPECT_NEAR (rms (signal, channel) * std::sqrt ((double) signal.getNumSamples()),
                             std::sqrt ((1.0 - mix) * (1.0 - mix) + mix * mix), 1.0e-5);
            }
        }
    }
}

TEST (Vibrato, SettersKeepTheirLimitsAndResetPhaseRestartsTheSweep)
{
    VibratoEffect vibrato;
    vibrato.prepare (48000.0, 512, 2);

    // Out-of-range settings behave as the nearest limit.
    const auto runWith = [] (float rate, float depth, float mix)
    {
        VibratoEffect effect;
        effect.prepare (48000.0, 512, 2);
        effect.setRate (rate);
        effect.setDepth (depth);
        effect.setMix (mix);
        auto signal = makeSine (700.0f, 48000.0, 48000);
        effect.process (signal);
        return signal;
    };

    const auto limited = runWith (25.0f, 3.0f, 2.0f);
    const auto atLimits = runWith (20.0f, 1.0f, 1.0f);
    const auto low = runWith (0.05f, -1.0f, -1.0f);
    const auto atLowLimits = runWith (0.1f, 0.0f, 0.0f);

    for (int i = 0; i < limited.getNumSamples(); ++i)
    {
        ASSERT_EQ (limited.getSample (0, i), atLimits.getSample (0, i));
        ASSERT_EQ (low.getSample (0, i), atLowLimits.getSample (0, i));
    }

    // resetPhase() puts the sweep back to its start but keeps what the line holds: once the
    // line has been refilled (20 ms at most), the same input meets the same delays again.
    vibrato.setMix (1.0f);
    vibrato.setDepth (1.0f);
    auto first = makeSine (700.0f, 48000.0, 3000);
    vibrato.process (first);
    auto noise = makeNoise (777);
    vibrato.process (noise);
    vibrato.resetPhase();
    auto again = makeSine (700.0f, 48000.0, 3000);
    vibrato.process (again);

    EXPECT_GT (std::abs (again.getSample (1, 10)), 1.0e-3f); // the noise still in the line
    EXPECT_EQ (first.getSample (1, 10), 0.0f);               // a fresh line is silent

    for (int i = 960; i < first.getNumSamples(); ++i)
        ASSERT_EQ (first.getSample (1, i), again.getSample (1, i)) << i;
}
