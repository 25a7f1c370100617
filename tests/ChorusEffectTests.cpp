#include "effects/ChorusEffect.h"

#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
constexpr double rate = 48000.0;

struct Settings
{
    float rateHz = 1.0f, depth = 0.0f, mix = 1.0f, delayMs = 10.0f, feedback = 0.0f;
};

void apply (ChorusEffect& effect, const Settings& s)
{
    effect.setRate (s.rateHz);
    effect.setDepth (s.depth);
    effect.setMix (s.mix);
    effect.setTone (0.5f);
    effect.setCentreDelay (s.delayMs);
    effect.setFeedback (s.feedback);
}

// Mix, depth and feedback glide for 50 ms after a change; silence first lets them settle unheard.
void settle (ChorusEffect& effect, int numChannels)
{
    juce::AudioBuffer<float> silence (numChannels, (int) rate / 5);
    silence.clear();
    effect.process (silence);
}

juce::AudioBuffer<float> render (const Settings& s, juce::AudioBuffer<float> input, int blockSize = 512)
{
    ChorusEffect effect;
    effect.prepare (rate, blockSize, 2);
    apply (effect, s);
    settle (effect, input.getNumChannels());
    effect.process (input);
    return input;
}

// The level of the slowly varying background around a position (the tone stage's high-pass
// leaves a faint, slow tail after every impulse), from the samples either side of it.
double backgroundAt (const juce::AudioBuffer<float>& buffer, int channel, int position)
{
    double sum = 0.0;
    int count = 0;

    for (int offset = 10; offset < 26; ++offset)
        for (int i : { position - offset, position + offset })
            if (i >= 0 && i < buffer.getNumSamples())
            {
                sum += buffer.getSample (channel, i);
                ++count;
            }

    return count > 0 ? sum / count : 0.0;
}

// How strongly an impulse that landed at `position` is heard in a channel. Every path of the
// chorus ends in the tone stage, so the channel is matched against the tone stage's own
// response to an impulse there (least squares).
double echoAt (const juce::AudioBuffer<float>& buffer, int channel, int position)
{
    ToneStage toneStage;
    toneStage.prepare (rate, buffer.getNumSamples(), 1);
    toneStage.setTone (0.5f);
    auto reference = makeImpulse (buffer.getNumSamples(), 1, position);
    toneStage.process (reference, 1);

    double product = 0.0, energy = 0.0;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        product += (double) buffer.getSample (channel, i) * reference.getSample (0, i);
        energy += (double) reference.getSample (0, i) * reference.getSample (0, i);
    }

    return product / energy;
}

// Where the echo of an impulse at `start` lands, in samples after it, between the two
// neighbouring samples the delay's interpolation splits it over.
double echoDelay (const juce::AudioBuffer<float>& buffer, int start, int from, int to)
{
    int peak = start + from;

    for (int i = start + from; i < start + to; ++i)
        if (buffer.getSample (0, i) > buffer.getSample (0, peak))
            peak = i;

    const auto background = backgroundAt (buffer, 0, peak);
    double weighted = 0.0, total = 0.0;

    for (int i = peak - 4; i <= peak + 4; ++i)
    {
        const double v = buffer.getSample (0, i) - background;
        weighted += v * (i - start);
        total += v;
    }

    return weighted / total;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int numChannels)
{
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (channel, i) != b.getSample (channel, i))
                return false;

    return true;
}
} // namespace

TEST (ChorusEffect, MixSharesTheSignalBetweenTheDirectPathAndTheDelay)
{
    struct Case
    {
        float mix;
        double direct, delayed;
    };

    const int delaySamples = 480; // 10 ms at 48 kHz

    for (const auto& c : { Case{ 0.0f, 1.0, 0.0 }, Case{ 0.5f, 0.5, 0.5 }, Case{ 1.0f, 0.0, 1.0 } })
    {
        SCOPED_TRACE (c.mix);
        Settings settings;
        settings.mix = c.mix;
        const auto out = render (settings, makeImpulse (2048, 2, 100));

        for (int channel : { 0, 1 })
        {
            EXPECT_NEAR (echoAt (out, channel, 100), c.direct, 0.01);
            EXPECT_NEAR (echoAt (out, channel, 100 + delaySamples), c.delayed, 0.01);
            EXPECT_NEAR (echoAt (out, channel, 100 + 2 * delaySamples), 0.0, 0.01);
        }
    }
}

