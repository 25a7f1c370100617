/*
 * Keeps the effect workspace: a tile for each slot in the processor's slot list, and a listening
 * point moved by dragging its handle or by the distanceControlX and distanceControlY parameters.
 * Each tile's gain falls with the distance from the listening point to the tile's centre, against
 * a radius of 500 pixels times the slot's coverage, and is handed to the processor. frameTick
 * polls the processor: when slotListGeneration differs from the generation seen last, every tile
 * is rebuilt from a fresh copy of the slot list, otherwise the point follows its parameters and
 * changed circles are repainted. Drops from the palette add tiles within per-type and total
 * limits.
 */
#include "BlackDisplayArea.h"

#include "PluginEditor.h"
#include "SequencerStepParameters.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdlib>

namespace
{
using ProcessorEffectType = AudioPluginAudioProcessor::EffectType;

// Tile types and slot records carry the type as a plain int in one shared numbering, and this
// turns it back with a bare cast, so no range is checked here.
ProcessorEffectType toProcessorType (int type)
{
    return static_cast<ProcessorEffectType> (type);
}

// Both limits are enforced in itemDropped, whose alert texts spell out 10 and 3 on their own, so
// changing these leaves the messages as they are.
constexpr int maxInstances = 10;
constexpr int maxInstancesPerType = 3;
// For example, a coverage of 0.3 gives a radius of 150 pixels, both for the gain and for the
// circle drawn.
constexpr float workspaceScale = 500.0f; // coverage 1.0 reaches this many pixels
// Seven characters long, which is why itemDropped asks for at least 8: one character of type
// number at the least.
const juce::String dropPrefix ("effect:");

/** What the rebuild needs of one slot-list entry. */
struct SlotRecord
{
    int type = 0;
    int slotIndex = 0;
    int instanceId = 0;
};

// Keeps the processor's order: the rebuild lines the positions vector up with these records by
// index.
std::vector<SlotRecord> copySlotList (const AudioPluginAudioProcessor& processor)
{
    std::vector<SlotRecord> records;

    for (const auto& entry : processor.copySlotList())
        records.push_back ({ (int) entry.type, entry.slotIndex, entry.instanceId });

    return records;
}

/** Pushes tile positions (top-left corners) closer than 50 pixels apart, pair by pair, in
    passes until nothing moves or 100 passes have run. */
void separatePositions (std::vector<juce::Point<float>>& positions, float width, float height)
{
    // Any pair closer than minDistance is set 2 × pushDistance = 60 apart about its midpoint,
    // which is past 50, unless the edge clamp pulls one back; edgeMargin keeps a top-left corner
    // 45 pixels short of the right and bottom edges.
    constexpr float minDistance = 50.0f;
    constexpr double pushDistance = 30.0;
    constexpr float edgeMargin = 45.0f;
    constexpr int maxPasses = 100;

    const auto keepInside = [width, height] (juce::Point<float>& p)
    {
        p.x = p.x < 0.0f ? 0.0f : juce::jmin (p.x, width - edgeMargin);
        p.y = p.y < 0.0f ? 0.0f : juce::jmin (p.y, height - edgeMargin);
    };

    // Pushing one pair apart can bring a tile close to another, so passes repeat; 100 bounds the
    // work when the tiles cannot all fit.
    for (int pass = 0; pass < maxPasses; ++pass)
    {
        bool moved = false;

        for (size_t i = 0; i < positions.size(); ++i)
        {
            for (size_t j = i + 1; j < positions.size(); ++j)
            {
                auto& a = positions[i];
                auto& b = positions[j];

                // A negated less-than makes a NaN distance count as far, so such a pair is left
                // alone.
                if (! (a.getDistanceFrom (b) < minDistance))
                    continue;

                // The rand() draws give components from -10 to 9.
                auto direction = b - a;

                // Tiles on the same spot part along a random direction; one of zero length
                // would give no direction at all, so it is drawn again.
                while (direction.x == 0.0f && direction.y == 0.0f)
                    direction = { (float) (std::rand() % 20 - 10), (float) (std::rand() % 20 - 10) };

                // hypot in double keeps tiny differences from vanishing into a zero length.
                const auto scale = pushDistance / std::hypot ((double) direction.x, (double) direction.y);
                // For a = (100,100) and b = (110,100): direction (10,0), scale 3, push (30,0),
                // middle (105,100), so a becomes (75,100) and b (135,100), 60 apart.
                const juce::Point<float> push ((float) (direction.x * scale), (float) (direction.y * scale));
                const auto middle = (a + b) * 0.5f;

                a = middle - push;
                b = middle + push;
                keepInside (a);
                keepInside (b);
                moved = true;
            }
        }

        // A whole pass with no pair under 50 pixels apart ends the loop early.
        if (! moved)
            break;
    }
}

/** The tile's centre in workspace pixels, the halves in whole pixels as the gains have always used it. */
juce::Point<float> centreOf (const EffectInstance& tile)
{
    // Integer halving: a width of 45 gives 22, not 22.5.
    const auto bounds = tile.getBounds();
    return { (float) (bounds.getX() + bounds.getWidth() / 2), (float) (bounds.getY() + bounds.getHeight() / 2) };
}

/** The area the listening point draws into around its centre: the ears' letters reach 22.5
    pixels to the side, and antialiasing a pixel further. */
juce::Rectangle<int> listeningPointArea (juce::Point<float> centre)
{
    constexpr float reach = 24.0f;
    // Rounding outward keeps every touched pixel inside: a centre at x 100.5 spans 76.5 to 124.5,
    // which becomes 76 to 125.
    return juce::Rectangle<float> (centre.x - reach, centre.y - reach, 2.0f * reach, 2.0f * reach)
        .getSmallestIntegerContainer();
}

/** Whole pixels of a position, truncated; stored positions come back a hair below the pixel they
    were written from (0.2 reads as 0.19999999), which must not cost the tile a pixel. */
int toWholePixels (float position)
{
    // For example, 119.99998 plus 0.001 truncates to 120 instead of 119; anything already 0.999
    // past a pixel moves up a pixel too.
    return (int) (position + 1.0e-3f);
}

// Names the type in the per-type limit alert: RingMod has its own short name, the types from
// Distortion up to it come from effectStringArray, any other gets a generic word.
juce::String limitName (int type)
{
    if (type == AudioPluginAudioProcessor::RingMod)
        return "Ring";

    if (type >= AudioPluginAudioProcessor::Distortion && type < AudioPluginAudioProcessor::RingMod)
        return effectStringArray[type];

    return "Effect";
}
} // namespace

