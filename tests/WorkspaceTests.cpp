/*
 * Checks the workspace's direct interactions through synthetic mouse events and dropped
 * descriptions. Palette drops create tiles that take the next instance id and the lowest free slot
 * of their type, and the slot's position is stored. Deleting a tile frees its slot and empties
 * sequencer steps that name it. Gain falls with distance from a tile. The listening point is
 * grabbed within a radius and kept inside the edges. Presses give a new bounce direction. Tile
 * dragging is clamped, and the wheel changes coverage. A host state restore while open must not
 * let stale tiles free restored slots. Results are read back from the processor's parameters and
 * slot list.
 */
#include "EditorTestFixture.h"
#include "ui/SequencerStepParameters.h"

namespace
{
class Workspace : public EditorFixture
{
};

// Each case names the drop description and point. It gives the expected type, slot (-1 for none)
// and tile top-left, or createsTile false when the drop must be ignored.
struct DropCase
{
    const char* description;
    juce::Point<int> dropPoint;
    bool createsTile;
    int type;
    int slotIndex;
    juce::Point<int> topLeft;
};

TEST_F (Workspace, DropsCreateTilesClaimTheLowestFreeSlotAndStoreTheTopLeftCorner)
{
    // A tile's top-left is the drop point minus (27, 22), half its 55 by 45 size, clamped inside.
    // For example, (250, 250) gives (223, 228), (0, 0) clamps to (0, 0), and (499, 499) gives
    // (472, 477), clamped to (445, 455). Three Delay drops take slots 0, 1 and 2. A space after
    // the colon is accepted. A capital letter, types outside 0 to 13 and a number too large for an
    // int are rejected.
    const DropCase cases[] = {
        { "effect:3", { 250, 250 }, true, 3, 0, { 223, 228 } },
        { "effect:3", { 0, 0 }, true, 3, 1, { 0, 0 } },
        { "effect:3", { 499, 499 }, true, 3, 2, { 445, 455 } },
        { "effect:2", { 100, 300 }, true, 2, 0, { 73, 278 } },
        { "effect: 13", { 40, 40 }, true, 13, 0, { 13, 18 } },
        // The palette's "None" entry: a tile that claims no slot.
        { "effect:0", { 300, 100 }, true, 0, -1, { 273, 78 } },
        // Descriptions the palette never sends: ignored without a message.
        { "effect:", { 200, 200 }, false, 0, -1, {} },
        { "effect:14", { 200, 200 }, false, 0, -1, {} },
        { "effect:-1", { 200, 200 }, false, 0, -1, {} },
        { "effect:99999999999", { 200, 200 }, false, 0, -1, {} },
        { "Effect:3", { 200, 200 }, false, 0, -1, {} },
        { "effect_instance:3:1", { 200, 200 }, false, 0, -1, {} },
        { "", { 200, 200 }, false, 0, -1, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto tilesBefore = workspace().effectInstances.size();
        const auto slotsBefore = slotList().size();
        // Rejected drops must leave the tile count, the next id and the slot list unchanged.
        const auto idBefore = workspace().nextInstanceId;

        drop (c.description, c.dropPoint);

        if (! c.createsTile)
        {
            EXPECT_EQ (workspace().effectInstances.size(), tilesBefore);
            EXPECT_EQ (workspace().nextInstanceId, idBefore);
            EXPECT_EQ (slotList().size(), slotsBefore);
            continue;
        }

        ASSERT_EQ (workspace().effectInstances.size(), tilesBefore + 1);
        const auto& tile = *workspace().effectInstances.back();
        EXPECT_EQ ((int) tile.type, c.type);
        EXPECT_EQ (tile.instanceId, idBefore);
        EXPECT_EQ (workspace().nextInstanceId, idBefore + 1);
        EXPECT_EQ (tile.slotIndex, c.slotIndex);
        // The bounds check the tile's size and position together.
        EXPECT_EQ (tile.getBounds(), juce::Rectangle<int> (c.topLeft.x, c.topLeft.y, 55, 45));
        EXPECT_TRUE (tile.isVisible());
        EXPECT_EQ (tile.getParentComponent(), &workspace());
        EXPECT_FALSE (tile.isSelected);

        const auto slots = slotList();

        if (c.slotIndex < 0)
        {
            EXPECT_EQ (slots.size(), slotsBefore);
            continue;
        }

        ASSERT_EQ (slots.size(), slotsBefore + 1);
        const auto type = (EffectType) c.type;
        const auto& entry = slots.back();
        EXPECT_EQ (entry.type, type);
        EXPECT_EQ (entry.slotIndex, c.slotIndex);
        EXPECT_EQ (entry.instanceId, tile.instanceId);
        // The slot entry keeps the tile's top-left corner in pixels, and the posX and posY
        // parameters keep the same corner in stored form.
        EXPECT_EQ (juce::Point<int> (entry.guiPositionX, entry.guiPositionY), c.topLeft);
        EXPECT_TRUE (slotIsInUse (type, c.slotIndex));
        EXPECT_NEAR (value (slotParameter (type, c.slotIndex, "posX")), storedPosition (c.topLeft.x), 1.0e-4f);
        EXPECT_NEAR (value (slotParameter (type, c.slotIndex, "posY")), storedPosition (c.topLeft.y), 1.0e-4f);
    }
}

TEST_F (Workspace, DeletingATileFreesItsSlotAndEmptiesEveryStepNamingIt)
{
    drop ("effect:3", { 100, 100 }); // id 1, Delay slot 0
    drop ("effect:3", { 200, 100 }); // id 2, Delay slot 1
    drop ("effect:2", { 300, 100 }); // id 3, Reverb slot 0
    drop ("effect:0", { 400, 100 }); // id 4, no slot

    struct Step
    {
        int step, type, slot;
    };

    // Only four steps in use: the hidden ones naming the slot must be emptied as well.
    setValue ("stepNumber", 4.0f);
    const Step steps[] = {
        { 0, 3, 0 }, { 1, 3, 0 }, { 2, 3, 1 }, { 3, 2, 0 }, { 9, 3, 0 }, { 15, 3, 0 }, { 12, 2, 0 }
    };

    for (const auto& s : steps)
    {
        sequencer_steps::write (processor.apvts, AudioPluginAudioProcessor::getSequencerStepEffectTypeParamID (s.step),
                                s.type);
        sequencer_steps::write (processor.apvts, AudioPluginAudioProcessor::getSequencerStepSlotIndexParamID (s.step),
                                s.slot);
    }

    std::vector<EffectInstance*> selections;
    workspace().onInstanceSelected = [&] (EffectInstance* tile) { selections.push_back (tile); };
    workspace().selectInstance (tileWithId (1));
    workspace().stepSelectedInstance = tileWithId (1);
    selections.clear();

    auto* deleted = tileWithId (1);
    // The callback is copied first because deleting the tile destroys the tile and the onDelete
    // member with it while the call is still running.
    auto deleteCallback = deleted->onDelete;
    deleteCallback (deleted);

    EXPECT_EQ (tileWithId (1), nullptr);
    EXPECT_EQ (workspace().getNumChildComponents(), 3);
    EXPECT_EQ (workspace().selectedInstance, nullptr);
    EXPECT_EQ (workspace().stepSelectedInstance, nullptr);
    // Deleting the selected tile must clear the selection and report it once, with nullptr.
    ASSERT_EQ (selections.size(), 1u);
    EXPECT_EQ (selections[0], nullptr);

    EXPECT_FALSE (slotIsInUse (EffectType::Delay, 0));
    EXPECT_TRUE (slotIsInUse (EffectType::Delay, 1));

    for (const auto& entry : slotList())
        EXPECT_FALSE (entry.type == EffectType::Delay && entry.slotIndex == 0);

    // What is left is Delay slot 1 and Reverb slot 0. The None tile never had an entry.
    EXPECT_EQ (slotList().size(), 2u);

    const auto stepType = [this] (int step)
    {
        return sequencer_steps::read (processor.apvts,
                                      AudioPluginAudioProcessor::getSequencerStepEffectTypeParamID (step));
    };
    const auto stepSlot = [this] (int step) {
        return sequencer_steps::read (processor.apvts,
                                      AudioPluginAudioProcessor::getSequencerStepSlotIndexParamID (step));
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.step);
        // Steps 0, 1, 9 and 15 named Delay slot 0 and must read type 0, slot 0. Steps 2, 3 and 12
        // must keep their values.
        const bool namedTheSlot = s.type == 3 && s.slot == 0;
        EXPECT_EQ (stepType (s.step), namedTheSlot ? 0 : s.type);
        EXPECT_EQ (stepSlot (s.step), namedTheSlot ? 0 : s.slot);
    }

    // Deleting a tile that is not selected leaves the selection and tells nobody; deleting a
    // tile without a slot changes nothing in the processor.
    workspace().selectInstance (tileWithId (3));
    selections.clear();
    workspace().deleteEffectInstance (tileWithId (4));
    // Deleting Delay slot 1 empties step 2 but leaves Reverb step 3 alone.
    workspace().deleteEffectInstance (tileWithId (2));

    EXPECT_EQ (workspace().selectedInstance, tileWithId (3));
    EXPECT_TRUE (selections.empty());
    EXPECT_EQ (stepType (2), 0);
    EXPECT_EQ (stepType (3), 2);
    ASSERT_EQ (slotList().size(), 1u);
    EXPECT_EQ (slotList().front().type, EffectType::Reverb);

    // The freed slot is the lowest free one again.
    drop ("effect:3", { 250, 400 });
    EXPECT_EQ (workspace().effectInstances.back()->slotIndex, 0);
    // Ids are not reused: the next one is 5, even though ids 1, 2 and 4 are free.
    EXPECT_EQ (workspace().effectInstances.back()->instanceId, 5);
}

struct GainCase
{
    float coverage;
    float distance;
    float expectedGain;
};

// Reach is coverage times 500, and gain is (1 - distance / reach) squared. At coverage 0.3 the
// reach is 150: distance 100 gives (1/3)^2 = 1/9, and 149 gives (1/150)^2. At coverage 1 and
// distance 250 the gain is 0.5^2 = 0.25. A coverage of 0 gives no reach, so the gain is zero even
// on the tile.
TEST_F (Workspace, DistanceGainFallsFromOneAtTheTileToZeroAtTheEdgeOfItsReach)
{
    drop ("effect:3", { 100, 100 });
    auto& tile = *workspace().effectInstances.back();
    tile.setTopLeftPosition (100, 200);
    // The tile's centre: its top-left (100, 200) plus (27, 22).
    const juce::Point<float> tileCentre (127.0f, 222.0f);

    const GainCase cases[] = {
        { 0.3f, 0.0f, 1.0f },   { 0.3f, 100.0f, 1.0f / 9.0f }, { 0.3f, 149.0f, 1.0f / 22500.0f },
        { 0.3f, 150.0f, 0.0f }, { 0.3f, 300.0f, 0.0f },        { 1.0f, 250.0f, 0.25f },
        { 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.coverage) + " / " + juce::String (c.distance));
        setValue (slotParameter (EffectType::Delay, 0, "coverage"), c.coverage);
        workspace().distanceCentre = tileCentre + juce::Point<float> (c.distance, 0.0f);
        workspace().updateEffectVolumesBasedOnDistance();

        EXPECT_NEAR (tile.displayedVolume, c.expectedGain, 1.0e-5f);
        // The gain must reach both the tile's display and the processor's slot entry.
        EXPECT_NEAR (slotList().front().distanceVolume, c.expectedGain, 1.0e-5f);
    }
}

