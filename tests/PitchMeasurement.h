#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

/** Pitch measurements from the zero crossings of a tone: exact for a clean tone and robust
    against the slow level changes that modulation effects put on it. */
namespace pitch_measurement
{
/** Sample times, linearly interpolated, at which a channel crosses zero upwards. */
inline std::vector<double> upwardZeroCrossings (const juce::AudioBuffer<float>& buffer, int channel, int start,
                                                int length)
{
    std::vector<double> crossings;
    const auto* samples = buffer.getReadPointer (channel);

    for (int i = start + 1; i < start + length; ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            crossings.push_back (i - 1 + samples[i - 1] / (double) (samples[i - 1] - samples[i]));

    return crossings;
}

/** Mean frequency over a range: whole cycles between the first and the last upward crossing. */
inline double meanFrequency (const juce::AudioBuffer<float>& buffer, int channel, double sampleRate, int start,
                             int length)
{
    const auto crossings = upwardZeroCrossings (buffer, channel, start, length);

    if (crossings.size() < 2)
        return 0.0;

    return (double) (crossings.size() - 1) * sampleRate / (crossings.back() - crossings.front());
}

/** One frequency per cycle (from the spacing of neighbouring crossings), in time order. */
inline std::vector<double> cycleFrequencies (const juce::AudioBuffer<float>& buffer, int channel, double sampleRate,
                                             int start, int length)
{
    const auto crossings = upwardZeroCrossings (buffer, channel, start, length);
    std::vector<double> frequencies;

    for (size_t i = 1; i < crossings.size(); ++i)
        frequencies.push_back (sampleRate / (crossings[i] - crossings[i - 1]));

    return frequencies;
}

inline double centsBetween (double frequency, double reference)
{
    return 1200.0 * std::log2 (frequency / reference);
}
} // namespace pitch_measurement