// Caches the raw coverage parameter of every slot of every type from 1 to numEffectTypes, at the
// processor's own slot index, so the gain and circle code reads a coverage without a string lookup
// per tile.
BlackDisplayArea::BlackDisplayArea (juce::AudioProcessorValueTreeState& state) : apvts (state)
{
    // The background fills every pixel: the editor need not paint behind a repainted area.
    setOpaque (true);

    if (auto* processor = dynamic_cast<AudioPluginAudioProcessor*> (&apvts.processor))
    {
        // Taken here, so a frame tick rebuilds only once the processor replaces its list after
        // this point.
        seenSlotListGeneration = processor->slotListGeneration.load();

        for (int type = 1; type <= numEffectTypes; ++type)
            for (int slot = 0; slot < numSlotsPerType; ++slot)
                coverageValues[(size_t) AudioPluginAudioProcessor::slotInUseIndex (type, slot)] =
                    apvts.getRawParameterValue (processor->getSlotParameterPrefix (toProcessorType (type), slot) +
                                                "coverage");
    }

    // At most maxInstances tiles exist, so the per-update gain list never grows past this during
    // drags.
    slotGains.reserve ((size_t) maxInstances);
}

BlackDisplayArea::~BlackDisplayArea()
{
    // Drops the selection pointers first, then destroys every tile.
    removeAllEffectInstances();
}

