#include "effects/PhasorEffect.h"

#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
constexpr double rate = 44100.0;

// Rate 0.1 Hz: the LFO barely moves while one impulse response is taken.
struct Settings
{
    float rateHz = 0.1f, depth = 1.0f, feedback = 0.0f, stereoPhase = 0.0f;
};

void apply (PhasorEffect& effect, const Settings& s)
{
    effect.setRate (s.rateHz);
    effect.setDepth (s.depth);
    effect.setFeedback (s.feedback);
    effect.setMix (0.5f);
    effect.setTone (0.5f);
    effect.setStereoPhase (s.stereoPhase);
}

// Runs silence until the LFO phase reaches the given value (radians, ahead of the current one),
// so that the next block is heard at a known point of the sweep.
void advanceLfoTo (PhasorEffect& effect, float target)
{
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();

    while (target - effect.getPhase() > 0.01f)
        effect.process (silence);

    juce::AudioBuffer<float> oneSample (2, 1);
    oneSample.clear();

    while (std::abs (effect.getPhase() - target) > 1.0e-4f)
        effect.process (oneSample);
}

double magnitudeDb (const juce::AudioBuffer<float>& response, int channel, double frequencyHz)
{
    const auto step = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequencyHz / rate);
    std::complex<double> sum, rotation{ 1.0, 0.0 };

    for (int i = 0; i < response.getNumSamples(); ++i)
    {
        sum += (double) response.getSample (channel, i) * rotation;
        rotation *= step;
    }

    return toDb (std::abs (sum));
}

// Frequencies (10 Hz resolution) where the response dips to a local minimum below `belowDb`.
std::vector<double> notches (const juce::AudioBuffer<float>& response, int channel, double belowDb)
{
    std::vector<double> found;
    std::vector<double> db;

    for (double f = 50.0; f < 21000.0; f += 10.0)
        db.push_back (magnitudeDb (response, channel, f));

    for (size_t k = 1; k + 1 < db.size(); ++k)
        if (db[k] < belowDb && db[k] <= db[k - 1] && db[k] <= db[k + 1])
            found.push_back (50.0 + 10.0 * (double) k);

    return found;
}

constexpr float top = juce::MathConstants<float>::halfPi;           // LFO at 1: sweep at its highest
constexpr float bottom = 3.0f * juce::MathConstants<float>::halfPi; // LFO at 0: sweep at 4.6 kHz

juce::AudioBuffer<float> impulseResponseAt (float lfoPhase, const Settings& s, int length = 4096)
{
    PhasorEffect effect;
    effect.prepare (rate, 512, 2);
    apply (effect, s);
    advanceLfoTo (effect, lfoPhase);
    auto buffer = makeImpulse (length);
    effect.process (buffer);
    return buffer;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (channel, i) != b.getSample (channel, i))
                return false;

    return true;
}

double peakLevel (const juce::AudioBuffer<float>& buffer, int start = 0)
{
    return buffer.getMagnitude (start, buffer.getNumSamples() - start);
}
} // namespace

TEST (PhasorEffect, NotchesMoveUpAsTheLfoRaisesTheSweep)
{
    const Settings settings;
    const auto low = notches (impulseResponseAt (bottom, settings), 0, -5.0);
    const auto high = notches (impulseResponseAt (top, settings), 0, -5.0);

    // Where the chain turns the phase by half a cycle it cancels the dry half down to -6 dB;
    // at the bottom of the sweep five such notches lie in the audible range.
    ASSERT_GE (low.size(), 5u);
    ASSERT_GE (high.size(), 3u);

    for (size_t k = 0; k < 3; ++k)
        EXPECT_GT (high[k], low[k] * 1.2) << "notch " << k;

    const auto below10k = [] (const std::vector<double>& list)
    { return std::count_if (list.begin(), list.end(), [] (double f) { return f < 10000.0; }); };
    EXPECT_EQ (below10k (low), 4);
    EXPECT_EQ (below10k (high), 2);

    const auto response = impulseResponseAt (bottom, settings);

    for (auto f : low)
        EXPECT_NEAR (magnitudeDb (response, 0, f), -6.02, 0.2) << f;
}

