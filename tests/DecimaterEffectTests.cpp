/*
 * Tests for DecimaterEffect covering sample holding and the spectral images it creates, run
 * restarts at block edges, quantiser error across bit depths, 1-bit silencing, setter clamping, a
 * mix setting that has no effect, the start-up tone and the input filter cascade, mono against
 * stereo, non-finite input and bypass. makeDecimater prepares an effect at 48 kHz and applies a
 * DecimaterSettings. processedInBlocks feeds the same signal through a fresh effect in chunks of a
 * chosen size. maxDifference compares results sample by sample. The shared helpers supply noise,
 * sines, spectral amplitude, rms and gain measurements.
 */
#include "effects/DecimaterEffect.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
constexpr double testRate = 48000.0;

struct DecimaterSettings
{
    // Defaults: rate reduction 0.01 gives runs of one sample, meaning no holding; tests override
    // the leading fields in declaration order.
    float bitDepth = 16.0f, rateReduction = 0.01f, cutoff = 20000.0f, resonance = 0.1f, tone = 0.5f;
};

// Prepares the decimater at 48 kHz with 512-sample blocks and applies every setting; mix is set to
// 1 here, although a later test shows mix changes nothing.
std::unique_ptr<DecimaterEffect> makeDecimater (const DecimaterSettings& s, int channels = 2)
{
    auto decimater = std::make_unique<DecimaterEffect>();
    decimater->prepare (testRate, 512, channels);
    decimater->setBitDepth (s.bitDepth);
    decimater->setRateReduction (s.rateReduction);
    decimater->setMix (1.0f);
    decimater->setCutoffFrequency (s.cutoff);
    decimater->setResonance (s.resonance);
    decimater->setTone (s.tone);
    return decimater;
}


/** The same signal through a fresh decimater, cut into blocks of the given size. */
juce::AudioBuffer<float> processedInBlocks (const DecimaterSettings& s, juce::AudioBuffer<float> buffer, int blockSize)
{
    auto decimater = makeDecimater (s);
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The view points into the buffer's own channel data, so each block is processed in place;
        // the last block is shortened to the samples that remain.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       juce::jmin (blockSize, buffer.getNumSamples() - start));
        decimater->process (view);
    }
    // The buffer was taken by value, so the caller's input is left unchanged.
    return buffer;
}

// Largest absolute sample difference over all of a's channels and samples; b must have at least as
// many of each.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}
} // namespace

TEST (DecimaterEffect, HoldingRunsMirrorTheSpectrumAroundTheReducedRate)
{
    struct Case
    {
        float rateReduction;
        int holdLength;
    };

    // Holding runs of H samples resamples at fs / H: a 500 Hz sine gains an image at fs / H - 500 Hz.
    for (const auto& c : { Case { 0.01f, 1 }, Case { 0.2f, 7 }, Case { 0.5f, 16 }, Case { 1.0f, 31 } })
    {
        auto decimater = makeDecimater ({ 16.0f, c.rateReduction });
        auto buffer = makeSine (500.0f, testRate, 48000, 2, 0.5f);
        decimater->process (buffer);

        // Image frequency for the run length; for example, runs of 16 give 48000 / 16 - 500 = 2500
        // Hz, and runs of 7 give about 6357 Hz.
        const auto image = testRate / c.holdLength - 500.0;
        const auto fundamental = amplitudeAt (buffer, 0, 500.0, testRate, 24000, 24000);
        const auto imageDb = toDb (amplitudeAt (buffer, 0, image, testRate, 24000, 24000) / fundamental);

        // Runs of one do no holding, so 2500 Hz, the image that runs of 16 would make, must stay
        // more than 80 dB below the fundamental.
        if (c.holdLength == 1)
            EXPECT_LT (toDb (amplitudeAt (buffer, 0, 2500.0, testRate, 24000, 24000) / fundamental), -80.0);
        else
            EXPECT_GT (imageDb, -25.0) << "runs of " << c.holdLength;

        // The hold's own droop costs the 500 Hz sine up to about 1.5 dB at the longest runs.
        EXPECT_NEAR (toDb (fundamental / 0.5), 0.0, 2.0) << "runs of " << c.holdLength;
    }
}

