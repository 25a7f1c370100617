#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/** The tone control shared by Chorus, Decimater, Delay, Distortion, Phasor and Reverb:
    a second-order high-pass followed by a second-order low-pass, one filter per channel.

    One knob moves one corner at a time: below 0.5 the low-pass closes from 20 kHz down to
    100 Hz (high-pass resting at 20 Hz); above 0.5 the high-pass rises from 20 Hz to 8 kHz
    (low-pass resting at 20 kHz). setTone() redesigns without allocating and only when the
    value changed; prepare() restores the 200 Hz / 8 kHz start-up design and clears memory.
*/
class ToneStage final
{
public:
    ToneStage();

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);
    /** Clears the filters' memory; the design stays. */
    void reset() noexcept;

    /** Tone 0..1 (values outside are limited, non-finite ones ignored). */
    void setTone (float tone);

    /** Runs the high-pass then the low-pass over the first numChannels channels, in place.
        A non-finite input would otherwise latch in the recursive state: when the block ends on a
        non-finite sample the filters' memory is cleared. */
    void process (juce::AudioBuffer<float>& buffer, int numChannels);

    struct Corners
    {
        float highPassHz, lowPassHz;
    };

    /** The corners the tone law gives for a tone value, before any sample-rate limit. */
    static Corners cornersForTone (float tone);

    float getHighPassCorner() const noexcept { return highPassCorner; }
    float getLowPassCorner() const noexcept { return lowPassCorner; }

private:
    /** A second-order section's coefficients, divided by a0, in transposed direct form II. */
    struct Section
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

        static Section fromArray (const std::array<float, 6>& coefficients) noexcept;
    };

    /** One section's memory for one channel. */
    struct SectionState
    {
        float v1 = 0.0f, v2 = 0.0f;

        /** One sample through a section: of one channel, or of channels side by side in a vector. */
        template <typename Value>
        static Value process (const Section& section, Value input, Value& memory1, Value& memory2) noexcept
        {
            const auto output = input * section.b0 + memory1;
            memory1 = input * section.b1 - output * section.a1 + memory2;
            memory2 = input * section.b2 - output * section.a2;
            return output;
        }

        /** Denormal-range memory goes to zero at the end of every block. */
        void snapToZero() noexcept;
    };

    struct ChannelState
    {
        SectionState highPass, lowPass;

        void snapToZero() noexcept
        {
            highPass.snapToZero();
            lowPass.snapToZero();
        }
    };

    void design (float highPassHz, float lowPassHz);

    // Both sections (and with two channels, both channels) in one pass: recursions the processor
    // can overlap.
    template <int channels> void processChannels (float* const* samples, ChannelState* state, int numSamples) noexcept;
    // Two channels side by side in the lanes of one vector, where the compiler has vector types.
    void processPair (float* const* samples, ChannelState* state, int numSamples) noexcept;

    double sampleRate = 44100.0;
    int preparedChannels = 0;
    float lastTone = -1.0f;
    float highPassCorner = 200.0f;
    float lowPassCorner = 8000.0f;
    Section highPass, lowPass;
    std::vector<ChannelState> channelStates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToneStage)
};

/** Limits a filter design frequency to what the sample rate can represent (0.45 x fs). */
inline float limitDesignFrequency (float frequencyHz, double sampleRate) noexcept
{
    return juce::jmin (frequencyHz, (float) (0.45 * sampleRate));
}

/** True when the last sample of any of the first numChannels channels is NaN or infinite:
    after a recursive filter, that is the sign that its state has gone non-finite. */
bool blockEndsNonFinite (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