TEST_F (Workspace, ListeningPointIsGrabbedWithinTenPixelsAndStaysEightPixelsInside)
{
    drop ("effect:5", { 100, 100 });
    auto* tile = workspace().effectInstances.back().get();
    workspace().selectInstance (tile);
    workspace().distanceCentre = { 250.0f, 250.0f };

    // Eleven pixels away misses the handle (though it is drawn there) and drops the selection.
    workspace().mouseDown (mouseEvent (workspace(), { 261.0f, 250.0f }, { 261.0f, 250.0f }));
    EXPECT_FALSE (workspace().draggingHandle);
    EXPECT_EQ (workspace().selectedInstance, nullptr);
    EXPECT_FALSE (tile->isSelected);
    workspace().mouseUp (mouseEvent (workspace(), { 261.0f, 250.0f }, { 261.0f, 250.0f }));

    workspace().mouseDown (mouseEvent (workspace(), { 260.0f, 250.0f }, { 260.0f, 250.0f }));
    EXPECT_TRUE (workspace().draggingHandle);

    struct DragCase
    {
        juce::Point<float> mouse, centre;
    };

    // The handle follows the mouse's movement from the press. (110, 50) minus (260, 250) moves it
    // by (-150, -200), to (100, 50). The other two drags end clamped between 8 and 492.
    const DragCase drags[] = {
        { { 110.0f, 50.0f }, { 100.0f, 50.0f } },
        { { -100.0f, 600.0f }, { 8.0f, 492.0f } },
        { { 900.0f, -5.0f }, { 492.0f, 8.0f } },
    };

    for (const auto& d : drags)
    {
        workspace().mouseDrag (mouseEvent (workspace(), d.mouse, { 260.0f, 250.0f }));
        EXPECT_EQ (workspace().distanceCentre, d.centre);
        // The parameters hold the point as a fraction of 500 pixels.
        EXPECT_NEAR (value ("distanceControlX"), d.centre.x / 500.0f, 1.0e-3f);
        EXPECT_NEAR (value ("distanceControlY"), d.centre.y / 500.0f, 1.0e-3f);
    }

    workspace().mouseUp (mouseEvent (workspace(), { 900.0f, -5.0f }, { 260.0f, 250.0f }));
    EXPECT_FALSE (workspace().draggingHandle);
}

