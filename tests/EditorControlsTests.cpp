/*
 * Drives the plugin editor the way a user or host would, then checks what it shows. The tests
 * cover layout at three window sizes, how the movement choice and 2D pan dim controls, how step
 * clicks select tiles and frame steps, and how Reset reacts to clicks and to host edges.
 * EditorPresets adds the save, load and delete dialogs, run against a fresh temporary presets
 * folder. The helpers find controls among the editor's direct children by type and by visible
 * text, so renaming a label or button breaks the lookup. Host changes go through setValue, and
 * posted work is flushed with pump, waitFor or deliverPostedMessages before anything is checked.
 */
#include "EditorTestFixture.h"

#include <thread>

namespace
{
// Only direct children are searched, in child order; deeper components are not found.
template <typename Type> std::vector<Type*> childrenOfType (juce::Component& parent)
{
    std::vector<Type*> found;
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*> (child))
            found.push_back (typed);
    return found;
}

// Throws instead of returning null, so a missing control fails the test with its text rather than
// crashing.
juce::Label& labelWithText (juce::Component& parent, const juce::String& text)
{
    for (auto* label : childrenOfType<juce::Label> (parent))
        if (label->getText() == text)
            return *label;

    throw std::runtime_error ("no label " + text.toStdString());
}

juce::TextButton& buttonWithText (juce::Component& parent, const juce::String& text)
{
    for (auto* button : childrenOfType<juce::TextButton> (parent))
        if (button->getButtonText() == text)
            return *button;

    throw std::runtime_error ("no button " + text.toStdString());
}

// The preset box is recognised by its empty-selection text and the movement box by its first item,
// since neither has another distinguishing mark here.
juce::ComboBox& presetBox (juce::Component& parent)
{
    for (auto* combo : childrenOfType<juce::ComboBox> (parent))
        if (combo->getTextWhenNothingSelected() == "Select Preset")
            return *combo;

    throw std::runtime_error ("no preset box");
}

juce::ComboBox& movementBox (juce::Component& parent)
{
    for (auto* combo : childrenOfType<juce::ComboBox> (parent))
        if (combo->getItemText (0) == "Manual")
            return *combo;

    throw std::runtime_error ("no movement box");
}

/** The knobs in creation order: the four sinusoid knobs, then Dry Leak. */
std::vector<ParameterSlider*> knobs (juce::Component& editor)
{
    return childrenOfType<ParameterSlider> (editor);
}

juce::Rectangle<int> rect (int x, int y, int w, int h)
{
    return {x, y, w, h};
}
} // namespace

class EditorControls : public EditorFixture
{
protected:
    // Returns the parameter panel when one is shown, otherwise the placeholder; the layout test
    // reads whichever fills the parameter area.
    juce::Component& panelOrPlaceholder()
    {
        if (auto* panel = editor->getParameterPanel())
            return *panel;
        return *editor->getPlaceholder();
    }

    void pressStep (int step)
    {
        auto& view = editor->getSequencerView();
        // Steps are clicked 31 pixels apart at y = 40; for example, step 2 is pressed at (72, 40)
        // in sequencer coordinates.
        const juce::Point<float> at ((float)(31 * step + 10), 40.0f);
        view.mouseDown (mouseEvent (view, at, at));
    }

    void setStep (int step, int type, int slot)
    {
        setValue (AudioPluginAudioProcessor::getSequencerStepEffectTypeParamID (step), (float)type);
        setValue (AudioPluginAudioProcessor::getSequencerStepSlotIndexParamID (step), (float)slot);
    }

    /** Turns "reset" on as a host would, then places one tile: a state saved now holds both. */
    void placeATileWithResetHeldOn()
    {
        setValue ("reset", 1.0f);
        // The rising edge resets through a posted update, which would take away a tile dropped before it.
        ASSERT_TRUE (testing_helpers::deliverPostedMessages());
        // The reset has already been delivered, so this tile survives: the state now holds reset
        // on with one tile placed.
        drop ("effect:3", {100, 100});
    }
};

