#include "DistortionEffect.h"

#include "dsp/VectorTanh.h"

#include <cstring>

namespace
{
float signOf (float v) noexcept { return v < 0.0f ? -1.0f : 1.0f; }

constexpr int noCurve = -1;

/** Calls the visitor with a mode's curve number as a compile-time constant (noCurve for modes
    outside 0..11), so that a loop over samples can be compiled for one curve. */
template <typename Visitor> decltype (auto) visitCurve (int mode, Visitor&& visitor) noexcept
{
    switch (mode)
    {
        case 0: return visitor (std::integral_constant<int, 0>{});
        case 1: return visitor (std::integral_constant<int, 1>{});
        case 2: return visitor (std::integral_constant<int, 2>{});
        case 3: return visitor (std::integral_constant<int, 3>{});
        case 4: return visitor (std::integral_constant<int, 4>{});
        case 5: return visitor (std::integral_constant<int, 5>{});
        case 6: return visitor (std::integral_constant<int, 6>{});
        case 7: return visitor (std::integral_constant<int, 7>{});
        case 8: return visitor (std::integral_constant<int, 8>{});
        case 9: return visitor (std::integral_constant<int, 9>{});
        case 10: return visitor (std::integral_constant<int, 10>{});
        case 11: return visitor (std::integral_constant<int, 11>{});
        default: return visitor (std::integral_constant<int, noCurve>{});
    }
}

/** The drive gain and one curve, with everything that depends only on the drive worked out once. */
class Shaper
{
public:
    Shaper (int curve, float driveAmount) noexcept
        : mode (curve),
          d (driveAmount - 1.0f),
          g (1.0f + 9.0f * d / 99.0f),
          a4 (1.0f + 4.0f * d / 99.0f),
          a2 (1.0f + 2.0f * d / 99.0f),
          a1 (1.0f + d / 99.0f),
          ah (1.0f + 0.5f * d / 99.0f)
    {
    }

    /** One sample through the drive gain and the curve. */
    float operator() (float x) const noexcept
    {
        return visitCurve (mode, [this, x] (auto curve) { return shape<decltype (curve)::value> (x); });
    }

    /** Shapes a run of samples in place; a sample the curve makes non-finite becomes silence.
        The curve is chosen once for the run, so that the loop holds no switch. */
    void process (float* samples, int numSamples) const noexcept
    {
        visitCurve (
            mode, [this, samples, numSamples] (auto curve)
            {
                constexpr auto curveNumber = decltype (curve)::value;
                int i = 0;

               #if GYRAFIELD_HAS_VECTOR_TYPES
                if constexpr (curveNumber == 0 || curveNumber == 4)
                    i = shapeTanhInFours<curveNumber> (samples, numSamples);
               #endif

                for (; i < numSamples; ++i)
                {
                    const auto shaped = shape<curveNumber> (samples[i]);
                    samples[i] = std::isfinite (shaped) ? shaped : 0.0f;
                }
            });
    }

private:
    template <int curve> float shape (float x) const noexcept
    {
        const auto y = g * x;

        if constexpr (curve == 0)
            return std::tanh (a4 * y) * 0.25f;
        else if constexpr (curve == 1)
            return std::sin (a2 * y) * 1.5f * 0.25f;
        else if constexpr (curve == 2) // the drive gain goes in a second time here
            return (float) ((double) std::atan (g * y) * 1.5 * 0.6366197723675814 * 0.25);
        else if constexpr (curve == 3)
            return juce::jlimit (-1.0f, 1.0f, a2 * y) * 0.25f;
        else if constexpr (curve == 4)
            return std::tanh (a4 * y) * 1.5f * 0.25f;
        else if constexpr (curve == 5)
            return rectifier (y);
        else if constexpr (curve == 6)
            return foldBack (a2 * y);
        else if constexpr (curve == 7)
            return softKnee (y);
        else if constexpr (curve == 8)
            return squareRoot (a4 * y);
        else if constexpr (curve == 9)
            return bentLimiter (y);
        else if constexpr (curve == 10)
            return asymmetricTanh (a2 * y);
        else if constexpr (curve == 11)
            return cubicClip (juce::jlimit (-2.0f, 2.0f, ah * y));
        else
            return y;
    }

   #if GYRAFIELD_HAS_VECTOR_TYPES
    /** The tanh curves four samples at a time, with the same float operations as shape(); returns
        how many samples were shaped (the rest are fewer than four). tanh is never infinite, and a
        lane that is not a number becomes silence. */
    template <int curve> int shapeTanhInFours (float* samples, int numSamples) const noexcept
    {
        using vector_types::Float4;
        const auto whole = numSamples - numSamples % 4;

        for (int i = 0; i < whole; i += 4)
        {
            Float4 x;
            std::memcpy (&x, samples + i, sizeof (x));
            const auto y = g * x;
            auto shaped = vector_tanh::tanh (a4 * y);
            shaped = curve == 0 ? shaped * 0.25f : shaped * 1.5f * 0.25f;
            shaped = vector_types::select (shaped == shaped, shaped, Float4{});
            std::memcpy (samples + i, &shaped, sizeof (shaped));
        }

        return whole;
    }
   #endif

