/*
 * Draws and edits the sequencer strip. Each step's effect type and slot index live in
 * processor.apvts and are read back through sequencer_steps on every paint, click and highlight,
 * so the view holds no copy of them. Ctrl-dragged tiles arrive in itemDropped, which checks the
 * drag text and the processor's slot list before writing both step parameters. The cell menu
 * clears a step by writing type 0. The playing step comes from processor.lastStep, read on each
 * frame tick and on each change broadcast, and numSteps, set from the steps combo, limits which
 * steps are hit-tested, highlighted and painted.
 */
#include "EffectSequencerComponent.h"

#include "PanelStyle.h"
#include "SequencerStepParameters.h"

namespace
{
constexpr int cellTop = 30;
constexpr int cellLeftInset = 4;
constexpr int deleteCellItemId = 1;

struct CellColours
{
    juce::Colour fill, outline;
};

// Type 0 is an empty step with its own outline colour; types 1 to 13 take fills[type] with a white
// outline; any other value, negative or past the table, draws white on white.
CellColours coloursForType (int effectTypeValue)
{
    static const std::array<juce::uint32, 14> fills{0xff555555, 0xffff4444, 0xff4488ff, 0xff44ff44, 0xffff8844,
                                                    0xffff44ff, 0xff44ffff, 0xff8844ff, 0xffffaa44, 0xff44aaff,
                                                    0xffaa44ff, 0xff44ffaa, 0xffe6e600, 0xff00e6e6};

    if (effectTypeValue == 0)
        return {juce::Colour (fills[0]), juce::Colour (0xffd3d3d3)};

    if (juce::isPositiveAndBelow (effectTypeValue, (int)fills.size()))
        return {juce::Colour (fills[(size_t)effectTypeValue]), juce::Colours::white};

    return {juce::Colours::white, juce::Colours::white};
}
} // namespace

EffectSequencerComponent::EffectSequencerComponent (AudioPluginAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    // Item IDs equal the step count they show, so handleStepCountChange can take the selected ID
    // directly as numSteps.
    for (int i = 1; i <= numSequencerSteps; ++i)
        stepsCombo.addItem (juce::String (i), i);

    stepsCombo.setSelectedId (numSequencerSteps, juce::dontSendNotification);
    stepsCombo.onChange = [this] { handleStepCountChange(); };
    addAndMakeVisible (stepsCombo);
    stepsCombo.setLookAndFeel (&comboLookAndFeel);

    // numSteps still equals numSequencerSteps here, so every step gets a repeat box and an
    // attachment; changing the count later only hides or shows them.
    for (int step = 0; step < numSteps; ++step)
    {
        auto* box = repeatBoxes.add (std::make_unique<NumberBox>());
        addAndMakeVisible (box);
        repeatBoxAttachments.add (std::make_unique<NumberBoxAttachment> (
            processor.apvts, AudioPluginAudioProcessor::getSequencerStepSlotRepeatParamID (step), *box));
    }

    // The attachments show the stored repeat counts; opening the view tells the host nothing.
    setSize (300, 150);
    processor.addChangeListener (this);
    repaint();

    noteUnitCombo.setLookAndFeel (&comboLookAndFeel);
    noteUnitCombo.addItemList (myNotetUnit, 1);
    noteUnitCombo.setSelectedId (10, juce::dontSendNotification);
    addAndMakeVisible (noteUnitCombo);
    noteUnitAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processor.apvts, "noteUnit", noteUnitCombo);

    stepsAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processor.apvts, "stepNumber", stepsCombo);

    noteUnitLabel.setText ("Note Unit:", juce::dontSendNotification);
    addAndMakeVisible (noteUnitLabel);
    titleLabel.setText ("Sequential", juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::yellow);
    titleLabel.setFont (titleLabel.getFont().withHeight (20.0f));
    addAndMakeVisible (titleLabel);
    stepsLabel.setText ("# Steps", juce::dontSendNotification);
    addAndMakeVisible (stepsLabel);

    processor.addPresetListener (this);

    orderCombo.addItemList ({"Forward", "Backward", "Mirror", "Random"}, 1);
    addAndMakeVisible (orderCombo);
    orderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processor.apvts, "sequentialMoveType", orderCombo);
    orderCombo.setLookAndFeel (&comboLookAndFeel);
}

EffectSequencerComponent::~EffectSequencerComponent()
{
    // Stops change and preset callbacks into this object once it is gone.
    processor.removeChangeListener (this);
    processor.removePresetListener (this);

    // Detaches comboLookAndFeel from each combo before the members are destroyed, so no combo
    // keeps pointing at it.
    for (auto* combo : {&stepsCombo, &orderCombo, &noteUnitCombo})
        combo->setLookAndFeel (nullptr);
}

//==============================================================================
int EffectSequencerComponent::getStepAt (int x) const
{
    if (x < 0)
        return -1;

    // Columns are cellWidth + cellSpacing = 31 pixels wide, counted from x = 0: x = 40 gives step
    // 1, and with 4 visible steps x = 124 gives 4, so -1.
    const auto step = x / (cellWidth + cellSpacing);
    return step < numSteps ? step : -1;
}

