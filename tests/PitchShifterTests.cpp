#include "PitchMeasurement.h"
#include "TestHelpers.h"
#include "effects/PitchShifter.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
constexpr double rate = 48000.0;

/** The effect's shift for a transposition in cents: its pitch ratio is 1 - shift / 10. */
float shiftForCents (double cents)
{
    return (float) ((1.0 - std::pow (2.0, cents / 1200.0)) * 10.0);
}

void processInBlocks (PitchShifterEffect& effect, juce::AudioBuffer<float>& signal, int blockSize)
{
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, signal.getNumSamples() - start);
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, length);
        effect.process (block);
    }
}
} // namespace

TEST (PitchShifter, MovesASineByTheSetIntervalInOctavesSemitonesAndCents)
{
    // 440 Hz has a whole number of cycles in the taps' 100 ms window, so both taps stay in phase
    // and the output is one clean tone whose zero crossings give its pitch directly.
    constexpr double input = 440.0;

    struct Case
    {
        double cents;
    };

    for (const auto interval : {Case { 1200.0 }, Case { -1200.0 }, Case { 2400.0 }, Case { 700.0 }, Case { -500.0 }, Case { 100.0 },
                                Case { 1237.0 }, Case { -1900.0 }, Case { 35.0 }, Case { -8.0 }})
    {
        SCOPED_TRACE (interval.cents);
        PitchShifterEffect effect;
        effect.prepare (rate, 512, 2);
        effect.setShift (shiftForCents (interval.cents));

        auto signal = makeSine ((float) input, rate, (int) rate * 2);
        processInBlocks (effect, signal, 512);

        const auto expected = input * std::pow (2.0, interval.cents / 1200.0);
        const int settled = (int) (rate * 0.25), length = signal.getNumSamples() - settled;

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto measured = pitch_measurement::meanFrequency (signal, channel, rate, settled, length);
            EXPECT_NEAR (pitch_measurement::centsBetween (measured, expected), 0.0, 0.5);

            // The two taps' fades sum to constant power: the level stays within 3 dB of the input.
            const auto level = rms (signal, channel, settled, length) / (0.5 / std::sqrt (2.0));
            EXPECT_GT (level, 0.95);
            EXPECT_LT (level, 1.45);
        }
    }
}

TEST (PitchShifter, HidesTheJumpsOfItsReadPositions)
{
    // A tone that does not fit the 100 ms window a whole number of times: every jump of a tap's
    // read position would be a click, were it not faded out. No step between samples may exceed
    // the steepest slope of the two summed taps.
    constexpr double input = 523.25;

    for (const double cents : {1200.0, -1200.0, 700.0, -300.0})
    {
        SCOPED_TRACE (cents);
        PitchShifterEffect effect;
        effect.prepare (rate, 512, 2);
        effect.setShift (shiftForCents (cents));

        auto signal = makeSine ((float) input, rate, (int) rate);
        processInBlocks (effect, signal, 512);

        const int settled = (int) (rate * 0.25);
        juce::AudioBuffer<float> tail (signal.getArrayOfWritePointers(), 1, settled, signal.getNumSamples() - settled);
        const auto output = input * std::pow (2.0, cents / 1200.0);
        const auto steepestSlope = 2.0 * 0.5 * juce::MathConstants<double>::twoPi * output / rate;
        EXPECT_LT (maxStepBetweenSamples (tail, 0), steepestSlope);
    }
}

TEST (PitchShifter, ShiftZeroPassesEveryBlockThroughUnchanged)
{
    for (const int channels : {1, 2})
    {
        PitchShifterEffect effect;
        effect.prepare (44100.0, 512, 2);
        effect.setShift (0.0f);

        const auto input = makeNoise (5000, channels);
        auto output = input;
        int start = 0;

        for (const int blockSize : {1, 0, 511, 512, 1024, 3000})
        {
            const auto length = juce::jmin (blockSize, output.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), channels, start, length);
            effect.process (block);
            start += length;
        }

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i)) << channel << " " << i;
    }
}

TEST (PitchShifter, BlocksLongerThanTheRingGiveTheSameOutputAsShortOnes)
{
    // At 8 kHz the ring holds 8000 samples; one block of three seconds must read nothing that
    // the block has not delivered yet.
    constexpr double lowRate = 8000.0;
    const auto input = makeSine (440.0f, lowRate, 24000);

    auto inOneBlock = input;
    PitchShifterEffect longBlocks;
    longBlocks.prepare (lowRate, 512, 2);
    longBlocks.setShift (shiftForCents (700.0));
    longBlocks.process (inOneBlock);

    auto inSmallBlocks = input;
    PitchShifterEffect shortBlocks;
    shortBlocks.prepare (lowRate, 512, 2);
    shortBlocks.setShift (shiftForCents (700.0));
    processInBlocks (shortBlocks, inSmallBlocks, 256);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (inOneBlock.getSample (channel, i), inSmallBlocks.getSample (channel, i)) << i;

    const auto measured = pitch_measurement::meanFrequency (inOneBlock, 0, lowRate, 4000, 20000);
    EXPECT_NEAR (pitch_measurement::centsBetween (measured, 440.0 * std::pow (2.0, 7.0 / 12.0)), 0.0, 1.0);
}

TEST (PitchShifter, UnpreparedOrMonoUseIsSafe)
{
    // Before any prepare there is no ring: the input passes untouched.
    PitchShifterEffect unprepared;
    unprepared.setShift (-10.0f);
    const auto input = makeNoise (1000);
    auto output = input;
    unprepared.process (output);
    EXPECT_EQ (rms (output, 0), rms (input, 0));

    // A mono block after a stereo prepare shifts its one channel.
    PitchShifterEffect effect;
    effect.prepare (rate, 512, 2);
    effect.setShift (shiftForCents (-1200.0));
    auto mono = makeSine (440.0f, rate, (int) rate, 1);
    processInBlocks (effect, mono, 512);
    EXPECT_NEAR (pitch_measurement::meanFrequency (mono, 0, rate, 12000, 36000), 220.0, 0.2);

    // Shifts no control can produce stay finite.
    for (const float shift : {1.0e6f, -1.0e6f, std::numeric_limits<float>::quiet_NaN()})
    {
        effect.setShift (shift);
        auto noise = makeNoise (2048);
        effect.process (noise);
        EXPECT_TRUE (allFinite (noise)) << shift;
    }
}
