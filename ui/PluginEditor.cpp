/*
 * Builds the plug-in window and keeps its controls tied to the processor. Knobs, combos and toggle
 * buttons go through parameter attachments, while tile, slot and preset actions are forwarded as
 * processor calls. The workspace reports tile selection and removal through callbacks; these swap
 * the parameter panel for the placeholder, mark the palette and frame sequencer steps. Preset
 * files are held in a vector whose order matches the combo's item IDs. The asynchronous dialogs
 * and the folder chooser act only while a SafePointer to the editor is still set.
 */
#include "PluginEditor.h"

#include "PanelStyle.h"

const juce::Rectangle<int> AudioPluginAudioProcessorEditor::workspaceBounds{10, 10, 500, 500};

namespace
{
// Fades a control to 30% opacity. Unless alsoDisable is false it also disables the control, so it
// ignores input; undimming restores full opacity and re-enables it.
void setDimmed (juce::Component& component, bool dimmed, bool alsoDisable = true)
{
    if (alsoDisable)
        component.setEnabled (!dimmed);

    component.setAlpha (dimmed ? 0.3f : 1.0f);
}

// Gives a group heading yellow 20-pixel text while keeping the label's other font settings.
void styleGroupTitle (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colours::yellow);
    label.setFont (label.getFont().withHeight (20.0f));
}

/** An asynchronous question box that belongs to no component, so that it may outlive the editor. */
std::unique_ptr<juce::AlertWindow> makeQuestionWindow (const juce::String& title, const juce::String& message,
                                                       juce::MessageBoxIconType icon)
{
    auto window = std::make_unique<juce::AlertWindow> (title, message, icon, nullptr);
    window->setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff555555));
    window->setColour (juce::AlertWindow::textColourId, juce::Colours::white);
    window->setColour (juce::AlertWindow::outlineColourId, juce::Colour (0xff00d4ff));
    return window;
}

/** Runs the window modally; the callback owns it and acts only while the editor still exists. */
template <typename Handler>
void runQuestion (std::unique_ptr<juce::AlertWindow> window, juce::Component::SafePointer<juce::Component> editor,
                  Handler handler)
{
    // The raw pointer is taken before the unique_ptr moves into the callback, which becomes the
    // only owner. A shared_ptr is used so the lambda stays copyable. The last argument is false,
    // so the window is not deleted on dismissal and lives as long as the callback object.
    auto* windowPtr = window.get();
    windowPtr->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [owned = std::shared_ptr<juce::AlertWindow> (std::move (window)), editor, handler] (int result)
            {
                // If the editor is already gone, the dismissal still frees the window but calls no
                // handler.
                if (editor != nullptr)
                    handler (result, *owned);
            }),
        false);
}
} // namespace

AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& p)
    : AudioProcessorEditor (&p), processorRef (p)
{
    // setSize runs before displayArea exists, so this first resize returns at resized's guard.
    setSize (defaultSize, defaultSize);
    setResizable (true, true);
    setResizeLimits (minimumSize, minimumSize, defaultSize, defaultSize);

    // Keeps width equal to height while the user drags, within the 720 to 760 limits above.
    if (auto* sizeConstrainer = getConstrainer())
        sizeConstrainer->setFixedAspectRatio (1.0);

    displayArea = std::make_unique<BlackDisplayArea> (processorRef.apvts);
    addAndMakeVisible (*displayArea);
    addAndMakeVisible (effectIndicator);

    smoothnessSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    smoothnessSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 20);
    smoothnessSlider.setLookAndFeel (&horizontalSliderLookAndFeel);
    addAndMakeVisible (smoothnessSlider);
    smoothnessLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffa500));
    smoothnessLabel.setText ("Movement Smoothness:", juce::dontSendNotification);
    addAndMakeVisible (smoothnessLabel);
    smoothnessAttachment =
        std::make_unique<SliderAttachment> (processorRef.apvts, "autoMoveSmoothness", smoothnessSlider);

    // Picking a palette type drops any open panel without bringing back the placeholder.
    effectIndicator.onEffectSelected = [this] (int) { removeParameterPanel(); };
    displayArea->onInstanceSelected = [this] (EffectInstance* tile) { showInstanceParameters (tile); };
    // Frees the tile's slot in the processor, then repaints the sequencer view.
    displayArea->onEffectRemoved = [this] (int type, int slot)
    {
        processorRef.removeEffectSlot (static_cast<AudioPluginAudioProcessor::EffectType> (type), slot);
        sequencerView->repaint();
    };

    // The first rebuild waits until the host has settled the window's size; a preset loaded in
    // the meantime does it instead.
    juce::Timer::callAfterDelay (50,
                                 [safeThis = juce::Component::SafePointer<AudioPluginAudioProcessorEditor> (this)]
                                 {
                                     if (safeThis != nullptr && !safeThis->workspaceRestored)
                                         safeThis->restoreWorkspace();
                                 });

    // The callbacks above use sequencerView only when they run, which is after this point.
    sequencerView = std::make_unique<EffectSequencerComponent> (processorRef);
    addAndMakeVisible (*sequencerView);
    sequencerView->onStepAssigned = [] (int, int, int) {};
    sequencerView->onStepClicked = [this] (int type, int slot) { selectTileOfStep (type, slot); };

    placeholder = std::make_unique<ParameterPlaceholder>();
    addAndMakeVisible (*placeholder);

    // Both run after sequencerView exists, because updateMovementTypeComponentStates dims it
    // directly.
    setUpMovementControls();
    setUpPresetControls();
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    // Tiles go first, while the rest of the editor still exists.
    if (displayArea != nullptr)
        displayArea->removeAllEffectInstances();

    paramPanel.reset();
    setLookAndFeel (nullptr);
    // Undoes the two registrations made in setUpPresetControls.
    processorRef.removeChangeListener (this);
    processorRef.removePresetListener (this);
}

void AudioPluginAudioProcessorEditor::setUpMovementControls()
{
    // Each knob is created, attached to its parameter ID and shown; the editor owns it through the
    // returned unique_ptr.
    auto makeKnob = [this] (const juce::String& id, const juce::String& caption)
    {
        auto knob = std::make_unique<ParameterSlider> (processorRef.apvts, id, caption);
        addAndMakeVisible (*knob);
        return knob;
    };

    verticalFreqSlider = makeKnob ("autoMoveVerticvalFreq", "Vertical Freq");
    horizontalFreqSlider = makeKnob ("autoMoveHorizontalFreq", "Horiz. Freq");
    verticalAmpSlider = makeKnob ("autoMoveVerticvalAmp", "Vertical Amp");
    horizontalAmpSlider = makeKnob ("autoMoveHorizontalAmp", "Horiz. Amp");
    dryLeakSlider = makeKnob ("dryLeakage", "Dry Leak");

    // Item IDs start at 1: Manual=1, Sequential=2, Sinusoidal=3, Bouncing=4, and 0 means nothing
    // is chosen. updateMovementTypeComponentStates depends on these values.
    movementTypeCombo.addItemList ({"Manual", "Sequential", "Sinusoidal", "Bouncing"}, 1);
    movementTypeCombo.setLookAndFeel (&comboLookAndFeel);
    // The attachment sets the combo before onChange is assigned, so the explicit call below
    // applies that first value.
    movementTypeAttachment =
        std::make_unique<ComboBoxAttachment> (processorRef.apvts, "movementType", movementTypeCombo);
    movementTypeCombo.onChange = [this] { updateMovementTypeComponentStates(); };
    addAndMakeVisible (movementTypeCombo);
    updateMovementTypeComponentStates();

    styleGroupTitle (sinusoidalLabel, "Sinusoidal");
    addAndMakeVisible (sinusoidalLabel);
}

