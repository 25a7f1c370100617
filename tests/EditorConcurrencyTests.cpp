/*
 * Stress-tests the editor against a running audio thread. One thread calls processBlock on noise
 * blocks until told to stop. Meanwhile the test thread runs 60 rounds of drops, a drag,
 * distance-based volume updates, deletions, preset reloads and editor rebuilds. Atomics carry the
 * stop flag, the block count and whether any output was non-finite. After the join, the workspace
 * tiles and the processor's slot list must match one for one.
 */
#include "EditorTestFixture.h"

#include <atomic>
#include <thread>

namespace
{
class EditorConcurrency : public EditorFixture
{
};

// The audio thread walks the slot list every block while the window changes it. Run under
// AddressSanitizer (or ThreadSanitizer) this shows any walk that overlaps a structural change.
TEST_F (EditorConcurrency, AudioKeepsRunningWhileTheWindowDropsMovesDeletesAndRebuilds)
{
    constexpr int blockSize = 256;
    processor.prepareToPlay (48000.0, blockSize);

    // These three values are shared between the two threads, so each is atomic.
    std::atomic<bool> running{ true };
    std::atomic<int> blocks{ 0 };
    std::atomic<bool> finite{ true };

    std::thread audio (
        [&]
        {
            auto buffer = testing_helpers::makeNoise (blockSize, 2, 3);
            juce::MidiBuffer midi;

            while (running.load())
            {
                processor.processBlock (buffer, midi);

                if (! testing_helpers::allFinite (buffer))
                    finite = false;

                // Each block gets a seed from the block count, so the audio thread keeps feeding
                // new noise.
                buffer = testing_helpers::makeNoise (blockSize, 2, blocks.load());
                ++blocks;
            }
        });

    juce::Random random (7);

    for (int round = 0; round < 60; ++round)
    {
        for (int i = 0; i < 4; ++i)
        {
            // Stay within the limits: their alerts are tested elsewhere and need a display.
            const auto type = random.nextInt ({ 1, 14 });
            const auto ofType = std::count_if (workspace().effectInstances.begin(), workspace().effectInstances.end(),
                                               [type] (const auto& tile) { return (int) tile->type == type; });

            // Tile types come from 1 to 13, since the nextInt range end is exclusive. Drops are
            // capped at 3 tiles per type and 10 overall.
            if (workspace().effectInstances.size() < 10 && ofType < 3)
                drop ("effect:" + juce::String (type), { random.nextInt (500), random.nextInt (500) });
        }

        auto& tiles = workspace().effectInstances;

        if (! tiles.empty())
        {
            // A press, a horizontal drag of -80 to 79 pixels with 30 down, and a release on a
            // random tile run the drag path while audio runs.
            auto& tile = *tiles[(size_t) random.nextInt ((int) tiles.size())];
            const juce::Point<float> press (10.0f, 10.0f);
            tile.mouseDown (mouseEvent (tile, press, press));
            tile.mouseDrag (
                mouseEvent (tile, press + juce::Point<float> ((float) random.nextInt ({ -80, 80 }), 30.0f), press));
            tile.mouseUp (mouseEvent (tile, press, press));
        }

        workspace().distanceCentre = { (float) random.nextInt (500), (float) random.nextInt (500) };
        workspace().updateEffectVolumesBasedOnDistance();

        // Tiles are deleted at random until at most six remain, so each round makes structural
        // changes that the audio thread must tolerate.
        while (workspace().effectInstances.size() > 6)
            workspace().deleteEffectInstance (
                workspace().effectInstances[(size_t) random.nextInt ((int) workspace().effectInstances.size())].get());

        if (round % 5 == 0)
            editor->presetLoaded ("again");

        // On rounds 0, 20 and 40 the whole editor is destroyed and rebuilt while audio continues.
        if (round % 20 == 0)
        {
            closeEditor();
            openEditor();
        }

        // Pumping the message loop lets posted updates run inside the round, overlapping the audio
        // thread.
        pump (2);
    }

    // The audio thread is stopped and joined before the shared results are read.
    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (finite.load());

    // The window and the processor still agree on every slot.
    editor->presetLoaded ("final");
    const auto slots = slotList();
    ASSERT_EQ (workspace().effectInstances.size(), slots.size());

    for (const auto& entry : slots)
        EXPECT_TRUE (slotIsInUse (entry.type, entry.slotIndex));
}
} // namespace