// The processor is reached through the parent editor, so outside an editor this is null and every
// step that needs the processor skips it.
AudioPluginAudioProcessor* BlackDisplayArea::findProcessor() const
{
    if (auto* editor = dynamic_cast<AudioPluginAudioProcessorEditor*> (getParentComponent()))
        return dynamic_cast<AudioPluginAudioProcessor*> (&editor->processor);

    return nullptr;
}

// Without a processor nothing can be stale, so this answers false.
bool BlackDisplayArea::hasStaleInstances() const
{
    if (auto* processor = findProcessor())
        return processor->slotListGeneration.load() != seenSlotListGeneration;

    return false;
}

// Null for a tile whose type and slot are not a valid pair, such as one the processor gave no
// slot; such tiles get no gain and no circle.
std::atomic<float>* BlackDisplayArea::coverageOf (const EffectInstance& tile) const
{
    if (! AudioPluginAudioProcessor::isValidSlot ((int) tile.type, tile.slotIndex))
        return nullptr;

    return coverageValues[(size_t) AudioPluginAudioProcessor::slotInUseIndex ((int) tile.type, tile.slotIndex)];
}

//==============================================================================
void BlackDisplayArea::updateEffectVolumesBasedOnDistance()
{
    auto* processor = findProcessor();

    // A stale tile may name a slot that now belongs to another effect, so no gains are written
    // until the rebuild.
    if (processor == nullptr || hasStaleInstances())
        return;

    const auto centre = distanceCentre;
    slotGains.clear();

    for (auto& tile : effectInstances)
    {
        auto* coverage = coverageOf (*tile);

        if (coverage == nullptr)
            continue;

        const auto distance = centre.getDistanceFrom (centreOf (*tile));
        const auto radius = coverage->load() * workspaceScale;
        // Squared falloff: at distance 100 within radius 200 the gain is (1 − 0.5)² = 0.25; at or
        // past the radius it is 0, and a radius of 0 never passes the test, so there is no
        // division by zero.
        const auto gain = distance < radius ? juce::square (1.0f - distance / radius) : 0.0f;

        slotGains.push_back ({ (int) tile->type, tile->slotIndex, gain });

        // A tile out of every reach keeps showing 0 while the point moves: it needs no paint.
        if (tile->displayedVolume != gain)
        {
            tile->displayedVolume = gain;
            tile->repaint();
        }
    }

    // All gains go to the processor together, after every tile has been measured against the same
    // centre.
    storeDistanceVolumes (*processor, slotGains);
}

void BlackDisplayArea::storeDistanceVolumes (AudioPluginAudioProcessor& processor, const std::vector<SlotGain>& gains)
{
    for (const auto& slotGain : gains)
        processor.setSlotDistanceVolume (toProcessorType (slotGain.type), slotGain.slotIndex, slotGain.gain);
}

// Only the point's own areas, old and new, are repainted, not the whole workspace.
void BlackDisplayArea::moveListeningPoint (juce::Point<float> newCentre)
{
    if (newCentre == distanceCentre)
        return;

    repaint (listeningPointArea (distanceCentre));
    distanceCentre = newCentre;
    repaint (listeningPointArea (distanceCentre));
}

//==============================================================================
void BlackDisplayArea::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition().toFloat();

    // The handle is grabbed within 2 pixels beyond its radius.
    if (position.getDistanceFrom (distanceCentre) <= handleRadius + 2.0f)
    {
        draggingHandle = true;
        // Keeping the grab offset stops the point jumping so its centre sits under the cursor.
        grabOffset = position - distanceCentre;
        return;
    }

    // A click on the empty workspace clears any selection and tells the listener with null.
    if (selectedInstance != nullptr)
    {
        if (selectedInstance->isSelected)
        {
            selectedInstance->isSelected = false;
            selectedInstance->repaint();
        }

        selectedInstance = nullptr;

        if (onInstanceSelected)
            onInstanceSelected (nullptr);
    }

    // When the movementType parameter reads 3, a click off the handle also calls
    // randomizeBounceDirection.
    if (auto* processor = findProcessor())
        if (auto* movement = apvts.getRawParameterValue ("movementType");
            movement != nullptr && (int) movement->load() == 3)
            processor->randomizeBounceDirection();
}

