/*
 * Checks the distortion effect at two levels: the bare shaping curves through
 * DistortionEffect::shapeSample, and the whole effect, whose output several tests rebuild by hand.
 * The hand-built chain is: the input FilterEffect in cascade mode, then the curve with non-finite
 * results zeroed, then a ToneStage, with mix blending that wet result against the filtered dry
 * signal. makeDistortion prepares a 48 kHz stereo effect and applies every setting, so each test
 * starts from a known state. throughInputFilter reproduces the filter stage on its own. The last
 * tests cover block splitting, mono blocks, non-finite input and the enabled switch.
 */
#include "effects/DistortionEffect.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
constexpr double testRate = 48000.0;
// Modes 0 to 11 are curves. Loops that run from -1 to numModes also reach both out-of-range ends,
// which apply only the drive gain.
constexpr int numModes = 12;

// Brace initialisers fill the fields in this order. For example { 10, 1.0f, 1.0f, 0.5f } sets
// mode, drive, mix and tone and leaves cutoff at 20 kHz and resonance at 0.1, which
// MeasuredGainFollowsTheDrive treats as an open input filter.
struct DistortionSettings
{
    int mode = 0;
    float drive = 0.5f, mix = 1.0f, tone = 0.5f, cutoff = 20000.0f, resonance = 0.1f;
};

// The blockSize argument lets the block-splitting test prepare for 256 samples and then feed both
// shorter and longer blocks.
std::unique_ptr<DistortionEffect> makeDistortion (const DistortionSettings& s, int blockSize = 512)
{
    auto distortion = std::make_unique<DistortionEffect>();
    distortion->prepare (testRate, blockSize, 2);
    distortion->setDrive (s.drive);
    distortion->setCutoffFrequency (s.cutoff);
    distortion->setResonance (s.resonance);
    distortion->setMix (s.mix);
    distortion->setMode (s.mode);
    distortion->setTone (s.tone);
    return distortion;
}


/** The input filter on its own, as the effect runs it. */
juce::AudioBuffer<float> throughInputFilter (const DistortionSettings& s, juce::AudioBuffer<float> buffer)
{
    // The buffer is taken by value, so the caller's input stays untouched for the next comparison.
    FilterEffect filter;
    filter.prepare (testRate, 512, 2);
    filter.cascadeMode = true;
    filter.setCutoffFrequency (s.cutoff);
    filter.setResonance (s.resonance);
    filter.process (buffer);
    return buffer;
}

// Returns the largest absolute sample difference over all channels of a; b must have at least as
// many channels and samples. A result of exactly 0 means the buffers are bit-identical.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}
} // namespace

// Each case is checked at x and at -x, so every curve, and the bare-gain fallback, must be odd:
// y(-x) = -y(x).
TEST (DistortionEffect, CurvesGiveTheirValuesAtKnownInputs)
{
    struct Case
    {
        int mode;
        float drive, x, expected;
    };

    // At drive 1 and x = 0.5, the no-curve modes 12 and -1 give 0.5 × 10 = 5.0. At drive 0 and x =
    // 1 they give 10/11.
    const Case cases[] = {
        // Drive 0.5 (gain 60/11) at x = 0.1.
        { 0, 0.5f, 0.1f, 0.231349f },
        { 1, 0.5f, 0.1f, 0.331684f },
        { 2, 0.5f, 0.1f, 0.297591f }, // the drive gain applied twice
        { 3, 0.5f, 0.1f, 0.25f },
        { 4, 0.5f, 0.1f, 0.347023f },
        { 5, 0.5f, 0.1f, 0.285399f },
        { 6, 0.5f, 0.1f, 0.178650f },
        { 7, 0.5f, 0.1f, 0.300345f },
        { 8, 0.5f, 0.1f, 0.375f },
        { 10, 0.5f, 0.1f, 0.326319f },
        { 11, 0.5f, 0.1f, 0.36079f },
        // Hard clip: below about 0.0921 the line, above it the ceiling.
        { 3, 0.5f, 0.09f, 0.244215f },
        { 3, 0.5f, 0.093f, 0.25f },
        // Fold-back past its threshold folds all the way through zero.
        { 6, 0.5f, 0.5f, -0.006749f },
        // Curve 9 falls again beyond its peak: x = 1 gives less than x = 0.5.
        { 9, 0.5f, 0.5f, 0.2266f },
        { 9, 0.5f, 1.0f, 0.2050f },
        // Curve 11 at its limit of u = 2 gives v = 0.2.
        { 11, 1.0f, 5.0f, 0.128f },
        // No curve: only the drive gain, 10 at drive 1 and 10/11 at drive 0.
        { 12, 1.0f, 0.5f, 5.0f },
        { -1, 1.0f, 0.5f, 5.0f },
        { 12, 0.0f, 1.0f, 10.0f / 11.0f },
        // Curve 10 just before its exponentials overflow.
        { 10, 1.0f, 2.9f, 0.375f },
    };

    for (const auto& c : cases)
    {
        // shapeSample takes the drive on a 0 to 100 scale, so drive 0.5 is passed as 50.
        const auto amount = c.drive * 100.0f;
        EXPECT_NEAR (DistortionEffect::shapeSample (c.mode, amount, c.x), c.expected, 1.0e-4f)
            << "mode " << c.mode << ", drive " << c.drive << ", x " << c.x;
        EXPECT_NEAR (DistortionEffect::shapeSample (c.mode, amount, -c.x), -c.expected, 1.0e-4f)
            << "mode " << c.mode << " is odd, drive " << c.drive << ", x " << -c.x;
    }
}

