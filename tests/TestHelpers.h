#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <thread>

/** Small measuring helpers shared by the DSP and engine tests. */
namespace testing_helpers
{
/** Long enough for what takes a timer tick and a posted update or two to arrive however busy the
    machine: with every core busy a wait of 200 ms has come up short, and with the tests at the lowest
    priority beside that, one of ten seconds once did. Only a test that fails waits this long. */
constexpr int arrivalDeadlineMs = 20000;

/** Runs the message loop until the condition holds or the time is up; false if it never held. */
inline bool waitFor (std::function<bool()> condition, int timeoutMs = arrivalDeadlineMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** For a test that counts what arrives: waits for the condition as waitFor() does, then runs the
    message loop for windowMs more, so that anything that follows the awaited (a second message
    where one is expected) is in the count too. False if the condition never held. */
inline bool waitForThenRun (std::function<bool()> condition, int windowMs, int timeoutMs = arrivalDeadlineMs)
{
    if (! waitFor (std::move (condition), timeoutMs))
        return false;

    juce::MessageManager::getInstance()->runDispatchLoopUntil (windowMs);
    return true;
}

/** Runs the message loop until every message posted before the call has been delivered: the queue
    is first in, first out, so they have all arrived once one posted now has. False if it never came. */
inline bool deliverPostedMessages (int timeoutMs = arrivalDeadlineMs)
{
    // Shared, so that a message that comes after the deadline still has its flag to set.
    const auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return waitFor ([delivered] { return delivered->load(); }, timeoutMs);
}

/** Waits on the calling thread, without running the message loop, until a condition that other
    threads make true holds or the time is up; false if it never held, so that a thread that
    stalls fails a test instead of hanging it. */
inline bool spinUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::yield();
    }

    return true;
}

inline juce::AudioBuffer<float> makeSine (float frequencyHz, double sampleRate, int numSamples, int numChannels = 2,
                                          float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i,
                              amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate));
    return buffer;
}

inline juce::AudioBuffer<float> makeImpulse (int numSamples, int numChannels = 2, int position = 0, float height = 1.0f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();
    for (int ch = 0; ch < numChannels; ++ch)
        buffer.setSample (ch, position, height);
    return buffer;
}

inline juce::AudioBuffer<float> makeNoise (int numSamples, int numChannels = 2, int seed = 1, float amplitude = 0.5f)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int length = -1)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return length > 0 ? std::sqrt (sum / length) : 0.0;
}

inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }

/** Amplitude of one frequency component of a channel (single-bin DFT over the given range). */
inline double amplitudeAt (const juce::AudioBuffer<float>& buffer, int channel, double frequencyHz, double sampleRate,
                           int start = 0, int length = -1)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;
    std::complex<double> sum;
    for (int i = 0; i < length; ++i)
    {
        // Hann window keeps leakage from neighbouring components out of the measurement.
        const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (length - 1));
        const double phase = juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate;
        sum += window * (double) buffer.getSample (channel, start + i) * std::polar (1.0, -phase);
    }
    return 2.0 * std::abs (sum) / (0.5 * length);
}

/** Frequency of the strongest component between loHz and hiHz, refined by a fine sweep. */
inline double dominantFrequency (const juce::AudioBuffer<float>& buffer, int channel, double sampleRate, double loHz,
                                 double hiHz, int start = 0, int length = -1)
{
    double best = loHz, bestAmp = -1.0;
    for (double step : { 10.0, 1.0, 0.1 })
    {
        const double from = juce::jmax (loHz, best - 10.0 * step), to = juce::jmin (hiHz, best + 10.0 * step);
        for (double f = (step == 10.0 ? loHz : from); f <= (step == 10.0 ? hiHz : to); f += step)
        {
            const double a = amplitudeAt (buffer, channel, f, sampleRate, start, length);
            if (a > bestAmp)
            {
                bestAmp = a;
                best = f;
            }
        }
    }
    return best;
}

/** Gain in dB that a processing function applies to a sine of the given frequency (steady state). */
template <typename Process>
double gainAtFrequencyDb (Process&& process, double frequencyHz, double sampleRate, int numChannels = 2)
{
    const int length = (int) sampleRate / 2;
    auto buffer = makeSine ((float) frequencyHz, sampleRate, length, numChannels);
    const double inputRms = rms (buffer, 0, length / 2);
    process (buffer);
    return toDb (rms (buffer, 0, length / 2) / inputRms);
}

/** Index of the first sample whose magnitude exceeds the threshold, or -1. */
inline int impulseArrivalSample (const juce::AudioBuffer<float>& buffer, int channel, float threshold, int from = 0)
{
    for (int i = from; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (channel, i)) > threshold)
            return i;
    return -1;
}

inline float maxStepBetweenSamples (const juce::AudioBuffer<float>& buffer, int channel)
{
    float maxStep = 0.0f;
    for (int i = 1; i < buffer.getNumSamples(); ++i)
        maxStep = std::max (maxStep, std::abs (buffer.getSample (channel, i) - buffer.getSample (channel, i - 1)));
    return maxStep;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

/** The output of an effect for a copy of the given input. */
template <typename Effect>
juce::AudioBuffer<float> processed (Effect& effect, juce::AudioBuffer<float> buffer)
{
    effect.process (buffer);
    return buffer;
}

/** A mono block must come out as channel 0 of the same signal in stereo, the stereo block must leave a
    silent channel 1 silent, and a stereo block may follow the mono one. makeEffect returns a fresh,
    set-up effect (a pointer-like object). */
template <typename MakeEffect>
void expectMonoBlockMatchesStereoChannelZero (MakeEffect&& makeEffect)
{
    auto stereo = makeEffect();
    auto input = makeNoise (1024);
    input.clear (1, 0, 1024);
    const auto stereoOut = processed (*stereo, input);
    EXPECT_EQ (stereoOut.getMagnitude (1, 0, 1024), 0.0f);

    auto mono = makeEffect();
    juce::AudioBuffer<float> monoInput (1, 1024);
    monoInput.copyFrom (0, 0, input, 0, 0, 1024);
    const auto monoOut = processed (*mono, monoInput);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (monoOut.getSample (0, i), stereoOut.getSample (0, i));

    auto next = makeNoise (1024);
    mono->process (next);
    EXPECT_TRUE (allFinite (next));
}

/** A mouse event as the framework would deliver it to target, for driving mouse handlers directly. */
inline juce::MouseEvent makeMouseEvent (juce::Component& target, juce::Point<float> position,
                                        juce::Point<float> pressPosition,
                                        juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             modifiers,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             now,
             pressPosition,
             now,
             1,
             false };
}

/** True when the tests have an X display for windows, menus, alerts and drags. */
inline bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

/** Folder in the build tree where tests leave images for people to look at. */
inline juce::File testOutputFolder()
{
    juce::File folder (GYRAFIELD_TEST_OUTPUT_DIR);
    folder.createDirectory();
    return folder;
}
} // namespace testing_helpers
