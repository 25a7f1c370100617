#include "ui/CoverageLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
constexpr int side = 500;

/** Eight tiles' circles as the workspace describes them, whole-pixel centres, overlapping; one of
    them moved, and still being dragged or let go. */
void describeTiles (CoverageLayer& layer, int movedCircle = -1, juce::Point<float> movedBy = {}, bool dragged = true)
{
    struct Tile
    {
        juce::Point<float> centre;
        float radius;
        juce::uint32 colour;
    };

    const Tile tiles[] = { { { 127.0f, 122.0f }, 225.0f, 0xff55ff55 },
                           { { 327.0f, 172.0f }, 150.0f, 0xff5599ff },
                           { { 227.0f, 322.0f }, 300.00001f, 0xff00e6e6 },
                           { { 427.0f, 422.0f }, 50.0f, 0xffff55ff },
                           { { 177.0f, 222.0f }, 200.0f, 0xffff5555 }, { { 277.0f, 122.0f }, 200.0f, 0xffe6e600 },
                           { { 377.0f, 272.0f }, 200.0f, 0xff55ffbb }, { { 227.0f, 222.0f }, 200.0f, 0xffbb55ff } };

    layer.describe (side, side, false);

    for (int i = 0; i < (int) std::size (tiles); ++i)
    {
        const auto& tile = tiles[i];
        const auto moved = i == movedCircle;
        layer.addCircle (tile.centre + (moved ? movedBy : juce::Point<float>()), tile.radius,
                         juce::Colour (tile.colour), moved && dragged);
    }
}

struct Grid
{
    float scale;
    juce::Point<float> phase;
};

/** What a window shows of the layer on pixels this far apart, its origin this far into the first. */
juce::Image paintOnDevice (const Grid& grid, std::function<void (juce::Graphics&)> paint)
{
    const auto size = (int) std::ceil ((float) side * grid.scale) + 1;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (grid.scale).translated (grid.phase));
    paint (g);
    return image;
}

juce::Image cached (CoverageLayer& layer, const Grid& grid)
{
    return paintOnDevice (grid, [&] (juce::Graphics& g) { layer.draw (g, grid.phase); });
}

juce::Image uncached (const CoverageLayer& layer, const Grid& grid)
{
    return paintOnDevice (grid, [&] (juce::Graphics& g) { layer.drawUncached (g); });
}

/** Over the pixels the layer covers whole: at its edges the window shows what lies beside it too. */
int largestChannelDifference (const juce::Image& a, const juce::Image& b, const Grid& grid)
{
    const auto inside = [&] (float phase) { return (int) std::floor (phase + (float) side * grid.scale); };
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    int largest = 0;

    for (int y = 0; y < inside (grid.phase.y); ++y)
    {
        const auto* p = first.getLinePointer (y);
        const auto* q = second.getLinePointer (y);

        for (int byte = 0; byte < inside (grid.phase.x) * first.pixelStride; ++byte)
            largest = std::max (largest, std::abs ((int) p[byte] - (int) q[byte]));
    }

    return largest;
}

// Content scales a host hands the editor, with the workspace's origin where it falls on the window
// (10 units into the editor: half a pixel at 1.25 and 1.75) and elsewhere between pixels.
const Grid grids[] = { { 1.0f, { 0.0f, 0.0f } },     { 1.25f, { 0.5f, 0.5f } }, { 1.5f, { 0.0f, 0.0f } },
                       { 1.75f, { 0.5f, 0.5f } },    { 2.0f, { 0.0f, 0.0f } },  { 1.25f, { 0.25f, 0.75f } },
                       { 1.5f, { 0.5f, 0.125f } } };

// A copy blended from the circles' own images rounds differently from the gradients drawn in one go,
// and a dragged circle put back between the layers below and above it from the circles blended in order.
constexpr int roundingLevels = 2;
constexpr int draggedRoundingLevels = 4;
} // namespace

TEST (CoverageLayer, ACopyAtAnyScaleAndPlaceBetweenPixelsDiffersFromTheDirectDrawingOnlyByRounding)
{
    for (const auto& grid : grids)
    {
        SCOPED_TRACE ("scale " + juce::String (grid.scale) + ", phase " + grid.phase.toString());
        CoverageLayer layer;
        describeTiles (layer);

        const auto direct = uncached (layer, grid);
        EXPECT_LE (largestChannelDifference (cached (layer, grid), direct, grid), roundingLevels);
        // Drawn again from the kept image, and with the hints now shown over a field without tiles.
        EXPECT_LE (largestChannelDifference (cached (layer, grid), direct, grid), roundingLevels);

        layer.describe (side, side, true);
        EXPECT_LE (largestChannelDifference (cached (layer, grid), uncached (layer, grid), grid), roundingLevels);
    }
}