TEST (ChorusEffect, FeedbackRepeatsTheEchoWithAlternatingSign)
{
    const int delaySamples = 480;

    for (float feedback : { 0.0f, 0.5f, 0.9f })
    {
        SCOPED_TRACE (feedback);
        Settings settings;
        settings.feedback = feedback;
        const auto out = render (settings, makeImpulse (4 * delaySamples + 100, 2, 50));

        // The chorus subtracts what it feeds back: each repeat is -feedback times the one before,
        // and the loop holds one sample of its own on top of the delay.
        double expected = 1.0;

        for (int repeat = 1; repeat <= 3; ++repeat)
        {
            EXPECT_NEAR (echoAt (out, 0, 50 + repeat * (delaySamples + 1) - 1), expected, 0.01) << repeat;
            expected *= -feedback;
        }
    }
}

TEST (ChorusEffect, DepthSweepsTheDelayByAFifteenthOfItsFullRange)
{
    struct Case
    {
        float depth;
        double expectedSweepMs; // from the shortest to the longest delay
    };

    // Full depth is +-10 ms / 15; values beyond the ends act as the ends.
    const Case cases[] = { { 0.0f, 0.0 }, { -1.0f, 0.0 }, { 0.5f, 0.6667 }, { 1.0f, 1.3333 }, { 1.5f, 1.3333 } };

    const int spacing = 480;
    const int numImpulses = 200; // two seconds: two full cycles at 1 Hz
    juce::AudioBuffer<float> train (2, spacing * numImpulses);
    train.clear();

    for (int k = 0; k < numImpulses; ++k)
        for (int channel : { 0, 1 })
            train.setSample (channel, k * spacing, 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.depth);
        Settings settings;
        settings.depth = c.depth;
        settings.delayMs = 5.0f;
        const auto out = render (settings, train);

        double shortest = 1.0e9, longest = 0.0;

        for (int k = 0; k < numImpulses - 1; ++k)
        {
            const auto delay = echoDelay (out, k * spacing, 200, 400);
            shortest = std::min (shortest, delay);
            longest = std::max (longest, delay);
        }

        EXPECT_NEAR ((longest - shortest) * 1000.0 / rate, c.expectedSweepMs, 0.03);
    }
}

TEST (ChorusEffect, SettingsOutsideTheirRangesActAsTheEnds)
{
    struct Case
    {
        const char* name;
        void (*change) (Settings&, bool outside);
    };

    const Case cases[] = {
        { "rate 0.05 -> 0.1", [] (Settings& s, bool o) { s.rateHz = o ? 0.05f : 0.1f; } },
        { "rate 20 -> 10", [] (Settings& s, bool o) { s.rateHz = o ? 20.0f : 10.0f; } },
        { "mix 1.5 -> 1", [] (Settings& s, bool o) { s.mix = o ? 1.5f : 1.0f; } },
        { "mix -1 -> 0", [] (Settings& s, bool o) { s.mix = o ? -1.0f : 0.0f; } },
        { "delay 0.5 -> 1", [] (Settings& s, bool o) { s.delayMs = o ? 0.5f : 1.0f; } },
        { "delay 0.1 -> 1", [] (Settings& s, bool o) { s.delayMs = o ? 0.1f : 1.0f; } },
    };

    const auto input = makeNoise (9600);

    for (const auto& c : cases)
    {
        Settings outside, end;
        outside.depth = end.depth = 1.0f;
        outside.mix = end.mix = 0.7f;
        c.change (outside, true);
        c.change (end, false);
        EXPECT_TRUE (identical (render (outside, input), render (end, input), 2)) << c.name;
    }

    // The ends themselves are not the same as values inside the range.
    Settings slow, fast;
    slow.depth = fast.depth = 1.0f;
    fast.rateHz = 5.0f;
    EXPECT_FALSE (identical (render (slow, input), render (fast, input), 2));
}