void BlackDisplayArea::mouseDrag (const juce::MouseEvent& e)
{
    if (! draggingHandle)
        return;

    const auto target = e.getPosition().toFloat() - grabOffset;
    // Clamps a coordinate to [handleRadius, size − handleRadius] so the whole handle stays inside.
    const auto keepInside = [this] (float value, float size)
    { return value < handleRadius ? handleRadius : juce::jmin (size - handleRadius, value); };

    moveListeningPoint ({ keepInside (target.x, (float) getWidth()), keepInside (target.y, (float) getHeight()) });

    // The position goes to the processor normalised, so it survives a change of component size.
    if (auto* processor = findProcessor())
        processor->setDistanceControlPositionNormalized (distanceCentre.x / (float) getWidth(),
                                                         distanceCentre.y / (float) getHeight());

    updateEffectVolumesBasedOnDistance();
    // Circles can change here as gains change, so the background is compared and its changed area
    // repainted.
    repaintIfBackgroundChanged();
}

void BlackDisplayArea::mouseUp (const juce::MouseEvent&)
{
    draggingHandle = false;
}

// Tiles forward their mouse events here with codes 0, 1 and 2 for down, drag and up; other codes
// do nothing. The result says whether the handle is held after the event.
bool BlackDisplayArea::forwardMouseEvent (int eventCode, const juce::MouseEvent& e)
{
    const auto local = e.getEventRelativeTo (this);

    switch (eventCode)
    {
    case 0:
        mouseDown (local);
        break;
    case 1:
        mouseDrag (local);
        break;
    case 2:
        mouseUp (local);
        break;
    default:
        break;
    }

    return draggingHandle;
}

void BlackDisplayArea::frameTick()
{
    auto* processor = findProcessor();

    if (processor == nullptr)
        return;

    // A host state restore (or a preset or reset from elsewhere) replaced the slot list under
    // the tiles: rebuild them so none of them acts on a slot that now belongs to another.
    if (hasStaleInstances())
    {
        // After a rebuild the point is already placed from its parameters, so the rest of this
        // tick is skipped.
        restoreEffectInstancesFromProcessor();
        return;
    }

    auto* x = apvts.getRawParameterValue ("distanceControlX");
    auto* y = apvts.getRawParameterValue ("distanceControlY");

    if (x == nullptr || y == nullptr)
        return;

    // Parameters are normalised; for a 600-pixel width, 0.5 puts the point at x 300.
    const juce::Point<float> target (x->load() * (float) getWidth(), y->load() * (float) getHeight());

    // Differences of a pixel or less are ignored. While the handle is held the mouse places the
    // point, but gains are still refreshed.
    if (distanceCentre.getDistanceFrom (target) > 1.0f)
    {
        if (! draggingHandle)
            moveListeningPoint (target);

        updateEffectVolumesBasedOnDistance();
    }

    // Coverages change from elsewhere too (the panel, the host) and a dragged tile's circle follows here.
    repaintIfBackgroundChanged();
}

//==============================================================================
void BlackDisplayArea::selectInstance (EffectInstance* tile)
{
    // Only a different, still selected tile is cleared, so reselecting the same tile does not
    // flicker it off and on.
    if (selectedInstance != nullptr && selectedInstance != tile && selectedInstance->isSelected)
    {
        selectedInstance->isSelected = false;
        selectedInstance->repaint();
    }

    selectedInstance = tile;

    if (tile != nullptr && ! tile->isSelected)
    {
        tile->isSelected = true;
        tile->repaint();
    }

    // The listener hears of every call, even when the selection did not change.
    if (onInstanceSelected)
        onInstanceSelected (selectedInstance);
}