// Sweeps x from -10 to 10 in float steps of 0.01 at three drives for the bounded curves. The
// ceilings array is indexed by mode; the entries for modes 5 and 7 are zero and never read,
// because those modes are not in the sweep.
TEST (DistortionEffect, CurvesStayWithinTheirCeilings)
{
    // Curve 5 compresses above 1 without a ceiling, so it is left out; curve 10 overflows (below).
    const float ceilings[numModes] = { 0.25f, 0.375f, 0.375f, 0.25f, 0.375f, 0.0f, 0.225f, 0.0f, 0.375f, 0.375f, 0.375f, 0.96f };

    for (int mode : { 0, 1, 2, 3, 4, 6, 8, 9, 11 })
        for (float drive : { 0.0f, 0.5f, 1.0f })
            for (float x = -10.0f; x <= 10.0f; x += 0.01f)
            {
                const auto y = DistortionEffect::shapeSample (mode, drive * 100.0f, x);
                // ASSERT_LE ends the test at the first breach, so a failing curve reports one x
                // instead of thousands of lines.
                ASSERT_LE (std::abs (y), ceilings[mode] + 1.0e-6f) << "mode " << mode << ", drive " << drive << ", x " << x;
            }

    // Curve 0 and curve 4 are one shape at two scales.
    for (float x : { -2.0f, -0.05f, 0.01f, 0.3f, 4.0f })
        EXPECT_NEAR (DistortionEffect::shapeSample (4, 70.0f, x), 1.5f * DistortionEffect::shapeSample (0, 70.0f, x), 1.0e-6f);
}

TEST (DistortionEffect, CurveTenFallsSilentOnVeryLoudInput)
{
    // At drive 1 the exponentials overflow from |x| of about 2.96: the curve is not a number there
    // and the effect turns such samples into silence.
    EXPECT_TRUE (std::isfinite (DistortionEffect::shapeSample (10, 100.0f, 2.9f)));
    // Both signs overflow, so the curve is undefined symmetrically beyond about |x| = 2.96 at
    // drive 1.
    EXPECT_FALSE (std::isfinite (DistortionEffect::shapeSample (10, 100.0f, 3.0f)));
    EXPECT_FALSE (std::isfinite (DistortionEffect::shapeSample (10, 100.0f, -3.0f)));

    // A 1 kHz sine peaking at 20 is silent except where it crosses zero.
    auto distortion = makeDistortion ({ 10, 1.0f, 1.0f, 0.5f });
    // With amplitude 20, most of each cycle lies beyond the overflow point and comes out as
    // silence. The quiet sine at amplitude 2 stays inside it and gives the reference level.
    auto loud = makeSine (1000.0f, testRate, 4800, 2, 20.0f);
    auto quiet = makeSine (1000.0f, testRate, 4800, 2, 2.0f);
    distortion->process (loud);
    // A separate fresh effect processes the quiet sine, so the two runs share no filter state.
    makeDistortion ({ 10, 1.0f, 1.0f, 0.5f })->process (quiet);

    EXPECT_TRUE (allFinite (loud));
    // The first 2400 samples, 50 cycles of 1 kHz, must be finite and carry under half the quiet
    // run's RMS.
    EXPECT_LT (rms (loud, 0, 2400), 0.5 * rms (quiet, 0, 2400));
}