TEST (PhasorEffect, DepthScalesTheSweepAndStereoPhaseOffsetsChannelOne)
{
    Settings still;
    still.depth = 0.0f;
    // Depth 0 holds the swept stages at the bottom of the sweep wherever the LFO is.
    EXPECT_EQ (notches (impulseResponseAt (top, still), 0, -5.0),
               notches (impulseResponseAt (bottom, Settings{}), 0, -5.0));

    Settings half;
    half.depth = 0.5f;
    const auto halfway = notches (impulseResponseAt (top, half), 0, -5.0);
    const auto full = notches (impulseResponseAt (top, Settings{}), 0, -5.0);
    const auto none = notches (impulseResponseAt (bottom, Settings{}), 0, -5.0);
    ASSERT_GE (halfway.size(), 3u);
    EXPECT_GT (halfway[2], none[2]);
    EXPECT_LT (halfway[2], full[2]);

    // Same input on both channels: with no offset the channels match; with an offset of
    // 3.14 rad channel 1 sits at the bottom of the sweep while channel 0 is at the top.
    const auto together = impulseResponseAt (top, Settings{});
    EXPECT_EQ (notches (together, 0, -5.0), notches (together, 1, -5.0));

    for (int i = 0; i < together.getNumSamples(); ++i)
        ASSERT_EQ (together.getSample (0, i), together.getSample (1, i));

    Settings opposite;
    opposite.stereoPhase = 3.14f;
    const auto apart = impulseResponseAt (top, opposite);
    EXPECT_EQ (notches (apart, 0, -5.0), full);
    const auto channelOne = notches (apart, 1, -5.0);
    ASSERT_EQ (channelOne.size(), none.size());

    for (size_t k = 0; k < none.size(); ++k)
        EXPECT_NEAR (channelOne[k], none[k], 20.0) << k;
}

TEST (PhasorEffect, FeedbackDeepensTheNotchesAndStaysBoundedAtItsHighest)
{
    Settings strongest;
    strongest.feedback = 0.95f; // beyond the top: acts as 0.9

    const auto plain = impulseResponseAt (bottom, Settings{});
    const auto fed = impulseResponseAt (bottom, strongest);

    double plainMin = 0.0, plainMax = -100.0, fedMin = 0.0, fedMax = -100.0;

    for (double f = 100.0; f < 18000.0; f += 10.0)
    {
        plainMin = std::min (plainMin, magnitudeDb (plain, 0, f));
        plainMax = std::max (plainMax, magnitudeDb (plain, 0, f));
        fedMin = std::min (fedMin, magnitudeDb (fed, 0, f));
        fedMax = std::max (fedMax, magnitudeDb (fed, 0, f));
    }

    EXPECT_LT (fedMin, plainMin - 15.0);
    EXPECT_GT (fedMax, plainMax + 6.0);

    // Sweeping as fast as it can, fed with noise and with sines at the resonances, the output
    // stays finite, within a bounded gain, and dies away when the input stops.
    for (double sampleRate : { 22050.0, 32000.0, 44100.0, 96000.0 })
    {
        PhasorEffect effect;
        effect.prepare (sampleRate, 512, 2);
        apply (effect, { 10.0f, 1.0f, 0.9f, 1.0f });

        for (auto input : { makeNoise ((int) sampleRate * 2, 2, 3, 0.5f),
                            makeSine (16000.0f * (float) sampleRate / 96000.0f, sampleRate, (int) sampleRate * 2),
                            makeSine (4000.0f, sampleRate, (int) sampleRate * 2) })
        {
            SCOPED_TRACE (sampleRate);
            const auto inputPeak = peakLevel (input);
            effect.process (input);
            EXPECT_TRUE (allFinite (input));
            EXPECT_LT (peakLevel (input), inputPeak * 12.0);
        }

        juce::AudioBuffer<float> silence (2, (int) sampleRate / 2);
        silence.clear();
        effect.process (silence);
        EXPECT_LT (peakLevel (silence, silence.getNumSamples() / 2), 1.0e-4);
    }
}

