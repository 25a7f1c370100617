/*
 * Tests ReverbEffect mostly through impulse responses. configure prepares an effect at 44.1 kHz
 * with given room, damping, wet and dry levels and a mid tone, settle runs it through silence
 * until its level glides finish, and impulseResponse then processes a two-second impulse. The
 * tests measure the RMS level, channel correlation and per-frequency amplitude of windows in the
 * tail, given in milliseconds through ms. Other tests cover clamping of out-of-range levels,
 * blocks of unexpected widths, bypass, reset, re-preparing, non-finite input, and the absence of
 * allocation in process and the setters.
 */
#include "effects/ReverbEffect.h"

#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
// Every ms() conversion uses this rate; ms(20) is 882 samples.
constexpr double rate = 44100.0;

struct Levels
{
    // Each level is meant to lie in 0..1; LevelsOutsideTheRangeActAsItsEnds checks that values
    // beyond it are clamped.
    float room, damping, wet, dry;
};

// Prepares before setting levels and returns the effect so calls can be chained; the block size
// passed to prepare is always 512 here.
ReverbEffect& configure (ReverbEffect& effect, Levels levels, int numChannels = 2)
{
    effect.prepare (rate, 512, numChannels);
    effect.setRoomSize (levels.room);
    effect.setDamping (levels.damping);
    effect.setWetLevel (levels.wet);
    effect.setDryLevel (levels.dry);
    effect.setTone (0.5f);
    return effect;
}

// The reverb glides to new levels over 10 ms; silence first lets the glide finish unheard.
void settle (ReverbEffect& effect, int numChannels)
{
    // 1024 samples last about 23.2 ms at 44.1 kHz, more than the 10 ms (441-sample) glide.
    juce::AudioBuffer<float> silence (numChannels, 1024);
    silence.clear();
    effect.process (silence);
}

// The default length of 88200 samples (2 s) covers the latest window any test reads, which ends at
// 1300 ms.
juce::AudioBuffer<float> impulseResponse (Levels levels, int numChannels, int length = (int) rate * 2)
{
    ReverbEffect effect;
    configure (effect, levels, numChannels);
    settle (effect, numChannels);
    auto buffer = makeImpulse (length, numChannels);
    effect.process (buffer);
    return buffer;
}

// Normalised cross-correlation of channels 0 and 1 over the window: 1 for identical channels, near
// 0 for unrelated ones; the buffer must have two channels.
double correlation (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    double lr = 0.0, ll = 0.0, rr = 0.0;

    for (int i = start; i < start + length; ++i)
    {
        const double l = buffer.getSample (0, i), r = buffer.getSample (1, i);
        lr += l * r;
        ll += l * l;
        rr += r * r;
    }

    // For identical channels lr, ll and rr are equal, so the result is lr / lr = 1.
    return lr / std::sqrt (ll * rr);
}

int ms (double milliseconds)
{
    // Truncates toward zero: ms(50) = 2205 and ms(1000) = 44100.
    return (int) (milliseconds * rate / 1000.0);
}

// Exact float comparison over a's channels and samples, used where a setting must change nothing
// at all.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (channel, i) != b.getSample (channel, i))
                return false;

    return true;
}
} // namespace

TEST (ReverbEffect, MonoAndStereoBlocksGetADecayingTailAfterASilentGap)
{
    // Wet 1 and dry 0 leave only the reverb tail in the response.
    const Levels wetOnly{ 0.5f, 0.5f, 1.0f, 0.0f };

    for (int numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        const auto response = impulseResponse (wetOnly, numChannels);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            // No dry sound and no reflection in the first 20 ms ...
            EXPECT_LT (rms (response, channel, 0, ms (20)), 1.0e-4);
            // ... then a tail that dies away.
            const auto early = rms (response, channel, ms (50), ms (200));
            // The late window (1000 to 1200 ms) must be under half the level of the early one (50
            // to 250 ms).
            const auto late = rms (response, channel, ms (1000), ms (200));
            EXPECT_GT (early, 1.0e-3);
            EXPECT_LT (late, early * 0.5);
        }

        EXPECT_TRUE (allFinite (response));
    }
}

TEST (ReverbEffect, StereoTailIsFullyWide)
{
    // A correlation under 0.5 in magnitude over 50 to 550 ms shows the two tails differ; the RMS
    // ratio within 1.5 dB shows equal strength.
    const auto response = impulseResponse ({ 0.5f, 0.5f, 1.0f, 0.0f }, 2);

    // The same impulse on both sides comes back as two different tails of equal strength.
    EXPECT_LT (std::abs (correlation (response, ms (50), ms (500))), 0.5);
    EXPECT_NEAR (toDb (rms (response, 0, ms (50), ms (500)) / rms (response, 1, ms (50), ms (500))), 0.0, 1.5);
}