TEST_F (EditorControls, LayoutFollowsTheWindowSize)
{
    struct Expected
    {
        int size;
        juce::Rectangle<int> sequencer, parameterArea, sinusoidLabel, firstKnob, lastSinusoidKnob, moveParams,
            movementCombo, smoothnessLabel, smoothness, pan, dryLeak, presetsLabel, presets, save, remove, openFolder,
            reset;
    };

    // Only some boxes move with size. As the window goes 760, 740, 720, knob height goes 110, 90,
    // 70 and parameter-area width goes 230, 210, 190, while the sequencer stays at the same place.
    const Expected table[]{
        {760, rect (10, 520, 500, 100), rect (520, 324, 230, 296), rect (10, 625, 330, 20), rect (13, 645, 76, 110),
         rect (259, 645, 76, 110), rect (340, 625, 145, 28), rect (350, 658, 125, 28), rect (340, 686, 145, 28),
         rect (345, 714, 145, 28), rect (485, 638, 80, 30), rect (485, 671, 80, 84), rect (584, 632, 167, 14),
         rect (582, 650, 171, 26), rect (584, 680, 78, 26), rect (666, 680, 78, 26), rect (584, 710, 78, 26),
         rect (666, 710, 78, 26)},
        {740, rect (10, 520, 500, 100), rect (520, 324, 210, 296), rect (10, 625, 330, 20), rect (13, 645, 76, 90),
         rect (259, 645, 76, 90), rect (340, 625, 145, 24), rect (350, 654, 125, 24), rect (340, 678, 145, 24),
         rect (345, 702, 145, 24), rect (485, 638, 80, 22), rect (485, 663, 80, 72), rect (584, 632, 147, 14),
         rect (582, 650, 151, 21), rect (584, 675, 68, 21), rect (656, 675, 68, 21), rect (584, 700, 68, 21),
         rect (656, 700, 68, 21)},
        {720, rect (10, 520, 500, 100), rect (520, 324, 190, 296), rect (10, 625, 330, 20), rect (13, 645, 76, 70),
         rect (259, 645, 76, 70), rect (340, 625, 145, 20), rect (350, 650, 125, 20), rect (340, 670, 145, 20),
         rect (345, 690, 145, 20), rect (485, 638, 80, 14), rect (485, 655, 80, 60), rect (584, 632, 127, 14),
         rect (582, 650, 131, 16), rect (584, 670, 58, 16), rect (646, 670, 58, 16), rect (584, 690, 58, 16),
         rect (646, 690, 58, 16)},
    };

    for (const auto& e : table)
    {
        // The window is square, so one number sets both width and height.
        editor->setSize (e.size, e.size);
        SCOPED_TRACE (testing::Message() << "size " << e.size);

        const auto allKnobs = knobs (*editor);
        ASSERT_EQ (allKnobs.size(), 5u);
        // The first direct juce::Slider child is taken as the smoothness slider.
        auto& smoothness = *childrenOfType<juce::Slider> (*editor).front();

        EXPECT_EQ (editor->getSequencerView().getBounds(), e.sequencer);
        EXPECT_EQ (panelOrPlaceholder().getBounds(), e.parameterArea);
        EXPECT_EQ (labelWithText (*editor, "Sinusoidal").getBounds(), e.sinusoidLabel);
        EXPECT_EQ (allKnobs[0]->getBounds(), e.firstKnob);
        EXPECT_EQ (allKnobs[3]->getBounds(), e.lastSinusoidKnob);
        EXPECT_EQ (labelWithText (*editor, "Move Params").getBounds(), e.moveParams);
        EXPECT_EQ (movementBox (*editor).getBounds(), e.movementCombo);
        EXPECT_EQ (labelWithText (*editor, "Movement Smoothness:").getBounds(), e.smoothnessLabel);
        EXPECT_EQ (smoothness.getBounds(), e.smoothness);
        EXPECT_EQ (buttonWithText (*editor, "2D Pan").getBounds(), e.pan);
        EXPECT_EQ (allKnobs[4]->getBounds(), e.dryLeak);
        EXPECT_EQ (labelWithText (*editor, "Presets").getBounds(), e.presetsLabel);
        EXPECT_EQ (presetBox (*editor).getBounds(), e.presets);
        EXPECT_EQ (buttonWithText (*editor, "Save").getBounds(), e.save);
        EXPECT_EQ (buttonWithText (*editor, "Delete").getBounds(), e.remove);
        EXPECT_EQ (buttonWithText (*editor, "Open Folder").getBounds(), e.openFolder);
        EXPECT_EQ (buttonWithText (*editor, "Reset").getBounds(), e.reset);
    }
}