TEST (PhasorEffect, SweepStaysBelowHalfTheSampleRate)
{
    struct Case
    {
        double frequency, sampleRate, expectedCoefficient;
    };

    // A stage's phase turns a quarter cycle at its frequency: 0 coefficient at fs / 4.
    const Case cases[] = {
        { 816.075, 44100.0, -0.89 },   { 4629.31, 44100.0, -0.49 },   { 20236.1, 44100.0, 0.77 },
        { 816.075, 48000.0, -0.8985 }, { 4629.31, 48000.0, -0.5237 }, { 20236.1, 48000.0, 0.5981 },
        { 12000.0, 48000.0, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (PhasorEffect::allPassCoefficient (c.frequency, c.sampleRate), c.expectedCoefficient, 0.005)
            << c.frequency << " Hz at " << c.sampleRate;

    PhasorEffect effect;

    for (double sampleRate : { 22050.0, 44100.0, 96000.0 })
    {
        effect.prepare (sampleRate, 512, 2);
        EXPECT_FLOAT_EQ (effect.sweptFrequency (0.0f), juce::jmin (4629.31f, (float) (0.45 * sampleRate)));
        EXPECT_FLOAT_EQ (effect.sweptFrequency (1.0f), juce::jmin (20236.1f, (float) (0.45 * sampleRate)));
        EXPECT_LT (std::abs (PhasorEffect::allPassCoefficient (effect.sweptFrequency (1.0f), sampleRate)), 1.0f);
    }
}

TEST (PhasorEffect, PrepareAndSettersSetTheLfoAndTheRanges)
{
    PhasorEffect effect;
    effect.prepare (rate, 512, 2);
    EXPECT_EQ (effect.getRate(), 1.0f);
    EXPECT_EQ (effect.getDepth(), 1.0f);
    EXPECT_EQ (effect.getFeedback(), 0.0f);
    EXPECT_EQ (effect.getPhase(), 0.0f);

    struct Case
    {
        void (PhasorEffect::*setter) (float);
        float (PhasorEffect::*getter)() const noexcept;
        float given, expected;
    };

    const Case cases[] = {
        { &PhasorEffect::setFeedback, &PhasorEffect::getFeedback, 0.95f, 0.9f },
        { &PhasorEffect::setFeedback, &PhasorEffect::getFeedback, -0.2f, 0.0f },
        { &PhasorEffect::setRate, &PhasorEffect::getRate, 0.05f, 0.1f },
        { &PhasorEffect::setRate, &PhasorEffect::getRate, 20.0f, 10.0f },
        { &PhasorEffect::setDepth, &PhasorEffect::getDepth, 1.5f, 1.0f },
        { &PhasorEffect::setDepth, &PhasorEffect::getDepth, -1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        (effect.*c.setter) (c.given);
        EXPECT_FLOAT_EQ ((effect.*c.getter)(), c.expected) << c.given;
    }

    // At 0.5 Hz one LFO cycle lasts two seconds: half of it after one second.
    effect.prepare (rate, 512, 2);
    effect.setRate (0.5f);
    juce::AudioBuffer<float> second (2, (int) rate);
    second.clear();
    effect.process (second);
    EXPECT_NEAR (effect.getPhase(), juce::MathConstants<float>::pi, 5.0e-3); // single-precision steps

    // An empty block leaves the LFO where it was.
    juce::AudioBuffer<float> empty (2, 0);
    effect.process (empty);
    EXPECT_NEAR (effect.getPhase(), juce::MathConstants<float>::pi, 5.0e-3); // single-precision steps
}

TEST (PhasorEffect, OutputDependsOnNeitherMixNorBlockLengthAndSilenceStaysSilent)
{
    const auto input = makeNoise (20000);

    const auto render = [&] (float mix, int pieceLength, int channels)
    {
        PhasorEffect effect;
        effect.prepare (rate, 512, 2);
        apply (effect, { 2.0f, 0.8f, 0.6f, 0.5f });
        effect.setMix (mix);

        juce::AudioBuffer<float> output (channels, input.getNumSamples());

        for (int channel = 0; channel < channels; ++channel)
            output.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());

        for (int start = 0; start < output.getNumSamples(); start += pieceLength)
        {
            juce::AudioBuffer<float> piece (output.getArrayOfWritePointers(), channels, start,
                                            juce::jmin (pieceLength, output.getNumSamples() - start));
            effect.process (piece);
        }

        return output;
    };

    const auto reference = render (0.5f, 20000, 2); // longer than prepared, in one block
    EXPECT_TRUE (identical (reference, render (0.0f, 20000, 2)));
    EXPECT_TRUE (identical (reference, render (1.0f, 20000, 2)));
    EXPECT_TRUE (identical (reference, render (0.5f, 512, 2)));
    EXPECT_TRUE (identical (reference, render (0.5f, 7, 2)));

    // Channel 0 does not depend on channel 1: a mono block gives what channel 0 gives in stereo.
    const auto mono = render (0.5f, 512, 1);

    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_EQ (mono.getSample (0, i), reference.getSample (0, i));

    PhasorEffect effect;
    effect.prepare (rate, 512, 2);
    juce::AudioBuffer<float> silence (2, 4096);
    silence.clear();
    effect.process (silence);
    EXPECT_EQ (peakLevel (silence), 0.0);
}

TEST (PhasorEffect, RecoversFromNonFiniteInput)
{
    PhasorEffect effect;
    effect.prepare (rate, 512, 2);
    apply (effect, { 1.0f, 1.0f, 0.9f, 0.0f });

    auto poisoned = makeNoise (512);
    poisoned.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    poisoned.setSample (1, 20, std::numeric_limits<float>::infinity());
    effect.process (poisoned);

    juce::AudioBuffer<float> later;

    for (int block = 0; block < 4; ++block)
    {
        later = makeNoise (512, 2, block);
        effect.process (later);
    }

    EXPECT_TRUE (allFinite (later));
}

TEST (PhasorEffect, ProcessAndSettersDoNotAllocate)
{
    GYRAFIELD_SKIP_WHEN_SANITISED();

    PhasorEffect effect;
    effect.prepare (48000.0, 256, 2);
    auto stereo = makeNoise (20000); // far longer than prepared
    auto mono = makeNoise (300, 1);

    ScopedAllocationCounter counter;
    effect.setRate (4.0f);
    effect.setDepth (0.7f);
    effect.setFeedback (0.8f);
    effect.setMix (0.3f);
    effect.setTone (0.3f);
    effect.setStereoPhase (0.5f);
    effect.process (stereo);
    effect.process (mono);
    effect.reset();
    EXPECT_EQ (counter.getCount(), 0u);
}