TEST (DistortionEffect, MixZeroIsTheInputFilterAloneAndMixOneHasNoDrySignal)
{
    const auto input = makeSine (440.0f, testRate, 4096, 2, 0.3f);

    // Each mode, including the out-of-range -1 and 12, is checked for both extremes of mix.
    for (int mode = -1; mode <= numModes; ++mode)
    {
        const DistortionSettings dryOnly { mode, 0.8f, 0.0f, 0.9f, 3000.0f, 4.0f };
        auto distortion = makeDistortion (dryOnly);
        // The comparison requires exact equality: at mix 0 the output must be bit-identical to the
        // filter alone, so neither the curve nor the tone stage may touch the dry path.
        EXPECT_EQ (maxDifference (processed (*distortion, input), throughInputFilter (dryOnly, input)), 0.0f)
            << "mode " << mode;

        // Fully wet: the filtered signal, shaped (non-finite samples silenced) and toned. The drive is
        // one whose x 100 is exact: the 20 Hz high-pass in single precision would magnify any
        // last-bit difference.
        const DistortionSettings wetOnly { mode, 0.25f, 1.0f, 0.3f, 8000.0f, 2.0f };
        // The wet path is rebuilt step by step: filter, then the curve at 25.0f (drive 0.25 ×
        // 100), then the tone stage at 0.3.
        auto expected = throughInputFilter (wetOnly, input);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
            {
                const auto y = DistortionEffect::shapeSample (mode, 25.0f, expected.getSample (ch, i));
                // A non-finite curve result becomes 0, as the effect does, so modes such as 10 can
                // be compared too.
                expected.setSample (ch, i, std::isfinite (y) ? y : 0.0f);
            }

        ToneStage tone;
        tone.prepare (testRate, 512, 2);
        tone.setTone (0.3f);
        tone.process (expected, 2);

        auto wet = makeDistortion (wetOnly);
        EXPECT_LT (maxDifference (processed (*wet, input), expected), 1.0e-6f) << "mode " << mode;
    }
}

// Checks that blending is linear: at mix m, the output must equal (1 − m) × the mix-0 output + m ×
// the mix-1 output, each from a fresh effect fed the same input.
TEST (DistortionEffect, MixBlendsTheWetAndDrySignals)
{
    const auto input = makeNoise (2048, 2, 3, 0.4f);

    for (float mix : { 0.25f, 0.6f })
    {
        auto dry = processed (*makeDistortion ({ 7, 0.6f, 0.0f, 0.4f, 5000.0f, 1.0f }), input);
        auto wet = processed (*makeDistortion ({ 7, 0.6f, 1.0f, 0.4f, 5000.0f, 1.0f }), input);
        auto blend = processed (*makeDistortion ({ 7, 0.6f, mix, 0.4f, 5000.0f, 1.0f }), input);

        // The dry copy is scaled in place, and the wet signal is then added channel by channel at
        // weight mix.
        dry.applyGain (1.0f - mix);
        dry.addFrom (0, 0, wet, 0, 0, 2048, mix);
        dry.addFrom (1, 0, wet, 1, 0, 2048, mix);
        EXPECT_LT (maxDifference (blend, dry), 1.0e-6f) << mix;
    }
}

// Small amplitudes keep each curve near its slope at zero, so the measured gain is a fixed number
// per mode and drive.
TEST (DistortionEffect, MeasuredGainFollowsTheDrive)
{
    struct Case
    {
        int mode;
        float drive, amplitude;
        double expectedDb;
    };

    // Small signals at 1 kHz through an open input filter and a neutral tone.
    const Case cases[] = {
        { 12, 1.0f, 0.05f, 20.0 },          // drive gain 10
        { 12, 0.0f, 0.05f, -0.83 },         // drive gain 10/11
        { 3, 0.5f, 0.005f, 20.0 * std::log10 (10.854 * 0.25) },
        { 0, 0.5f, 0.002f, 20.0 * std::log10 (2.9798 * 5.4545 * 0.25) },
    };

    for (const auto& c : cases)
    {
        auto distortion = makeDistortion ({ c.mode, c.drive, 1.0f, 0.5f });
        auto buffer = makeSine (1000.0f, testRate, 9600, 2, c.amplitude);
        distortion->process (buffer);
        // The 1 kHz amplitude on channel 0, divided by the input amplitude, is the effect's
        // small-signal gain; toDb turns it into decibels for a ±0.3 dB check.
        const auto gain = amplitudeAt (buffer, 0, 1000.0, testRate, 4800, 4800) / c.amplitude;
        EXPECT_NEAR (toDb (gain), c.expectedDb, 0.3) << "mode " << c.mode << ", drive " << c.drive;
    }
}

