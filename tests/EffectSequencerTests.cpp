/*
 * Tests the effect-step sequencer view against a real processor: the fixture sets and reads step
 * parameters through the processor's parameter tree, calls the view's drop, mouse and highlight
 * entry points directly, and checks the parameter values and callbacks that result. Drops are
 * accepted only when the description names an instance in the processor's active slot list, lands
 * on a visible step and, when a source component is given, comes from the view's own window.
 * Changes that the view picks up on its timer are awaited with waitFor. A host test opens the full
 * editor and checks that listeners hear of no parameter change.
 */
#include "TestHelpers.h"
#include "processor/PluginProcessor.h"
#include "ui/EffectSequencerComponent.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
using Processor = AudioPluginAudioProcessor;

// Uses the same point for the event's position and its mouse-down position.
juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    return testing_helpers::makeMouseEvent (target, position, position, mods);
}

/** For checking that something does not happen in a while; what should arrive is waited for. */
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// A step as its pair of integer parameters; operator== and operator<< let EXPECT_EQ compare and
// print vectors of steps.
struct Step
{
    int type = 0, slot = 0;
    bool operator== (const Step& other) const { return type == other.type && slot == other.slot; }
};

std::ostream& operator<< (std::ostream& os, const Step& s)
{
    return os << "(" << s.type << ", " << s.slot << ")";
}
} // namespace

class EffectSequencerTest : public ::testing::Test
{
protected:
    // Each test gets a new view on the fixture's processor; the processor is declared first, so it
    // is built before the view and destroyed after it.
    void SetUp() override { view = std::make_unique<EffectSequencerComponent> (processor); }