// The tile's callbacks capture this; effectInstances owns the tile, and this component empties
// that list in its destructor.
EffectInstance& BlackDisplayArea::createInstance (EffectInstance::EffectType type, int instanceId)
{
    auto tile = std::make_unique<EffectInstance> (type, instanceId);
    tile->mouseForward = [this] (int eventCode, const juce::MouseEvent& e) { return forwardMouseEvent (eventCode, e); };
    tile->onSelected = [this] (EffectInstance* t) { selectInstance (t); };
    tile->onDelete = [this] (EffectInstance* t) { deleteEffectInstance (t); };

    effectInstances.push_back (std::move (tile));
    return *effectInstances.back();
}

void BlackDisplayArea::addEffectInstance (EffectInstance::EffectType type, juce::Point<int> dropPoint)
{
    // The id is used up before the size check, so an add that returns early still advances
    // nextInstanceId.
    const auto instanceId = nextInstanceId++;

    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    auto& tile = createInstance (type, instanceId);
    const auto maxX = getWidth() - EffectInstance::tileWidth;
    const auto maxY = getHeight() - EffectInstance::tileHeight;
    // Centres the tile on the drop point, then clamps its corner into [0, size − tile size] on
    // each axis.
    const auto x = dropPoint.x - EffectInstance::tileWidth / 2;
    const auto y = dropPoint.y - EffectInstance::tileHeight / 2;
    const juce::Point<int> topLeft (x < 0 ? 0 : juce::jmin (x, maxX), y < 0 ? 0 : juce::jmin (y, maxY));

    tile.setBounds (topLeft.x, topLeft.y, EffectInstance::tileWidth, EffectInstance::tileHeight);
    addAndMakeVisible (tile);
    repaint();

    if (auto* processor = findProcessor())
    {
        // Only a non-negative slot is written into the tile and given a position; otherwise the
        // tile stays on screen without one.
        const auto slot = processor->addEffectSlot (toProcessorType (type), instanceId);

        if (slot >= 0)
        {
            tile.slotIndex = slot;
            // The position is stored twice: in pixels for the tile and normalised for the
            // processor.
            processor->setSlotTilePosition (toProcessorType (type), slot, topLeft);
            processor->setEffectPositionNormalized (toProcessorType (type), slot,
                                                    (float) topLeft.x / (float) getWidth(),
                                                    (float) topLeft.y / (float) getHeight());
        }
    }

    updateEffectVolumesBasedOnDistance();
}

void BlackDisplayArea::instanceMoved (EffectInstance& tile)
{
    // A stale tile's slot may now belong to another effect, so its move is not written to the
    // processor.
    if (tile.slotIndex >= 0 && getWidth() > 0 && getHeight() > 0 && ! hasStaleInstances())
    {
        if (auto* processor = findProcessor())
        {
            const auto topLeft = tile.getPosition();
            processor->setSlotTilePosition (toProcessorType (tile.type), tile.slotIndex, topLeft);
            processor->setEffectPositionNormalized (toProcessorType (tile.type), tile.slotIndex,
                                                    (float) topLeft.x / (float) getWidth(),
                                                    (float) topLeft.y / (float) getHeight());
        }
    }

    updateEffectVolumesBasedOnDistance();

    // While the mouse drags the tile, its circle follows at the frame tick's pace, not the mouse's.
    if (! tile.isDragging)
        repaintIfBackgroundChanged();
}

void BlackDisplayArea::deleteEffectInstance (EffectInstance* tile)
{
    if (tile == nullptr)
        return;

    // Stale tiles name slots of a slot list that has since been replaced: such a tile only
    // leaves the workspace, the processor keeps the slots it holds now.
    if (tile->slotIndex >= 0 && onEffectRemoved && ! hasStaleInstances())
    {
        // The slot's sequencer steps are cleared before the slot itself is removed through the
        // callback.
        sequencer_steps::clearStepsForSlot (apvts, tile->type, tile->slotIndex);

        // Called through a copy, so the callback stays alive even if the call replaces
        // onEffectRemoved.
        auto removeCallback = onEffectRemoved;
        removeCallback (tile->type, tile->slotIndex);
    }

    if (selectedInstance == tile)
    {
        selectedInstance = nullptr;

        if (onInstanceSelected)
            onInstanceSelected (nullptr);
    }

    if (stepSelectedInstance == tile)
        stepSelectedInstance = nullptr;

    // The tile leaves its parent before the erase below destroys it.
    if (auto* parent = tile->getParentComponent())
        parent->removeChildComponent (tile);

    // The id is copied because the erase destroys the tile; every entry with this id is erased,
    // and the selection pointers are cleared for each.
    const auto instanceId = tile->instanceId;

    for (auto it = effectInstances.begin(); it != effectInstances.end();)
    {
        if ((*it)->instanceId != instanceId)
        {
            ++it;
            continue;
        }

        if (selectedInstance == it->get())
            selectedInstance = nullptr;

        if (stepSelectedInstance == it->get())
            stepSelectedInstance = nullptr;

        it = effectInstances.erase (it);
    }

    repaint();
}

