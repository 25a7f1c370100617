/*
 * Keeps three descriptions of the background: `described`, which the workspace fills through
 * describe and addCircle; `drawn`, copied from it at each draw; and `inImage`, what the cached
 * device-pixel image shows. changedArea compares described with drawn to tell the caller what to
 * repaint. draw brings the image up to date through updateImage and copies the clipped part onto
 * the context. While only a dragged circle changes, the image is rebuilt from cached layers below
 * and above that circle through LayerBlend, and the touched area is recorded as rough until an
 * in-order compose replaces it.
 */
#include "CoverageLayer.h"

#include "LayerBlend.h"

#include <cmath>

namespace
{
// Ten tiles at most in normal use: the descriptions never grow while the point moves.
constexpr size_t usualCircleCount = 10;

/** The whole units a circle draws into, with a unit to spare for antialiasing. */
juce::Rectangle<int> unitsCoveredBy (const CoverageCircle& circle)
{
    // With the unit to spare, centre (10.5, 20) and radius 5 give (5.5, 15, 10, 10), contained in
    // (5, 15, 11, 10) and expanded to (4, 14, 13, 12).
    const auto c = circle.centre;
    const auto r = circle.radius;
    return juce::Rectangle<float> (c.x - r, c.y - r, 2.0f * r, 2.0f * r).getSmallestIntegerContainer().expanded (1);
}
} // namespace

CoverageLayer::CoverageLayer()
{
    // Reserving all three pictures lets the assignments `drawn = described` and `inImage = drawn`
    // reuse capacity instead of allocating while the point or a tile moves.
    for (auto* picture : { &described, &drawn, &inImage })
        picture->circles.reserve (usualCircleCount);

    circleImages.reserve (usualCircleCount);
}

void CoverageLayer::describe (int width, int height, bool showHints)
{
    described.width = width;
    described.height = height;
    described.showHints = showHints;
    // clear keeps the reserved capacity, so describing the picture again each frame does not
    // allocate.
    described.circles.clear();
    described.movingCircle = noCircle;
}

void CoverageLayer::addCircle (juce::Point<float> centre, float radius, juce::Colour colour, bool isMoving)
{
    // The index is taken before push_back, so it is the new circle's position; a later circle
    // marked moving replaces it.
    if (isMoving)
        described.movingCircle = (int) described.circles.size();

    described.circles.push_back ({ centre, radius, colour });
}

juce::Rectangle<int> CoverageLayer::changedArea() const
{
    // Any change of size, hints or circle count repaints everything either picture covered:
    // 400×300 against 500×200 gives (0, 0, 500, 300).
    if (! described.hasSameFrame (drawn))
        return { juce::jmax (described.width, drawn.width), juce::jmax (described.height, drawn.height) };

    juce::Rectangle<int> area;

    // hasSameFrame guaranteed equal counts, so drawn.circles[i] is in range; each changed circle
    // adds both where it was and where it is now.
    for (size_t i = 0; i < described.circles.size(); ++i)
        if (described.circles[i] != drawn.circles[i])
            area = area.getUnion (unitsCoveredBy (described.circles[i])).getUnion (unitsCoveredBy (drawn.circles[i]));

    // The rough area joins only once no circle is moving, so the first repaint after a drag ends
    // covers everything composed from the layers and recomposes it in order.
    return described.movingCircle == noCircle ? area.getUnion (roughUnits) : area;
}

juce::Rectangle<int> CoverageLayer::takeChangedArea()
{
    // The flag lasts only until the next draw clears it, so only the draw that follows this call
    // lets the moving circle follow.
    movingCircleMayFollow = true;
    return changedArea();
}

