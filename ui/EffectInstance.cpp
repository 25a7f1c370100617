/*
 * Implements the workspace tile for one placed effect: a rounded box in its type's colour that
 * fills from the bottom with displayedVolume and shows its short name, id and level. Mouse events
 * go first to the optional mouseForward hook (0 press, 1 drag, 2 release) and stop there if it
 * returns true. After that, a right press opens a delete menu and a plain press selects the tile
 * and starts moving it inside its parent. A Ctrl press turns the next long enough drag into a
 * drag-and-drop through the editor. The wheel over a selected tile that has a slot changes that
 * slot's coverage.
 */
#include "EffectInstance.h"

#include "BlackDisplayArea.h"
#include "PluginEditor.h"

namespace
{
struct TileLook
{
    const char* shortName;
    juce::uint32 colour;
};

// Indexed by effect type number; anything outside 1..13 looks like entry 0.
constexpr TileLook tileLooks[] = { { "None", 0xff777777 }, { "Dist", 0xffff5555 }, { "Rev", 0xff5599ff },
                                   { "Del", 0xff55ff55 },  { "C/F", 0xffff9955 },  { "Flt", 0xffff55ff },
                                   { "Cmp", 0xff55ffff },  { "Pit", 0xff9955ff },  { "Dec", 0xffffbb55 },
                                   { "Phs", 0xff55bbff },  { "Vib", 0xffbb55ff },  { "Tre", 0xff55ffbb },
                                   { "Rep", 0xffe6e600 },  { "Ring", 0xff00e6e6 } };

const TileLook& lookOf (int type)
{
    // Type 13 maps to Ring, while 0, negative numbers and 14 or more all fall back to None.
    return (type >= 1 && type <= 13) ? tileLooks[type] : tileLooks[0];
}

constexpr float cornerSize = 6.0f;
} // namespace

EffectInstance::EffectInstance (EffectType effectType, int id)
    : colour (lookOf (effectType).colour), type (effectType), instanceId (id), shortName (lookOf (effectType).shortName)
{
    setSize (tileWidth, tileHeight);
}

EffectInstance::~EffectInstance() = default;

// Static so the palette can build the same picture. The image starts cleared, so the rounded
// corners stay transparent.
juce::Image EffectInstance::createDragImage (juce::Colour fillColour, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, tileWidth, tileHeight, true);
    juce::Graphics g (image);
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) tileWidth, (float) tileHeight);

    g.setColour (fillColour);
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (juce::Colours::white);
    g.drawRoundedRectangle (area, cornerSize, 2.0f);
    g.setFont (juce::Font (8.0f, juce::Font::bold));
    g.drawFittedText (name, area.toNearestInt(), juce::Justification::centred, 1);
    return image;
}

bool EffectInstance::hasMovedFarEnoughToStartDrag (const juce::MouseEvent& e)
{
    // The distance is rounded first, so 10.4 px does not start a drag and 10.6 px does.
    return juce::roundToInt (e.mouseDownPosition.getDistanceFrom (e.position)) >= 11;
}

void EffectInstance::mouseDown (const juce::MouseEvent& e)
{
    if (mouseForward && mouseForward (0, e))
        return;

    // Set before the right-button check and cleared only here or when a Ctrl drag starts, so a
    // Ctrl press that never moves far enough stays pending until the next press.
    ctrlDragPending = e.mods.isCtrlDown();

    if (e.mods.isRightButtonDown())
    {
        showContextMenu();
        return;
    }

    // Every left press reports selection, Ctrl or not, before any move starts.
    if (onSelected)
        onSelected (this);

    if (! ctrlDragPending)
    {
        isDragging = true;
        dragStartPosition = e.getPosition();
        // dragStartPosition is the grab point inside the tile that moveWithMouse keeps under the
        // pointer. The tile is raised without taking keyboard focus.
        toFront (false);
    }
}

void EffectInstance::mouseDrag (const juce::MouseEvent& e)
{
    if (mouseForward && mouseForward (1, e))
        return;

    if (ctrlDragPending)
        startDragToSequencer (e);
    else if (isDragging)
        moveWithMouse (e);
}

void EffectInstance::mouseUp (const juce::MouseEvent& e)
{
    if (mouseForward && mouseForward (2, e))
        return;

    // Releases after a Ctrl press or a right press do nothing here.
    if (! isDragging)
        return;

    isDragging = false;

    // The workspace draws a dragged tile's circle in a quicker way that may round differently.
    if (auto* workspace = dynamic_cast<BlackDisplayArea*> (getParentComponent()))
        workspace->repaintIfBackgroundChanged();
}

void EffectInstance::startDragToSequencer (const juce::MouseEvent& e)
{
    if (! hasMovedFarEnoughToStartDrag (e))
        return;

    // The hand-over happens once per Ctrl press, whether or not a container was found.
    ctrlDragPending = false;

    if (auto* editor = findParentComponentOfClass<AudioPluginAudioProcessorEditor>())
    {
        // Type 3 with id 7 gives "effect_instance:3:7". The input source that started the drag is
        // passed along with it.
        const auto description = "effect_instance:" + juce::String ((int) type) + ":" + juce::String (instanceId);
        editor->startDragging (description, this, juce::ScaledImage (createDragImage (colour, shortName), 1.0), true,
                               nullptr, &e.source);
    }
}

