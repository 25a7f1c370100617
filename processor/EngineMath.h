#pragma once

#include <juce_core/juce_core.h>

/** Small numeric guards shared by the engine's files. */
namespace engine_math
{
/** Limits a value to 0..1; NaN gives 0, so nothing non-finite reaches a gain or a position. */
inline float clampUnit (float value) noexcept
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

/** A count of samples computed in floating point, made a safe int: at least 1, never beyond
    what an int holds, and 1 for NaN. */
inline int toSampleCount (double samples) noexcept
{
    constexpr double largest = 1 << 30;
    return samples >= 1.0 ? (int) juce::jmin (samples, largest) : 1;
}
} // namespace engine_math