void BlackDisplayArea::removeAllEffectInstances()
{
    selectedInstance = nullptr;
    stepSelectedInstance = nullptr;

    // Each pop_back destroys one tile, last first.
    while (! effectInstances.empty())
        effectInstances.pop_back();
}

void BlackDisplayArea::resetWithProcessor (AudioPluginAudioProcessor& processor)
{
    // Read before resetAll. For example, seen 5 and before 5: seen becomes 6, matching the reset's
    // own replacement; if another replacement made it 7, the next tick still rebuilds. A seen
    // value already behind is left alone.
    const auto generationBefore = processor.slotListGeneration.load();
    processor.resetAll();
    removeAllEffectInstances();

    // The reset replaces the list once; a replacement from elsewhere in the meantime still rebuilds.
    if (seenSlotListGeneration == generationBefore)
        seenSlotListGeneration = generationBefore + 1;
}

void BlackDisplayArea::restoreEffectInstancesFromProcessor()
{
    auto* processor = findProcessor();

    if (processor == nullptr)
        return;

    removeAllEffectInstances();

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    // The point is placed straight from its parameters, without the per-frame threshold or a
    // repaint of its old area; the full repaint below covers it.
    if (auto* x = apvts.getRawParameterValue ("distanceControlX"))
        distanceCentre.x = x->load() * width;

    if (auto* y = apvts.getRawParameterValue ("distanceControlY"))
        distanceCentre.y = y->load() * height;

    // Read before the copy: a replacement that lands in between makes the next tick rebuild again.
    seenSlotListGeneration = processor->slotListGeneration.load();
    const auto slots = copySlotList (*processor);

    // With no size yet no tiles are made, though the id counter below is still updated from the
    // list.
    if (width > 0.0f && height > 0.0f)
    {
        std::vector<juce::Point<float>> positions;

        for (const auto& slot : slots)
        {
            // Stored normalised positions scaled to pixels, then pushed apart, truncated to whole
            // pixels and clamped like a drop.
            const auto normalised =
                processor->getEffectPositionNormalized (toProcessorType (slot.type), slot.slotIndex);
            positions.push_back ({ normalised.x * width, normalised.y * height });
        }

        separatePositions (positions, width, height);

        const auto maxX = getWidth() - EffectInstance::tileWidth;
        const auto maxY = getHeight() - EffectInstance::tileHeight;

        for (size_t i = 0; i < slots.size(); ++i)
        {
            const auto& slot = slots[i];
            auto& tile = createInstance (static_cast<EffectInstance::EffectType> (slot.type), slot.instanceId);
            tile.slotIndex = slot.slotIndex;

            const auto x = toWholePixels (positions[i].x);
            const auto y = toWholePixels (positions[i].y);
            const juce::Point<int> topLeft (x < 0 ? 0 : juce::jmin (x, maxX), y < 0 ? 0 : juce::jmin (y, maxY));

            tile.setBounds (topLeft.x, topLeft.y, EffectInstance::tileWidth, EffectInstance::tileHeight);
            addAndMakeVisible (tile);
            // The clamped position goes back to the processor, so its normalised values match
            // where the tile is shown.
            processor->setEffectPositionNormalized (toProcessorType (slot.type), slot.slotIndex,
                                                    (float) topLeft.x / width, (float) topLeft.y / height);
        }
    }

    // New ids start past the largest restored one; an empty list starts them at 1.
    int largestId = 0;

    for (const auto& slot : slots)
        largestId = juce::jmax (largestId, slot.instanceId);

    nextInstanceId = largestId + 1;

    updateEffectVolumesBasedOnDistance();
    repaint();
}