void CoverageLayer::draw (juce::Graphics& g, juce::Point<float> pixelPhase)
{
    drawn = described;

    // A repaint of the dragged tile alone must not move its circle, which reaches far beyond it.
    if (const auto moving = drawn.movingCircle;
        ! movingCircleMayFollow && moving != noCircle && moving == inImage.movingCircle && drawn.hasSameFrame (inImage))
        drawn.circles[(size_t) moving] = inImage.circles[(size_t) moving];

    movingCircleMayFollow = false;
    // The grid's scale is the context's physical pixels per unit; a change in either scale or
    // phase makes updateImage redraw everything.
    updateImage ({ g.getInternalContext().getPhysicalPixelScaleFactor(), pixelPhase });

    // The image is emptied when the size or the scale leaves nothing to draw.
    if (! image.isValid())
        return;

    // Only the pixels being repainted: the renderer's coverage of an image it draws spans every row
    // of the image, however small the repaint.
    const auto toImage = imageGrid.fromLayer();
    // The clip, in layer units, is mapped onto the image's pixels and widened to whole pixels,
    // then cut to the image so getClippedImage gets a rectangle inside it.
    const auto pixels = g.getClipBounds().toFloat().transformedBy (toImage).getSmallestIntegerContainer().getIntersection (
        image.getBounds());

    if (pixels.isEmpty())
        return;

    // The image lies on the device's grid: whole pixels are copied, and the rounding in the
    // inverted scale must not make the renderer resample them.
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Pixel (0, 0) of the clipped part sits at `pixels`' position in the image; translating there
    // and then undoing the layer-to-image transform puts it back in layer units.
    g.drawImageTransformed (image.getClippedImage (pixels),
                            juce::AffineTransform::translation (pixels.getPosition().toFloat()).followedBy (toImage.inverted()));
}

void CoverageLayer::drawUncached (juce::Graphics& g) const
{
    // Works from `described` and touches no cached state, so it serves as the reference each
    // cached copy is compared against.
    paintField (g, described);

    for (const auto& circle : described.circles)
        circle.paint (g);

    paintHints (g, described);
}

void CoverageLayer::updateImage (PixelGrid grid)
{
    // Nothing to do when the grid, the picture and an existing image all match what was composed
    // last.
    if (image.isValid() && grid == imageGrid && drawn == inImage)
        return;

    // The image must reach the last partly covered pixel: phase 0.5, width 500 and scale 1.5 give
    // ceil (0.5 + 750) = 751.
    const auto width = (int) std::ceil (grid.phase.x + (float) drawn.width * grid.scale);
    const auto height = (int) std::ceil (grid.phase.y + (float) drawn.height * grid.scale);
    const auto redrawWhole = grid != imageGrid || ! drawn.hasSameFrame (inImage) || image.getWidth() != width ||
                             image.getHeight() != height;
    // The cheaper path through the layers is tried only when a whole redraw is not already needed.
    const auto moved = ! redrawWhole && onlyTheMovingCircleChanged();

    if (moved)
    {
        const auto circle = (size_t) drawn.movingCircle;
        // Both the old and the new units of the dragged circle are remembered, for changedArea to
        // hand back once the circle stops.
        roughUnits = roughUnits.getUnion (unitsCoveredBy (inImage.circles[circle]))
                         .getUnion (unitsCoveredBy (drawn.circles[circle]));
    }

    imageGrid = grid;
    // Runs before `inImage` is replaced, because updateCircleImages compares each circle with the
    // one in the image to find what changed.
    const auto circlesChanged = updateCircleImages (moved ? drawn.movingCircle : noCircle);
    inImage = drawn;

    // `inImage` is already updated here, so an empty image is not rebuilt until the picture or
    // grid changes again.
    if (width <= 0 || height <= 0 || grid.scale <= 0.0f)
    {
        image = {};
        return;
    }

    if (moved)
    {
        // The layers are rebuilt only for a different moving circle; an in-order compose resets
        // layers.circle, so any other change also forces a rebuild.
        if (layers.circle != inImage.movingCircle)
            separateLayersAround (inImage.movingCircle);

        composeAroundMovingCircle (circlesChanged);
        // Rough pixels accumulate across the drag and are recomposed in order when no longer
        // moving.
        roughPixels = roughPixels.getUnion (circlesChanged);
        return;
    }

    if (redrawWhole)
    {
        if (image.getWidth() != width || image.getHeight() != height)
        {
            // Both images are three bytes a pixel, which composeAroundMovingCircle asserts for its
            // output; the field holds only the black area and frame, drawn in layer units through
            // the grid.
            image = juce::Image (juce::Image::RGB, width, height, false);
            field = juce::Image (juce::Image::RGB, width, height, false);
        }

        juce::Graphics g (field);
        g.addTransform (imageGrid.fromLayer());
        paintField (g, inImage);
    }

    // Partial composes include the rough pixels, so an area blended from layers is replaced by the
    // exact order; afterwards the layers and rough areas are dropped.
    composeInOrder (redrawWhole ? image.getBounds() : circlesChanged.getUnion (roughPixels));
    layers.circle = noCircle;
    roughPixels = roughUnits = {};
}

