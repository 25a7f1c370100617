/*
 * Checks how the workspace rebuilds its tiles from the processor's list of active slots when
 * presetLoaded is called, the editor reopens, a preset loads or the processor resets. storeSlots
 * writes entries and normalised positions straight into the processor, bypassing the workspace,
 * and the tests then check the rebuilt tiles. They check where tiles land after overlapping ones
 * are pushed apart and kept inside, the tiles' order and ids, the next id, the cleared selection,
 * and that the separated positions are written back to the slot parameters.
 */
#include "EditorTestFixture.h"

#include <cmath>

namespace
{
class WorkspaceRebuild : public EditorFixture
{
protected:
    struct StoredSlot
    {
        EffectType type;
        int slotIndex;
        int instanceId;
        juce::Point<float> position; // normalised top-left
        bool isActive = true;
    };

    // Each entry is appended before its position is set, so the position call finds the type and
    // slot it names.
    void storeSlots (std::initializer_list<StoredSlot> slots)
    {
        for (const auto& slot : slots)
        {
            appendSlot (slot.type, slot.slotIndex, slot.instanceId, slot.isActive);
            processor.setEffectPositionNormalized (slot.type, slot.slotIndex, slot.position.x, slot.position.y);
        }
    }

    std::vector<juce::Point<int>> tilePositions()
    {
        std::vector<juce::Point<int>> positions;

        for (auto& tile : workspace().effectInstances)
            positions.push_back (tile->getPosition());

        return positions;
    }
};

// Stored fractions are of a 500-pixel workspace: 0.2 is 100 pixels. Top-left corners stop at 445
// and 455 because a tile is 55 by 45. In "40 pixels apart", 100 and 140 are pushed to 60 apart
// about their midpoint, giving 90 and 150. In "past the right edge", 475 and 495 are held at 445
// and 455.
struct RebuildCase
{
    const char* name;
    std::vector<juce::Point<float>> stored; // normalised positions of Delay slots 0.., Reverb slots 0..
    std::vector<juce::Point<int>> expected; // tile top-left corners after the rebuild
};

TEST_F (WorkspaceRebuild, PlacesTilesAtTheirStoredPositionsAfterPushingNeighboursApart)
{
    const RebuildCase cases[] = {
        { "far apart", { { 0.2f, 0.2f }, { 0.6f, 0.6f } }, { { 100, 100 }, { 300, 300 } } },
        { "40 pixels apart", { { 0.2f, 0.2f }, { 0.28f, 0.2f } }, { { 90, 100 }, { 150, 100 } } },
        { "past the right edge", { { 0.95f, 0.99f } }, { { 445, 455 } } },
        // The pair stops at 455 while separating; the tile is then placed at 445.
        { "pushed against the right edge", { { 0.9f, 0.5f }, { 0.94f, 0.5f } }, { { 403, 250 }, { 445, 250 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            // Each case starts from an empty slot list. The list is cleared while holding the
            // processor's processLock.
            const juce::ScopedLock processLock (processor.processLock);
            processor.activeSlots.clear();
        }

        // Only Delay slots are stored here, with ids 1, 2 and so on.
        for (size_t i = 0; i < c.stored.size(); ++i)
            storeSlots ({ { EffectType::Delay, (int) i, (int) i + 1, c.stored[i] } });

        editor->presetLoaded ("any");

        EXPECT_EQ (tilePositions(), c.expected);

        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            // The rebuilt positions must also be written back to the slot's position parameters.
            EXPECT_NEAR (value (slotParameter (EffectType::Delay, (int) i, "posX")), storedPosition (c.expected[i].x),
                         1.0e-4f);
            EXPECT_NEAR (value (slotParameter (EffectType::Delay, (int) i, "posY")), storedPosition (c.expected[i].y),
                         1.0e-4f);
        }
    }
}

TEST_F (WorkspaceRebuild, TakesEveryEntryInListOrderAndContinuesIdsAboveTheLargest)
{
    storeSlots ({ { EffectType::Reverb, 1, 3, { 0.1f, 0.1f } },
                  { EffectType::Filter, 0, 7, { 0.5f, 0.1f } },
                  { EffectType::RingMod, 2, 5, { 0.1f, 0.6f }, false } });
    setValue ("distanceControlX", 0.25f);
    setValue ("distanceControlY", 0.5f);

    // This drop goes through the workspace, whose next id is still 1, so it adds Reverb slot 0
    // with id 1 at the end of the list.
    drop ("effect:2", { 400, 400 });
    workspace().selectInstance (workspace().effectInstances.back().get());
    // Both selections are set so the test can see the rebuild clear each of them.
    workspace().stepSelectedInstance = workspace().selectedInstance;

    int selectionCalls = 0;
    workspace().onInstanceSelected = [&] (EffectInstance*) { ++selectionCalls; };
    editor->presetLoaded ("any");

    // The dropped tile added a fourth entry (Reverb slot 0, id 1) at the end of the list.
    ASSERT_EQ (workspace().effectInstances.size(), 4u);
    const int expectedIds[] = { 3, 7, 5, 1 };
    const int expectedTypes[] = { 2, 5, 13, 2 };
    const int expectedSlots[] = { 1, 0, 2, 0 };

    for (size_t i = 0; i < 4; ++i)
    {
        const auto& tile = *workspace().effectInstances[i];
        EXPECT_EQ (tile.instanceId, expectedIds[i]);
        EXPECT_EQ ((int) tile.type, expectedTypes[i]);
        EXPECT_EQ (tile.slotIndex, expectedSlots[i]);
        EXPECT_FALSE (tile.isSelected);
        EXPECT_EQ (tile.getParentComponent(), &workspace());
    }

    // The next id is one above the largest id in the list: 7 + 1 = 8. The inactive RingMod entry
    // still gets a tile.
    EXPECT_EQ (workspace().nextInstanceId, 8);
    EXPECT_EQ (workspace().selectedInstance, nullptr);
    EXPECT_EQ (workspace().stepSelectedInstance, nullptr);
    EXPECT_EQ (selectionCalls, 0);
    // The listening point comes from the distance parameters: 0.25 * 500 = 125 and 0.5 * 500 =
    // 250.
    EXPECT_EQ (workspace().distanceCentre, juce::Point<float> (125.0f, 250.0f));
}

TEST_F (WorkspaceRebuild, AnEmptyListOrOnlyNegativeIdsStartIdsAtOne)
{
    editor->presetLoaded ("any");
    EXPECT_TRUE (workspace().effectInstances.empty());
    EXPECT_EQ (workspace().nextInstanceId, 1);

    // With only negative ids, the largest id gives nothing above zero, so ids still start at 1.
    storeSlots ({ { EffectType::Delay, 0, -4, { 0.1f, 0.1f } }, { EffectType::Delay, 1, -2, { 0.6f, 0.6f } } });
    editor->presetLoaded ("any");
    EXPECT_EQ (workspace().effectInstances.size(), 2u);
    EXPECT_EQ (workspace().nextInstanceId, 1);
}

TEST_F (WorkspaceRebuild, ReopeningSeparatesTilesThatWereStoredOnTopOfEachOther)
{
    drop ("effect:3", { 100, 100 });
    drop ("effect:3", { 300, 300 });
    drop ("effect:7", { 402, 102 }); // (375, 80): on the 5-pixel grid of stored places
    closeEditor();

    // The host (or automation) put both Delay slots on the same spot while the window was shut.
    processor.setEffectPositionNormalized (EffectType::Delay, 0, 0.4f, 0.4f);
    processor.setEffectPositionNormalized (EffectType::Delay, 1, 0.4f, 0.4f);

    // Opening twice checks that the written-back places give the same layout the second time.
    for (int reopen = 0; reopen < 2; ++reopen)
    {
        SCOPED_TRACE (reopen);
        openEditor();
        ASSERT_TRUE (testing_helpers::waitFor ([this] { return workspace().effectInstances.size() == 3; }));

        const auto a = workspace().effectInstances[0]->getPosition().toFloat();
        const auto b = workspace().effectInstances[1]->getPosition().toFloat();
        // 60 pixels apart around the shared spot, give or take the 5-pixel steps of the stored places.
        EXPECT_NEAR (a.getDistanceFrom (b), 60.0f, 5.0f);
        // Both Delay slots were stored at 0.4, which is (200, 200), and the pair is expected to
        // spread evenly around it.
        EXPECT_NEAR (((a + b) * 0.5f).getDistanceFrom ({ 200.0f, 200.0f }), 0.0f, 5.0f);
        EXPECT_EQ (workspace().effectInstances[2]->getPosition(), juce::Point<int> (375, 80));

        // The separated places were written back, so the next opening starts from them.
        EXPECT_NEAR (value (slotParameter (EffectType::Delay, 0, "posX")), storedPosition (a.x), 1.0e-4f);
        EXPECT_NEAR (value (slotParameter (EffectType::Delay, 1, "posY")), storedPosition (b.y), 1.0e-4f);
        closeEditor();
    }
}

TEST_F (WorkspaceRebuild, LoadingAPresetOrResettingShowsTheProcessorsTiles)
{
    // The temporary file's name is reused as a directory for this test's presets and is removed at
    // the end.
    const auto presetsFolder = juce::File::createTempFile ("presets");
    presetsFolder.createDirectory();
    processor.setCustomPresetsFolder (presetsFolder.getFullPathName());

    drop ("effect:3", { 102, 102 });  // (75, 80)
    drop ("effect:11", { 302, 202 }); // (275, 180)
    ASSERT_TRUE (processor.savePreset ("two tiles"));

    // After the save, the state differs from the preset: one tile is removed and a third type is
    // added.
    workspace().deleteEffectInstance (workspace().effectInstances.front().get());
    drop ("effect:6", { 402, 402 });

    processor.loadPreset ("two tiles");
    ASSERT_EQ (workspace().effectInstances.size(), 2u);
    EXPECT_EQ ((int) workspace().effectInstances[0]->type, 3);
    EXPECT_EQ (workspace().effectInstances[0]->getPosition(), juce::Point<int> (75, 80));
    EXPECT_EQ ((int) workspace().effectInstances[1]->type, 11);
    EXPECT_EQ (workspace().effectInstances[1]->getPosition(), juce::Point<int> (275, 180));
    EXPECT_FALSE (workspace().hasStaleInstances());

    processor.resetAll();
    // Reset reaches the window asynchronously, so the test polls until the tiles are gone.
    EXPECT_TRUE (testing_helpers::waitFor ([this] { return workspace().effectInstances.empty(); }));
    presetsFolder.deleteRecursively();
}

TEST_F (WorkspaceRebuild, ManyTilesOnOneSpotEndFiniteAndInside)
{
    // Twelve tiles of types 1 to 12, three per slot number, all at the top-left corner. Separating
    // tiles that share one exact spot must not produce positions outside the workspace or
    // non-finite stored values.
    for (int i = 0; i < 12; ++i)
        storeSlots ({ { (EffectType) (1 + i % 13), i % 3, i + 1, { 0.0f, 0.0f } } });

    editor->presetLoaded ("any");
    ASSERT_EQ (workspace().effectInstances.size(), 12u);

    for (const auto& tile : workspace().effectInstances)
    {
        const auto p = tile->getPosition();
        EXPECT_TRUE (p.x >= 0 && p.x <= 445 && p.y >= 0 && p.y <= 455) << p.toString();
        const auto stored = processor.getEffectPositionNormalized ((EffectType) tile->type, tile->slotIndex);
        EXPECT_TRUE (std::isfinite (stored.x) && std::isfinite (stored.y));
    }
}
} // namespace