    void setReal (const juce::String& id, float realValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        // Converts through the parameter's own range, so the stored normalised value maps back to
        // realValue; setValueNotifyingHost also informs the parameter's listeners.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    int readReal (const juce::String& id)
    {
        auto* parameter = processor.apvts.getParameter (id);
        // The cast truncates, so a denormalised value just under a whole number would read one
        // lower.
        return (int) parameter->convertFrom0to1 (parameter->getValue());
    }

    void setStep (int step, Step value)
    {
        setReal (Processor::getSequencerStepEffectTypeParamID (step), (float) value.type);
        setReal (Processor::getSequencerStepSlotIndexParamID (step), (float) value.slot);
    }

    Step readStep (int step)
    {
        return { readReal (Processor::getSequencerStepEffectTypeParamID (step)),
                 readReal (Processor::getSequencerStepSlotIndexParamID (step)) };
    }

    std::vector<Step> allSteps()
    {
        std::vector<Step> steps;
        for (int i = 0; i < numSequencerSteps; ++i)
            steps.push_back (readStep (i));
        return steps;
    }

    // Adds a slot directly to activeSlots while holding processLock and then slotListLock; the
    // prefix comes from the processor, so the slot's parameter names match those it would create.
    void appendSlot (Processor::EffectType type, int slotIndex, int instanceId)
    {
        Processor::EffectSlot slot;
        slot.type = type;
        slot.slotIndex = slotIndex;
        slot.parameterPrefix = processor.getSlotParameterPrefix (type, slotIndex);
        slot.instanceId = instanceId;

        const juce::ScopedLock processLock (processor.processLock);
        const juce::SpinLock::ScopedLockType listLock (processor.slotListLock);
        processor.activeSlots.push_back (slot);
    }

    // Drops at y 40 with a null source component, which the cases below show is accepted.
    void drop (const juce::String& description, int x) { view->itemDropped ({ description, nullptr, { x, 40 } }); }

    void press (int x, int y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        view->mouseDown (mouseAt (*view, { (float) x, (float) y }, mods));
    }

    Processor processor;
    std::unique_ptr<EffectSequencerComponent> view;
};

TEST_F (EffectSequencerTest, DropWritesTheTypeAndSlotOfATileOfThisProcessorOnly)
{
    appendSlot (Processor::Delay, 1, 7);
    appendSlot (Processor::Reverb, 0, 2);
    appendSlot (Processor::Delay, 2, 8);

    struct Case
    {
        const char* description;
        int x;
        int expectedStep; // -1: nothing may change
        Step expected;
    };

    // Steps are 31 pixels apart from x 0, as the box bounds in a later test show: x 2 * 31 + 10 =
    // 72 lands in step 2, and 16 * 31 = 496 lies past step 15.
    const Case cases[]{
        { "effect_instance:3:7", 2 * 31 + 10, 2, { 3, 1 } },
        { "effect_instance:2:2", 0, 0, { 2, 0 } },
        { "effect_instance:3:8", 5 * 31 + 30, 5, { 3, 2 } },
        { "effect_instance:3:7", 15 * 31 + 4, 15, { 3, 1 } },
        { "effect_instance:3", 31, -1, {} },        // no instance
        { "effect_instance:3:7:1", 31, -1, {} },    // a fourth token
        { "effect:3:7", 31, -1, {} },               // a palette drag
        { "effect_instance:5:7", 31, -1, {} },      // type differs from the instance's slot
        { "effect_instance:3:99", 31, -1, {} },     // a tile without a slot
        { "effect_instance:0:4", 31, -1, {} },      // a "None" tile
        { "effect_instance:14:7", 31, -1, {} },     // no such type
        { "effect_instance:abc:7", 31, -1, {} },    // not a number
        { "effect_instance:3:7", 16 * 31, -1, {} }, // right of the last step
        { "effect_instance:3:7", -3, -1, {} },      // left of the first step
    };

    for (const auto& c : cases)
    {
        // Fills every step with {11, 2} before each case, so any step that no longer holds it was
        // written by the drop.
        for (int i = 0; i < numSequencerSteps; ++i)
            setStep (i, { 11, 2 });

        std::vector<int> assigned;
        // An accepted drop appends step, type and instance ID, three ints; a rejected drop appends
        // none.
        view->onStepAssigned = [&] (int step, int type, int id) {
            assigned.insert (assigned.end(), { step, type, id });
        };

        drop (c.description, c.x);

        SCOPED_TRACE (testing::Message() << c.description << " at x " << c.x);
        auto expected = std::vector<Step> ((size_t) numSequencerSteps, Step{ 11, 2 });
        if (c.expectedStep >= 0)
            expected[(size_t) c.expectedStep] = c.expected;

        EXPECT_EQ (allSteps(), expected);
        EXPECT_EQ (assigned.size(), c.expectedStep >= 0 ? 3u : 0u);
    }
}

TEST_F (EffectSequencerTest, DropBeyondTheVisibleStepsIsIgnored)
{
    appendSlot (Processor::Delay, 0, 1);
    // With 4 steps visible, x 123 = 3 * 31 + 30 is still inside step 3, while x 130 lies where
    // step 4 would be.
    setReal ("stepNumber", 4.0f);
    ASSERT_EQ (view->getNumSteps(), 4);

    drop ("effect_instance:3:1", 130);
    EXPECT_EQ (readStep (4), (Step{ 0, 0 }));

    drop ("effect_instance:3:1", 123);
    // The slot index 0 comes from the active slot appended above, not from the instance ID 1 in
    // the description.
    EXPECT_EQ (readStep (3), (Step{ 3, 0 }));
}

TEST_F (EffectSequencerTest, ClickOnAFilledStepReportsItsSlotAnywhereInItsColumn)
{
    setStep (3, { 4, 2 });
    setStep (0, { 13, 1 });

    struct Case
    {
        int x, y;
        juce::ModifierKeys mods;
        bool reported;
        Step expected;
    };

    const auto left = juce::ModifierKeys::leftButtonModifier;
    const Case cases[]{
        { 3 * 31, 40, left, true, { 4, 2 } },      // left of cell 3, in its column
        { 3 * 31 + 30, 40, left, true, { 4, 2 } }, // right of cell 3
        { 3 * 31 + 10, 95, left, true, { 4, 2 } }, // under the repeat box
        { 2, 10, left, true, { 13, 1 } },
        { 31 + 10, 40, left, false, {} }, // an empty step
        { 3 * 31 + 10, 40, juce::ModifierKeys::rightButtonModifier, false, {} },
        { 16 * 31, 40, left, false, {} },
    };

    for (const auto& c : cases)
    {
        std::vector<Step> reported;
        view->onStepClicked = [&] (int type, int slot) { reported.push_back ({ type, slot }); };

        press (c.x, c.y, c.mods);

        SCOPED_TRACE (testing::Message() << "x " << c.x << ", y " << c.y);
        ASSERT_EQ (reported.size(), c.reported ? 1u : 0u);
        if (c.reported)
        {
            EXPECT_EQ (reported.front(), c.expected);
        }
    }

    view->onStepClicked = nullptr;
    press (3 * 31, 40); // unset callback: nothing to call, nothing breaks
}

TEST_F (EffectSequencerTest, HighlightCoversOnlyVisibleStepsOfTheSlot)
{
    setStep (1, { 3, 1 });
    setStep (2, { 3, 0 });
    setStep (3, { 3, 1 });
    setStep (5, { 2, 1 });
    setStep (10, { 3, 1 });
    // Only steps 0 to 3 stay visible, so steps 5 and 10 cannot be highlighted.
    setReal ("stepNumber", 4.0f);

    view->highlightStepsForSlot (3, 1);
    // Step 2 has the same type but slot 0, so a step is highlighted only when both type and slot
    // match.
    EXPECT_EQ (view->getHighlightedSteps(), (std::set<int>{ 1, 3 }));

    view->highlightStepsForSlot (2, 1);
    EXPECT_TRUE (view->getHighlightedSteps().empty()) << "step 5 is hidden";

    view->highlightStepsForSlot (3, 0);
    view->clearStepHighlight();
    EXPECT_TRUE (view->getHighlightedSteps().empty());
}

TEST_F (EffectSequencerTest, StepCountFollowsTheParameterAndHidesRepeatBoxes)
{
    EXPECT_EQ (view->getNumSteps(), 16);

    // The counts go down, up, to the minimum and back up, so boxes must be hidden and then shown
    // again.
    for (int count : { 4, 16, 1, 9 })
    {
        setReal ("stepNumber", (float) count);
        EXPECT_EQ (view->getNumSteps(), count);

        int visibleBoxes = 0;
        for (auto* child : view->getChildren())
            if (dynamic_cast<NumberBox*> (child) != nullptr && child->isVisible())
                ++visibleBoxes;

        EXPECT_EQ (visibleBoxes, count);
    }

    // The step count never rewrites the steps themselves.
    setStep (12, { 6, 2 });
    setReal ("stepNumber", 3.0f);
    EXPECT_EQ (readStep (12), (Step{ 6, 2 }));
}

TEST_F (EffectSequencerTest, ConstructedViewShowsTheParametersAndLaysOutFixedCells)
{
    setReal ("stepNumber", 5.0f);
    setReal ("noteUnit", 13.0f);
    setReal ("sequentialMoveType", 2.0f);
    setReal (Processor::getSequencerStepSlotRepeatParamID (2), 6.0f);

    // Built after the parameters are set, to show that the view reads them when it is constructed
    // and not only when they change.
    EffectSequencerComponent fresh (processor);
    fresh.setBounds (10, 520, 500, 100);

    EXPECT_EQ (fresh.getNumSteps(), 5);
    std::vector<NumberBox*> boxes;
    std::vector<juce::ComboBox*> combos;
    for (auto* child : fresh.getChildren())
    {
        if (auto* box = dynamic_cast<NumberBox*> (child))
            boxes.push_back (box);
        if (auto* combo = dynamic_cast<juce::ComboBox*> (child))
            combos.push_back (combo);
    }

    // All 16 repeat boxes exist although only 5 steps are shown.
    ASSERT_EQ (boxes.size(), 16u);
    EXPECT_EQ (boxes[2]->getValue(), 6);
    // Box i sits at x 31 * i + 4 with a width of 26 and a height of 25 at y 60, so box 15 starts
    // at 469.
    EXPECT_EQ (boxes[15]->getBounds(), juce::Rectangle<int> (31 * 15 + 4, 60, 26, 25));
    EXPECT_EQ (boxes[0]->getBounds(), juce::Rectangle<int> (4, 60, 26, 25));

    juce::StringArray shown;
    for (auto* combo : combos)
        shown.add (combo->getText());
    EXPECT_TRUE (shown.contains ("5")) << shown.joinIntoString (",");
    EXPECT_TRUE (shown.contains (myNotetUnit[13])) << shown.joinIntoString (",");
    EXPECT_TRUE (shown.contains ("Mirror")) << shown.joinIntoString (",");
    EXPECT_EQ (readReal ("noteUnit"), 13) << "the default selection is never written";
}

TEST_F (EffectSequencerTest, MarksTheStepTheProcessorEntered)
{
    // lastStep is written directly and the view reads it on its frame tick, so the test waits for
    // the mark instead of checking at once.
    processor.lastStep = 5;
    ASSERT_TRUE (testing_helpers::waitFor ([this] { return view->getCurrentStep() == 5; }));

    // Stopped transport: the frame tick keeps the last mark, a change message clears it.
    processor.lastStep = -1;
    pumpMessages (100);
    EXPECT_EQ (view->getCurrentStep(), 5);

    processor.sendChangeMessage();
    EXPECT_TRUE (testing_helpers::waitFor ([this] { return view->getCurrentStep() == -1; }));
}

TEST_F (EffectSequencerTest, DeleteCellEmptiesTheStepFromTheRightClickMenu)
{
    if (! testing_helpers::hasDisplay())
        GTEST_SKIP() << "needs a display for the popup menu";

    setStep (2, { 5, 2 });
    setReal (Processor::getSequencerStepSlotRepeatParamID (2), 4.0f);
    view->setBounds (100, 100, 500, 100);
    view->addToDesktop (0);
    view->setVisible (true);

    const auto rightClick = juce::ModifierKeys::rightButtonModifier;
    // A right-button release over step 2 (x 72) opens the cell menu, which is then found on the
    // desktop by its component name.
    view->mouseUp (mouseAt (*view, { 2 * 31 + 10.0f, 40.0f }, rightClick));

    juce::Component* menu = nullptr;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
    {
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "menu")
            menu = c;
    }

