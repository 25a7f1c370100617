/*
 * Checks how the workspace repaints. Moving the listening point must mark only small areas, never
 * the whole workspace. Every pixel that changes between two snapshots must lie inside the marked
 * areas. After tile moves, coverage changes, resizes and removals, the kept background must match
 * a freshly opened editor pixel for pixel. RepaintRecorder is installed as a component's cached
 * image so that every invalidate request can be read back, while it still paints normally. The
 * fixture places four tiles with set coverages and waits for the workspace's timer to pick up each
 * move of the processor's listening point.
 */
#include "EditorTestFixture.h"

#include <algorithm>

namespace
{
/** Takes the place of a component's cached image to see what gets marked for repainting; it
    paints the component as usual. */
class RepaintRecorder final : public juce::CachedComponentImage
{
public:
    // The component takes ownership of the recorder through setCachedComponentImage, so the
    // returned reference stays valid until the image is replaced or the component goes. clear()
    // runs after the swap, so anything recorded while installing is dropped and only later
    // requests count.
    static RepaintRecorder& attachTo (juce::Component& component)
    {
        auto* recorder = new RepaintRecorder (component);
        component.setCachedComponentImage (recorder);
        recorder->clear();
        return *recorder;
    }

    // Painting through paintEntireComponent keeps snapshots looking as they would without the
    // recorder.
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }

    // A whole repaint is counted and also adds the full bounds, so the pixel check in the second
    // test treats the whole component as covered.
    bool invalidateAll() override
    {
        ++wholeRepaints;
        areas.add (owner.getLocalBounds());
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }

    void releaseResources() override {}

    void clear()
    {
        areas.clear();
        wholeRepaints = 0;
    }

    juce::RectangleList<int> areas;
    int wholeRepaints = 0;

private:
    explicit RepaintRecorder (juce::Component& component) : owner (component) {}

    juce::Component& owner;
};

// Sums width times height of each rectangle. The first test compares this total against a fraction
// of the workspace.
int areaOf (const juce::RectangleList<int>& list)
{
    int total = 0;

    for (const auto& r : list)
        total += r.getWidth() * r.getHeight();

    return total;
}

struct ImageDifference
{
    int differingPixels = 0;
    int largestChannelDifference = 0;
};

// Compares pixel by pixel. The largest difference is taken over the red, green, blue and alpha
// channels of any differing pixel.
ImageDifference compareImages (const juce::Image& a, const juce::Image& b)
{
    ImageDifference difference;

    // Images of different sizes return -1 differing pixels and a channel difference of 255, so
    // both expectations on zero fail.
    if (a.getBounds() != b.getBounds())
        return { -1, 255 };

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);

            if (p == q)
                continue;

            ++difference.differingPixels;
            const int channels[] = { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                     std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) };
            difference.largestChannelDifference = juce::jmax (
                difference.largestChannelDifference, *std::max_element (std::begin (channels), std::end (channels)));
        }
    }

    return difference;
}

class WorkspacePaint : public EditorFixture
{
protected:
    /** Tiles 50 pixels apart or more, their corners on the 5-pixel grid that positions are stored
        in, so that a rebuild puts them back where they stood. */
    void placeTiles()
    {
        drop ("effect:3", { 127, 122 });  // Delay at (100, 100)
        drop ("effect:2", { 327, 172 });  // Reverb at (300, 150)
        drop ("effect:13", { 227, 322 }); // RingMod at (200, 300)
        drop ("effect:5", { 427, 422 });  // Filter at (400, 400)
        // Reach is coverage times 500 pixels, as the gain cases in the workspace tests show: 0.45
        // gives the Delay 225 pixels and 0.1 gives the Filter 50.
        setValue (slotParameter (EffectType::Delay, 0, "coverage"), 0.45f);
        setValue (slotParameter (EffectType::Reverb, 0, "coverage"), 0.3f);
        setValue (slotParameter (EffectType::RingMod, 0, "coverage"), 0.6f);
        setValue (slotParameter (EffectType::Filter, 0, "coverage"), 0.1f);
        moveListeningPointTo ({ 250.0f, 230.0f });
    }

    /** Moves the processor's listening point and waits for the workspace's timer to follow. */
    void moveListeningPointTo (juce::Point<float> centre)
    {
        // The parameters are the point's position as a fraction of the workspace size. The
        // 0.6-pixel tolerance absorbs rounding on the way back from the fraction.
        setValue ("distanceControlX", centre.x / (float) workspace().getWidth());
        setValue ("distanceControlY", centre.y / (float) workspace().getHeight());
        ASSERT_TRUE (testing_helpers::waitFor ([&] { return workspace().distanceCentre.getDistanceFrom (centre) < 0.6f; }));
    }

    juce::Image snapshot (float scale = 1.0f)
    {
        return workspace().createComponentSnapshot (workspace().getLocalBounds(), true, scale);
    }

    // Tiles are indexed in the order they were dropped: 0 is the Delay and 3 is the Filter.
    EffectInstance& tile (size_t index) { return *workspace().effectInstances[index]; }
};