int EffectSequencerComponent::getRepeatBoxTop() const
{
    // Cells end at y = 30 + 25 = 55, so repeat boxes start at 60; the 5-pixel gap holds the
    // playing-step glow.
    return cellTop + cellHeight + 5;
}

juce::Rectangle<int> EffectSequencerComponent::getCellBounds (int step) const
{
    // Step 2, for example, starts at x = 31 * 2 + 4 = 66.
    return {(cellWidth + cellSpacing) * step + cellLeftInset, cellTop, cellWidth, cellHeight};
}

int EffectSequencerComponent::readStep (const juce::String& parameterID) const
{
    return sequencer_steps::read (processor.apvts, parameterID);
}

void EffectSequencerComponent::writeStep (const juce::String& parameterID, int value)
{
    sequencer_steps::write (processor.apvts, parameterID, value);
}

//==============================================================================
void EffectSequencerComponent::mouseDown (const juce::MouseEvent& event)
{
    // Right presses are left to mouseUp, which opens the cell menu.
    if (event.mods.isRightButtonDown())
        return;

    const auto step = getStepAt (event.x);

    if (step < 0)
        return;

    const auto type = readStep (AudioPluginAudioProcessor::getSequencerStepEffectTypeParamID (step));
    const auto slot = readStep (AudioPluginAudioProcessor::getSequencerStepSlotIndexParamID (step));

    // A press on an empty step (type 0), or with no callback set, does nothing.
    if (type > 0 && onStepClicked != nullptr)
        onStepClicked (type, slot);
}

void EffectSequencerComponent::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        if (const auto step = getStepAt (event.x); step >= 0)
            showCellMenu (step);

    // Repaints after every release, whether or not a menu opened.
    repaint();
}

void EffectSequencerComponent::showCellMenu (int step)
{
    juce::PopupMenu menu;
    menu.addItem (deleteCellItemId, "Delete Cell");

    // The menu is asynchronous, so the callback holds a SafePointer and does nothing if this view
    // is gone when a choice is made; a dismissed menu reports 0 and also does nothing.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safeThis = juce::Component::SafePointer<EffectSequencerComponent> (this), step] (int result)
                        {
                            if (safeThis == nullptr || result != deleteCellItemId)
                                return;

                            // Only the type parameter is cleared; the slot index keeps its value,
                            // and mouseDown and paintStep treat type 0 as an empty step.
                            safeThis->writeStep (AudioPluginAudioProcessor::getSequencerStepEffectTypeParamID (step),
                                                 0);
                            safeThis->repaint();
                        });
}

//==============================================================================
bool EffectSequencerComponent::isInterestedInDragSource (const SourceDetails& details)
{
    // Accepts any drag whose description starts with dragPrefix; itemDropped checks the rest of
    // it.
    return details.description.toString().startsWith (dragPrefix);
}

bool EffectSequencerComponent::isFromAnotherWindow (const SourceDetails& details) const
{
    auto* source = details.sourceComponent.get();
    // A drag with no source component counts as coming from this window.
    return source != nullptr && source->getTopLevelComponent() != getTopLevelComponent();
}

int EffectSequencerComponent::findSlotIndexOfInstance (int instanceId, int effectTypeValue) const
{
    // Holds the processor's slotListLock for the whole scan of activeSlots.
    const juce::SpinLock::ScopedLockType listLock (processor.slotListLock);

    for (const auto& slot : processor.activeSlots)
        if (slot.instanceId == instanceId)
            return (int)slot.type == effectTypeValue ? slot.slotIndex : -1;

    return -1;
}

void EffectSequencerComponent::itemDropped (const SourceDetails& details)
{
    const auto description = details.description.toString();

    if (!description.startsWith (dragPrefix) || isFromAnotherWindow (details))
        return;

    // A description such as "effect_instance:3:7" splits into the prefix, type 3 and instance ID
    // 7; any other token count is ignored.
    const auto tokens = juce::StringArray::fromTokens (description, ":", "");

    if (tokens.size() != 3)
        return;

    const auto type = tokens[1].getIntValue();
    const auto instanceId = tokens[2].getIntValue();
    const auto step = getStepAt (details.localPosition.x);

    // Only a tile that holds a slot of this processor may fill a step: a tile without a slot or
    // one dragged from another instance's window would name a slot that plays something else.
    const auto slotIndex = findSlotIndexOfInstance (instanceId, type);

    if (step < 0 || slotIndex < 0)
        return;

    // The type is written before the slot index, both through sequencer_steps::write.
    writeStep (AudioPluginAudioProcessor::getSequencerStepEffectTypeParamID (step), type);
    writeStep (AudioPluginAudioProcessor::getSequencerStepSlotIndexParamID (step), slotIndex);

    if (onStepAssigned != nullptr)
        onStepAssigned (step, type, instanceId);

    repaint();
}

//==============================================================================
void EffectSequencerComponent::frameTick()
{
    // A negative lastStep is ignored here, so the last marked step stays; changeListenerCallback
    // does take it, and -1 then leaves no step marked.
    const auto step = processor.lastStep.load();

    if (step >= 0 && step != currentStep)
    {
        currentStep = step;
        repaint();
    }
}

void EffectSequencerComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only broadcasts from the processor itself move the marker.
    if (source != &processor)
        return;

    if (const auto step = processor.lastStep.load(); step != currentStep)
    {
        currentStep = step;
        repaint();
    }
}

void EffectSequencerComponent::presetLoaded (const juce::String&)
{
    repaint();
}

void EffectSequencerComponent::handleStepCountChange()
{
    const auto id = stepsCombo.getSelectedId();

    // IDs outside 1 to numSequencerSteps, including 0 when nothing is selected, leave numSteps as
    // it was.
    if (id < 1 || id > numSequencerSteps)
        return;

    numSteps = id;

    // Boxes past the new count are hidden rather than removed, so showing them again needs no
    // rebuild.
    for (int step = 0; step < repeatBoxes.size(); ++step)
        repeatBoxes[step]->setVisible (step < numSteps);

    repaint();
}

//==============================================================================
void EffectSequencerComponent::highlightStepsForSlot (int effectTypeValue, int slotIndex)
{
    highlightedSteps.clear();

    // Only visible steps are checked, so hidden steps that name the slot are never framed.
    for (int step = 0; step < numSteps; ++step)
        if (readStep (AudioPluginAudioProcessor::getSequencerStepEffectTypeParamID (step)) == effectTypeValue &&
            readStep (AudioPluginAudioProcessor::getSequencerStepSlotIndexParamID (step)) == slotIndex)
            highlightedSteps.insert (step);

    repaint();
}

void EffectSequencerComponent::clearStepHighlight()
{
    highlightedSteps.clear();
    repaint();
}

//==============================================================================
void EffectSequencerComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x80000000));
    paintPanelStyle (g, getLocalBounds());

    for (int step = 0; step < numSteps; ++step)
        paintStep (g, step);
}

void EffectSequencerComponent::paintStep (juce::Graphics& g, int step)
{
    const auto cell = getCellBounds (step);

    if (step == currentStep)
    {
        // The glow fills the gap between this cell and its repeat box, 5 pixels tall at these
        // sizes, grown by 3 on each side; the gradient is radial from the gap's centre and fades
        // out toward its top-left corner.
        const juce::Rectangle<int> gap (cell.getX(), cell.getBottom(), cellWidth, getRepeatBoxTop() - cell.getBottom());
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffff00), gap.getCentre().toFloat(),
                                                 juce::Colour (0x00ffff00), gap.getTopLeft().toFloat(), true));
        g.fillRect (gap.expanded (3));
    }

    if (highlightedSteps.count (step) > 0)
    {
        const auto frame = cell.expanded (2);
        g.setColour (juce::Colours::red);
        // The red frame is filled before the cell is painted over it, so only a 2-pixel rim around
        // the cell stays visible.
        g.fillRect (frame);
        g.drawRect (frame, 2);
    }

    // The colour comes from the stored type on every paint, so it follows a parameter change at
    // the next repaint.
    const auto colours =
        coloursForType (readStep (AudioPluginAudioProcessor::getSequencerStepEffectTypeParamID (step)));
    g.setColour (colours.fill);
    g.fillRect (cell);
    g.setColour (colours.outline);
    g.drawRect (cell, 1);

    g.setColour (juce::Colour (0x1a000000));
    g.fillRoundedRectangle (cell.reduced (2).toFloat(), 2.0f);

    const auto number = juce::String (step + 1);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.setColour (juce::Colours::black);

    // The number is drawn in black at the eight surrounding one-pixel offsets, then in white on
    // top, giving white digits with a black outline.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx != 0 || dy != 0)
                g.drawText (number, cell.translated (dx, dy), juce::Justification::centred, true);

    g.setColour (juce::Colours::white);
    g.drawText (number, cell, juce::Justification::centred, true);
}

void EffectSequencerComponent::resized()
{
    // The title's width is measured from its font and text; each control after it sits to the
    // right of the one before, all on the row at y = 5.
    const auto titleWidth = (int)std::ceil (titleLabel.getFont().getStringWidthFloat (titleLabel.getText()));
    titleLabel.setBounds (10, 5, titleWidth, 20);
    stepsLabel.setBounds (titleLabel.getRight() + 20, 5, 50, 20);
    stepsCombo.setBounds (stepsLabel.getRight(), 5, 60, 20);
    noteUnitLabel.setBounds (stepsCombo.getRight() + 10, 5, 80, 20);
    noteUnitCombo.setBounds (noteUnitLabel.getRight(), 5, 80, 20);
    orderCombo.setBounds (noteUnitCombo.getRight() + 10, 5, 90, 20);

    // Every box is laid out, hidden ones too, so a box shown by a later step-count change is
    // already in place.
    for (int step = 0; step < repeatBoxes.size(); ++step)
        repeatBoxes[step]->setBounds (getCellBounds (step).getX(), getRepeatBoxTop(), cellWidth, repeatBoxHeight);
}