TEST_F (Workspace, WhileBouncingEveryPressOffTheHandleGivesANewDirection)
{
    drop ("effect:5", { 100, 100 });
    auto& tile = *workspace().effectInstances.back();
    workspace().distanceCentre = { 250.0f, 250.0f };

    struct PressCase
    {
        int movement;
        juce::Component* target;
        juce::Point<float> position;
        bool newDirection;
    };

    // Movement type 3 is the bouncing case. A press on an empty spot or on a tile picks a new
    // direction. A press on the handle, 5 pixels from its centre, does not. Manual and Sinusoidal
    // movement keep the old velocity.
    const PressCase cases[] = {
        { 3, &workspace(), { 400.0f, 400.0f }, true },  // an empty spot
        { 3, &tile, { 5.0f, 5.0f }, true },             // a tile
        { 3, &workspace(), { 255.0f, 250.0f }, false }, // the handle
        { 0, &workspace(), { 400.0f, 400.0f }, false }, // Manual movement
        { 2, &tile, { 5.0f, 5.0f }, false },            // Sinusoidal movement
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.movement);
        setValue ("movementType", (float) c.movement);
        const auto before = processor.getBounceVelocity();

        c.target->mouseDown (mouseEvent (*c.target, c.position, c.position));
        c.target->mouseUp (mouseEvent (*c.target, c.position, c.position));

        const auto after = processor.getBounceVelocity();
        EXPECT_EQ (after != before, c.newDirection);
        // A new direction always has speed 0.01. Otherwise the speed must stay as it was.
        EXPECT_NEAR (after.getDistanceFromOrigin(), c.newDirection ? 0.01f : before.getDistanceFromOrigin(), 1.0e-6f);
    }
}