TEST_F (EditorControls, MovementChoiceDimsWhatItDoesNotUse)
{
    struct Case
    {
        int movementIndex;
        bool sequencerUsed, sinusoidUsed;
    };

    // Index 1 uses the sequencer, index 2 the four sinusoid knobs, and 0 and 3 neither. A control
    // not in use is disabled and drawn at alpha 0.3.
    for (const auto& c : {Case{1, true, false}, Case{2, false, true}, Case{0, false, false}, Case{3, false, false}})
    {
        setValue ("movementType", (float)c.movementIndex); // as the host would; the box follows
        SCOPED_TRACE (testing::Message() << "movement " << c.movementIndex);

        // Combo box ids here are the movement index plus one.
        EXPECT_EQ (movementBox (*editor).getSelectedId(), c.movementIndex + 1);

        auto& sequencer = editor->getSequencerView();
        EXPECT_EQ (sequencer.isEnabled(), c.sequencerUsed);
        EXPECT_NEAR (sequencer.getAlpha(), c.sequencerUsed ? 1.0f : 0.3f, 0.01);

        const auto allKnobs = knobs (*editor);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ (allKnobs[i]->isEnabled(), c.sinusoidUsed);
            EXPECT_NEAR (allKnobs[i]->getAlpha(), c.sinusoidUsed ? 1.0f : 0.3f, 0.01);
        }

        auto& title = labelWithText (*editor, "Sinusoidal");
        EXPECT_TRUE (title.isEnabled()) << "the title is only dimmed";
        EXPECT_NEAR (title.getAlpha(), c.sinusoidUsed ? 1.0f : 0.3f, 0.01);

        EXPECT_TRUE (allKnobs[4]->isEnabled()) << "Dry Leak serves every movement";
        EXPECT_NEAR (allKnobs[4]->getAlpha(), 1.0f, 0.01);
    }
}

TEST_F (EditorControls, StepClickSelectsTheTileAndFramesOnlyItsSteps)
{
    // The two type-3 tiles take slots 0 and 1, and the type-5 tile is the only one of its type.
    drop ("effect:3", {100, 100});
    drop ("effect:3", {300, 300});
    drop ("effect:5", {200, 400});
    ASSERT_EQ (workspace().effectInstances.size(), 3u);
    auto* delayA = workspace().effectInstances[0].get();
    auto* delayB = workspace().effectInstances[1].get();
    ASSERT_EQ (delayA->slotIndex, 0);
    ASSERT_EQ (delayB->slotIndex, 1);

    // Steps 0, 2 and 5 belong to delayA, step 1 to delayB and step 3 to the type-5 tile. With
    // stepNumber at 4, step 5 is not framed.
    setStep (0, 3, 0);
    setStep (1, 3, 1);
    setStep (2, 3, 0);
    setStep (3, 5, 0);
    setStep (5, 3, 0);
    setValue ("stepNumber", 4.0f);

    pressStep (2);
    EXPECT_EQ (workspace().selectedInstance, delayA);
    EXPECT_TRUE (delayA->isSelected);
    EXPECT_EQ (workspace().stepSelectedInstance, delayA);
    ASSERT_NE (editor->getParameterPanel(), nullptr);
    EXPECT_EQ (editor->getPlaceholder(), nullptr);
    EXPECT_EQ (editor->getSequencerView().getHighlightedSteps(), (std::set<int>{0, 2})) << "step 5 is hidden";
    // The palette follows the selection to type 3.
    EXPECT_EQ (editor->getPalette().selectedIndex, 3);

    pressStep (1);
    EXPECT_EQ (workspace().selectedInstance, delayB);
    EXPECT_FALSE (delayA->isSelected);
    EXPECT_TRUE (delayB->isSelected);
    EXPECT_EQ (editor->getSequencerView().getHighlightedSteps(), (std::set<int>{1}));

    // A click on the empty workspace shows the placeholder and drops the frames.
    workspace().selectInstance (nullptr);
    EXPECT_EQ (editor->getParameterPanel(), nullptr);
    EXPECT_NE (editor->getPlaceholder(), nullptr);
    EXPECT_TRUE (editor->getSequencerView().getHighlightedSteps().empty());
}

