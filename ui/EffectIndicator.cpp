/*
 * Draws the effect palette as a header over a two-column grid of swatches, and turns presses and
 * drags on it into a selection or a drag-and-drop. Entries sit row by row, so entry i is in column
 * i % 2 and row i / 2. Both paint and getIndexAt work out positions from the current size, so
 * nothing is stored when the component is resized. A press stores selectedIndex, repaints and
 * reports the index. A drag past the shared threshold asks the enclosing editor to start a drag
 * carrying the entry's type number.
 */
#include "EffectIndicator.h"

#include "EffectInstance.h"
#include "PanelStyle.h"
#include "PluginEditor.h"

#include <cmath>

namespace
{
/** The label cut from its end until it fits with "..." appended, keeping at least 3 characters. */
juce::String shortenToFit (const juce::String& name, const juce::Font& font, int width)
{
    // Widths are rounded up, so a label that needs 40.2 px is rejected in a 40 px area.
    const auto fits = [&font, width] (const juce::String& text)
    { return (int) std::ceil (font.getStringWidthFloat (text)) <= width; };

    if (fits (name))
        return name;

    auto rest = name;

    // Stops at 3 characters even if those still do not fit, so a very narrow area turns "Vibrato"
    // into "Vib...".
    while (rest.length() > 3)
    {
        rest = rest.dropLastCharacters (1);

        if (fits (rest + "..."))
            break;
    }

    return rest + "...";
}
} // namespace

// mouseDrag sends entry.type rather than the index; here the two agree only because of this order.
EffectIndicator::EffectIndicator()
    : effects ({ { "None", juce::Colour (0xff666666), 0 },
                 { "Distort", juce::Colour (0xffff4444), 1 },
                 { "Reverb", juce::Colour (0xff4488ff), 2 },
                 { "Delay", juce::Colour (0xff44ff44), 3 },
                 { "Chs/Flg", juce::Colour (0xffff8844), 4 },
                 { "Filter", juce::Colour (0xffff44ff), 5 },
                 { "Compr", juce::Colour (0xff44ffff), 6 },
                 { "Pitch", juce::Colour (0xff8844ff), 7 },
                 { "Decim", juce::Colour (0xffffaa44), 8 },
                 { "Phasor", juce::Colour (0xff44aaff), 9 },
                 { "Vibrato", juce::Colour (0xffaa44ff), 10 },
                 { "Tremol", juce::Colour (0xff44ffaa), 11 },
                 { "Repeat", juce::Colour (0xffe6e600), 12 },
                 { "Ring", juce::Colour (0xff00e6e6), 13 } })
{
}

EffectIndicator::~EffectIndicator() = default;

int EffectIndicator::getPreferredHeight() const
{
    // Rounds the row count up: 14 entries give 7 rows, so 7 * (28 + 8) + 52 = 304 px at the
    // default itemHeight.
    const auto rows = ((int) effects.size() + 1) / 2;
    return rows * (itemHeight + 8) + 52;
}

EffectIndicator::Geometry EffectIndicator::getGeometry() const
{
    // At width 235: header 30, item 100, swatch 35, gap 8, text 57. At width 40 the item is held
    // at 11, which leaves an 11 px swatch with no gap and no text.
    Geometry geometry;
    geometry.headerHeight = juce::jmin (getHeight(), 30);
    geometry.itemWidth = juce::jmax (11, (getWidth() - 35) / 2);
    geometry.swatchWidth = juce::jmin (geometry.itemWidth, 35);
    geometry.gap = juce::jmin (geometry.itemWidth - geometry.swatchWidth, 8);
    geometry.textWidth = geometry.itemWidth - geometry.swatchWidth - geometry.gap;
    return geometry;
}

int EffectIndicator::getIndexAt (juce::Point<int> position) const
{
    // The hit cells start left of and above the drawn grid and include the gaps around each entry.
    const auto columnPitch = (getWidth() - 25) / 2 + 5;
    const auto rowPitch = itemHeight + 8;

    // Points left of x 10 or above y 50 miss every cell, and so does any point when the width is
    // too small to give a positive column pitch.
    if (position.x < 10 || position.y < 50 || columnPitch <= 0 || rowPitch <= 0)
        return -1;

    // At width 235 the pitches are 110 and 36, so the point (130, 90) falls in column 1, row 1 and
    // picks index 3.
    const auto column = (position.x - 10) / columnPitch;
    const auto row = (position.y - 50) / rowPitch;

    if (column > 1)
        return -1;

    // Rows past the last entry give -1; with 14 entries, row 7 gives index 14 or 15.
    const auto index = 2 * row + column;
    return index < (int) effects.size() ? index : -1;
}

void EffectIndicator::mouseDown (const juce::MouseEvent& e)
{
    const auto index = getIndexAt (e.getPosition());

    if (index < 0)
        return;

    // A press outside every cell has already returned above, so the current selection stays.
    selectedIndex = index;
    repaint();

    if (onEffectSelected)
        onEffectSelected (index);
}