TEST (ReverbEffect, DryLevelPassesTheInputAndWetLevelScalesTheTail)
{
    struct Case
    {
        float wet, dry;
        double expectedDryDb; // level of a steady 1 kHz sine with the tail left out
    };

    // The reverb scales its dry level by two: 0.5 is unity.
    for (const auto& c : { Case{ 0.0f, 0.5f, 0.0 }, Case{ 0.0f, 0.25f, -6.02 }, Case{ 0.0f, 1.0f, 6.02 } })
    {
        SCOPED_TRACE (juce::String (c.dry));
        for (int numChannels : { 1, 2 })
        {
            ReverbEffect effect;
            configure (effect, { 0.5f, 0.5f, c.wet, c.dry }, numChannels);
            settle (effect, numChannels);
            // Wet is 0 in every case, so the measured 1 kHz gain is the dry path alone.
            const auto gain =
                gainAtFrequencyDb ([&] (auto& buffer) { effect.process (buffer); }, 1000.0, rate, numChannels);
            EXPECT_NEAR (gain, c.expectedDryDb, 0.1);
        }
    }

    const auto full = impulseResponse ({ 0.5f, 0.5f, 1.0f, 0.0f }, 2);
    const auto half = impulseResponse ({ 0.5f, 0.5f, 0.5f, 0.0f }, 2);
    // Halving the wet level halves the tail: 20·log10(0.5) ≈ −6.02 dB.
    EXPECT_NEAR (toDb (rms (half, 0, ms (50), ms (500)) / rms (full, 0, ms (50), ms (500))), -6.02, 0.1);
}

TEST (ReverbEffect, LargerRoomRingsLongerAndDampingDarkensTheTail)
{
    // Ratio of the level at 1000 to 1300 ms to the level at 100 to 400 ms; a slower decay gives a
    // larger ratio.
    const auto decay = [] (float room)
    {
        const auto response = impulseResponse ({ room, 0.5f, 1.0f, 0.0f }, 2);
        return rms (response, 0, ms (1000), ms (300)) / rms (response, 0, ms (100), ms (300));
    };

    // Each step up in room size must more than triple that ratio.
    EXPECT_GT (decay (1.0f), decay (0.5f) * 3.0);
    EXPECT_GT (decay (0.5f), decay (0.0f) * 3.0);

    // Ratio of the 8 kHz to the 500 Hz amplitude between 300 and 600 ms, with a large room so the
    // tail lasts that long.
    const auto brightness = [] (float damping)
    {
        const auto response = impulseResponse ({ 0.8f, damping, 1.0f, 0.0f }, 1);
        return amplitudeAt (response, 0, 8000.0, rate, ms (300), ms (300)) /
               amplitudeAt (response, 0, 500.0, rate, ms (300), ms (300));
    };

    // Full damping must at least halve the brightness that zero damping gives.
    EXPECT_LT (brightness (1.0f), brightness (0.0f) * 0.5);
}