TEST_F (EditorControls, SelectingATileWithoutASlotClaimsNothing)
{
    for (int i = 0; i < 3; ++i)
        drop ("effect:2", {60 + 80 * i, 60});

    // Every Reverb slot is taken; a fourth tile cannot be dropped, so one is made slotless by
    // marking the slots used behind the workspace's back and dropping again.
    workspace().deleteEffectInstance (workspace().effectInstances.back().get());
    // slotInUse is indexed (type − 1) × numSlotsPerType + slot. Marking Reverb's slot 2 here
    // leaves the workspace room for a third tile but gives the processor no free slot to hand out.
    processor.slotInUse[(size_t)((AudioPluginAudioProcessor::Reverb - 1) * numSlotsPerType + 2)] = true;
    drop ("effect:2", {300, 300});
    auto* slotless = workspace().effectInstances.back().get();
    ASSERT_EQ (slotless->slotIndex, -1);

    const auto listBefore = slotList().size();
    // These snapshots prove that selecting the slotless tile neither adds a slot entry nor flips
    // any in-use flag.
    const auto inUseBefore = processor.slotInUse;

    workspace().selectInstance (slotless);

    EXPECT_EQ (slotless->slotIndex, -1);
    EXPECT_EQ (slotList().size(), listBefore);
    EXPECT_EQ (processor.slotInUse, inUseBefore);
    EXPECT_NE (editor->getParameterPanel(), nullptr) << "shown, bound to nothing";
}

TEST_F (EditorControls, TwoDPanDimsThePanKnobOfTheShownPanel)
{
    drop ("effect:1", {100, 100});
    auto* tile = workspace().effectInstances.front().get();

    for (bool on : {true, false, true})
    {
        setValue ("spatialPanning", on ? 1.0f : 0.0f);
        workspace().selectInstance (tile); // a new panel each time

        // The pan knob is taken as the panel's last slider; it is disabled and dimmed exactly when
        // spatial panning is on.
        auto& pan = *editor->getParameterPanel()->sliders.back();
        EXPECT_EQ (pan.isEnabled(), !on);
        EXPECT_NEAR (pan.getAlpha(), on ? 0.3f : 1.0f, 0.01);
        EXPECT_EQ (workspace().showSpatial, on);
    }

    // A host change reaches the panel that is already shown.
    setValue ("spatialPanning", 0.0f);
    // No new selection happens here, so the panel already shown must follow the host change by
    // itself.
    EXPECT_TRUE (editor->getParameterPanel()->sliders.back()->isEnabled());
    EXPECT_FALSE (workspace().showSpatial);
}

TEST_F (EditorControls, PaletteClickLeavesTheAreaEmptyButTheSelection)
{
    drop ("effect:4", {100, 100});
    auto* tile = workspace().effectInstances.front().get();
    workspace().selectInstance (tile);
    ASSERT_NE (editor->getParameterPanel(), nullptr);

    // After a palette pick, neither panel nor placeholder is shown, yet the tile stays selected.
    editor->getPalette().onEffectSelected (6);

    EXPECT_EQ (editor->getParameterPanel(), nullptr);
    EXPECT_EQ (editor->getPlaceholder(), nullptr);
    EXPECT_EQ (workspace().selectedInstance, tile);
    EXPECT_TRUE (tile->isSelected);
}

