/*
 * Exercises the plugin editor window through EditorFixture. It covers the square size limits, the
 * fixed workspace and the palette that follows the width, the delayed first layout and rebuild,
 * palette hit cells, the refusal alerts for effect and workspace limits, and PNG snapshots. The
 * EditorWindow helpers build a scene by dropping tiles, setting slot parameters and moving the
 * listening point. Later tests snapshot that scene and write the pictures to the test output
 * folder.
 */
#include "EditorTestFixture.h"

namespace
{
class EditorWindow : public EditorFixture
{
protected:
    /** The scene of the README's picture: five tiles, four of them with their own reach, the
        Reverb selected. */
    void placeScreenshotScene()
    {
        // The drop order fixes the order of effectInstances, so index 0 is the "effect:3" tile and
        // index 1 is the "effect:2" tile, which the scene then selects.
        drop ("effect:3", { 170, 160 });
        drop ("effect:2", { 330, 190 });
        drop ("effect:7", { 220, 330 });
        drop ("effect:13", { 410, 390 });
        drop ("effect:5", { 110, 330 });
        // Each type is dropped once and so lands in slot 0, which is why the coverage parameters
        // name slot 0. The fifth tile keeps its default reach.
        setValue (slotParameter (EffectType::Delay, 0, "coverage"), 0.45f);
        setValue (slotParameter (EffectType::PitchShifter, 0, "coverage"), 0.5f);
        setValue (slotParameter (EffectType::Reverb, 0, "coverage"), 0.22f);
        setValue (slotParameter (EffectType::RingMod, 0, "coverage"), 0.4f);
        moveListeningPointTo ({ 0.5f, 0.46f });
        workspace().selectInstance (workspace().effectInstances[1].get());
        // Writing selectedIndex directly does not go through onEffectSelected, so no selection
        // callback fires here.
        editor->getPalette().selectedIndex = 2;
    }

    // The parameters are set at once, but the drawn point only follows on the message loop, so
    // this waits. The workspace is 500 pixels a side, so (0.5, 0.46) must reach (250, 230) within
    // 1.5 pixels.
    void moveListeningPointTo (juce::Point<float> normalised)
    {
        setValue ("distanceControlX", normalised.x);
        setValue ("distanceControlY", normalised.y);
        const auto centre = normalised * 500.0f;
        ASSERT_TRUE (testing_helpers::waitFor ([&] { return workspace().distanceCentre.getDistanceFrom (centre) < 1.5f; }));
    }