    ASSERT_NE (menu, nullptr);
    // The menu is driven by key presses sent straight to its component.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (testing_helpers::waitFor ([&] { return readStep (2) == Step{ 0, 2 }; })) << "only the type is emptied";
    EXPECT_EQ (readReal (Processor::getSequencerStepSlotRepeatParamID (2)), 4);
    view->removeFromDesktop();
}

TEST_F (EffectSequencerTest, DropFromAnotherWindowIsIgnored)
{
    appendSlot (Processor::Delay, 1, 7);

    // The view and tileHere share window as their parent; tileElsewhere has no parent, so it is
    // outside the view's hierarchy.
    juce::Component window, tileHere, tileElsewhere;
    window.addChildComponent (*view);
    window.addChildComponent (tileHere);

    view->itemDropped ({ "effect_instance:3:7", &tileElsewhere, { 40, 40 } });
    EXPECT_EQ (readStep (1), (Step{ 0, 0 })) << "a tile of another editor with the same instance ID";

    view->itemDropped ({ "effect_instance:3:7", &tileHere, { 40, 40 } });
    EXPECT_EQ (readStep (1), (Step{ 3, 1 }));

    // The fixture's view outlives this local window, so it is detached before the window is
    // destroyed.
    window.removeChildComponent (view.get());
}