TEST_F (EditorControls, ResetRunsOnClicksAndOnRisingEdgesOnly)
{
    auto& resetButton = buttonWithText (*editor, "Reset");

    const auto placeTile = [this]
    {
        drop ("effect:3", {100, 100});
        workspace().selectInstance (workspace().effectInstances.back().get());
    };

    placeTile();
    resetButton.triggerClick();
    // The reset runs through posted work, so the test waits for the tiles to go instead of
    // checking at once.
    ASSERT_TRUE (testing_helpers::waitFor ([this] { return workspace().effectInstances.empty(); }));
    EXPECT_TRUE (slotList().empty());
    EXPECT_NE (editor->getPlaceholder(), nullptr);
    EXPECT_EQ (value ("reset"), 0.0f) << "a click writes nothing while reset is off";

    placeTile();
    setValue ("reset", 1.0f); // rising edge from the host
    // reset is still 0 after the click, so writing 1 is a rising edge, which must clear the tile.
    EXPECT_TRUE (testing_helpers::waitFor ([this] { return workspace().effectInstances.empty(); }));

    placeTile();
    // reset was 1, so writing 0 is a falling edge. After 20 pumps the new tile and its slot must
    // still be there.
    setValue ("reset", 0.0f); // falling edge
    pump (20);
    EXPECT_EQ (workspace().effectInstances.size(), 1u);
    EXPECT_EQ (slotList().size(), 1u);
}

TEST_F (EditorControls, TilesDroppedAfterAResetGoOnNumberingFromWhereTheyWere)
{
    auto& resetButton = buttonWithText (*editor, "Reset");
    const auto dropTile = [this] (int x)
    {
        drop ("effect:2", {x, 100});
        // The return value is the new tile's instanceId.
        return workspace().effectInstances.back()->instanceId;
    };

    for (int x : {60, 160, 260})
        dropTile (x);

    resetButton.triggerClick();
    ASSERT_TRUE (testing_helpers::waitFor ([this] { return workspace().effectInstances.empty(); }));
    // The three earlier tiles held ids up to 3, and the click leaves the counter where it was, so
    // the next tile is 4.
    EXPECT_EQ (dropTile (60), 4) << "a click on Reset";

    // The click wrote nothing, so reset is still 0 and writing 1 is a rising edge.
    setValue ("reset", 1.0f); // a Reset from the host
    ASSERT_TRUE (testing_helpers::waitFor ([this] { return workspace().effectInstances.empty(); }));
    EXPECT_EQ (dropTile (60), 5) << "a Reset from the host";
    EXPECT_EQ (slotList().size(), 1u);
}

//==============================================================================
class EditorPresets : public EditorControls
{
protected:
    void SetUp() override
    {
        // The skip comes before the base SetUp, so no editor is built when there is no display.
        if (!testing_helpers::hasDisplay())
            GTEST_SKIP() << "dialogs need a display";

        EditorControls::SetUp();
        // A random hex suffix gives each run its own folder, so leftover files from other runs
        // cannot appear in the list.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("gyrafield-presets-" + juce::String::toHexString (juce::Random().nextInt64()));
        ASSERT_TRUE (folder.createDirectory());
        processor.setCustomPresetsFolder (folder.getFullPathName());
        // The box is refilled once the processor points at the empty folder, so every test starts
        // with nothing listed.
        editor->updatePresetComboBox();
    }

    void TearDown() override
    {
        // Any dialog still up is cancelled and its handler given 20 pumps to run before the folder
        // it might touch is deleted.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump (20);
        folder.deleteRecursively();
    }

