#pragma once

#include "BlackDisplayArea.h"
#include "EffectComponent.h"
#include "EffectIndicator.h"
#include "EffectSequencerComponent.h"
#include "ModernHorizontalSliderLookAndFeel.h"
#include "ModernLookAndFeels.h"
#include "ParameterPlaceholder.h"
#include "ParameterSlider.h"
#include "ResetRequestWatcher.h"
#include "processor/PluginProcessor.h"

#include <vector>

/** The plug-in's window: the workspace with its tiles, the palette and the controls around them.
    It keeps no audio state; everything it changes goes to the processor as parameters or slot
    operations. Lives on the message thread, created and destroyed by the host. */
class AudioPluginAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                              public juce::DragAndDropContainer,
                                              public juce::ChangeListener,
                                              public AudioPluginAudioProcessor::PresetListener
{
public:
    explicit AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor&);
    ~AudioPluginAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Lays the window out and rebuilds the tiles from the processor. */
    void presetLoaded (const juce::String& presetName) override;

    /** The processor broadcasts as often as once per block; the window itself has no use for it. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Shows the panel of the tile's slot, or the placeholder for none; marks the tile's type in
        the palette and frames the steps that play its slot. */
    void showInstanceParameters (EffectInstance* tile);

    /** Enables and dims the sequencer and the sinusoid controls by the chosen movement. */
    void updateMovementTypeComponentStates();

    /** Lists the ".json" files of the presets folder, sorted ignoring case; nothing is selected. */
    void updatePresetComboBox();
    void showSavePresetDialog();
    void showDeleteConfirmationDialog();
    void openPresetsFolder();

    BlackDisplayArea& getWorkspace() noexcept { return *displayArea; }
    EffectIndicator& getPalette() noexcept { return effectIndicator; }
    EffectSequencerComponent& getSequencerView() noexcept { return *sequencerView; }
    EffectComponent* getParameterPanel() noexcept { return paramPanel.get(); }
    ParameterPlaceholder* getPlaceholder() noexcept { return placeholder.get(); }

    static constexpr int defaultSize = 760;
    static constexpr int minimumSize = 720;
    static const juce::Rectangle<int> workspaceBounds;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    /** Lays out, then rebuilds the tiles from the processor's slot list. */
    void restoreWorkspace();

    void setUpMovementControls();
    void setUpPresetControls();
    void removeParameterPanel();
    void showPlaceholder();
    void selectTileOfStep (int effectTypeValue, int slotIndex);
    void applySpatialPanning();
    void handleResetButton();
    void resetEverything();
    void loadSelectedPreset();
    /** The file the selected list entry stands for, or none. */
    juce::File getSelectedPresetFile() const;
    void layOutMovementGroup (juce::Rectangle<int> sinusoidRegion);
    void layOutPresetGroup (int top, int height);

    std::unique_ptr<EffectSequencerComponent> sequencerView;
    AudioPluginAudioProcessor& processorRef;
    ModernComboBoxLookAndFeel comboLookAndFeel;
    ModernHorizontalSliderLookAndFeel horizontalSliderLookAndFeel;
    std::unique_ptr<BlackDisplayArea> displayArea;
    EffectIndicator effectIndicator;

    juce::Slider smoothnessSlider;
    juce::Label smoothnessLabel, sinusoidalLabel, moveParamsLabel;
    juce::Label presetsLabel;
    juce::ComboBox movementTypeCombo;
    std::unique_ptr<SliderAttachment> smoothnessAttachment;
    std::unique_ptr<ComboBoxAttachment> movementTypeAttachment;

    std::unique_ptr<EffectComponent> paramPanel;
    std::unique_ptr<ParameterPlaceholder> placeholder;
    bool workspaceRestored = false;

    std::unique_ptr<ParameterSlider> verticalFreqSlider, horizontalFreqSlider, verticalAmpSlider, horizontalAmpSlider,
        dryLeakSlider;

    juce::ComboBox presetCombo;
    /** The files behind presetCombo's items, in item order. */
    std::vector<juce::File> presetFiles;
    juce::TextButton saveButton, deleteButton, openFolderButton, resetButton;
    // Declared after its button so that it goes first.
    std::unique_ptr<ButtonAttachment> resetAttachment;
    /** The reset button's toggle state as last seen, to tell the parameter's edges from clicks. */
    bool resetButtonWasOn = false;
    /** Set while this editor loads a preset: values it applies are not requests to reset. */
    std::atomic<bool> loadingPreset{false};
    std::unique_ptr<ResetRequestWatcher> resetRequestWatcher;

    juce::TextButton panButton;
    std::unique_ptr<ButtonAttachment> spatialPanningAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};
