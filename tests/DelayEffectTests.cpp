#include "effects/DelayEffect.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
constexpr double testRate = 48000.0;

struct DelaySettings
{
    float timeMs = 1.0f, feedback = 0.3f, mix = 0.3f, tone = 0.5f;
};

std::unique_ptr<DelayEffect> makeDelay (const DelaySettings& settings, int channels = 2, double sampleRate = testRate)
{
    auto delay = std::make_unique<DelayEffect>();
    delay->prepare (sampleRate, 512, channels);
    delay->setDelayTime (settings.timeMs);
    delay->setFeedback (settings.feedback);
    delay->setMix (settings.mix);
    delay->setTone (settings.tone);
    return delay;
}

/** Lets the delay time glide to its target on silence, so the line holds nothing afterwards. */
void settle (DelayEffect& delay, int channels = 2, int samples = 48000)
{
    juce::AudioBuffer<float> silence (channels, samples);
    silence.clear();
    delay.process (silence);
}

/** What the tone stage alone makes of a signal, for comparing against the delay's output. */
juce::AudioBuffer<float> throughToneStage (juce::AudioBuffer<float> buffer, float tone, double sampleRate = testRate)
{
    ToneStage stage;
    stage.prepare (sampleRate, 512, buffer.getNumChannels());
    stage.setTone (tone);
    stage.process (buffer, buffer.getNumChannels());
    return buffer;
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

/** Index of the largest magnitude in [from, to). */
int peakIndex (const juce::AudioBuffer<float>& buffer, int channel, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
            best = i;
    return best;
}
} // namespace

TEST (DelayEffect, EchoesOfAnImpulseFollowTheFeedbackPattern)
{
    // A steady 1 ms delay at 48 kHz is 48 samples. The line is fed (input + last echo) x feedback, so
    // echo j arrives j x 48 + (j - 1) samples late with height mix x feedback^j; the tone stage
    // then shapes the whole pattern.
    struct Case
    {
        float feedback, mix, tone;
    };

    for (const auto& c : { Case { 0.3f, 0.3f, 0.5f }, Case { 0.9f, 0.5f, 0.2f }, Case { 0.5f, 1.0f, 0.8f } })
    {
        auto delay = makeDelay ({ 1.0f, c.feedback, c.mix, c.tone });
        settle (*delay);

        auto output = makeImpulse (600);
        delay->process (output);

        auto expected = makeImpulse (600, 2, 0, 1.0f - c.mix);
        float height = c.mix;
        for (int j = 1, position = 48; position < 600; ++j, position += 49)
        {
            height *= c.feedback;
            for (int ch = 0; ch < 2; ++ch)
                expected.setSample (ch, position, height);
        }

        EXPECT_LT (maxDifference (output, throughToneStage (expected, c.tone)), 2.0e-3f)
            << "feedback " << c.feedback << ", mix " << c.mix;
    }
}

TEST (DelayEffect, FeedbackZeroOrMixZeroLeavesOnlyTheScaledInput)
{
    struct Case
    {
        float feedback, mix, inputGain;
    };

    // With feedback 0 the line is fed silence; with mix 0 the echoes are not heard.
    for (const auto& c : { Case { 0.0f, 0.3f, 0.7f }, Case { 0.0f, 1.0f, 0.0f }, Case { 0.8f, 0.0f, 1.0f } })
    {
        auto delay = makeDelay ({ 5.0f, c.feedback, c.mix, 0.7f });
        const auto input = makeNoise (4096);
        auto output = input;
        delay->process (output);

        auto scaled = input;
        scaled.applyGain (c.inputGain);
        EXPECT_LT (maxDifference (output, throughToneStage (scaled, 0.7f)), 1.0e-5f)
            << "feedback " << c.feedback << ", mix " << c.mix;
    }
}

TEST (DelayEffect, SteadyEchoLandsAtTheSetTime)
{
    struct Case
    {
        double sampleRate;
        float timeMs;
    };

    for (const auto& c : { Case { 44100.0, 250.0f }, Case { 48000.0, 1000.0f }, Case { 96000.0, 2000.0f } })
    {
        auto delay = makeDelay ({ c.timeMs, 0.5f, 1.0f, 0.5f }, 2, c.sampleRate);
        settle (*delay, 2, (int) c.sampleRate * 2);

        const auto expectedDelay = (int) std::lround (c.timeMs * c.sampleRate / 1000.0);
        auto output = makeImpulse (expectedDelay + 2000);
        delay->process (output);

        // The glide is kept in single precision and stops a few hundred float steps short of its
        // target: at 2000 ms that is about 0.06 ms.
        const auto tolerance = 2.0 + 0.00005 * expectedDelay;
        EXPECT_NEAR (peakIndex (output, 0, expectedDelay / 2, output.getNumSamples()), expectedDelay, tolerance)
            << c.timeMs << " ms at " << c.sampleRate;
    }
}

TEST (DelayEffect, ChangingTheTimeGlidesInsteadOfJumping)
{
    struct Case
    {
        int samplesAfterChange;
        double minMs, maxMs;
    };

    // 5 ms -> 10 ms with a time constant of 1000 samples: an impulse sent at the change is read
    // while the time is still moving, so its echo lands in between; 4700 samples later the time
    // is within 1 % of the new value.
    for (const auto& c : { Case { 0, 5.5, 8.0 }, Case { 4700, 9.9, 10.05 } })
    {
        auto delay = makeDelay ({ 5.0f, 0.5f, 1.0f, 0.5f });
        settle (*delay);
        delay->setDelayTime (10.0f);
        settle (*delay, 2, c.samplesAfterChange);

        auto output = makeImpulse (2000);
        delay->process (output);
        const auto arrivalMs = peakIndex (output, 0, 10, 2000) * 1000.0 / testRate;

        EXPECT_GT (arrivalMs, c.minMs) << c.samplesAfterChange;
        EXPECT_LT (arrivalMs, c.maxMs) << c.samplesAfterChange;
    }
}