    float rectifier (float y) const noexcept
    {
        // Despite its name the curve keeps the sign: it compresses above 1 instead of folding.
        const auto u = std::abs (a1 * y);
        const auto m = u <= 1.0f ? u : 1.0f + (u - 1.0f) * 0.3f;
        return signOf (y) * m * 0.7f * 0.5f;
    }

    static float foldBack (float u) noexcept
    {
        constexpr auto threshold = 0.9f;

        if (std::abs (u) <= threshold)
            return u * 0.25f;

        const auto r = std::fmod (u - threshold, 4.0f * threshold);
        return (std::abs (std::abs (r) - 2.0f * threshold) - threshold) * 0.25f;
    }

    float softKnee (float y) const noexcept
    {
        const auto t = 0.1f + 0.89f * d / 99.0f;
        const auto k = 2.0f * t / (1.0f - t);
        return 1.5f * (1.0f + k) * y / (1.0f + k * std::abs (y)) * 0.25f;
    }

    static float squareRoot (float u) noexcept
    {
        if (u >= 0.0f)
        {
            const auto v = juce::jmin (u, 1.0f) - 1.0f;
            return std::sqrt (1.0f - v * v) * 1.5f * 0.25f;
        }

        const auto v = juce::jmax (u, -1.0f) + 1.0f;
        return -std::sqrt (1.0f - v * v) * 1.5f * 0.25f;
    }

    float bentLimiter (float y) const noexcept
    {
        // 0.79999995 is one float step below 0.8, so the knee never reaches 1 at full drive.
        const auto threshold = 0.1f + 0.79999995f * d / 99.0f;
        auto m = std::abs (y);

        if (m > threshold)
        {
            const auto over = (m - threshold) / (1.0f - threshold);
            m = threshold + (m - threshold) / (1.0f + over * over);
        }

        return signOf (y) * juce::jmin (m, 1.0f) * 1.5f * 0.25f;
    }

    static float asymmetricTanh (float u) noexcept
    {
        // Past |u| of about 88.7 one exponential overflows and the quotient is not a number:
        // the non-finite pass then silences the sample.
        const auto p = std::exp (u);
        const auto q = std::exp (-u * (1.0f + std::exp (-0.75f * std::sqrt (std::abs (u)))));
        return (float) (((double) p - (double) q) / ((double) p + (double) q)) * 1.5f * 0.25f;
    }

    static float cubicClip (float u) noexcept
    {
        const auto c = 0.15f * u * u;
        const auto v = u > 0.0f ? u - c - c * u : u + c - c * u;
        return juce::jlimit (-1.5f, 1.5f, v) * 0.8f * 0.8f;
    }

    const int mode;
    const float d, g, a4, a2, a1, ah;
};
} // namespace

// The dry copy starts sized for the defaults so that a block arriving before prepare() is still
// worked through in pieces.
DistortionEffect::DistortionEffect()
    : dryBuffer (numChannels, samplesPerBlock),
      innerFilter (std::make_unique<FilterEffect>())
{
}

void DistortionEffect::prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels)
{
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    numChannels = juce::jlimit (0, maxChannels, newNumChannels);

    toneStage.prepare (sampleRate, samplesPerBlock, numChannels);
    dryBuffer.setSize (juce::jmax (1, numChannels), juce::jmax (1, samplesPerBlock));
    innerFilter->prepare (sampleRate, samplesPerBlock, numChannels);
    innerFilter->cascadeMode = true;
}

void DistortionEffect::reset()
{
    toneStage.reset();
}

void DistortionEffect::setDrive (float drive)
{
    driveAmount = drive * 100.0f;
}

void DistortionEffect::setCutoffFrequency (float frequencyHz)
{
    innerFilter->setCutoffFrequency (frequencyHz);
}

void DistortionEffect::setResonance (float resonance)
{
    innerFilter->setResonance (resonance);
}

void DistortionEffect::setMix (float newMix)
{
    mix = newMix;
}

void DistortionEffect::setMode (int newMode)
{
    mode = newMode;
}

float DistortionEffect::shapeSample (int curve, float amount, float x) noexcept
{
    return Shaper (curve, amount) (x);
}

void DistortionEffect::process (juce::AudioBuffer<float>& buffer)
{
    if (! enabled)
        return;

    const auto channels = channelsToProcess (buffer, numChannels);
    const auto chunkSize = dryBuffer.getNumSamples();

    if (channels <= 0)
        return;

    // The dry copy is sized once in prepare(); a longer block is worked through in pieces of that size.
    for (int start = 0; start < buffer.getNumSamples(); start += chunkSize)
    {
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), channels, start,
                                        juce::jmin (chunkSize, buffer.getNumSamples() - start));
        processChunk (chunk);
    }
}

void DistortionEffect::processChunk (juce::AudioBuffer<float>& chunk)
{
    const auto channels = chunk.getNumChannels();
    const auto numSamples = chunk.getNumSamples();
    const Shaper shaper (mode, driveAmount);

    innerFilter->process (chunk);

    for (int ch = 0; ch < channels; ++ch)
    {
        dryBuffer.copyFrom (ch, 0, chunk, ch, 0, numSamples);
        shaper.process (chunk.getWritePointer (ch), numSamples);
    }

    toneStage.process (chunk, channels);

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* dry = dryBuffer.getReadPointer (ch);
        auto* wet = chunk.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
            wet[i] = (1.0f - mix) * dry[i] + mix * wet[i];
    }
}
