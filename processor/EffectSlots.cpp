/*
 * Tracks which slots of each effect type are claimed and keeps the list of placed effect entries.
 * Claims live in slotInUse under processLock; the entry list is changed only while both
 * processLock and slotListLock are held, always taken in that order. Adding and removing build or
 * free entries outside those locks and only splice list nodes while holding them. After a change
 * the Repeater effects are told which of their slots are placed, and the host's display is
 * refreshed when a pitch shifter is on the list.
 */
#include "EngineMath.h"
#include "PluginProcessor.h"

#include "effects/RepeaterEffect.h"

// Hands out the lowest free slot: with slots 0 and 1 claimed it claims and returns 2; with every
// slot claimed, or a type that has no slots, it returns -1 and claims nothing.
int AudioPluginAudioProcessor::allocateSlot (EffectType type)
{
    const juce::ScopedLock sl (processLock);

    if (! isValidSlot (type, 0))
        return -1;

    for (int slot = 0; slot < numSlotsPerType; ++slot)
    {
        auto& inUse = slotInUse[(size_t) slotInUseIndex (type, slot)];

        if (! inUse)
        {
            inUse = true;
            return slot;
        }
    }

    return -1;
}

// Returns the claimed slot, or -1 with nothing listed when the type has no free slot.
int AudioPluginAudioProcessor::addEffectSlot (EffectType type, int instanceId)
{
    int slot = -1;

    {
        // No state change may replace the slot list between claiming the slot and listing it.
        const juce::ScopedLock serialised (stateChangeLock);

        // Claimed under stateChangeLock, which allocateSlot does not take itself.
        slot = allocateSlot (type);
        if (slot < 0)
            return -1;

        // The entry is built and its effect set up before it is listed, outside processLock:
        // until then no block touches its effect object, and nothing allocates under the locks.
        std::list<EffectSlot> appended (1);
        // Built in a one-node list so it can be moved into activeSlots by splice, which neither
        // allocates nor copies.
        auto& entry = appended.back();
        entry.type = type;
        entry.slotIndex = slot;
        entry.isActive = true;
        entry.parameterPrefix = getSlotParameterPrefix (type, slot);
        entry.distanceVolume = 1.0f;
        entry.guiPositionX = 50;
        entry.guiPositionY = 50;
        entry.instanceId = instanceId;
        initializeEffectParameters (entry);

        // The slot is in use already: a Repeater is told so before a block can run it.
        if (type == Repeater)
            updateRepeaterPlacement();

        // processLock before slotListLock, in the same order as every other method here that takes
        // both.
        const juce::ScopedLock sl (processLock);
        const juce::SpinLock::ScopedLockType listLock (slotListLock);
        activeSlots.splice (activeSlots.end(), appended);
    }

    // Runs after the locks are released, so the host is never called while they are held.
    refreshHostIfPitchShifterPlaced();
    return slot;
}

// Every entry matching the pair is taken out, duplicates included; when none matches, the slot's
// claim is left alone and neither Repeaters nor the host are told anything.
void AudioPluginAudioProcessor::removeEffectSlot (EffectType type, int slotIndex)
{
    // Entries are moved out under the locks and freed after them.
    std::list<EffectSlot> removed;

    {
        const juce::ScopedLock sl (processLock);

        {
            const juce::SpinLock::ScopedLockType listLock (slotListLock);

            for (auto it = activeSlots.begin(); it != activeSlots.end();)
            {
                const auto next = std::next (it);
                if (it->type == type && it->slotIndex == slotIndex)
                    removed.splice (removed.end(), activeSlots, it);
                it = next;
            }
        }

        if (removed.empty())
            return;

        // The pair comes from the caller, so it is checked before it indexes the claim table.
        if (isValidSlot (type, slotIndex))
            slotInUse[(size_t) slotInUseIndex (type, slotIndex)] = false;
    }

    if (type == Repeater)
        updateRepeaterPlacement();

    refreshHostIfPitchShifterPlaced();
}

// Reads the list under processLock alone, which every writer of the list also holds;
// updateHostDisplay runs only after that lock is released.
void AudioPluginAudioProcessor::refreshHostIfPitchShifterPlaced()
{
    bool pitchShifterPlaced = false;

    {
        const juce::ScopedLock sl (processLock);
        for (const auto& entry : activeSlots)
            pitchShifterPlaced = pitchShifterPlaced || (entry.isActive && entry.type == PitchShifter);
    }

    if (pitchShifterPlaced)
        updateHostDisplay();
}

void AudioPluginAudioProcessor::updateRepeaterPlacement()
{
    // Serialised with other changes of the list and with prepareToPlay, which prepares the Repeaters.
    const juce::ScopedLock serialised (stateChangeLock);
    // The claim table is copied under processLock and applied after it, so setPlaced never runs
    // while processLock is held.
    SlotTable inUse{};

    {
        const juce::ScopedLock sl (processLock);
        inUse = slotInUse;
    }

    for (int slot = 0; slot < numSlotsPerType; ++slot)
        slotEffects.repeaterEffects[(size_t) slot]->setPlaced (inUse[(size_t) slotInUseIndex (Repeater, slot)]);
}