void AudioPluginAudioProcessorEditor::setUpPresetControls()
{
    presetCombo.setTextWhenNothingSelected ("Select Preset");
    presetCombo.onChange = [this] { loadSelectedPreset(); };
    addAndMakeVisible (presetCombo);

    const std::pair<juce::TextButton*, const char*> fileButtons[]{
        {&saveButton, "Save"}, {&deleteButton, "Delete"}, {&openFolderButton, "Open Folder"}};

    // The three file buttons share a colour; their click actions are set below.
    for (auto [button, text] : fileButtons)
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff161616));
        button->setButtonText (text);
        addAndMakeVisible (*button);
    }

    saveButton.onClick = [this] { showSavePresetDialog(); };
    deleteButton.onClick = [this] { showDeleteConfirmationDialog(); };
    openFolderButton.onClick = [this] { openPresetsFolder(); };

    // The list is filled before the editor starts listening for processor changes.
    updatePresetComboBox();
    processorRef.addChangeListener (this);

    for (auto* control :
         std::initializer_list<juce::Component*>{&presetCombo, &saveButton, &deleteButton, &openFolderButton})
        control->setLookAndFeel (&comboLookAndFeel);

    styleGroupTitle (moveParamsLabel, "Move Params");
    addAndMakeVisible (moveParamsLabel);
    presetsLabel.setText ("Presets", juce::dontSendNotification);
    presetsLabel.setColour (juce::Label::textColourId, juce::Colours::yellow);
    presetsLabel.setFont (presetsLabel.getFont().withHeight (20.0f));
    presetsLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (presetsLabel);

    processorRef.addPresetListener (this);

    resetButton.setLookAndFeel (&comboLookAndFeel);
    addAndMakeVisible (resetButton);
    resetButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffff0000));
    resetButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffffa500));
    resetButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffd8bfd8));
    resetButton.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    resetButton.setButtonText ("Reset");
    resetAttachment = std::make_unique<ButtonAttachment> (processorRef.apvts, "reset", resetButton);
    // Starts from the state the attachment has just set, so handleResetButton can tell later
    // changes apart.
    resetButtonWasOn = resetButton.getToggleState();
    // The watcher gets the reset parameter, a predicate that treats values applied by a preset
    // load or a state restore as not being requests, and the action to run on a real request.
    resetRequestWatcher = std::make_unique<ResetRequestWatcher> (
        processorRef.apvts.getParameter ("reset"),
        [this] { return loadingPreset.load() || processorRef.isRestoringState(); }, [this] { resetEverything(); });

    panButton.setLookAndFeel (&comboLookAndFeel);
    addAndMakeVisible (panButton);
    panButton.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    panButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffffa500));
    panButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffd8bfd8));
    panButton.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    panButton.setButtonText ("2D Pan");
    // The attachment keeps the toggle in step with "spatialPanning"; clicks flip it, and onClick
    // pushes the new state to the panel and the workspace.
    spatialPanningAttachment = std::make_unique<ButtonAttachment> (processorRef.apvts, "spatialPanning", panButton);
    panButton.setClickingTogglesState (true);
    panButton.onClick = [this] { applySpatialPanning(); };

    // Brings the workspace in line with the parameter's value at start-up.
    applySpatialPanning();

    resetButton.onClick = [this] { handleResetButton(); };
}

//==============================================================================
void AudioPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The group frames need the knobs, so painting stops after the background until they exist.
    g.fillAll (juce::Colour (0xff0a0a0a));

    if (verticalFreqSlider == nullptr || dryLeakSlider == nullptr)
        return;

    // Only the first sinusoid knob's area gets this gradient underlay.
    const auto knobArea = verticalFreqSlider->getBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1e1e1e), knobArea.getCentreX(), knobArea.getY(),
                                             juce::Colour (0xff151515), knobArea.getCentreX(), knobArea.getBottom(),
                                             false));
    g.fillRoundedRectangle (knobArea, 8.0f);

    // The sinusoid group runs from its heading to the last sinusoid knob, plus 5 pixels below. The
    // movement group starts at the smoothness label, has the same top and bottom, and reaches 10
    // pixels past the dry-leak knob.
    const auto sinusoidGroup = juce::Rectangle<int>::leftTopRightBottom (sinusoidalLabel.getX(), sinusoidalLabel.getY(),
                                                                         horizontalAmpSlider->getRight(),
                                                                         horizontalAmpSlider->getBottom() + 5);
    const auto movementGroup = juce::Rectangle<int>::leftTopRightBottom (
        smoothnessLabel.getX(), sinusoidGroup.getY(), dryLeakSlider->getRight() + 10, sinusoidGroup.getBottom());

    for (auto group : {sinusoidGroup, movementGroup})
    {
        // Each group is darkened before the shared frame, since paintPanelStyle leaves the fill to
        // its caller.
        g.setColour (juce::Colour (0x80000000));
        g.fillRect (group);
        paintPanelStyle (g, group);
    }
}

