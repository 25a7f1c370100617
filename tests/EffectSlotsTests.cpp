/*
 * Tests the processor's effect-slot bookkeeping through its own operations. addEffectSlot claims
 * the lowest free slot of a type, sets its slotInUse flag and appends an entry to activeSlots.
 * removeEffectSlot drops an entry and its flag, and the position setters clamp values before
 * passing them to host parameters. The helpers read activeSlots and slotInUse directly, so each
 * test can check both the processing order and the claim flags. A listener counts
 * audioProcessorChanged calls to see when the host is asked to refresh.
 */
#include "EngineTestSupport.h"

#include "effects/DelayEffect.h"

using namespace engine_testing;

namespace
{
// Reduces the active list to (type, slot) pairs in list order, so a whole processing order can be
// compared in one expectation.
std::vector<std::pair<int, int>> listOrder (Processor& processor)
{
    std::vector<std::pair<int, int>> order;
    for (const auto& entry : processor.activeSlots)
        order.emplace_back ((int) entry.type, entry.slotIndex);
    return order;
}

// Counts claimed slots across all types; zero means nothing is held.
int flagsSet (const Processor& processor)
{
    return (int) std::count (processor.slotInUse.begin(), processor.slotInUse.end(), true);
}

/** Counts the processor's requests that the host refresh what it shows. */
struct HostRefreshCounter final : juce::AudioProcessorListener
{
    // Parameter changes are ignored: only refresh requests are counted.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++refreshes; }
    int refreshes = 0;
};
} // namespace

TEST (EffectSlots, ClaimsTheLowestFreeSlotAndAppendsInProcessingOrder)
{
    Processor processor;
    EXPECT_TRUE (processor.activeSlots.empty());
    EXPECT_EQ (flagsSet (processor), 0);

    // Instance ids pass through as given, and slot indices come out 0, 1, 2 in claim order. Delay
    // has three slots, so a fourth claim returns -1 and adds no entry.
    EXPECT_EQ (processor.addEffectSlot (Type::Delay, 10), 0);
    EXPECT_EQ (processor.addEffectSlot (Type::Delay, 11), 1);
    EXPECT_EQ (processor.addEffectSlot (Type::Delay, 12), 2);
    EXPECT_EQ (processor.addEffectSlot (Type::Delay, 13), -1) << "a fourth Delay has no slot";
    EXPECT_EQ (processor.activeSlots.size(), 3u);

    // The prefix numbers slots from 1, so Delay slot 0 reads delay1_. A new entry starts active,
    // at full distance volume, at GUI position (50, 50) and with no gain history.
    const auto& first = processor.activeSlots.front();
    EXPECT_EQ (first.parameterPrefix, "delay1_");
    EXPECT_TRUE (first.isActive);
    EXPECT_EQ (first.distanceVolume, 1.0f);
    EXPECT_EQ (first.guiPositionX, 50);
    EXPECT_EQ (first.guiPositionY, 50);
    EXPECT_EQ (first.instanceId, 10);
    EXPECT_EQ (first.lastGainL, 0.0f);

    // Freeing slot 1 makes it the lowest free index again, so the next claim reuses it instead of
    // failing.
    processor.removeEffectSlot (Type::Delay, 1);
    EXPECT_FALSE (processor.slotInUse[(size_t) Processor::slotInUseIndex (Type::Delay, 1)]);
    EXPECT_EQ (processor.addEffectSlot (Type::Delay, 14), 1);

    // Delay appears as type 3 here. The reused slot 1 sits after slot 2 because entries are
    // appended, not sorted by index.
    const std::vector<std::pair<int, int>> expected{ { 3, 0 }, { 3, 2 }, { 3, 1 } };
    EXPECT_EQ (listOrder (processor), expected) << "a re-added slot goes to the end of the list";
}