    static juce::AlertWindow* modalAlert()
    {
        // Returns null when nothing is modal or when the modal component is not an AlertWindow.
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    /** Answers a dialog with the given button result and waits for its handler, which runs
        through the message loop: the dialog is deleted once it has run. */
    static void answer (juce::AlertWindow* alert, int result)
    {
        ASSERT_NE (alert, nullptr);
        // The SafePointer turns null when the dialog is deleted, which tells the wait below that
        // the handler has run.
        const juce::Component::SafePointer<juce::AlertWindow> answered (alert);
        alert->exitModalState (result);
        ASSERT_TRUE (testing_helpers::waitFor ([&answered] { return answered == nullptr; })) << "the dialog stayed";
    }

    /** Answers the dialog that is up. */
    static void answer (int result) { answer (modalAlert(), result); }

    juce::StringArray listed()
    {
        juce::StringArray names;
        auto& box = presetBox (*editor);
        for (int i = 0; i < box.getNumItems(); ++i)
            names.add (box.getItemText (i));
        return names;
    }

    // A synchronous notification makes the load or failure happen before choose returns, so the
    // test can check values straight after.
    void choose (int itemId) { presetBox (*editor).setSelectedId (itemId, juce::sendNotificationSync); }

    juce::File folder;
};

TEST_F (EditorPresets, SavedPresetIsListedLoadedAndDeleted)
{
    setValue ("dryLeakage", 0.7f);
    setValue ("movementType", 2.0f);

    editor->showSavePresetDialog();
    ASSERT_NE (modalAlert(), nullptr);
    EXPECT_EQ (modalAlert()->getName(), "Save Preset");
    modalAlert()->getTextEditor ("presetName")->setText ("My preset");
    // The name "My preset" is stored and listed as My_preset.
    answer (1);

    EXPECT_EQ (listed(), juce::StringArray ("My_preset"));
    EXPECT_TRUE (folder.getChildFile ("My_preset.json").existsAsFile());
    // Item ids start at 1, so 0 means nothing is selected.
    EXPECT_EQ (presetBox (*editor).getSelectedId(), 0) << "listed, not selected";

    setValue ("dryLeakage", 0.1f);
    setValue ("movementType", 0.0f);
    choose (1);
    EXPECT_NEAR (value ("dryLeakage"), 0.7f, 1.0e-4f);
    EXPECT_EQ (value ("movementType"), 2.0f);
    EXPECT_EQ (presetBox (*editor).getText(), "My_preset");

    // Escape keeps the file; "Delete" removes it and empties the selection.
    editor->showDeleteConfirmationDialog();
    // Result 0 plays the part of Escape and must keep the file.
    answer (0);
    EXPECT_TRUE (folder.getChildFile ("My_preset.json").existsAsFile());

    editor->showDeleteConfirmationDialog();
    EXPECT_EQ (modalAlert()->getName(), "Delete Preset");
    answer (1);
    EXPECT_FALSE (folder.getChildFile ("My_preset.json").existsAsFile());
    EXPECT_TRUE (listed().isEmpty());
    EXPECT_EQ (presetBox (*editor).getSelectedId(), 0);
}

TEST_F (EditorPresets, EmptyNamesAndMissingSelectionsDoNothing)
{
    editor->showSavePresetDialog();
    answer (1); // empty name
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);

    editor->showDeleteConfirmationDialog();
    ASSERT_NE (modalAlert(), nullptr);
    EXPECT_EQ (modalAlert()->getName(), "No Preset Selected");
    answer (0);
}