void AudioPluginAudioProcessorEditor::resized()
{
    // Skips layout for an empty size and while the constructor has not yet created the workspace.
    if (getWidth() <= 0 || getHeight() <= 0 || displayArea == nullptr)
        return;

    displayArea->setBounds (workspaceBounds);
    // The workspace stays 500 pixels square. The palette takes the width to its right: at 760
    // wide, 760-530 = 230 pixels starting at x 520.
    effectIndicator.setBounds (520, 10, getWidth() - 530, effectIndicator.getPreferredHeight());

    if (sequencerView == nullptr)
        return;

    sequencerView->setBounds (10, 520, 500, 100);
    const auto sequencer = sequencerView->getBounds();
    const auto paletteBottom = effectIndicator.getBottom();
    // Runs from 10 pixels below the palette down to the sequencer's bottom (620); the panel and
    // the placeholder share this area.
    const juce::Rectangle<int> parameterArea (520, paletteBottom + 10, getWidth() - 530,
                                              sequencer.getBottom() - paletteBottom - 10);

    if (paramPanel != nullptr)
        paramPanel->setBounds (parameterArea);

    if (placeholder != nullptr)
        placeholder->setBounds (parameterArea);

    if (dryLeakSlider == nullptr)
        return;

    // At 760×760 the sequencer's bottom is 620, so this region is x 10, y 625, 330 wide and 130
    // high. After the 20-pixel heading, each of the four knob columns is 330/4 = 82 wide.
    auto sinusoidRegion =
        juce::Rectangle<int> (sequencer.getX(), sequencer.getBottom() + 5, (int)(sequencer.getWidth() * 0.66),
                              getHeight() - sequencer.getBottom() - 10);
    sinusoidalLabel.setBounds (sinusoidRegion.removeFromTop (juce::jmin (20, sinusoidRegion.getHeight())));
    const auto columnWidth = sinusoidRegion.getWidth() / 4;

    for (auto* knob :
         {verticalFreqSlider.get(), horizontalFreqSlider.get(), verticalAmpSlider.get(), horizontalAmpSlider.get()})
        knob->setBounds (sinusoidRegion.removeFromLeft (columnWidth).reduced (3, 0));

    const auto groupsTop = sinusoidalLabel.getY();
    const auto groupsHeight = getHeight() - sequencer.getBottom();
    // Starts 5 pixels past the last sinusoid knob. At 760 that knob's right edge is 335, so the
    // region is 510-335+50 = 225 wide, from x 340 to 565.
    juce::Rectangle<int> movementRegion (horizontalAmpSlider->getRight() + 5, groupsTop,
                                         displayArea->getRight() - horizontalAmpSlider->getRight() + 50, groupsHeight);

    // An 80-pixel column on the right, trimmed 10 at top and bottom. With groupsHeight 140 it is
    // 120 high: the dry-leak knob takes min(84, 120) = 84 from the bottom, and the pan button gets
    // the rest, less 3 at each end.
    auto knobColumn = movementRegion.removeFromRight (80).reduced (0, 10);
    const auto dryLeakHeight = juce::jmin (groupsHeight * 3 / 5, groupsHeight - 20);
    dryLeakSlider->setBounds (knobColumn.removeFromBottom (dryLeakHeight));
    panButton.setBounds (knobColumn.reduced (0, 3));

    // Four stacked rows, each a fifth of the group height (28 at 760): heading, combo, smoothness
    // label, smoothness slider.
    const auto row = groupsHeight / 5;
    const auto left = movementRegion.getX();
    moveParamsLabel.setBounds (left, groupsTop, 145, row);
    movementTypeCombo.setBounds (left + 10, moveParamsLabel.getBottom() + 5, 125, row);
    smoothnessLabel.setBounds (left, movementTypeCombo.getBottom(), 145, row);
    smoothnessSlider.setBounds (left + 5, smoothnessLabel.getBottom(), 145, row);

    // The preset group's top is capped at the window height.
    layOutPresetGroup (juce::jmin (parameterArea.getBottom(), getHeight()), groupsHeight);
}

