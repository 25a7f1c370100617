#pragma once

#include "FrameTicker.h"
#include "ModernLookAndFeels.h"
#include "NumberBox.h"
#include "NumberBoxAttachment.h"
#include "processor/PluginProcessor.h"

#include <functional>
#include <set>

/** The strip of sequencer steps under the workspace. Each step cell is coloured by the effect type
    of the slot it names; tiles are Ctrl-dragged onto it, "Delete Cell" empties it, a click on a
    filled cell selects that slot's tile. The steps themselves are host parameters; the view keeps
    only the step it marks as playing, the number of visible steps and the framed steps.
    Message thread only. */
class EffectSequencerComponent final : public juce::Component,
                                       public juce::DragAndDropTarget,
                                       public juce::ChangeListener,
                                       public AudioPluginAudioProcessor::PresetListener
{
public:
    explicit EffectSequencerComponent (AudioPluginAudioProcessor&);
    ~EffectSequencerComponent() override;

    /** After a drop has filled a step: (step, effect type number, instance ID). */
    std::function<void (int step, int effectTypeValue, int instanceId)> onStepAssigned;
    /** A press on a filled step: (effect type number, slot index). */
    std::function<void (int effectTypeValue, int slotIndex)> onStepClicked;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void presetLoaded (const juce::String& presetName) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Frames the visible steps that name this slot, and no others. */
    void highlightStepsForSlot (int effectTypeValue, int slotIndex);
    void clearStepHighlight();

    int getNumSteps() const noexcept { return numSteps; }
    int getCurrentStep() const noexcept { return currentStep; }
    const std::set<int>& getHighlightedSteps() const noexcept { return highlightedSteps; }

    /** The visible step whose column holds this x, or -1. */
    int getStepAt (int x) const;

    static constexpr const char* dragPrefix = "effect_instance:";

private:
    void frameTick();

    void handleStepCountChange();
    void showCellMenu (int step);
    int readStep (const juce::String& parameterID) const;
    void writeStep (const juce::String& parameterID, int value);
    /** Slot index of this processor's slot list entry with that instance ID and type, or -1. */
    int findSlotIndexOfInstance (int instanceId, int effectTypeValue) const;
    bool isFromAnotherWindow (const SourceDetails&) const;
    juce::Rectangle<int> getCellBounds (int step) const;
    int getRepeatBoxTop() const;
    void paintStep (juce::Graphics&, int step);

    AudioPluginAudioProcessor& processor;
    int currentStep = 0;
    ModernComboBoxLookAndFeel comboLookAndFeel;
    int numSteps = numSequencerSteps;

    juce::Label titleLabel, stepsLabel, noteUnitLabel;
    juce::ComboBox stepsCombo, orderCombo;

    const int cellHeight = 25, cellWidth = 26, cellSpacing = 5, repeatBoxHeight = 25;

    juce::ComboBox noteUnitCombo;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> noteUnitAttachment, stepsAttachment,
        orderAttachment;

    juce::OwnedArray<NumberBox> repeatBoxes;
    juce::OwnedArray<NumberBoxAttachment> repeatBoxAttachments;

    std::set<int> highlightedSteps;
    FrameTicker frames { *this, [this] { frameTick(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectSequencerComponent)
};
