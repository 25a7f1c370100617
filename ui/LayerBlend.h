#pragma once

#include <juce_graphics/juce_graphics.h>

/** Puts one image between two others, a row of pixels at a time: what the framework's drawImageAt
    of the three in turn gives, bit for bit, in one pass and, where the processor allows, four or
    eight pixels at once. The workspace puts a dragged circle back between the circles below and above
    it this way on every step of the drag, over an area that can cover the whole workspace. */
namespace LayerBlend
{
/** out = above over (middle over below), for count pixels; middle may be nullptr where the row
    lies outside the middle image. below is opaque: its alpha is not read. */
void composeRow (juce::PixelRGB* out, const juce::PixelARGB* below, const juce::PixelARGB* middle,
                 const juce::PixelARGB* above, int count) noexcept;
} // namespace LayerBlend