TEST (EffectSlots, RefusesPairsThatNameNoSlot)
{
    Processor processor;

    // 0, 14 and -1 lie outside the accepted types, so neither a bare claim nor a placement may
    // succeed.
    for (int type : { 0, 14, -1 })
    {
        EXPECT_EQ (processor.allocateSlot ((Type) type), -1);
        EXPECT_EQ (processor.addEffectSlot ((Type) type, 1), -1);
    }

    // Each pair names no slot: a bad type, a slot past 2, or a negative slot. Reads return the
    // centre, and writes and removals must leave the list and the flags untouched.
    for (auto [type, slot] : { std::pair{ 0, 0 }, { 14, 0 }, { 3, 3 }, { 3, -1 } })
    {
        EXPECT_EQ (processor.getEffectPositionNormalized ((Type) type, slot), juce::Point (0.5f, 0.5f));
        processor.setEffectPositionNormalized ((Type) type, slot, 0.1f, 0.1f);
        processor.removeEffectSlot ((Type) type, slot);
    }

    EXPECT_TRUE (processor.activeSlots.empty());
    EXPECT_EQ (flagsSet (processor), 0);
}

TEST (EffectSlots, FlagsFollowClaimsAndRemovalsOfPlacedSlotsOnly)
{
    Processor processor;

    EXPECT_EQ (processor.addEffectSlot (Type::RingMod, 1), 0);
    EXPECT_EQ (processor.addEffectSlot (Type::RingMod, 2), 1);
    EXPECT_EQ (processor.addEffectSlot (Type::RingMod, 3), 2);
    // Slots are counted per type, so Distortion gets slot 0 although three RingMod slots are
    // taken.
    EXPECT_EQ (processor.addEffectSlot (Type::Distortion, 4), 0);
    EXPECT_TRUE (processor.slotInUse[38]) << "RingMod slot 2 is the last flag";
    EXPECT_TRUE (processor.slotInUse[0]) << "Distortion slot 0 is the first flag";
    EXPECT_EQ (flagsSet (processor), 4);

    // A slot claimed for a panel but never placed has no entry: removing it keeps its claim.
    EXPECT_EQ (processor.allocateSlot (Type::Reverb), 0);
    // Removal finds no entry for this pair in activeSlots, so the flag claimed above stays set.
    processor.removeEffectSlot (Type::Reverb, 0);
    EXPECT_TRUE (processor.slotInUse[(size_t) Processor::slotInUseIndex (Type::Reverb, 0)]);
    // Slot 0 is still claimed, so this placement takes slot 1.
    EXPECT_EQ (processor.addEffectSlot (Type::Reverb, 5), 1) << "the claimed slot stays taken";
}

TEST (EffectSlots, RefreshesTheHostOnlyWhileAPitchShifterIsPlaced)
{
    Processor processor;
    HostRefreshCounter counter;
    processor.addListener (&counter);

    // Resets the counter, runs one change and returns how many refresh requests it caused.
    const auto refreshesAfter = [&] (auto&& change)
    {
        counter.refreshes = 0;
        change();
        return counter.refreshes;
    };

    // No refresh is requested before a PitchShifter is placed. One follows its placement and one
    // the removal of another slot while it stays. Removing the PitchShifter itself requests none,
    // since none is placed afterwards.
    EXPECT_EQ (refreshesAfter ([&] { processor.addEffectSlot (Type::Reverb, 1); }), 0);
    EXPECT_EQ (refreshesAfter ([&] { processor.addEffectSlot (Type::PitchShifter, 2); }), 1);
    EXPECT_EQ (refreshesAfter ([&] { processor.removeEffectSlot (Type::Reverb, 0); }), 1);
    EXPECT_EQ (refreshesAfter ([&] { processor.removeEffectSlot (Type::Delay, 0); }), 0) << "nothing removed";
    EXPECT_EQ (refreshesAfter ([&] { processor.removeEffectSlot (Type::PitchShifter, 0); }), 0);

    processor.removeListener (&counter);
}

