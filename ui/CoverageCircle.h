#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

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
            anew only when its size or colour changed or it lands on a new place between the pixels. */
        void update (const CoverageCircle&, float scale, juce::Point<float> edge);

        /** Lets go of the drawings at other places between the pixels than the current one, once
            the circle has stopped moving. */
        void forgetOtherPlaces();

        /** The device pixels the image covers. */
        juce::Rectangle<int> getArea() const noexcept { return area; }

        /** The circle's pixels over the area, premultiplied. */
        const juce::Image& getImage() const noexcept { return drawings[current].image; }

        /** Copies the circle over what the context holds, at its place on the device's pixels. */
        void drawOver (juce::Graphics& devicePixels) const;

    private:
        /** The circle drawn at one place between the pixels. */
        struct Drawing
        {
            juce::Image image;
            juce::Point<float> fraction;
            bool isUpToDate = false;
        };

        // A dragged tile moves by whole units: at a content scale in quarter steps its circle
        // lands on at most four places between the pixels, each drawn once for the whole drag.
        std::array<Drawing, 4> drawings;
        size_t current = 0, nextToDraw = 0;
        float drawnRadius = 0.0f;
        juce::Colour drawnColour;
        float drawnScale = 0.0f;
        juce::Rectangle<int> area;
    };
};