TEST_F (EditorPresets, LoadAndDeleteActOnExactlyTheListedFile)
{
    setValue ("dryLeakage", 0.9f);
    ASSERT_TRUE (processor.savePreset ("Other"));
    // Two files now differ only by a space versus an underscore: "Bass Lead.json" holds the 0.9
    // state and "Bass_Lead.json" the 0.2 state.
    ASSERT_TRUE (folder.getChildFile ("Other.json").moveFileTo (folder.getChildFile ("Bass Lead.json")));
    setValue ("dryLeakage", 0.2f);
    ASSERT_TRUE (processor.savePreset ("Bass_Lead"));
    // A directory named like a preset must not be listed; the list check below expects just the
    // two files.
    folder.getChildFile ("sub.json").createDirectory();

    editor->updatePresetComboBox();
    ASSERT_EQ (listed(), juce::StringArray ("Bass Lead", "Bass_Lead"));

    setValue ("dryLeakage", 0.5f);
    choose (1);
    // Choosing item 1 must not load Bass_Lead.json's 0.2, and the test expects dryLeakage to stay
    // at 0.5.
    EXPECT_NEAR (value ("dryLeakage"), 0.5f, 1.0e-4f) << "a hand-named file is not mistaken for its cleaned twin";

    choose (2);
    EXPECT_NEAR (value ("dryLeakage"), 0.2f, 1.0e-4f);

    choose (1);
    editor->showDeleteConfirmationDialog();
    answer (1);
    // Deleting item 1 removes only the file with the space, leaving its underscore twin.
    EXPECT_FALSE (folder.getChildFile ("Bass Lead.json").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Bass_Lead.json").existsAsFile());
}

TEST_F (EditorPresets, AnUnreadablePresetChangesNothingAndSaysSo)
{
    setValue ("dryLeakage", 0.3f);
    drop ("effect:3", { 100, 100 });
    // The file stops partway through its JSON, so it cannot be parsed.
    ASSERT_TRUE (folder.getChildFile ("Broken.json").replaceWithText ("{\"effectSlots\": ["));
    editor->updatePresetComboBox();
    ASSERT_EQ (listed(), juce::StringArray ("Broken"));

    choose (1);

    ASSERT_NE (modalAlert(), nullptr);
    EXPECT_EQ (modalAlert()->getName(), "Preset Not Loaded");
    EXPECT_EQ (modalAlert()->getDescription(), "Preset Not Loaded. The preset 'Broken' could not be read.");
    // A failed load must leave the parameters, the slot list and the tiles exactly as they were.
    EXPECT_NEAR (value ("dryLeakage"), 0.3f, 1.0e-4f);
    EXPECT_EQ (slotList().size(), 1u);
    EXPECT_EQ (workspace().effectInstances.size(), 1u);
    answer (0);
}

TEST_F (EditorPresets, AnswersAfterTheEditorClosedChangeNothing)
{
    ASSERT_TRUE (processor.savePreset ("Keep"));
    editor->updatePresetComboBox();
    choose (1);

    editor->showDeleteConfirmationDialog();
    auto* alert = modalAlert();
    ASSERT_NE (alert, nullptr);

    closeEditor();
    // The dialog outlives the editor, and answering "Delete" now must not remove the file.
    answer (alert, 1);

    EXPECT_TRUE (folder.getChildFile ("Keep.json").existsAsFile());
}

TEST_F (EditorPresets, ValuesAPresetAppliesNeverTriggerAReset)
{
    // A preset saved while the host held "reset" on, with one slot placed.
    placeATileWithResetHeldOn();
    ASSERT_TRUE (processor.savePreset ("Held"));
    // Turning reset off before loading means a preset that writes reset = 1 would be a rising
    // edge.
    setValue ("reset", 0.0f);
    ASSERT_EQ (slotList().size(), 1u);

    editor->updatePresetComboBox();
    choose (1);
    // Any reset the load posted gets 30 pumps to happen before the slot count is checked.
    pump (30);

    EXPECT_EQ (slotList().size(), 1u) << "the loaded slot stays";
    EXPECT_EQ (workspace().effectInstances.size(), 1u);
}

TEST_F (EditorControls, RestoringAStateThatHoldsResetOnDoesNotReset)
{
    // A project saved while the host held "reset" on, with one slot placed.
    placeATileWithResetHeldOn();
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // Turning reset off first makes the restored reset = 1 a rising edge.
    setValue ("reset", 0.0f);

    for (bool fromAnotherThread : {false, true})
    {
        if (fromAnotherThread)
        {
            std::thread hostThread ([&] { processor.setStateInformation (state.getData(), (int)state.getSize()); });
            hostThread.join();
        }
        else
        {
            processor.setStateInformation (state.getData(), (int)state.getSize());
        }

        // Restoring from another thread may post its work to the message thread, so the loop is
        // pumped before counting slots.
        pump (100);
        SCOPED_TRACE (fromAnotherThread ? "restored on another thread" : "restored on the message thread");
        EXPECT_EQ (slotList().size(), 1u);
        // reset is set back to 0 so the second pass also starts from off.
        setValue ("reset", 0.0f);
    }
}