int BlackDisplayArea::countInstancesOfType (int type) const
{
    // Counts tiles on screen, stale ones included.
    return (int) std::count_if (effectInstances.begin(), effectInstances.end(),
                                [type] (const auto& tile) { return (int) tile->type == type; });
}

//==============================================================================
bool BlackDisplayArea::isInterestedInDragSource (const SourceDetails& details)
{
    // Accepts any description with the prefix; the number after it is checked only on drop.
    return details.description.toString().startsWith (dropPrefix);
}

void BlackDisplayArea::itemDragEnter (const SourceDetails& details)
{
    if (isInterestedInDragSource (details))
        repaint();
}

void BlackDisplayArea::itemDragExit (const SourceDetails&)
{
    repaint();
}

void BlackDisplayArea::itemDropped (const SourceDetails& details)
{
    const auto description = details.description.toString();

    if (description.length() < 8 || ! description.startsWith (dropPrefix))
        return;

    // getIntValue reads the leading integer, and a non-number reads as 0.
    const auto type = description.substring (dropPrefix.length()).getIntValue();

    // Only the palette's own types are accepted: anything else could name no tile look or slot.
    if (type < AudioPluginAudioProcessor::NoEffect || type > AudioPluginAudioProcessor::RingMod)
        return;

    // The total limit is checked first, so a full workspace shows its own alert even when the type
    // is also at its limit.
    if ((int) effectInstances.size() >= maxInstances)
    {
        showLimitAlert (
            "Workspace Full",
            "Maximum 10 effects allowed in the workspace!\n\nPlease remove some effects before adding more.");
        return;
    }

    if (countInstancesOfType (type) >= maxInstancesPerType)
    {
        const auto name = limitName (type);
        showLimitAlert ("Effect Limit Reached", "Maximum 3 " + name + " effects allowed!\n\n" + "You already have 3 " +
                                                    name + " effects in the workspace.\n" +
                                                    "Please remove one before adding another.");
        return;
    }

    addEffectInstance (static_cast<EffectInstance::EffectType> (type), details.localPosition);
}

void BlackDisplayArea::showLimitAlert (const juce::String& title, const juce::String& message)
{
    // Asynchronous, so the drop handler returns without waiting for the box to close.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, "OK");
}

//==============================================================================
void BlackDisplayArea::paint (juce::Graphics& g)
{
    // The background is described afresh before each paint, so what is drawn matches the current
    // tiles and coverages.
    describeBackground();
    background.draw (g, pixelPhase());
}

juce::Point<float> BlackDisplayArea::pixelPhase() const
{
    // Pictures of the component alone (snapshots) start on a whole pixel.
    auto* peer = getPeer();

    if (peer == nullptr)
        return {};

    // The fractional offset of this component's origin in physical pixels: an origin at 10.5
    // logical pixels at scale 1.5 is 15.75, giving a phase of 0.75.
    const auto origin =
        peer->getComponent().getLocalPoint (this, juce::Point<float>()) * (float) peer->getPlatformScaleFactor();
    return { origin.x - std::floor (origin.x), origin.y - std::floor (origin.y) };
}

void BlackDisplayArea::describeBackground()
{
    // Told whether the workspace is empty, then given a circle for each tile with a coverage above
    // 0, flagged while its tile is dragged.
    background.describe (getWidth(), getHeight(), effectInstances.empty());

    // Without a processor no circle is added, only the empty-workspace state.
    if (findProcessor() == nullptr)
        return;

    for (const auto& tile : effectInstances)
    {
        auto* coverage = coverageOf (*tile);

        if (coverage == nullptr)
            continue;

        const auto radius = coverage->load() * workspaceScale;

        if (radius > 0.0f)
            background.addCircle (centreOf (*tile), radius, tile->colour, tile->isDragging);
    }
}