void EffectIndicator::mouseDrag (const juce::MouseEvent& e)
{
    if (! EffectInstance::hasMovedFarEnoughToStartDrag (e))
        return;

    // Uses the press position rather than the current one, so the entry dragged is the one
    // pressed, even after the pointer has left it.
    const auto index = getIndexAt (e.mouseDownPosition.roundToInt());

    if (index < 0)
        return;

    // The container ignores the repeated requests of later drag events while this drag runs.
    if (auto* editor = findParentComponentOfClass<AudioPluginAudioProcessorEditor>())
    {
        const auto& entry = effects[(size_t) index];
        // For the Delay entry this sends "effect:3", with the same kind of image as a workspace
        // tile, at scale 1.
        editor->startDragging ("effect:" + juce::String (entry.type), this,
                               juce::ScaledImage (EffectInstance::createDragImage (entry.colour, entry.name), 1.0),
                               true);
    }
}

void EffectIndicator::paint (juce::Graphics& g)
{
    const auto geometry = getGeometry();
    const auto width = getWidth();

    // The title and its separator line use the clamped header height, the same value paintEntry
    // offsets the rows by.
    g.fillAll (juce::Colour (0x80000000));
    paintPanelStyle (g, getLocalBounds());

    g.setColour (juce::Colours::yellow);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText ("EFFECTS", 0, 0, width, geometry.headerHeight, juce::Justification::centred, true);
    g.setColour (juce::Colour (0x6600d4ff));
    g.drawLine (0.0f, (float) geometry.headerHeight, (float) width, (float) geometry.headerHeight, 1.0f);

    for (int index = 0; index < (int) effects.size(); ++index)
        paintEntry (g, geometry, index);
}

void EffectIndicator::paintEntry (juce::Graphics& g, const Geometry& geometry, int index)
{
    const auto& entry = effects[(size_t) index];
    // With item width 100 and header 30, index 5 is column 1, row 2, so its swatch starts at x
    // 120, y 117.
    const auto x = (float) (15 + (index % 2) * (geometry.itemWidth + 5));
    const auto y = (float) (geometry.headerHeight + 15 + (index / 2) * (itemHeight + 8));
    const auto s = (float) geometry.swatchWidth;
    const auto h = (float) itemHeight;
    const auto isSelectedEntry = index == selectedIndex;
    // Keeps the inner outlines from getting negative sizes when the swatch or the item is under 2
    // px.
    const auto size = [] (float value) { return juce::jmax (0.0f, value); };

    // The shadow is painted first, one pixel down and right, so the swatch painted next covers all
    // of it except that edge.
    g.setColour (juce::Colour (0x33000000));
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, s, h, 4.0f);

    g.setColour (entry.colour);
    g.fillRoundedRectangle (x, y, s, h, 4.0f);
    g.setColour (juce::Colour (0x99555555));
    g.drawRoundedRectangle (x, y, s, h, 4.0f, 1.0f);

    if (isSelectedEntry)
    {
        g.setColour (juce::Colours::white);
        g.drawRoundedRectangle (x - 1.0f, y - 1.0f, s + 2.0f, h + 2.0f, 5.0f, 2.0f);
        g.setColour (juce::Colour (0x4c00d4ff));
        g.drawRoundedRectangle (x + 1.0f, y + 1.0f, size (s - 2.0f), size (h - 2.0f), 3.0f, 1.0f);
        g.setColour (juce::Colour (0x1a000000));
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, size (s - 1.0f), size (h - 1.0f), 3.5f, 0.5f);
    }
    else
    {
        g.setColour (juce::Colour (0x26000000));
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, size (s - 1.0f), size (h - 1.0f), 3.5f, 0.5f);
        g.setColour (juce::Colour (0x1affffff));
        g.drawRoundedRectangle (x + 1.0f, y + 1.0f, size (s - 2.0f), size (h - 2.0f), 3.0f, 0.5f);
    }

    const juce::Font font (14.0f, isSelectedEntry ? juce::Font::bold : juce::Font::plain);
    // The label is shortened with the same font that draws it, so a bold selected label may lose
    // more characters than a plain one.
    const auto label = shortenToFit (entry.name, font, geometry.textWidth);
    const juce::Rectangle<int> labelArea ((int) x + geometry.swatchWidth + geometry.gap, (int) y,
                                          juce::jmax (0, geometry.textWidth), itemHeight);
    const auto drawLabel = [&] (juce::Colour colour, int offsetY)
    {
        g.setColour (colour);
        g.drawText (label, labelArea.translated (0, offsetY), juce::Justification::centredLeft, true);
    };

    g.setFont (font);

    // White, then a dark copy one pixel lower, then white again on top, so the dark copy shows
    // only as a shadow below the letters.
    if (isSelectedEntry)
    {
        drawLabel (juce::Colours::white, 0);
        drawLabel (juce::Colour (0x4c000000), 1);
        drawLabel (juce::Colours::white, 0);
    }
    else
    {
        drawLabel (juce::Colour (0xffd3d3d3), 0);
    }
}

void EffectIndicator::resized() {}