TEST_F (WorkspacePaint, AMovingListeningPointRepaintsWhereItWasAndIsAndTheTilesWhoseGainChanged)
{
    placeTiles();
    // Without this first draw there would be no kept background yet, and the first move would
    // repaint everything.
    snapshot(); // as a window would have shown it
    auto& workspaceRepaints = RepaintRecorder::attachTo (workspace());
    auto& nearTileRepaints = RepaintRecorder::attachTo (tile (0));
    auto& farTileRepaints = RepaintRecorder::attachTo (tile (3)); // the Filter, 50 pixels of reach, far away
    // With no gain at the start, a small move cannot change the Filter's gain, so it has no reason
    // to be repainted.
    ASSERT_EQ (tile (3).displayedVolume, 0.0f);

    // The Delay's centre (127, 122) lies about 164 pixels from the point, inside its 225-pixel
    // reach, so a move of (3, 1) changes its gain.
    moveListeningPointTo ({ 253.0f, 231.0f });

    EXPECT_EQ (workspaceRepaints.wholeRepaints, 0);
    EXPECT_FALSE (workspaceRepaints.areas.isEmpty());
    // 500 * 500 / 20 is 12500 pixels, a twentieth of the workspace.
    EXPECT_LT (areaOf (workspaceRepaints.areas), 500 * 500 / 20);
    EXPECT_GT (nearTileRepaints.wholeRepaints, 0);
    EXPECT_TRUE (farTileRepaints.areas.isEmpty());
}

TEST_F (WorkspacePaint, EverythingThatChangesWhenThePointMovesLiesInTheRepaintedArea)
{
    placeTiles();

    struct MoveCase
    {
        const char* name;
        juce::Point<float> from;
        juce::Point<float> to;
        bool spatial;
        bool byDrag;
    };

    const MoveCase cases[] = {
        { "two pixels", { 250.0f, 230.0f }, { 252.0f, 230.0f }, false, false },
        { "far, across a tile", { 100.0f, 120.0f }, { 160.0f, 140.0f }, false, false },
        { "with ears", { 250.0f, 230.0f }, { 254.0f, 233.0f }, true, false },
        { "to the edge", { 30.0f, 30.0f }, { 8.0f, 8.0f }, true, false },
        { "by a handle drag", { 250.0f, 230.0f }, { 262.0f, 221.0f }, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case picks its drawing mode before the "before" snapshot, so only the move itself
        // differs.
        workspace().showSpatial = c.spatial;
        moveListeningPointTo (c.from);
        const auto before = snapshot();
        // The recorder is attached after the "before" snapshot, so that drawing is not counted.
        auto& recorder = RepaintRecorder::attachTo (workspace());

        if (c.byDrag)
        {
            // The last argument is the press position, so the drag runs from the case's start
            // point to its end point.
            workspace().mouseDown (mouseEvent (workspace(), c.from, c.from));
            workspace().mouseDrag (mouseEvent (workspace(), c.to, c.from));
            workspace().mouseUp (mouseEvent (workspace(), c.to, c.from));
        }
        else
        {
            moveListeningPointTo (c.to);
        }

        ASSERT_LT (workspace().distanceCentre.getDistanceFrom (c.to), 0.6f);
        const auto after = snapshot();
        int changedOutside = 0;

        // A pixel counts only when it changed and no recorded rectangle contains it.
        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y) && ! recorder.areas.containsPoint ({ x, y }))
                    ++changedOutside;

        EXPECT_EQ (changedOutside, 0);
        EXPECT_EQ (recorder.wholeRepaints, 0);
        // Removing the image deletes this case's recorder, so the next case attaches a fresh one.
        workspace().setCachedComponentImage (nullptr);
    }
}

TEST_F (WorkspacePaint, BackgroundFollowsTileMovesCoveragesAndSizeLikeAFreshlyOpenedEditor)
{
    struct ChangeCase
    {
        const char* name;
        std::function<void()> change;
        float scale;
    };

    const ChangeCase cases[] = {
        { "nothing", [] {}, 1.0f },
        { "a tile moved",
          [this]
          {
              tile (1).setTopLeftPosition (250, 200);
              workspace().instanceMoved (tile (1));
          },
          1.0f },
        { "a coverage changed",
          [this]
          {
              setValue (slotParameter (EffectType::Delay, 0, "coverage"), 0.2f);
              workspace().updateEffectVolumesBasedOnDistance();
          },
          1.0f },
        { "the size changed", [this] { workspace().setSize (450, 450); }, 1.0f },
        { "a tile moved, at twice the pixel scale",
          [this]
          {
              tile (2).setTopLeftPosition (150, 350);
              workspace().instanceMoved (tile (2));
          },
          2.0f },
        { "a tile removed, at a scale of one and a half", [this] { workspace().deleteEffectInstance (&tile (0)); },
          1.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from the same four tiles, because the end of the loop clears
        // everything.
        placeTiles();
        snapshot (c.scale); // draws and keeps the background as it stands

        c.change();
        // The bounds are kept so the reopened editor can be set to the same size, which matters
        // for the resize case.
        const auto size = workspace().getBounds();
        const auto changed = snapshot (c.scale);

        closeEditor();
        openEditor();
        workspace().setBounds (size);
        const auto fresh = snapshot (c.scale);

        const auto difference = compareImages (changed, fresh);
        EXPECT_EQ (difference.differingPixels, 0);
        EXPECT_EQ (difference.largestChannelDifference, 0);

        // Tiles and processor state are wiped and the editor reopened, so the next case's
        // placeTiles starts from nothing.
        workspace().removeAllEffectInstances();
        processor.resetAll();
        closeEditor();
        openEditor();
    }
}
} // namespace