TEST (ReverbEffect, LevelsOutsideTheRangeActAsItsEnds)
{
    struct Case
    {
        void (ReverbEffect::*setter) (float);
        float outside, end;
    };

    // Each case pairs a setter and an out-of-range value with the end of the range it must act as.
    const Case cases[] = {
        { &ReverbEffect::setWetLevel, 1.5f, 1.0f },
        { &ReverbEffect::setRoomSize, -0.2f, 0.0f },
        { &ReverbEffect::setDamping, 7.0f, 1.0f },
        { &ReverbEffect::setDryLevel, -1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto render = [&] (float value)
        {
            ReverbEffect effect;
            // Wet 0.6 and dry 0.3 let both paths show any difference; each render builds a fresh
            // effect so only the set value differs.
            configure (effect, { 0.5f, 0.5f, 0.6f, 0.3f });
            (effect.*c.setter) (value);
            auto buffer = makeNoise (ms (200));
            effect.process (buffer);
            return buffer;
        };

        EXPECT_TRUE (identical (render (c.outside), render (c.end))) << c.outside;
    }
}

TEST (ReverbEffect, BlocksOfOtherWidthsGetOnlyTheToneStage)
{
    // Prepared for three channels, a three-channel block is only filtered: the impulse comes
    // through at once on every channel and no tail follows.
    ReverbEffect effect;
    configure (effect, { 0.5f, 0.5f, 1.0f, 0.0f }, 3);
    // Tone 0 gives the 100 Hz low-pass, so the stage visibly changes the signal.
    effect.setTone (0.0f); // 100 Hz low-pass: the stage visibly acts
    auto wide = makeImpulse (ms (300), 3);
    effect.process (wide);

    for (int channel = 0; channel < 3; ++channel)
    {
        // The impulse must appear within the first 20 ms of every channel, which no delayed tail
        // would do.
        EXPECT_GT (rms (wide, channel, 0, ms (20)), 1.0e-3);
        // By 250 to 300 ms every channel must be near silent, so no reverb tail follows.
        EXPECT_LT (rms (wide, channel, ms (250), ms (50)), 1.0e-4);
    }

    // Prepared for two, a third channel is not touched at all.
    ReverbEffect stereo;
    configure (stereo, { 0.5f, 0.5f, 1.0f, 0.0f }, 2);
    auto input = makeNoise (512, 3);
    auto buffer = input;
    stereo.process (buffer);

    // Bit-exact: channel 2 is beyond the two the effect was prepared for.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (2, i), input.getSample (2, i));
}

TEST (ReverbEffect, DisabledOrEmptyBlocksChangeNothing)
{
    ReverbEffect effect;
    configure (effect, { 0.5f, 0.5f, 1.0f, 0.0f });
    // Disabled, the effect must return the block bit-for-bit unchanged.
    effect.setEnabled (false);
    auto buffer = makeNoise (1024);
    const auto input = buffer;
    effect.process (buffer);
    EXPECT_TRUE (identical (buffer, input));

    effect.setEnabled (true);
    // A zero-length block must be processed without fault; no output is checked.
    juce::AudioBuffer<float> empty (2, 0);
    effect.process (empty);
}

TEST (ReverbEffect, ResetCutsTheTailAndPrepareKeepsTheLevels)
{
    const auto tailAfterNoise = [] (bool resetBetween)
    {
        ReverbEffect effect;
        // Room 0.9 gives a long tail, so a tail left over from the noise is easy to measure.
        configure (effect, { 0.9f, 0.5f, 1.0f, 0.0f });
        auto loud = makeNoise (ms (500));
        effect.process (loud);

        if (resetBetween)
            effect.reset();

        juce::AudioBuffer<float> silence (2, ms (200));
        silence.clear();
        effect.process (silence);
        // The window from 50 to 200 ms skips the start of the silent block.
        return rms (silence, 0, ms (50), ms (150)); // after the tone filters have settled
    };

    // Without a reset the tail carries on above 0.01 RMS; after reset() it must fall below 1e-4.
    EXPECT_GT (tailAfterNoise (false), 1.0e-2);
    EXPECT_LT (tailAfterNoise (true), 1.0e-4);

    // Levels set before a new sample rate survive it: wet 0 and dry 0.5 stay a clean unity path.
    ReverbEffect effect;
    configure (effect, { 0.5f, 0.5f, 0.0f, 0.5f });
    // Re-preparing at 96 kHz must keep the levels set before it.
    effect.prepare (96000.0, 256, 2);
    // The tone is set again after the new prepare.
    effect.setTone (0.5f);
    EXPECT_FLOAT_EQ (effect.getReverbParameters().dryLevel, 0.5f);
    EXPECT_NEAR (gainAtFrequencyDb ([&] (auto& buffer) { effect.process (buffer); }, 1000.0, 96000.0), 0.0, 0.1);
}

TEST (ReverbEffect, RecoversFromNonFiniteInput)
{
    ReverbEffect effect;
    // Dry 0.5 as well as full wet, so non-finite samples reach both paths.
    configure (effect, { 0.5f, 0.5f, 1.0f, 0.5f });

    auto poisoned = makeNoise (512);
    poisoned.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    poisoned.setSample (1, 200, std::numeric_limits<float>::infinity());
    effect.process (poisoned);

    // The bad samples may echo for a few blocks, but they must not stay in the tail for good.
    auto later = makeNoise (512);

    // Twenty blocks of 512 samples, about 232 ms; only the last block is checked.
    for (int block = 0; block < 20; ++block)
    {
        later = makeNoise (512, 2, block);
        effect.process (later);
    }

    EXPECT_TRUE (allFinite (later));
}

TEST (ReverbEffect, ProcessAndSettersDoNotAllocate)
{
    GYRAFIELD_SKIP_WHEN_SANITISED();

    ReverbEffect effect;
    effect.prepare (48000.0, 256, 2);
    auto stereo = makeNoise (1000);
    auto mono = makeNoise (100, 1);

    // Counts allocations from here on: after prepare, the setters (including two tone changes), a
    // stereo block, a mono block and reset() must allocate nothing.
    ScopedAllocationCounter counter;
    effect.setRoomSize (0.8f);
    effect.setDamping (0.2f);
    effect.setWetLevel (0.7f);
    effect.setDryLevel (0.3f);
    effect.setTone (0.2f);
    effect.setTone (0.9f);
    effect.process (stereo);
    effect.process (mono);
    effect.reset();
    EXPECT_EQ (counter.getCount(), 0u);
}