TEST (DistortionEffect, LowCutoffLeavesOnlyTheBassOfTheInput)
{
    // With mix 0 only the input filter is heard, so a 50 Hz cutoff must leave a 1 kHz tone at
    // least 60 dB down.
    auto distortion = makeDistortion ({ 0, 0.5f, 0.0f, 0.5f, 50.0f, 0.7f });
    const auto db = gainAtFrequencyDb ([&] (auto& buffer) { distortion->process (buffer); }, 1000.0, testRate);
    EXPECT_LT (db, -60.0);
}

TEST (DistortionEffect, StartsAtModeZeroAndHalfDrive)
{
    // Both effects leave tone, cutoff and resonance unset, so any difference in output can only
    // come from mode, drive or mix.
    DistortionEffect unset;
    unset.prepare (testRate, 512, 2);
    DistortionEffect set;
    set.prepare (testRate, 512, 2);
    set.setMode (0);
    set.setDrive (0.5f);
    set.setMix (1.0f);

    const auto input = makeNoise (1024);
    const auto out = processed (unset, input);
    EXPECT_EQ (maxDifference (out, processed (set, input)), 0.0f);
    // The RMS check rules out both outputs matching only because both are silent.
    EXPECT_GT (rms (out, 0), 0.01);
    EXPECT_EQ (unset.getName(), "Distortion");
}

TEST (DistortionEffect, LongBlocksAndOddBlocksGiveTheSameSound)
{
    const auto input = makeNoise (3000, 2, 8);
    // The effect is prepared for 256-sample blocks, and the loop below then feeds it blocks of 1
    // to 999 samples.
    auto whole = makeDistortion ({ 1, 0.7f, 0.8f, 0.6f, 6000.0f, 3.0f }, 256);
    const auto expected = processed (*whole, input);

    for (int chunk : { 1, 100, 256, 999 })
    {
        auto chunked = makeDistortion ({ 1, 0.7f, 0.8f, 0.6f, 6000.0f, 3.0f }, 256);
        auto buffer = input;
        for (int start = 0; start < buffer.getNumSamples(); start += chunk)
        {
            // The view points into buffer at offset start, so each chunk is processed in place.
            // jmin shortens the last chunk, for example 3000 − 2997 = 3 samples when chunk is 999.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start,
                                           juce::jmin (chunk, buffer.getNumSamples() - start));
            chunked->process (view);
        }
        // Unlike a tolerance check, this one demands exact equality, so block boundaries may not
        // change a single bit.
        EXPECT_EQ (maxDifference (buffer, expected), 0.0f) << chunk;
    }
}

TEST (DistortionEffect, MonoAndStereoBlocks)
{
    const DistortionSettings settings { 4, 0.6f, 0.7f, 0.4f, 7000.0f, 2.0f };
    expectMonoBlockMatchesStereoChannelZero ([&] { return makeDistortion (settings); });
}

TEST (DistortionEffect, ANonFiniteInputDoesNotLatch)
{
    // Each bad value is tried in its own fresh effect, at sample 30 of channel 0, with mix 0.5 so
    // both paths see it.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto distortion = makeDistortion ({ 0, 0.5f, 0.5f, 0.5f, 5000.0f, 1.0f });
        auto poisoned = makeNoise (512);
        poisoned.setSample (0, 30, bad);
        distortion->process (poisoned);

        auto next = makeNoise (512, 2, 2);
        // The next block uses another noise seed. It must come out finite and not silent, so
        // neither path may keep the bad value in its state.
        distortion->process (next);
        EXPECT_TRUE (allFinite (next));
        EXPECT_GT (rms (next, 0), 0.01);
    }
}

TEST (DistortionEffect, DisabledLeavesTheBufferAndTheInputFilterAlone)
{
    const DistortionSettings settings { 2, 0.5f, 0.5f, 0.5f, 3000.0f, 5.0f };
    auto distortion = makeDistortion (settings);
    // Disabled, the effect must return the buffer bit-identical to the input.
    distortion->setEnabled (false);
    const auto input = makeNoise (512);
    EXPECT_EQ (maxDifference (processed (*distortion, input), input), 0.0f);

    distortion->setEnabled (true);
    // After re-enabling, the output must match a fresh effect's, which shows the disabled block
    // did not advance the input filter's state either.
    EXPECT_EQ (maxDifference (processed (*distortion, input), processed (*makeDistortion (settings), input)), 0.0f);
}