bool CoverageLayer::onlyTheMovingCircleChanged() const
{
    if (drawn.movingCircle == noCircle || ! drawn.hasSameFrame (inImage))
        return false;

    // Every circle but the moving one must be equal to its composed copy, or the layers around it
    // would be out of date.
    for (size_t i = 0; i < drawn.circles.size(); ++i)
        if ((int) i != drawn.movingCircle && drawn.circles[i] != inImage.circles[i])
            return false;

    return true;
}

juce::Rectangle<int> CoverageLayer::updateCircleImages (int movingCircle)
{
    // Growing adds empty cached images, which draw on their first update; shrinking drops the
    // surplus ones.
    circleImages.resize (drawn.circles.size());
    juce::Rectangle<int> changed;

    for (size_t i = 0; i < drawn.circles.size(); ++i)
    {
        const auto& circle = drawn.circles[i];
        auto& circleImage = circleImages[i];
        const auto before = circleImage.getArea();

        // Only the moving circle keeps its place between pixels, so a drag moves its image by
        // whole pixels without drawing it again.
        circleImage.update (circle, imageGrid.scale, circle.edgeOnDevice (imageGrid.scale, imageGrid.phase),
                            (int) i == movingCircle);

        // A changed circle adds the pixels its image covered before and covers now; a circle new
        // in this picture has no counterpart in `inImage`.
        if (i >= inImage.circles.size() || circle != inImage.circles[i])
            changed = changed.getUnion (before).getUnion (circleImage.getArea());
    }

    return changed;
}

void CoverageLayer::composeInOrder (juce::Rectangle<int> devicePixels)
{
    if (devicePixels.isEmpty())
        return;

    // Copies and blends of whole pixels only: a part composed again matches the whole composed anew.
    juce::Graphics g (image);
    // Clipping first lets the opaque field, the circles in order and the hints overwrite just the
    // area being recomposed.
    g.reduceClipRegion (devicePixels);
    g.drawImageAt (field, 0, 0);

    for (const auto& circleImage : circleImages)
        if (circleImage.getArea().intersects (devicePixels))
            circleImage.drawOver (g);

    g.addTransform (imageGrid.fromLayer());
    paintHints (g, inImage);
}

void CoverageLayer::separateLayersAround (int circle)
{
    layers.circle = circle;

    // Only a size change reallocates; `below` needs no clearing because the opaque field is copied
    // over all of it, while `above` holds translucent circles and must start transparent.
    if (layers.below.getBounds() != image.getBounds())
    {
        // Four bytes a pixel, as the circles above and the moving one have, to blend four at once.
        layers.below = juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), false);
        layers.above = juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    }
    else
    {
        layers.above.clear (layers.above.getBounds());
    }

    juce::Graphics below (layers.below);
    juce::Graphics above (layers.above);
    below.drawImageAt (field, 0, 0);

    // Circles before the moving one go below it and those after it above, matching the order in
    // which composeInOrder draws them.
    for (size_t i = 0; i < circleImages.size(); ++i)
        if ((int) i != circle)
            circleImages[i].drawOver ((int) i < circle ? below : above);
}