void BlackDisplayArea::repaintIfBackgroundChanged()
{
    describeBackground();
    // Only the area the background reports as changed since it was last taken is repainted.
    const auto changed = background.takeChangedArea();

    if (! changed.isEmpty())
        repaint (changed);
}

void BlackDisplayArea::paintOverChildren (juce::Graphics& g)
{
    // The renderer builds each shape's coverage over every row of the clip's bounds: under a large
    // repaint (a dragged circle's square) the point's dozen small shapes would cost that many rows.
    const juce::Graphics::ScopedSaveState state (g);

    // When the clip and the point's area do not meet, nothing is drawn.
    if (g.reduceClipRegion (listeningPointArea (distanceCentre)))
        paintListeningPoint (g);
}

void BlackDisplayArea::paintListeningPoint (juce::Graphics& g)
{
    const auto c = distanceCentre;
    // A 36-pixel body centred on the point; the outer dark ring sits a pixel outside it.
    const juce::Rectangle<float> body (c.x - 18.0f, c.y - 18.0f, 36.0f, 36.0f);

    juce::ColourGradient bodyGradient (juce::Colour (0xffff7700), c.x - 15.0f, c.y - 15.0f, juce::Colour (0xffff3300),
                                       c.x + 15.0f, c.y + 15.0f, true);
    bodyGradient.addColour (0.4, juce::Colour (0xffff5500));
    bodyGradient.addColour (0.7, juce::Colour (0xffff4400));
    g.setGradientFill (bodyGradient);
    g.fillEllipse (body);

    g.setColour (juce::Colour (0x66ffffff));
    g.drawEllipse (body, 1.5f);
    g.setColour (juce::Colour (0x66000000));
    g.drawEllipse (body.expanded (1.0f), 1.5f);

    if (showSpatial)
    {
        // The ears sit 19.8 pixels to each side, drawn only while showSpatial is set.
        const float earCentres[] = { c.x - 19.8f, c.x + 19.8f };
        const char* earNames[] = { "L", "R" };

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto ex = earCentres[ear];
            const juce::Rectangle<float> earBounds (ex - 1.8f, c.y - 1.8f, 3.6f, 3.6f);

            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff0000), ex - 1.8f, c.y,
                                                     juce::Colour (0xffff6666), ex + 1.8f, c.y, false));
            g.fillEllipse (earBounds);
            g.setColour (juce::Colour (0x4cffffff));
            g.drawEllipse (earBounds, 0.5f);
            g.setColour (juce::Colour (0xccffffff));
            g.fillEllipse (ex - 0.54f, c.y - 0.54f, 1.08f, 1.08f);
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (7.0f, juce::Font::bold));
            g.drawText (earNames[ear], juce::Rectangle<float> (ex - 2.7f, c.y - 2.7f, 5.4f, 5.4f),
                        juce::Justification::centred, true);
        }
    }

    // An 18-pixel cross through the centre, then a ring and a centre dot drawn on top.
    g.setColour (juce::Colour (0xe6ffffff));
    g.drawLine (c.x - 9.0f, c.y, c.x + 9.0f, c.y, 1.8f);
    g.drawLine (c.x, c.y - 9.0f, c.x, c.y + 9.0f, 1.8f);

    g.setColour (juce::Colour (0x99ffffff));
    g.drawEllipse (c.x - 6.3f, c.y - 6.3f, 12.6f, 12.6f, 1.2f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (c.x - 2.0f, c.y - 2.0f, 4.0f, 4.0f);
    g.setColour (juce::Colour (0x99000000));
    g.drawEllipse (c.x - 2.5f, c.y - 2.5f, 5.0f, 5.0f, 0.8f);
}

// Nothing is laid out on a size change: tiles keep their pixel positions, and the next frame tick
// moves the point to its normalised parameters scaled to the new size.
void BlackDisplayArea::resized() {}