void AudioPluginAudioProcessorEditor::layOutPresetGroup (int top, int height)
{
    // At 760 wide: left 565, width 195, row (140-20)/4 = 30, buttonWidth (195-30)/2 = 82.
    const auto left = dryLeakSlider->getRight();
    const auto width = getWidth() - left;
    const auto row = (height - 20) / 4;
    const auto buttonWidth = (width - 30) / 2;

    presetsLabel.setBounds (left + 19, top + 12, width - 28, 14);
    presetCombo.setBounds (left + 17, top + 30, width - 24, row - 4);

    // Buttons fill a two-column grid; rowIndex counts rows down from top+30, and each cell keeps a
    // 4-pixel gap.
    const auto placeButton = [&] (juce::Button& button, int column, int rowIndex)
    { button.setBounds (left + 19 + column * buttonWidth, top + 30 + rowIndex * row, buttonWidth - 4, row - 4); };

    placeButton (saveButton, 0, 1);
    placeButton (deleteButton, 1, 1);
    placeButton (openFolderButton, 0, 2);
    placeButton (resetButton, 1, 2);
}

//==============================================================================
void AudioPluginAudioProcessorEditor::presetLoaded (const juce::String&)
{
    restoreWorkspace();
}

void AudioPluginAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*) {}

void AudioPluginAudioProcessorEditor::restoreWorkspace()
{
    // The flag is set first so the delayed start-up rebuild skips once this has run. Layout comes
    // before the rebuild, so the workspace already has its bounds.
    workspaceRestored = true;
    resized();
    displayArea->restoreEffectInstancesFromProcessor();
}

//==============================================================================
void AudioPluginAudioProcessorEditor::removeParameterPanel()
{
    // Does nothing when no panel is shown, and leaves the placeholder as it is.
    if (paramPanel == nullptr)
        return;

    removeChildComponent (paramPanel.get());
    paramPanel.reset();
}

void AudioPluginAudioProcessorEditor::showPlaceholder()
{
    // Replaces any placeholder still held with a new one, then lays it out.
    placeholder = std::make_unique<ParameterPlaceholder>();
    addAndMakeVisible (*placeholder);
    resized();
}

void AudioPluginAudioProcessorEditor::showInstanceParameters (EffectInstance* tile)
{
    // The old panel and placeholder are both removed first. Below, a panel is added only for a
    // type from Distortion to RingMod.
    removeParameterPanel();

    if (placeholder != nullptr)
    {
        removeChildComponent (placeholder.get());
        placeholder.reset();
    }

    // A null tile means nothing is selected: step frames are cleared and the placeholder returns.
    if (tile == nullptr)
    {
        sequencerView->clearStepHighlight();
        showPlaceholder();
        return;
    }

    // A tile that holds no slot claims none here: a slot marked in use without a list entry could
    // never be freed. Its panel then finds no parameters and stays unbound.
    const auto type = (int)tile->type;
    const auto prefix = processorRef.getSlotParameterPrefix (static_cast<AudioPluginAudioProcessor::EffectType> (type),
                                                             tile->slotIndex);

    // EffectComponent numbers its types one lower than the processor does, hence type - 1.
    if (type >= AudioPluginAudioProcessor::Distortion && type <= AudioPluginAudioProcessor::RingMod)
    {
        paramPanel = std::make_unique<EffectComponent> (processorRef.apvts,
                                                        static_cast<EffectComponent::EffectType> (type - 1), prefix);
        addAndMakeVisible (*paramPanel);
        // When the panel's coverage changes, the workspace is redrawn and tile volumes are worked
        // out again from distance.
        paramPanel->onCoverageChanged = [this]
        {
            displayArea->repaint();
            displayArea->updateEffectVolumesBasedOnDistance();
        };
        // Re-applies the pan state so the new panel's last slider is dimmed while 2D pan is on,
        // then lays the panel out.
        applySpatialPanning();
        resized();
    }

    // The palette index equals the processor's type value; a value outside the palette leaves its
    // mark as it was.
    if (juce::isPositiveAndBelow (type, (int)effectIndicator.effects.size()))
    {
        effectIndicator.selectedIndex = type;
        effectIndicator.repaint();
    }

    // A tile without a slot (negative index) frames no steps.
    if (tile->slotIndex >= 0)
        sequencerView->highlightStepsForSlot (type, tile->slotIndex);
}