TEST_F (Workspace, APressOnATileUnderTheHandleDragsTheListeningPointNotTheTile)
{
    drop ("effect:5", { 250, 250 }); // tile at (223, 228), under the handle at (250, 250)
    auto& tile = *workspace().effectInstances.back();
    workspace().distanceCentre = { 250.0f, 250.0f };
    // In tile coordinates, (27, 22) is the handle at (250, 250), since the tile's top-left is
    // (223, 228).
    const auto handleInTile = juce::Point<float> (27.0f, 22.0f);

    tile.mouseDown (mouseEvent (tile, handleInTile, handleInTile));
    EXPECT_TRUE (workspace().draggingHandle);
    EXPECT_FALSE (tile.isSelected);
    EXPECT_FALSE (tile.isDragging);

    tile.mouseDrag (mouseEvent (tile, handleInTile + juce::Point<float> (-100.0f, 0.0f), handleInTile));
    EXPECT_EQ (tile.getPosition(), juce::Point<int> (223, 228));
    // Dragging 100 pixels left moves only the listening point: from 250 to 150 in x.
    EXPECT_EQ (workspace().distanceCentre, juce::Point<float> (150.0f, 250.0f));

    tile.mouseUp (mouseEvent (tile, handleInTile, handleInTile));
    EXPECT_FALSE (workspace().draggingHandle);
}

TEST_F (Workspace, MovingATileKeepsItInsideAndStoresItsPositionForItsSlot)
{
    drop ("effect:3", { 100, 100 }); // (73, 78)
    auto& tile = *workspace().effectInstances.back();
    workspace().distanceCentre = { 480.0f, 480.0f };
    const juce::Point<float> press (10.0f, 10.0f);

    tile.mouseDown (mouseEvent (tile, press, press));
    EXPECT_TRUE (tile.isSelected);
    EXPECT_TRUE (tile.isDragging);

    struct MoveCase
    {
        juce::Point<float> mouse;
        juce::Point<int> topLeft;
    };

    // Each drag is relative to where the tile stands after the previous one.
    const MoveCase moves[] = {
        { { 30.0f, 20.0f }, { 93, 88 } },
        { { 2000.0f, 2000.0f }, { 445, 455 } },
        { { -2000.0f, 10.0f }, { 0, 455 } },
    };

    for (const auto& m : moves)
    {
        tile.mouseDrag (mouseEvent (tile, m.mouse, press));
        EXPECT_EQ (tile.getPosition(), m.topLeft);
        EXPECT_NEAR (value (slotParameter (EffectType::Delay, 0, "posX")), storedPosition (m.topLeft.x), 1.0e-4f);
        EXPECT_NEAR (value (slotParameter (EffectType::Delay, 0, "posY")), storedPosition (m.topLeft.y), 1.0e-4f);
        EXPECT_EQ (slotList().front().guiPositionX, m.topLeft.x);
        EXPECT_EQ (slotList().front().guiPositionY, m.topLeft.y);
    }

    tile.mouseUp (mouseEvent (tile, press, press));
    EXPECT_FALSE (tile.isDragging);

    // A Ctrl press selects but never moves.
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    tile.mouseDown (mouseEvent (tile, press, press, ctrl));
    // A Ctrl press only marks a pending Ctrl drag. The later drag must leave the tile where it
    // was.
    EXPECT_TRUE (tile.ctrlDragPending);
    tile.mouseDrag (mouseEvent (tile, press + juce::Point<float> (5.0f, 0.0f), press, ctrl));
    EXPECT_EQ (tile.getPosition(), juce::Point<int> (0, 455));
}