void CoverageLayer::composeAroundMovingCircle (juce::Rectangle<int> devicePixels)
{
    // The asked area may reach outside the image, and BitmapData pointers must stay inside it.
    devicePixels = devicePixels.getIntersection (image.getBounds());

    if (devicePixels.isEmpty())
        return;

    const auto& circle = circleImages[(size_t) layers.circle];
    const auto circleArea = circle.getArea();
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData below (layers.below, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData above (layers.above, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData own (circle.getImage(), juce::Image::BitmapData::readOnly);
    jassert (out.pixelStride == 3 && below.pixelStride == 4 && above.pixelStride == 4 && own.pixelStride == 4);

    // Each row in up to three runs: before the circle's image, across it and after it.
    const auto composeRun = [&] (int y, juce::Range<int> xs, bool acrossCircle)
    {
        if (xs.isEmpty())
            return;

        const auto x = xs.getStart();
        // Outside the moving circle's image the own-pixel pointer is null, so only the layers
        // below and above are blended there.
        LayerBlend::composeRow (
            reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer (x, y)),
            reinterpret_cast<const juce::PixelARGB*> (below.getPixelPointer (x, y)),
            acrossCircle ? reinterpret_cast<const juce::PixelARGB*> (
                               own.getPixelPointer (x - circleArea.getX(), y - circleArea.getY()))
                         : nullptr,
            reinterpret_cast<const juce::PixelARGB*> (above.getPixelPointer (x, y)), xs.getLength());
    };

    const auto row = devicePixels.getHorizontalRange();
    // The columns where the circle's image crosses the area being composed, the same for every
    // row.
    const auto inCircle = row.getIntersectionWith (circleArea.getHorizontalRange());

    for (int y = devicePixels.getY(); y < devicePixels.getBottom(); ++y)
    {
        // Rows the circle's image misses are blended as one run.
        if (y < circleArea.getY() || y >= circleArea.getBottom() || inCircle.isEmpty())
        {
            composeRun (y, row, false);
            continue;
        }

        // Row 0–100 with the circle across 30–60 splits into 0–30, 30–60 and 60–100; a run that
        // comes out empty returns at once.
        composeRun (y, row.withEnd (inCircle.getStart()), false);
        composeRun (y, inCircle, true);
        composeRun (y, row.withStart (inCircle.getEnd()), false);
    }
}

void CoverageLayer::paintField (juce::Graphics& g, const Picture& picture)
{
    // Drawn in layer units: the caller has already added the grid's transform where needed.
    const auto w = (float) picture.width;
    const auto h = (float) picture.height;

    g.fillAll (juce::Colours::black);

    g.setColour (juce::Colour (0x4c000000));
    // The outer frame reaches two units past each edge of the field, so part of it lies outside
    // the picture's area.
    g.drawRoundedRectangle (-2.0f, -2.0f, w + 4.0f, h + 4.0f, 10.0f, 4.0f);
    g.setColour (juce::Colour (0x4c00d4ff));
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, 8.0f, 1.0f);
    g.setColour (juce::Colour (0x0dffffff));
    g.drawLine (2.0f, 1.0f, w - 2.0f, 1.0f, 0.5f);
}

void CoverageLayer::paintHints (juce::Graphics& g, const Picture& picture)
{
    if (! picture.showHints)
        return;

    // Hints cover the whole picture; the second line sits in a bottom strip up to 30 units tall.
    const juce::Rectangle<int> area (picture.width, picture.height);

    g.setColour (juce::Colour (0xff808080));
    g.setFont (juce::Font (16.0f));
    g.drawFittedText ("Drag effects here", area, juce::Justification::centred, 2);

    const auto stripHeight = juce::jmin (picture.height, 30);
    g.setFont (juce::Font (12.0f));
    g.drawFittedText ("Orange circle controls effect volumes by distance",
                      area.withTop (area.getBottom() - stripHeight), juce::Justification::centred, 1);
}