void AudioPluginAudioProcessorEditor::selectTileOfStep (int effectTypeValue, int slotIndex)
{
    auto& workspace = *displayArea;

    // Clears the tile chosen by an earlier step click before searching.
    if (auto* previous = workspace.stepSelectedInstance)
    {
        if (previous->isSelected)
        {
            previous->isSelected = false;
            previous->repaint();
        }

        workspace.stepSelectedInstance = nullptr;
    }

    // Takes the first tile with this type and slot, skipping tiles without one. If none matches,
    // no tile stays step-selected.
    for (auto& tile : workspace.effectInstances)
    {
        if (tile->slotIndex >= 0 && (int)tile->type == effectTypeValue && tile->slotIndex == slotIndex)
        {
            workspace.stepSelectedInstance = tile.get();
            workspace.selectInstance (tile.get());
            break;
        }
    }

    workspace.repaint();
}

void AudioPluginAudioProcessorEditor::applySpatialPanning()
{
    const auto on = panButton.getToggleState();

    // Only the panel's last slider is dimmed and disabled while 2D pan is on.
    if (paramPanel != nullptr && !paramPanel->sliders.empty())
        setDimmed (*paramPanel->sliders.back(), on);

    displayArea->showSpatial = on;
    displayArea->repaint();
}

void AudioPluginAudioProcessorEditor::updateMovementTypeComponentStates()
{
    // Sequential (2) enables the sequencer and dims the four sinusoid knobs; Sinusoidal (3) does
    // the reverse. Manual (1) and Bouncing (4) dim both, and no selection (0) enables both.
    const auto id = movementTypeCombo.getSelectedId();
    const auto sequencerUsed = id == 0 || id == 2;
    const auto sinusoidUsed = id == 0 || id == 3;

    setDimmed (*sequencerView, !sequencerUsed);

    for (auto* knob :
         {verticalFreqSlider.get(), horizontalFreqSlider.get(), verticalAmpSlider.get(), horizontalAmpSlider.get()})
        setDimmed (*knob, !sinusoidUsed);

    // The heading is only faded, not disabled.
    setDimmed (sinusoidalLabel, !sinusoidUsed, false);
    // Repaints the window so the group backgrounds are drawn again.
    repaint();
}

//==============================================================================
void AudioPluginAudioProcessorEditor::handleResetButton()
{
    // The attachment changes the toggle state when "reset" crosses 0.5 from outside; the watcher
    // answers those edges. A click leaves the state alone.
    const auto on = resetButton.getToggleState();

    // A changed state is a parameter edge, which the watcher answers, so it is only recorded here.
    if (on != resetButtonWasOn)
    {
        resetButtonWasOn = on;
        return;
    }

    // An unchanged state means a plain click, which resets at once.
    resetEverything();
}

void AudioPluginAudioProcessorEditor::resetEverything()
{
    // Resets the workspace against the processor and clears step frames and the panel. A
    // placeholder is created only if none is shown.
    displayArea->resetWithProcessor (processorRef);
    displayArea->repaint();
    sequencerView->clearStepHighlight();
    removeParameterPanel();

    if (placeholder == nullptr)
        showPlaceholder();
}

//==============================================================================
void AudioPluginAudioProcessorEditor::updatePresetComboBox()
{
    // Any onChange this clear triggers arrives later with nothing selected, so loadSelectedPreset
    // finds no file and returns.
    presetCombo.clear (juce::sendNotificationAsync);
    presetFiles.clear();

    const auto folder = processorRef.getPresetsDirectory();

    // An unset or missing folder leaves both the combo and presetFiles empty.
    if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
        return;

    for (const auto& file :
         folder.findChildFiles (juce::File::findFiles, false, "*.json", juce::File::FollowSymlinks::yes))
        presetFiles.push_back (file);

    // Sorted by name without extension, ignoring case: b.json and A.json list as A (ID 1), then b
    // (ID 2). Item ID i + 1 maps back to presetFiles[i].
    std::sort (presetFiles.begin(), presetFiles.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFileNameWithoutExtension().compareIgnoreCase (b.getFileNameWithoutExtension()) < 0; });

    for (size_t i = 0; i < presetFiles.size(); ++i)
        presetCombo.addItem (presetFiles[i].getFileNameWithoutExtension(), (int)i + 1);
}