// A repaint draws the layer under a clip and copies only the pixels inside it: they must be the
// whole picture's own, and where the direct drawing puts them. The hints' text and a small circle
// give sharp edges that a shift of one pixel shows.
TEST (CoverageLayer, ARepaintedPartLandsOnTheWholePicturesPixels)
{
    const juce::Rectangle<int> part (143, 231, 117, 41);

    for (const auto& grid : grids)
    {
        SCOPED_TRACE ("scale " + juce::String (grid.scale) + ", phase " + grid.phase.toString());
        CoverageLayer layer;
        layer.describe (side, side, true);
        layer.addCircle ({ 210.0f, 250.0f }, 12.0f, juce::Colour (0xff5599ff));

        const auto direct = uncached (layer, grid);
        const auto whole = cached (layer, grid);
        const auto repainted = paintOnDevice (grid, [&] (juce::Graphics& g)
        {
            g.reduceClipRegion (part);
            layer.draw (g, grid.phase);
        });

        // Inside the part's edges, which the clip covers only partly at a fractional scale.
        const auto inside = part.toFloat()
                                .transformedBy (juce::AffineTransform::scale (grid.scale).translated (grid.phase))
                                .getSmallestIntegerContainer()
                                .reduced (2);
        int largestFromWhole = 0, largestFromDirect = 0;

        for (int y = inside.getY(); y < inside.getBottom(); ++y)
        {
            for (int x = inside.getX(); x < inside.getRight(); ++x)
            {
                const auto pixel = repainted.getPixelAt (x, y);

                for (const auto& [reference, largest] : { std::pair (&whole, &largestFromWhole),
                                                          std::pair (&direct, &largestFromDirect) })
                {
                    const auto expected = reference->getPixelAt (x, y);
                    *largest = std::max ({ *largest, std::abs (pixel.getRed() - expected.getRed()),
                                           std::abs (pixel.getGreen() - expected.getGreen()),
                                           std::abs (pixel.getBlue() - expected.getBlue()) });
                }
            }
        }

        EXPECT_EQ (largestFromWhole, 0);
        EXPECT_LE (largestFromDirect, roundingLevels);
    }
}

TEST (CoverageLayer, ADraggedCircleFollowsOnlyWhenItsAreaIsRepaintedAndSettlesToAFreshPicture)
{
    constexpr int draggedCircle = 1; // with circles below and above it
    for (const auto& grid : grids)
    {
        SCOPED_TRACE ("scale " + juce::String (grid.scale) + ", phase " + grid.phase.toString());
        CoverageLayer layer;
        describeTiles (layer, draggedCircle);
        const auto atStart = cached (layer, grid);

        // The tile's own repaint while dragged leaves the circle where it was drawn.
        describeTiles (layer, draggedCircle, { 13.0f, 7.0f });
        EXPECT_EQ (largestChannelDifference (cached (layer, grid), atStart, grid), 0);

        // Back where it started last: a place between the pixels it has been drawn at before.
        for (const int step : { 1, 2, 3, 0 })
        {
            const juce::Point<float> movedBy ((float) (13 * step), (float) (7 * step));
            describeTiles (layer, draggedCircle, movedBy);
            const auto area = layer.takeChangedArea();
            EXPECT_TRUE (area.contains (juce::Rectangle<float> (327.0f - 150.0f, 172.0f - 150.0f, 300.0f, 300.0f)
                                            .translated (movedBy.x, movedBy.y)
                                            .getSmallestIntegerContainer()));

            CoverageLayer fresh;
            describeTiles (fresh, draggedCircle, movedBy);
            EXPECT_LE (largestChannelDifference (cached (layer, grid), cached (fresh, grid), grid), draggedRoundingLevels);
        }

        // Let go: the picture is the one a freshly opened editor draws, to the last level.
        describeTiles (layer, draggedCircle, { 39.0f, 21.0f }, false);
        EXPECT_FALSE (layer.takeChangedArea().isEmpty());
        CoverageLayer fresh;
        describeTiles (fresh, draggedCircle, { 39.0f, 21.0f }, false);
        EXPECT_EQ (largestChannelDifference (cached (layer, grid), cached (fresh, grid), grid), 0);
    }
}

// A dragged circle keeps the place between the pixels it was drawn at and moves by whole pixels,
// so that a drag at a fractional scale never draws it anew; its picture there is the circle drawn
// afresh at the place it was put, within half a pixel of where it belongs.
TEST (CoverageCircle, ADraggedCircleMovesByWholePixelsToWithinHalfAPixelOfItsPlace)
{
    constexpr float scale = 1.25f;
    const CoverageCircle circle{ { 60.0f, 50.0f }, 40.3f, juce::Colour (0xff5599ff) };
    const juce::Point<float> start (10.25f, 20.5f);

    const auto matchesAFreshDrawing = [&] (const CoverageCircle::CachedImage& image, juce::Point<float> edge)
    {
        CoverageCircle::CachedImage fresh;
        fresh.update (circle, scale, edge);

        if (image.getArea() != fresh.getArea())
            return false;

        for (int y = 0; y < fresh.getArea().getHeight(); ++y)
            for (int x = 0; x < fresh.getArea().getWidth(); ++x)
                if (image.getImage().getPixelAt (x, y) != fresh.getImage().getPixelAt (x, y))
                    return false;

        return true;
    };

    CoverageCircle::CachedImage dragged;
    dragged.update (circle, scale, start);
    const auto fraction = start - dragged.getArea().getPosition().toFloat();

    for (const auto edge : { juce::Point<float> (11.5f, 21.75f), juce::Point<float> (12.75f, 20.125f),
                             juce::Point<float> (14.0f, 18.875f), juce::Point<float> (9.375f, 23.625f) })
    {
        SCOPED_TRACE ("edge " + edge.toString());
        dragged.update (circle, scale, edge, true);
        const auto placed = dragged.getArea().getPosition().toFloat() + fraction;
        EXPECT_LE (std::abs (placed.x - edge.x), 0.5f);
        EXPECT_LE (std::abs (placed.y - edge.y), 0.5f);

        EXPECT_TRUE (matchesAFreshDrawing (dragged, placed));
    }

    // Let go: drawn at its own place again.
    const juce::Point<float> end (13.625f, 19.0f);
    dragged.update (circle, scale, end);
    EXPECT_TRUE (matchesAFreshDrawing (dragged, end));
}
