#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One coverage circle: the colour at half alpha in the centre, fading out towards the rim. It is
    drawn once into its own image on a device's pixels and copied from there, so that a moved tile
    or a changed coverage costs one circle and not all of them. Message thread only. */
class CoverageCircle final
{
public:
    juce::Point<float> centre;
    float radius = 0.0f;
    juce::Colour colour;

    bool operator== (const CoverageCircle& other) const noexcept
    {
        return centre == other.centre && radius == other.radius && colour == other.colour;
    }

    bool operator!= (const CoverageCircle& other) const noexcept { return ! (*this == other); }

    /** Where the circle lies on a device whose pixel (0, 0) starts at `origin`, scale pixels per
        unit: its left and top edges rounded to 1/256 of a pixel, the precision of the renderer. */
    juce::Point<float> edgeOnDevice (float scale, juce::Point<float> origin) const noexcept;

    /** The whole pixels the circle's image covers when its edges are at that device position. */
    juce::Rectangle<int> pixelsAt (juce::Point<float> edge, float scale) const noexcept;

    /** Draws the circle straight into a context, in the units of the layer it belongs to. */
    void paint (juce::Graphics&) const;

    /** The circle on a device's pixels. */
    class CachedImage final
    {
    public:
        /** Makes sure the image shows the circle with its edges at that device position, drawing it
            anew only when its size, colour or place between the pixels changed. With
            keepPlaceBetweenPixels, a drawing of the same size and colour is only moved by whole
            pixels, to within half a pixel of that position: for a circle that is being dragged. */
        void update (const CoverageCircle&, float scale, juce::Point<float> edge, bool keepPlaceBetweenPixels = false);

        /** The device pixels the image covers. */
        juce::Rectangle<int> getArea() const noexcept { return area; }

        /** The circle's pixels over the area, premultiplied. */
        const juce::Image& getImage() const noexcept { return image; }

        /** Copies the circle over what the context holds, at its place on the device's pixels. */
        void drawOver (juce::Graphics& devicePixels) const;

    private:
        juce::Image image;
        float drawnRadius = 0.0f;
        juce::Colour drawnColour;
        float drawnScale = 0.0f;
        juce::Point<float> drawnFraction;
        juce::Rectangle<int> area;
    };
};