void EffectInstance::moveWithMouse (const juce::MouseEvent& e)
{
    auto topLeft = getPosition() + e.getPosition() - dragStartPosition;

    if (auto* parent = getParentComponent();
        parent != nullptr && parent->getWidth() > 0 && parent->getHeight() > 0 && getWidth() > 0 && getHeight() > 0)
    {
        // If the tile is wider than its parent, the upper bound is negative and wins: an 80 px
        // tile at x 5 in a 50 px parent lands at x -30.
        topLeft.x = topLeft.x < 0 ? 0 : juce::jmin (topLeft.x, parent->getWidth() - getWidth());
        topLeft.y = topLeft.y < 0 ? 0 : juce::jmin (topLeft.y, parent->getHeight() - getHeight());
    }

    setTopLeftPosition (topLeft);

    if (auto* workspace = dynamic_cast<BlackDisplayArea*> (getParentComponent()))
        workspace->instanceMoved (*this);
}

void EffectInstance::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Never handed on: the wheel over a tile must not scroll anything behind it.
    if (! isSelected || slotIndex < 0)
        return;

    // The wheel does nothing while the workspace reports stale instances.
    auto* workspace = dynamic_cast<BlackDisplayArea*> (getParentComponent());

    if (workspace != nullptr && workspace->hasStaleInstances())
        return;

    auto* editor = findParentComponentOfClass<AudioPluginAudioProcessorEditor>();
    auto* processor = editor != nullptr ? dynamic_cast<AudioPluginAudioProcessor*> (&editor->processor) : nullptr;

    if (processor == nullptr)
        return;

    const auto prefix = processor->getSlotParameterPrefix (type, slotIndex);
    auto* coverage = processor->apvts.getParameter (prefix + "coverage");

    if (coverage == nullptr)
        return;

    // Works on the real value: 0.4 with a deltaY of 0.25 becomes 0.525. The result is held to 0..1
    // before it is converted back to normalised form for the host.
    const auto current = coverage->convertFrom0to1 (coverage->getValue());
    const auto newValue = juce::jlimit (0.0f, 1.0f, current + wheel.deltaY * 0.5f);
    coverage->setValueNotifyingHost (coverage->convertTo0to1 (newValue));

    if (workspace != nullptr)
    {
        // The workspace repaints and recomputes volumes, since coverage changed without any tile
        // moving.
        workspace->repaint();
        workspace->updateEffectVolumesBasedOnDistance();
    }
}

void EffectInstance::showContextMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Delete Effect");

    // The menu may answer after the tile is gone (a rebuild while it is open): then it does nothing.
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safeThis = juce::Component::SafePointer<EffectInstance> (this)] (int result)
                        {
                            // Dismissing the menu gives result 0, which also returns here.
                            if (result != 1 || safeThis == nullptr)
                                return;

                            // Running the callback destroys the tile and its copy of the callback.
                            if (auto deleteCallback = safeThis->onDelete)
                                deleteCallback (safeThis.getComponent());
                        });
}

void EffectInstance::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // For a tile 60 px high with v 0.25, the bottom 15 px get a gradient from the darker colour to
    // the full colour at y 45, and the top 45 px are shaded.
    const auto v = displayedVolume;

    if (v > 0.0f)
    {
        const auto filled = v * h;
        g.setGradientFill (juce::ColourGradient (colour.darker (0.7f), 0.0f, h, colour, 0.0f, h - filled, false));
        g.fillRoundedRectangle (0.0f, h - filled, w, filled, cornerSize);

        if (filled < h)
        {
            g.setColour (juce::Colour (0x99000000));
            g.fillRoundedRectangle (0.0f, 0.0f, w, h - filled, cornerSize);
        }
    }
    else
    {
        g.setColour (juce::Colour (0xcc000000));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);
    }

    if (isSelected)
    {
        g.setColour (juce::Colour (0xffff0000));
        // A selected tile gets a thick red outline with wider corners instead of the thin light
        // one.
        g.drawRoundedRectangle (0.0f, 0.0f, w, h, 9.0f, 7.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xccffffff));
        g.drawRoundedRectangle (0.0f, 0.0f, w, h, cornerSize, 2.0f);
    }

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawFittedText (shortName, getLocalBounds().reduced (4), juce::Justification::centred, 1);

    g.setFont (juce::Font (8.0f, juce::Font::bold));
    g.drawText (juce::String (instanceId), 0, getHeight() - 15, getWidth(), 15, juce::Justification::centred, true);

    // The level appears only above 1% and is truncated, so 0.456 shows as 45% in the top-left
    // corner.
    if (v > 0.01f)
    {
        g.setColour (juce::Colour (0xb2ffffff));
        g.setFont (juce::Font (10.0f));
        g.drawText (juce::String ((int) (v * 100.0f)) + "%", 0, 0, 30, 15, juce::Justification::centred, true);
    }
}

void EffectInstance::resized() {}