juce::File AudioPluginAudioProcessorEditor::getSelectedPresetFile() const
{
    // ID 0 (nothing selected) gives index -1, which returns an empty File.
    const auto index = presetCombo.getSelectedId() - 1;
    return juce::isPositiveAndBelow (index, (int)presetFiles.size()) ? presetFiles[(size_t)index] : juce::File();
}

void AudioPluginAudioProcessorEditor::loadSelectedPreset()
{
    const auto listed = getSelectedPresetFile();

    if (listed == juce::File())
        return;

    // The processor finds a preset by its cleaned name; a file whose name is not in that form
    // would lead it to another file, so such an entry loads nothing.
    const auto name = presetCombo.getText();

    if (processorRef.getPresetFile (name) != listed)
        return;

    // Raised around the load so the reset watcher does not take values the preset applies as
    // requests.
    loadingPreset = true;
    const auto loaded = processorRef.loadPreset (name);
    loadingPreset = false;

    if (! loaded)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Preset Not Loaded",
                                                "The preset '" + name + "' could not be read.");
}

void AudioPluginAudioProcessorEditor::showSavePresetDialog()
{
    auto window = makeQuestionWindow ("Save Preset", "Enter preset name:", juce::MessageBoxIconType::NoIcon);
    // Save returns 1 and answers Return; Cancel returns 0 and answers Escape.
    window->addTextEditor ("presetName", {}, "Preset name:", false);
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    runQuestion (std::move (window), this,
                 [this] (int result, juce::AlertWindow& answered)
                 {
                     const auto name = answered.getTextEditorContents ("presetName");

                     // A cancelled dialog or an empty name saves nothing. A save refreshes the
                     // list.
                     if (result != 1 || name.isEmpty())
                         return;

                     processorRef.savePreset (name);
                     updatePresetComboBox();
                 });
}

void AudioPluginAudioProcessorEditor::showDeleteConfirmationDialog()
{
    // ID 0 means no entry is selected.
    if (presetCombo.getSelectedId() == 0)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "No Preset Selected",
                                                "Please select a preset to delete.");
        return;
    }

    auto window = makeQuestionWindow ("Delete Preset",
                                      "Are you sure you want to delete the preset '" + presetCombo.getText() + "'?",
                                      juce::MessageBoxIconType::WarningIcon);
    window->addButton ("Delete", 1);
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    runQuestion (std::move (window), this,
                 [this] (int result, juce::AlertWindow&)
                 {
                     if (result != 1)
                         return;

                     // The entry shown now, not the name the processor would derive from its text.
                     const auto file = getSelectedPresetFile();

                     // Only an existing file that was actually deleted triggers the change
                     // message; the list is refreshed either way.
                     if (file.existsAsFile() && file.deleteFile())
                         processorRef.sendChangeMessage();

                     updatePresetComboBox();
                 });
}

void AudioPluginAudioProcessorEditor::openPresetsFolder()
{
    const auto customFolder = processorRef.getCustomPresetsFolder();
    const auto startFolder = customFolder.isNotEmpty() ? juce::File (customFolder) : processorRef.getPresetsDirectory();

    // Held in a shared_ptr that the callback captures, so the chooser stays alive until the
    // asynchronous dialog finishes.
    auto chooser = std::make_shared<juce::FileChooser> ("Select Presets Folder", startFolder, juce::String(), true,
                                                        false, nullptr);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [chooser, safeThis = juce::Component::SafePointer<AudioPluginAudioProcessorEditor> (this)] (
                              const juce::FileChooser& finished)
                          {
                              const auto result = finished.getResult();

                              // Ends here if the chooser was cancelled (empty result) or the
                              // editor has closed.
                              if (safeThis == nullptr || result == juce::File())
                                  return;

                              auto& editor = *safeThis;

                              // A chosen folder becomes the processor's custom presets folder and
                              // the list is rebuilt from it; any other result only rebuilds the
                              // list.
                              if (result.isDirectory())
                              {
                                  editor.processorRef.setCustomPresetsFolder (result.getFullPathName());
                                  editor.processorRef.sendChangeMessage();
                                  editor.updatePresetComboBox();
                                  juce::AlertWindow::showMessageBoxAsync (
                                      juce::MessageBoxIconType::InfoIcon, "Preset Folder Updated",
                                      "Preset folder set to:\n" + result.getFullPathName());
                                  return;
                              }

                              editor.updatePresetComboBox();
                          });
}