TEST (DecimaterEffect, RunsStartAfreshWithEveryBlock)
{
    const auto input = makeNoise (1984, 2, 6);

    struct Case
    {
        float rateReduction;
        int blockSize;
        bool sameAsOneBlock;
    };

    // Blocks that are a whole number of runs give the same sound as one long block; others restart
    // a run in the middle of where the long block would have held.
    const Case cases[] = {
        { 0.5f, 32, true },  { 0.5f, 496, true }, { 1.0f, 62, true },
        { 1.0f, 64, false }, { 0.5f, 40, false }, { 0.01f, 37, true },
    };

    // The input has 1984 samples. Runs of 16 at 0.5 divide 32 and 496 evenly. Runs of 31 at 1.0
    // divide 62 evenly but not 64. 40 is not a multiple of 16. Runs of one at 0.01 divide any
    // block size.
    for (const auto& c : cases)
    {
        const DecimaterSettings settings { 12.0f, c.rateReduction };
        const auto whole = processedInBlocks (settings, input, input.getNumSamples());
        const auto blocks = processedInBlocks (settings, input, c.blockSize);
        EXPECT_EQ (maxDifference (whole, blocks) == 0.0f, c.sameAsOneBlock)
            << "rate " << c.rateReduction << ", blocks of " << c.blockSize;
    }
}

TEST (DecimaterEffect, QuantiserErrorFollowsTheBitDepth)
{
    // Truncation toward zero leaves an error spread over one step q = 2^-bits: about q / sqrt 3 in rms.
    const auto input = makeNoise (24000, 2, 4, 0.8f);
    const auto reference = processed (*makeDecimater ({ 16.0f }), input);

    for (float bits : { 3.0f, 4.5f, 6.0f, 8.0f })
    {
        auto crushed = processed (*makeDecimater ({ bits }), input);
        // Channel 0 becomes the difference from the 16-bit reference, which leaves only the extra
        // quantisation error.
        for (int i = 0; i < crushed.getNumSamples(); ++i)
            crushed.setSample (0, i, crushed.getSample (0, i) - reference.getSample (0, i));

        const auto step = std::pow (2.0, -bits);
        // At 3 bits q = 0.125, so the expected rms is about 0.072; the ratio may be off by up to
        // 25%.
        EXPECT_NEAR (rms (crushed, 0, 1000) / (step / std::sqrt (3.0)), 1.0, 0.25) << bits << " bits";
    }
}

TEST (DecimaterEffect, OneBitSilencesEverythingBelowHalfScale)
{
    struct Case
    {
        float amplitude;
        bool silent;
    };

    for (const auto& c : { Case { 0.3f, true }, Case { 0.45f, true }, Case { 0.7f, false } })
    {
        auto out = processed (*makeDecimater ({ 1.0f }), makeSine (300.0f, testRate, 4800, 2, c.amplitude));
        // A 0.3 or 0.45 peak never reaches half scale and comes out as exact zeros; a 0.7 peak
        // does not.
        EXPECT_EQ (out.getMagnitude (0, 4800) == 0.0f, c.silent) << c.amplitude;
    }

    // 2.5 bits: a step of 2^-2.5, so a 0.5 peak is cut to two steps (about 0.354) before the tone stage.
    auto out = processed (*makeDecimater ({ 2.5f }), makeSine (1000.0f, testRate, 9600, 2, 0.5f));
    // 2^-2.5 is about 0.177, so two steps come to about 0.354; the peak over the second 4800
    // samples must lie between about 0.283 and 0.424.
    const auto squareHeight = 2.0 * std::pow (2.0, -2.5);
    EXPECT_GT (out.getMagnitude (0, 4800, 4800), 0.8 * squareHeight);
    EXPECT_LT (out.getMagnitude (0, 4800, 4800), 1.2 * squareHeight);
}

