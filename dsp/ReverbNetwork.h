#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/** The framework's room reverb (juce::Reverb), sample for sample: per channel eight damped comb
    filters in parallel and four all-passes in series, the same delay lengths, gains, level
    smoothing and arithmetic. It works through runs of samples in which no delay line wraps,
    with every comb of both channels side by side, instead of one filter and one sample at a time.

    setSampleRate() allocates; the other calls do not.
*/
class ReverbNetwork final
{
public:
    using Parameters = juce::Reverb::Parameters;

    ReverbNetwork();

    /** Takes new levels; they glide to their new values over 10 ms, as the framework's do. */
    void setParameters (const Parameters& newParameters) noexcept;
    /** Sizes the delay lines for the rate and clears them; glides jump to their targets. */
    void setSampleRate (double sampleRate);
    /** Clears the delay lines and the combs' damping memory. */
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    /** Runs the first channel's network only. */
    void processMono (float* samples, int numSamples) noexcept;

private:
    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;
    static constexpr int numChannels = 2;
    static constexpr int maximumRunLength = 64;

    // The combs' damping memory, several combs to a register.
    using Vector = juce::dsp::SIMDRegister<float>;
    static constexpr size_t lanes = Vector::size();
    static_assert (numCombs % lanes == 0);

    /** A circular buffer read and written at one position that steps once per sample. */
    struct DelayLine
    {
        std::vector<float> buffer;
        int position = 0;

        void setSize (int size);
        void clear() noexcept { std::fill (buffer.begin(), buffer.end(), 0.0f); }
        int samplesBeforeWrap() const noexcept { return (int) buffer.size() - position; }
        float* current() noexcept { return buffer.data() + position; }
        void advance (int numSamples) noexcept;
    };

    /** Each level's value for every sample of a run. */
    struct LevelRun
    {
        std::array<float, maximumRunLength> damping, feedback, dry, wet1, wet2;
    };

    using Run = std::array<float, maximumRunLength>;

    template <int channels> void process (float* const* samples, int numSamples) noexcept;
    /** One channel's combs and all-passes over a run: the wet signal before the output levels. */
    void runChannel (int channel, const Run& input, const LevelRun& levels, Run& wet, int length) noexcept;
    template <int channels> int nextRunLength (int samplesLeft) const noexcept;
    void fillLevels (LevelRun& levels, int length) noexcept;

    Parameters parameters;
    float gain = 0.0f;

    // Channel 0's combs and all-passes first, then channel 1's.
    std::array<DelayLine, numChannels * numCombs> combs;
    std::array<Vector, numChannels * numCombs / lanes> combMemory{};
    std::array<DelayLine, numChannels * numAllPasses> allPasses;

    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbNetwork)
};
