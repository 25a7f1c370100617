#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The workspace's background: the black field with its frame, the tiles' coverage circles and,
    while no tile stands on it, the hints. It changes only when a tile moves, a coverage or the
    size changes, so it is kept as an image at the display's pixel scale and copied out, and a
    moving listening point costs a copy of the area it crossed. Message thread only. */
class CoverageLayer final
{
public:
    CoverageLayer();

    /** Starts describing the picture afresh: a field of this size without circles. */
    void describe (int width, int height, bool showHints);

    /** Adds a coverage circle over those added before it: the colour at half alpha in the centre,
        fading out towards the rim. */
    void addCircle (juce::Point<float> centre, float radius, juce::Colour colour);

    /** True when the picture described differs from the one drawn last. */
    bool needsRedraw() const;

    /** Draws the picture described. At a whole-number pixel scale the image lands on whole pixels
        and is copied out, redrawn first when the picture or the scale changed; at any other scale
        the picture is drawn directly, as a copy would be resampled. */
    void draw (juce::Graphics&);

private:
    struct Circle
    {
        juce::Point<float> centre;
        float radius = 0.0f;
        juce::Colour colour;

        bool operator== (const Circle& other) const noexcept
        {
            return centre == other.centre && radius == other.radius && colour == other.colour;
        }
    };

    struct Picture
    {
        int width = 0;
        int height = 0;
        bool showHints = false;
        std::vector<Circle> circles;

        bool operator== (const Picture& other) const noexcept
        {
            return width == other.width && height == other.height && showHints == other.showHints &&
                   circles == other.circles;
        }

        bool operator!= (const Picture& other) const noexcept { return ! (*this == other); }
    };

    static void paintPicture (juce::Graphics&, const Picture&);
    static void paintCoverageCircles (juce::Graphics&, const std::vector<Circle>&);
    void redrawImage (float scale);

    Picture described, drawn, inImage;
    juce::Image image;
    float imageScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoverageLayer)
};