TEST (DelayEffect, SettersLimitTheirValues)
{
    DelayEffect delay;

    struct Case
    {
        float asked, stored;
    };

    for (const auto& c : { Case { 0.5f, 1.0f }, Case { 5000.0f, 2000.0f }, Case { 375.0f, 375.0f } })
    {
        delay.setDelayTime (c.asked);
        EXPECT_EQ (delay.getDelayTime(), c.stored);
    }

    for (const auto& c : { Case { 1.0f, 0.95f }, Case { -0.2f, 0.0f }, Case { 0.4f, 0.4f } })
    {
        delay.setFeedback (c.asked);
        EXPECT_EQ (delay.getFeedback(), c.stored);
    }

    for (const auto& c : { Case { 2.0f, 1.0f }, Case { -1.0f, 0.0f }, Case { 0.25f, 0.25f } })
    {
        delay.setMix (c.asked);
        EXPECT_EQ (delay.getMix(), c.stored);
    }
}

TEST (DelayEffect, StartsWithItsDefaultsAndPrepareStartsAfresh)
{
    DelayEffect delay;
    EXPECT_EQ (delay.getDelayTime(), 250.0f);
    EXPECT_EQ (delay.getFeedback(), 0.3f);
    EXPECT_EQ (delay.getMix(), 0.3f);
    EXPECT_EQ (delay.getName(), "Delay");

    // prepare() empties the line and leaves time, feedback and mix at 0 until the setters run.
    delay.prepare (testRate, 512, 2);
    delay.setDelayTime (10.0f);
    delay.setFeedback (0.9f);
    delay.setMix (1.0f);
    auto loud = makeNoise (4800);
    delay.process (loud);

    delay.prepare (testRate, 512, 2);
    EXPECT_EQ (delay.getDelayTime(), 0.0f);
    EXPECT_EQ (delay.getFeedback(), 0.0f);
    EXPECT_EQ (delay.getMix(), 0.0f);

    delay.setFeedback (0.9f);
    delay.setMix (1.0f);
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    delay.process (silence);
    EXPECT_EQ (silence.getMagnitude (0, 4800), 0.0f);
}

TEST (DelayEffect, MonoAndStereoChannelsKeepTheirOwnEchoes)
{
    // Stereo: an impulse on the left only never leaks into the right.
    auto stereo = makeDelay ({ 2.0f, 0.6f, 0.5f, 0.5f });
    settle (*stereo);
    auto left = makeImpulse (2000);
    left.clear (1, 0, 2000);
    stereo->process (left);
    EXPECT_EQ (left.getMagnitude (1, 0, 2000), 0.0f);
    EXPECT_GT (std::abs (left.getSample (0, peakIndex (left, 0, 50, 200))), 0.05f);

    // Mono block into an object prepared for two channels, then a stereo block: channel 0 carries on.
    auto mono = makeDelay ({ 2.0f, 0.6f, 0.5f, 0.5f });
    settle (*mono, 1);
    auto monoImpulse = makeImpulse (2000, 1);
    mono->process (monoImpulse);
    auto reference = makeDelay ({ 2.0f, 0.6f, 0.5f, 0.5f });
    settle (*reference);
    auto stereoImpulse = makeImpulse (2000);
    reference->process (stereoImpulse);

    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (monoImpulse.getSample (0, i), stereoImpulse.getSample (0, i));

    auto followUp = makeNoise (512);
    mono->process (followUp);
    EXPECT_TRUE (allFinite (followUp));
}

TEST (DelayEffect, OutputDoesNotDependOnHowTheSignalIsCutIntoBlocks)
{
    const auto input = makeNoise (6000);
    auto whole = makeDelay ({ 30.0f, 0.7f, 0.5f, 0.3f });
    auto expected = input;
    whole->process (expected);

    for (int chunk : { 1, 100, 512, 4000 })
    {
        auto chunked = makeDelay ({ 30.0f, 0.7f, 0.5f, 0.3f });
        auto buffer = input;
        for (int start = 0; start < buffer.getNumSamples(); start += chunk)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start,
                                           juce::jmin (chunk, buffer.getNumSamples() - start));
            chunked->process (view);
        }
        EXPECT_LT (maxDifference (buffer, expected), 1.0e-6f) << chunk;
    }
}

TEST (DelayEffect, ANonFiniteSampleDoesNotCircleInTheFeedback)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto delay = makeDelay ({ 5.0f, 0.9f, 0.5f, 0.5f });
        auto poisoned = makeNoise (512);
        poisoned.setSample (0, 10, bad);
        delay->process (poisoned);

        auto next = makeNoise (48000, 2, 4);
        delay->process (next);
        EXPECT_TRUE (allFinite (next));
        EXPECT_GT (rms (next, 0), 0.05);
    }
}

TEST (DelayEffect, DisabledLeavesTheBufferAndResetSilencesTheLine)
{
    auto delay = makeDelay ({ 20.0f, 0.9f, 1.0f, 0.5f });
    delay->setEnabled (false);
    const auto input = makeNoise (1024);
    auto buffer = input;
    delay->process (buffer);
    EXPECT_EQ (maxDifference (buffer, input), 0.0f);

    delay->setEnabled (true);
    delay->process (buffer);
    delay->reset();
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    delay->process (silence);
    EXPECT_EQ (silence.getMagnitude (0, 4800), 0.0f);
}