// Only raises placement: a Repeater slot not claimed in the given table keeps whatever placement
// it had.
void AudioPluginAudioProcessor::placeRepeatersAhead (const SlotTable& inUse)
{
    const juce::ScopedLock serialised (stateChangeLock);

    for (int slot = 0; slot < numSlotsPerType; ++slot)
        if (inUse[(size_t) slotInUseIndex (Repeater, slot)])
            slotEffects.repeaterEffects[(size_t) slot]->setPlaced (true);
}

// Starts with room for twice as many entries as there are slots of all types; when the list
// outgrows room R, the next pass reserves 2R outside the locks and copies again.
std::vector<AudioPluginAudioProcessor::EffectSlot> AudioPluginAudioProcessor::copySlotList() const
{
    std::vector<EffectSlot> copy;

    // Copying an entry only counts up its prefix's references; a list that outgrew the room
    // made for it is copied again with more.
    for (auto room = (size_t) (2 * numEffectTypes * numSlotsPerType);; room *= 2)
    {
        copy.reserve (room);

        const juce::ScopedLock sl (processLock);
        const juce::SpinLock::ScopedLockType listLock (slotListLock);

        // reserve may give more than asked, so the test is against the capacity actually reserved.
        if (activeSlots.size() <= copy.capacity())
        {
            copy.assign (activeSlots.begin(), activeSlots.end());
            return copy;
        }
    }
}

// Moves only the first matching entry, active or not; no match leaves the list as it was.
void AudioPluginAudioProcessor::setSlotTilePosition (EffectType type, int slotIndex, juce::Point<int> topLeft)
{
    const juce::ScopedLock sl (processLock);
    const juce::SpinLock::ScopedLockType listLock (slotListLock);

    for (auto& entry : activeSlots)
    {
        if (entry.type == type && entry.slotIndex == slotIndex)
        {
            entry.guiPositionX = topLeft.x;
            entry.guiPositionY = topLeft.y;
            return;
        }
    }
}

// Only an active entry changes; the gain is capped at 1, a value below 1 is stored as given, and
// NaN is stored as 1.
void AudioPluginAudioProcessor::setSlotDistanceVolume (EffectType type, int slotIndex, float gain)
{
    const juce::ScopedLock sl (processLock);
    const juce::SpinLock::ScopedLockType listLock (slotListLock);

    for (auto& entry : activeSlots)
    {
        if (entry.type == type && entry.slotIndex == slotIndex && entry.isActive)
        {
            entry.distanceVolume = juce::jmin (1.0f, gain);
            return;
        }
    }
}

juce::Point<float> AudioPluginAudioProcessor::getEffectPositionNormalized (EffectType type, int slotIndex) const
{
    return positionOf (slotParameters, type, slotIndex);
}

// A slot whose posX or posY cannot be read sits at the centre, 0.5 by 0.5.
juce::Point<float> AudioPluginAudioProcessor::positionOf (const SlotParameterTable& table, EffectType type,
                                                          int slotIndex)
{
    const auto& parameters = table.forSlot (type, slotIndex);
    const auto x = parameters.read (SlotParameter::posX);
    const auto y = parameters.read (SlotParameter::posY);

    if (! x || ! y)
        return { 0.5f, 0.5f };

    return { *x, *y };
}

// Writes through the host-visible parameters, clamped first: x 1.3 is written as 1 and a negative
// y as 0.
void AudioPluginAudioProcessor::setEffectPositionNormalized (EffectType type, int slotIndex, float x, float y)
{
    if (! isValidSlot (type, slotIndex))
        return;

    const auto prefix = getSlotParameterPrefix (type, slotIndex);
    auto* posX = apvts.getParameter (prefix + "posX");
    auto* posY = apvts.getParameter (prefix + "posY");

    if (posX == nullptr || posY == nullptr)
        return;

    posX->setValueNotifyingHost (engine_math::clampUnit (x));
    posY->setValueNotifyingHost (engine_math::clampUnit (y));
}

// The engine's atomics are written first, so the new point holds even when the host is not told.
void AudioPluginAudioProcessor::setDistanceControlPositionNormalized (float x, float y, bool notifyHost)
{
    x = engine_math::clampUnit (x);
    y = engine_math::clampUnit (y);

    distanceControlXParam->store (x);
    distanceControlYParam->store (y);

    if (! notifyHost)
        return;

    for (auto [id, value] : { std::pair{ "distanceControlX", x }, std::pair{ "distanceControlY", y } })
        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (value);
}

void AudioPluginAudioProcessor::randomizeBounceDirection()
{
    if ((int) movementTypeParam->load() != 3)
        return;

    const auto angle = juce::MathConstants<float>::twoPi * random.nextFloat();
    bounceVelocity.set ({ 0.01f * std::cos (angle), 0.01f * std::sin (angle) });
}