TEST (ChorusEffect, CentreDelayStartsAtOneMillisecondAfterPrepare)
{
    ChorusEffect effect;
    effect.prepare (rate, 512, 2);
    effect.setMix (1.0f);
    effect.setDepth (0.0f);
    effect.setTone (0.5f);
    settle (effect, 2);

    auto buffer = makeImpulse (1024, 2, 100);
    effect.process (buffer);
    EXPECT_NEAR (echoAt (buffer, 0, 100 + 48), 1.0, 0.01);

    // The parameter's default of 30 ms takes over with the next sample.
    effect.setCentreDelay (30.0f);
    buffer = makeImpulse (2048, 2, 100);
    effect.process (buffer);
    EXPECT_NEAR (echoAt (buffer, 0, 100 + 1440), 1.0, 0.01);
}

TEST (ChorusEffect, WorksOnChannelsZeroAndOneOnly)
{
    Settings settings;

    // A mono block is processed on its one channel; a stereo block after it works on both.
    ChorusEffect effect;
    effect.prepare (rate, 512, 2);
    apply (effect, settings);
    settle (effect, 1);
    auto mono = makeImpulse (1024, 1, 100);
    effect.process (mono);
    EXPECT_NEAR (echoAt (mono, 0, 100), 0.0, 0.01);
    EXPECT_NEAR (echoAt (mono, 0, 580), 1.0, 0.01);

    settle (effect, 2);
    auto stereo = makeImpulse (1024, 2, 100);
    effect.process (stereo);

    for (int channel : { 0, 1 })
        EXPECT_NEAR (echoAt (stereo, channel, 580), 1.0, 0.01) << channel;

    // A third channel passes untouched.
    auto wide = makeNoise (1024, 3);
    const auto input = wide;
    ChorusEffect three;
    three.prepare (rate, 512, 2);
    apply (three, settings);
    three.process (wide);
    EXPECT_FALSE (identical (wide, input, 2));

    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (wide.getSample (2, i), input.getSample (2, i));
}

TEST (ChorusEffect, LongBlocksSoundTheSameAsShortOnes)
{
    Settings settings;
    settings.depth = 1.0f;
    settings.rateHz = 3.0f;
    settings.feedback = 0.6f;
    settings.mix = 0.5f;
    const auto input = makeNoise (5000);

    const auto whole = render (settings, input, 256);

    ChorusEffect effect;
    effect.prepare (rate, 256, 2);
    apply (effect, settings);
    settle (effect, 2);
    auto pieces = input;

    for (int start = 0; start < 5000; start += 100)
    {
        juce::AudioBuffer<float> piece (pieces.getArrayOfWritePointers(), 2, start, 100);
        effect.process (piece);
    }

    for (int channel : { 0, 1 })
        for (int i = 0; i < 5000; ++i)
            ASSERT_NEAR (whole.getSample (channel, i), pieces.getSample (channel, i), 1.0e-5f) << i;
}

TEST (ChorusEffect, DisabledLeavesTheBufferAloneAndBadInputDoesNotLatch)
{
    ChorusEffect effect;
    effect.prepare (rate, 512, 2);
    apply (effect, { 1.0f, 0.5f, 0.5f, 10.0f, 0.9f });
    effect.setEnabled (false);
    auto buffer = makeNoise (1024);
    const auto input = buffer;
    effect.process (buffer);
    EXPECT_TRUE (identical (buffer, input, 2));

    effect.setEnabled (true);
    auto poisoned = makeNoise (512);
    poisoned.setSample (0, 511, std::numeric_limits<float>::quiet_NaN());
    effect.process (poisoned);

    juce::AudioBuffer<float> later;

    for (int block = 0; block < 20; ++block)
    {
        later = makeNoise (512, 2, block);
        effect.process (later);
    }

    EXPECT_TRUE (allFinite (later));
}

TEST (ChorusEffect, ProcessAndSettersDoNotAllocate)
{
    GYRAFIELD_SKIP_WHEN_SANITISED();

    ChorusEffect effect;
    effect.prepare (rate, 256, 2);
    auto stereo = makeNoise (1000); // longer than prepared
    auto mono = makeNoise (300, 1);

    ScopedAllocationCounter counter;
    effect.setRate (4.0f);
    effect.setDepth (0.7f);
    effect.setMix (0.3f);
    effect.setTone (0.3f);
    effect.setCentreDelay (12.0f);
    effect.setFeedback (0.4f);
    effect.process (stereo);
    effect.process (mono);
    effect.reset();
    EXPECT_EQ (counter.getCount(), 0u);
}