TEST (EffectSlots, PositionsAreClampedAndReachTheHost)
{
    Processor processor;

    // Both coordinates clamp to [0, 1], in the read-back and in the host parameter alike.
    processor.setEffectPositionNormalized (Type::Delay, 0, -0.2f, 1.7f);
    EXPECT_EQ (processor.getEffectPositionNormalized (Type::Delay, 0), juce::Point (0.0f, 1.0f));
    EXPECT_EQ (parameter (processor, "delay1_posY").getValue(), 1.0f);

    // Tremolo slot 2 was never placed, yet its position is still stored and read back.
    processor.setEffectPositionNormalized (Type::Tremolo, 2, 0.25f, 0.75f);
    EXPECT_EQ (processor.getEffectPositionNormalized (Type::Tremolo, 2), juce::Point (0.25f, 0.75f));

    // The listening point clamps the same way, and its x reaches the host through
    // distanceControlX.
    processor.setDistanceControlPositionNormalized (1.5f, -1.0f);
    EXPECT_EQ (listeningPoint (processor), juce::Point (1.0f, 0.0f));
    EXPECT_EQ (parameter (processor, "distanceControlX").getValue(), 1.0f) << "the host is told";

    // The third argument, false, skips host notification. The NaN y leaves 0 in the engine, the
    // value the previous call clamped to.
    processor.setDistanceControlPositionNormalized (0.25f, std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_EQ (listeningPoint (processor), juce::Point (0.25f, 0.0f)) << "NaN never reaches the engine";
    EXPECT_EQ (parameter (processor, "distanceControlX").getValue(), 1.0f)
        << "without notification the host keeps its value";
}

TEST (EffectSlots, BounceDirectionChangesOnlyWhileBouncing)
{
    Processor processor;

    // Movement types 0 to 2 keep the velocity at (0.01, 0.01) however often a new direction is
    // requested.
    for (int movement : { 0, 1, 2 })
    {
        set (processor, "movementType", (float) movement);
        processor.randomizeBounceDirection();
        EXPECT_EQ (processor.getBounceVelocity(), juce::Point (0.01f, 0.01f)) << "movement " << movement;
    }

    // Type 3 draws a new direction on each call, so only the speed of 0.01 is checked, not the
    // components.
    set (processor, "movementType", 3.0f);
    for (int i = 0; i < 5; ++i)
    {
        processor.randomizeBounceDirection();
        EXPECT_NEAR (processor.getBounceVelocity().getDistanceFromOrigin(), 0.01f, 1.0e-6f);
    }
}

TEST (EffectSlots, ARemovedSlotKeepsItsParametersAndItsObjectReceivesThemWhenPlacedAgain)
{
    Processor processor;
    processor.prepareToPlay (48000.0, 512);

    EXPECT_EQ (processor.addEffectSlot (Type::Delay, 1), 0);
    setSlot (processor, Type::Delay, 0, "time", 640.0f);
    setSlot (processor, Type::Delay, 0, "feedback", 0.6f);
    // Removal leaves the slot's parameter values in the tree; only its object stops receiving
    // them.
    processor.removeEffectSlot (Type::Delay, 0);
    EXPECT_EQ (valueOf (processor, "delay1_time"), 640.0f);

    // The Delay object for slot 0 outlives the removal, so this reference still names it after the
    // slot is placed again.
    auto& delay = *processor.slotEffects.delayEffects[0];
    EXPECT_NE (delay.getDelayTime(), 640.0f) << "nothing reached the object while it was off the list";

    // Re-adding claims slot 0 again and pushes the stored values into the object without any
    // processBlock call.
    EXPECT_EQ (processor.addEffectSlot (Type::Delay, 2), 0);
    EXPECT_EQ (delay.getDelayTime(), 640.0f) << "placing hands the values on at once, before any block";
    EXPECT_FLOAT_EQ (delay.getFeedback(), 0.6f);
}