TEST_F (Workspace, TheWheelChangesTheReachOfASelectedSlottedTileOnly)
{
    drop ("effect:3", { 100, 100 });
    drop ("effect:0", { 300, 300 });
    auto& delay = *workspace().effectInstances[0];
    auto& none = *workspace().effectInstances[1];
    const auto coverageId = slotParameter (EffectType::Delay, 0, "coverage");

    struct WheelCase
    {
        bool selected;
        float start, deltaY, expected;
    };

    // The coverage changes by half the wheel's deltaY and is clamped to 0 to 1. For example, 0.5 -
    // 0.4 / 2 = 0.3, 0.9 + 0.5 is held at 1, and 0.1 - 0.5 is held at 0. An unselected tile keeps
    // 0.5.
    const WheelCase cases[] = {
        { false, 0.5f, 0.2f, 0.5f }, { true, 0.5f, 0.2f, 0.6f }, { true, 0.5f, -0.4f, 0.3f },
        { true, 0.9f, 1.0f, 1.0f },  { true, 1.0f, 0.5f, 1.0f }, { true, 0.1f, -1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        setValue (coverageId, c.start);
        delay.isSelected = c.selected;
        juce::MouseWheelDetails wheel{ 0.0f, c.deltaY, false, false, false };
        delay.mouseWheelMove (mouseEvent (delay, { 5.0f, 5.0f }, { 5.0f, 5.0f }), wheel);
        EXPECT_NEAR (value (coverageId), c.expected, 1.0e-4f);
    }

    // A tile without a slot has no reach to change.
    none.isSelected = true;
    setValue (coverageId, 0.5f);
    none.mouseWheelMove (mouseEvent (none, { 5.0f, 5.0f }, { 5.0f, 5.0f }), { 0.0f, 0.5f, false, false, false });
    EXPECT_NEAR (value (coverageId), 0.5f, 1.0e-4f);
}

TEST_F (Workspace, AHostStateRestoreWhileOpenRebuildsTheTilesAndStaleTilesLeaveTheSlotsAlone)
{
    drop ("effect:3", { 100, 100 }); // id 1, Delay slot 0
    drop ("effect:5", { 300, 100 }); // id 2, Filter slot 0
    // The saved state holds the Delay (id 1) and the Filter (id 2).
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    workspace().deleteEffectInstance (tileWithId (2));
    drop ("effect:2", { 300, 300 }); // id 3, Reverb slot 0

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    // After the restore, the open window's tiles no longer match the processor until its timer
    // catches up.
    EXPECT_TRUE (workspace().hasStaleInstances());

    // Before the window has caught up, the old Delay tile is deleted: the restored Delay slot
    // (the same type and slot number) must survive it.
    workspace().deleteEffectInstance (tileWithId (1));
    ASSERT_EQ (slotList().size(), 2u);
    EXPECT_EQ (slotList().front().type, EffectType::Delay);
    EXPECT_TRUE (slotIsInUse (EffectType::Delay, 0));

    ASSERT_TRUE (testing_helpers::waitFor ([this] { return ! workspace().hasStaleInstances(); }));
    ASSERT_EQ (workspace().effectInstances.size(), 2u);
    EXPECT_EQ ((int) workspace().effectInstances[0]->type, 3);
    EXPECT_EQ (workspace().effectInstances[0]->instanceId, 1);
    EXPECT_EQ ((int) workspace().effectInstances[1]->type, 5);
    EXPECT_EQ (workspace().effectInstances[1]->instanceId, 2);
    // The rebuilt tiles take the ids stored in the restored list, and the next id is one above the
    // largest of them, 2.
    EXPECT_EQ (workspace().nextInstanceId, 3);
}
} // namespace
