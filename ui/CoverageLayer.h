#pragma once

#include "CoverageCircle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The workspace's background: the black field with its frame, the tiles' coverage circles and,
    while no tile stands on it, the hints. It changes only when a tile moves, a coverage or the
    size changes, so it is kept as an image on the device's pixels and copied out, and a moving
    listening point costs a copy of the area it crossed. Each circle has an image of its own, so a
    moved tile or a changed coverage redraws that circle and puts the others back over the area it
    left and entered. Message thread only. */
class CoverageLayer final
{
public:
    CoverageLayer();

    /** Starts describing the picture afresh: a field of this size without circles. */
    void describe (int width, int height, bool showHints);

    /** Adds a coverage circle over those added before it. A circle being moved (its tile is
        dragged) follows only when its area is repainted through takeChangedArea, and is put back
        between two layers holding the circles below and above it as long as it alone changes:
        until it stops, its area may differ from a picture composed afresh by a level of rounding. */
    void addCircle (juce::Point<float> centre, float radius, juce::Colour colour, bool isMoving = false);

    /** The area, in the layer's units, where the picture described differs from the one drawn
        last; empty when they are the same. */
    juce::Rectangle<int> changedArea() const;

    /** The changed area, to be repainted now: the next draw moves a moving circle too, which
        otherwise stays where it was drawn, so that a repaint of the area around its tile alone
        leaves no seam. */
    juce::Rectangle<int> takeChangedArea();

    /** Draws the picture described by copying whole pixels from the image, brought up to date
        first. pixelPhase is where the layer's origin falls between the device's pixels (each
        coordinate 0 to 1): the image is drawn on that grid, so a copy lands on whole pixels at
        any scale. */
    void draw (juce::Graphics&, juce::Point<float> pixelPhase);

    /** Draws the picture described straight into a context: what every copy of it must look like. */
    void drawUncached (juce::Graphics&) const;

private:
    static constexpr int noCircle = -1;

    struct Picture
    {
        int width = 0;
        int height = 0;
        bool showHints = false;
        std::vector<CoverageCircle> circles;
        int movingCircle = noCircle;

        /** Same size, hints and number of circles: the circles alone may differ. */
        bool hasSameFrame (const Picture& other) const noexcept
        {
            return width == other.width && height == other.height && showHints == other.showHints &&
                   circles.size() == other.circles.size();
        }

        bool operator== (const Picture& other) const noexcept
        {
            return hasSameFrame (other) && circles == other.circles && movingCircle == other.movingCircle;
        }
    };

    /** The pixels the image lies on: so many per unit, the origin this far into the first one. */
    struct PixelGrid
    {
        float scale = 0.0f;
        juce::Point<float> phase;

        bool operator== (const PixelGrid& other) const noexcept { return scale == other.scale && phase == other.phase; }
        bool operator!= (const PixelGrid& other) const noexcept { return ! (*this == other); }

        juce::AffineTransform fromLayer() const { return juce::AffineTransform::scale (scale).translated (phase); }
    };

    /** What lies below and above one circle, for putting that circle back alone. */
    struct LayersAround
    {
        int circle = noCircle;
        juce::Image below, above;
    };

    static void paintField (juce::Graphics&, const Picture&);
    static void paintHints (juce::Graphics&, const Picture&);

    void updateImage (PixelGrid);
    /** Brings every circle's image up to date, the moving one (if any) only moved by whole pixels;
        returns the device pixels where circles changed. */
    juce::Rectangle<int> updateCircleImages (int movingCircle);
    /** True when the moving circle is the only one that changed since the image was composed. */
    bool onlyTheMovingCircleChanged() const;
    void composeInOrder (juce::Rectangle<int> devicePixels);
    void composeAroundMovingCircle (juce::Rectangle<int> devicePixels);
    void separateLayersAround (int circle);

    Picture described, drawn, inImage;
    PixelGrid imageGrid;
    /** The picture composed, and its black field and frame under the circles. */
    juce::Image image, field;
    std::vector<CoverageCircle::CachedImage> circleImages;
    LayersAround layers;
    /** Where the image was put together from the layers: composed in order again once the
        circle stops, in device pixels and in the layer's units. */
    juce::Rectangle<int> roughPixels, roughUnits;
    bool movingCircleMayFollow = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoverageLayer)
};