TEST (EffectSequencerHost, OpeningTheEditorTellsTheHostOfNoParameterChange)
{
    // A host learns of edits through these calls: it may mark the project changed or, in
    // automation write mode, record them. Opening the window is no edit.
    struct ChangeCounter final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            changed.add (index);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::Array<int> changed;
    };

    Processor processor;
    // Gives each step a repeat value from 1 to 8 before the listener is added, so these writes are
    // not counted and the last loop can show the editor left them unchanged.
    for (int step = 0; step < numSequencerSteps; ++step)
    {
        auto* repeat = processor.apvts.getParameter (Processor::getSequencerStepSlotRepeatParamID (step));
        repeat->setValueNotifyingHost (repeat->convertTo0to1 ((float) (1 + step % 8)));
    }

    ChangeCounter counter;
    processor.addListener (&counter);
    {
        // The editor is destroyed at the end of this block, before the listener is removed, so any
        // change made while it closes is counted as well.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto& workspace = dynamic_cast<AudioPluginAudioProcessorEditor&> (*editor).getWorkspace();

        // Past the editor's delayed first rebuild, which lays the workspace out, and a few of the
        // views' frame ticks after it.
        EXPECT_TRUE (testing_helpers::waitForThenRun ([&] { return workspace.getWidth() > 0; }, 200));
    }
    processor.removeListener (&counter);

    juce::StringArray names;
    for (auto index : counter.changed)
        names.add (processor.getParameters()[index]->getName (64));
    EXPECT_TRUE (counter.changed.isEmpty()) << names.joinIntoString (", ").toStdString();

    for (int step = 0; step < numSequencerSteps; ++step)
        EXPECT_EQ ((int) processor.apvts.getRawParameterValue (Processor::getSequencerStepSlotRepeatParamID (step))
                       ->load(),
                   1 + step % 8);
}