TEST (DecimaterEffect, SettersKeepTheirRangesAndMixChangesNothing)
{
    DecimaterEffect decimater;
    EXPECT_EQ (decimater.getBitDepth(), 16.0f);
    EXPECT_EQ (decimater.getRateReduction(), 1.0f);
    EXPECT_EQ (decimater.getName(), "Decimater");

    struct Case
    {
        float asked, stored;
    };

    // Bit depth is clamped to 1..16 and keeps fractional values such as 2.5.
    for (const auto& c : { Case { 0.0f, 1.0f }, Case { 24.0f, 16.0f }, Case { 2.5f, 2.5f } })
    {
        decimater.setBitDepth (c.asked);
        EXPECT_EQ (decimater.getBitDepth(), c.stored);
    }

    // Rate reduction is clamped to 0.01..1.
    for (const auto& c : { Case { 0.0f, 0.01f }, Case { 2.0f, 1.0f }, Case { 0.5f, 0.5f } })
    {
        decimater.setRateReduction (c.asked);
        EXPECT_EQ (decimater.getRateReduction(), c.stored);
    }

    const auto input = makeNoise (2048);
    const DecimaterSettings slotDefaults { 8.0f, 0.5f, 20000.0f, 0.7f, 0.5f };
    const auto expected = processed (*makeDecimater (slotDefaults), input);

    // Mix values of 0, 0.5 and even -3 give output identical to mix 1.
    for (float mix : { 0.0f, 0.5f, -3.0f })
    {
        auto withMix = makeDecimater (slotDefaults);
        withMix->setMix (mix);
        EXPECT_EQ (maxDifference (processed (*withMix, input), expected), 0.0f) << mix;
    }
}

TEST (DecimaterEffect, PrepareRestoresTheStartUpToneAndTheCascade)
{
    const auto gainAt50Hz = [] (DecimaterEffect& decimater)
    { return gainAtFrequencyDb ([&] (auto& buffer) { decimater.process (buffer); }, 50.0, testRate); };

    DecimaterEffect decimater;
    decimater.prepare (testRate, 512, 2);
    decimater.setRateReduction (0.01f);
    decimater.setCutoffFrequency (20000.0f);
    decimater.setResonance (0.1f);

    // Start-up tone: a 200 Hz high-pass takes 50 Hz down by about 24 dB; tone 0.5 opens it.
    EXPECT_NEAR (gainAt50Hz (decimater), -24.1, 1.0);
    decimater.setTone (0.5f);
    EXPECT_NEAR (gainAt50Hz (decimater), 0.0, 0.2);
    // prepare brings back the start-up tone, undoing setTone (0.5).
    decimater.prepare (testRate, 512, 2);
    EXPECT_NEAR (gainAt50Hz (decimater), -24.1, 1.0);

    // The input filter is a cascade whatever a state-variable filter would do at 50 Hz cutoff.
    decimater.setTone (0.5f);
    decimater.setCutoffFrequency (50.0f);
    // With a 50 Hz cutoff, 1000 Hz must come out more than 60 dB down.
    EXPECT_LT (gainAtFrequencyDb ([&] (auto& buffer) { decimater.process (buffer); }, 1000.0, testRate), -60.0);
}

TEST (DecimaterEffect, MonoAndStereoBlocks)
{
    const DecimaterSettings settings { 6.0f, 0.3f, 9000.0f, 2.0f, 0.4f };
    // These settings keep every stage active in the comparison: 6 bits, holding, a resonant 9 kHz
    // cutoff and tone 0.4.
    expectMonoBlockMatchesStereoChannelZero ([&] { return makeDecimater (settings); });
}

TEST (DecimaterEffect, ANonFiniteInputDoesNotLatch)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto decimater = makeDecimater ({ 8.0f, 0.5f, 5000.0f, 1.0f });
        auto poisoned = makeNoise (512);
        // The bad value goes into channel 1. The next block's channel 1 must be finite and still
        // carry signal (rms above 0.01) rather than be stuck silent.
        poisoned.setSample (1, 3, bad);
        decimater->process (poisoned);

        auto next = makeNoise (512, 2, 2);
        decimater->process (next);
        EXPECT_TRUE (allFinite (next));
        EXPECT_GT (rms (next, 1), 0.01);
    }
}

TEST (DecimaterEffect, DisabledLeavesTheBufferAndItsFiltersAlone)
{
    const DecimaterSettings settings { 5.0f, 0.4f, 4000.0f, 3.0f, 0.7f };
    auto decimater = makeDecimater (settings);
    decimater->setEnabled (false);
    const auto input = makeNoise (512);
    EXPECT_EQ (maxDifference (processed (*decimater, input), input), 0.0f);

    decimater->setEnabled (true);
    // Matching a fresh decimater shows that the disabled block left the filter and hold state
    // untouched.
    EXPECT_EQ (maxDifference (processed (*decimater, input), processed (*makeDecimater (settings), input)), 0.0f);
}