    void writeEditorPicture (const juce::String& fileName)
    {
        // A scale of 1.0 keeps the picture at the window's own pixel size, 760 wide.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto file = testing_helpers::testOutputFolder().getChildFile (fileName);
        // juce::FileOutputStream appends to an existing file, so without the delete a new PNG
        // would be written after the old one's bytes.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }
};

TEST_F (EditorWindow, CreateEditorOpensTheSquareWindowWithItsResizeLimits)
{
    EXPECT_EQ (editor->getWidth(), 760);
    EXPECT_EQ (editor->getHeight(), 760);
    EXPECT_TRUE (editor->isResizable());

    // An expectedSide of 0 marks non-square requests, where only squareness and the 720 to 760
    // range are checked.
    struct SizeCase
    {
        juce::Rectangle<int> requested;
        int expectedSide;
    };

    // Whatever the host asks for ends square, 720 to 760 pixels a side.
    const SizeCase cases[] = { { { 0, 0, 800, 800 }, 760 },
                               { { 0, 0, 700, 700 }, 720 },
                               { { 0, 0, 740, 740 }, 740 },
                               { { 0, 0, 800, 730 }, 0 },
                               { { 0, 0, 600, 900 }, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested.toString());
        // The flags stretch only the bottom and right edges, as a drag of the bottom-right resize
        // corner would.
        editor->getConstrainer()->setBoundsForComponent (editor.get(), c.requested, false, false, true, true);
        EXPECT_EQ (editor->getWidth(), editor->getHeight());
        EXPECT_GE (editor->getWidth(), 720);
        EXPECT_LE (editor->getWidth(), 760);

        if (c.expectedSide != 0)
        {
            EXPECT_EQ (editor->getWidth(), c.expectedSide);
        }
    }
}

TEST_F (EditorWindow, WorkspaceKeepsItsPlaceWhileThePaletteFollowsTheWidth)
{
    struct LayoutCase
    {
        int side;
        juce::Rectangle<int> palette;
    };

    // The palette starts at 520 (workspace 10 + 500, plus a 10 gap) and is side minus 530 wide,
    // e.g. 760 - 530 = 230.
    const LayoutCase cases[] = { { 760, { 520, 10, 230, 304 } },
                                 { 740, { 520, 10, 210, 304 } },
                                 { 720, { 520, 10, 190, 304 } } };

    for (const auto& c : cases)
    {
        editor->setSize (c.side, c.side);
        EXPECT_EQ (workspace().getBounds(), juce::Rectangle<int> (10, 10, 500, 500));
        EXPECT_EQ (editor->getPalette().getBounds(), c.palette);
    }
}

TEST_F (EditorWindow, FirstLayoutAndRebuildWaitFiftyMillisecondsUnlessAPresetComesFirst)
{
    // The editor is closed so the slot exists before a fresh editor is built. That editor stays
    // unlaid out and empty until its delayed first rebuild picks up the Delay.
    closeEditor();
    appendSlot (EffectType::Delay, 0, 4);

    editor.reset (dynamic_cast<AudioPluginAudioProcessorEditor*> (processor.createEditor()));
    EXPECT_TRUE (workspace().getBounds().isEmpty());
    EXPECT_TRUE (workspace().effectInstances.empty());
    ASSERT_TRUE (testing_helpers::waitFor ([this] { return workspace().effectInstances.size() == 1; }));
    EXPECT_EQ (workspace().getBounds(), juce::Rectangle<int> (10, 10, 500, 500));

    // A preset load inside the first 50 ms rebuilds once; the delayed rebuild then does nothing.
    closeEditor();
    editor.reset (dynamic_cast<AudioPluginAudioProcessorEditor*> (processor.createEditor()));
    // presetLoaded rebuilds at once with the one Delay slot. The Reverb appended afterwards must
    // stay unseen, since 120 ms lets the 50 ms rebuild fire, and that rebuild must do nothing.
    editor->presetLoaded ("early");
    EXPECT_EQ (workspace().effectInstances.size(), 1u);
    appendSlot (EffectType::Reverb, 0, 5);
    pump (120);
    EXPECT_EQ (workspace().effectInstances.size(), 1u);

    // Closing before the delayed rebuild leaves it nothing to do.
    closeEditor();
    editor.reset (dynamic_cast<AudioPluginAudioProcessorEditor*> (processor.createEditor()));
    // The pump lets the pending 50 ms callback come due after the editor is destroyed; the test
    // only needs this to complete.
    closeEditor();
    pump (120);
}

TEST_F (EditorWindow, PaletteHitCellsCoverTheGapsAroundEachEntry)
{
    auto& palette = editor->getPalette();
    ASSERT_EQ (palette.getWidth(), 230);

    struct HitCase
    {
        juce::Point<int> point;
        int index;
    };

    // The entries form two columns split at x 117 (116 gives 0, 117 gives 1, 224 none). Rows are
    // 36 pixels tall from y 50: 85 is still row 0, 86 starts index 2, and the seventh row ends at
    // 301 with indices 12 and 13.
    const HitCase cases[] = {
        { { 20, 49 }, -1 }, { { 9, 60 }, -1 },   { { 10, 50 }, 0 },    { { 116, 60 }, 0 },
        { { 117, 60 }, 1 }, { { 223, 60 }, 1 },  { { 224, 60 }, -1 },  { { 20, 85 }, 0 },
        { { 20, 86 }, 2 },  { { 20, 301 }, 12 }, { { 200, 301 }, 13 }, { { 20, 302 }, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (palette.getIndexAt (c.point), c.index) << c.point.toString();

    std::vector<int> told;
    palette.onEffectSelected = [&] (int index) { told.push_back (index); };

    // The point (130, 95) is in column 1 of row 1, which is index 3. The press at y 20 is above
    // all entries, so it neither changes the selection nor calls back, and told holds only 3.
    palette.mouseDown (mouseEvent (palette, { 130.0f, 95.0f }, { 130.0f, 95.0f }));
    EXPECT_EQ (palette.selectedIndex, 3);
    palette.mouseDown (mouseEvent (palette, { 130.0f, 20.0f }, { 130.0f, 20.0f }));
    EXPECT_EQ (palette.selectedIndex, 3);
    EXPECT_EQ (told, std::vector<int>{ 3 });
}

//==============================================================================
juce::AlertWindow* findAlert (const juce::String& title)
{
    // Alerts are matched by window name, which holds the title.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (alert->getName() == title)
                return alert;

    return nullptr;
}

TEST_F (EditorWindow, LimitsRefuseTheDropAndSayWhy)
{
    if (! testing_helpers::hasDisplay())
        GTEST_SKIP() << "alerts need a display";

    struct LimitCase
    {
        const char* fill;  // dropped three times first (nullptr: nothing)
        const char* extra; // the refused drop
        const char* title;
        const char* name;
    };

    const LimitCase cases[] = {
        { "effect:3", "effect:3", "Effect Limit Reached", "Delay" },
        { "effect:0", "effect:0", "Effect Limit Reached", "Effect" },
        { "effect:13", "effect:13", "Effect Limit Reached", "Ring" },
        { nullptr, "effect:2", "Workspace Full", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extra);

        // The cases build on each other. Three fills of three give nine tiles, and the last case's
        // single drop makes the tenth, so "effect:2" meets the workspace limit.
        if (c.fill != nullptr)
            for (int i = 0; i < 3; ++i)
                drop (c.fill, { 60 + 40 * i, 60 });
        else
            drop ("effect:5", { 250, 400 }); // the tenth tile

        // Both values are taken before the refused drop to show that it neither adds a tile nor
        // uses up an instance id.
        const auto tiles = workspace().effectInstances.size();
        const auto nextId = workspace().nextInstanceId;
        drop (c.extra, { 300, 300 });

        EXPECT_EQ (workspace().effectInstances.size(), tiles);
        EXPECT_EQ (workspace().nextInstanceId, nextId);
        ASSERT_TRUE (testing_helpers::waitFor ([&] { return findAlert (c.title) != nullptr; }));
        auto* alert = findAlert (c.title);

        const juce::String expected =
            c.name == nullptr
                ? juce::String (
                      "Maximum 10 effects allowed in the workspace!\n\nPlease remove some effects before adding more.")
                : "Maximum 3 " + juce::String (c.name) + " effects allowed!\n\nYou already have 3 " + c.name +
                      " effects in the workspace.\nPlease remove one before adding another.";
        // The alert's description is its title, ". ", then the message.
        EXPECT_EQ (alert->getDescription(), juce::String (c.title) + ". " + expected);

        // Each alert is dismissed and waited out, so the next case's findAlert cannot return a
        // stale window.
        alert->exitModalState (0);
        ASSERT_TRUE (testing_helpers::waitFor ([&] { return findAlert (c.title) == nullptr; }));
    }

    EXPECT_EQ (workspace().effectInstances.size(), 10u);
}

TEST_F (EditorWindow, WritesAScreenshotWithTilesPlaced)
{
    placeScreenshotScene();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 760);

    // The tiles stand on the black workspace in their own colours.
    const auto delayTile = workspace().effectInstances[0]->getBounds().getCentre() + workspace().getPosition();
    // Tile bounds are in workspace coordinates, so the workspace position is added to reach editor
    // pixels. The sample is taken 15 pixels below the centre.
    EXPECT_NE (image.getPixelAt (delayTile.x, delayTile.y + 15), juce::Colours::black);

    writeEditorPicture ("editor.png");
}

// Pictures to hold against those of another build: the point moved by the timer, then a tile
// halfway through a drag with the mouse.
TEST_F (EditorWindow, WritesPicturesWithThePointMovedAndATileMidDrag)
{
    placeScreenshotScene();
    moveListeningPointTo ({ 0.37f, 0.58f });
    writeEditorPicture ("editor-point-moved.png");

    auto& reverb = *workspace().effectInstances[1];
    const juce::Point<float> grab (20.0f, 20.0f);
    // The drag is given relative to the press point, an offset of (-60, 45), and the tile is
    // pictured while still held.
    reverb.mouseDown (mouseEvent (reverb, grab, grab));
    reverb.mouseDrag (mouseEvent (reverb, grab + juce::Point<float> (-60.0f, 45.0f), grab));
    ASSERT_EQ (reverb.getPosition(), juce::Point<int> (243, 213));
    writeEditorPicture ("editor-tile-drag.png");
    // The mouse-up comes after the picture so that the drag ends the normal way.
    reverb.mouseUp (mouseEvent (reverb, grab + juce::Point<float> (-60.0f, 45.0f), grab));
}
} // namespace
