#pragma once

#include "ModernCoverageSlider.h"
#include "ModernLookAndFeels.h"
#include "ParameterSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

/** Parameter panel of one effect slot: the effect's name, Volume and Coverage rows, and the
    knobs, choosers and toggles of its type, each bound to the slot's parameters by ID. Toggles
    and the Repeater's Type chooser show and hide the controls they govern, also when their
    parameter changes from elsewhere. Message thread only. */
class EffectComponent final : public juce::Component, public juce::Slider::Listener
{
public:
    /** Effect types counted from 0: the processor's effect type number minus one. */
    enum EffectType
    {
        Distortion = 0,
        Reverb,
        Delay,
        Chorus,
        Filter,
        Compressor,
        PitchShifter,
        Decimater,
        Phasor,
        Vibrato,
        Tremolo,
        Repeater,
        RingMod
    };

    /** Builds every control of the type, bound to slotPrefix + suffix. The owner sets the bounds. */
    EffectComponent (juce::AudioProcessorValueTreeState& apvts, EffectType type, const juce::String& slotPrefix);
    ~EffectComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

    /** Called on every change of the coverage slider's value, by a drag or by the parameter. */
    std::function<void()> onCoverageChanged;

private:
    std::unique_ptr<juce::Label> syncNoteUnitLabel;
    std::unique_ptr<juce::Label> syncTrigertUnitLabel;
    ModernComboBoxLookAndFeel comboLookAndFeel;
    const EffectType panelType;
    const juce::String slotPrefix;

public:
    /** Rotary sliders in creation order; the last one is always the Pan slider. */
    std::vector<std::unique_ptr<ParameterSlider>> sliders;

private:
    std::vector<std::unique_ptr<juce::ComboBox>> comboBoxes;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboBoxAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::unique_ptr<ModernCoverageSlider> coverageSlider;
    std::unique_ptr<ModernCoverageSlider> volumeSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> coverageAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> volumeAttachment;
    std::unique_ptr<juce::Label> coverageLabel;
    std::unique_ptr<juce::Label> volumeLabel;
    juce::Label titleLabel;

    //==============================================================================
    void createRowSlider (juce::AudioProcessorValueTreeState&, std::unique_ptr<ModernCoverageSlider>&,
                          std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>&,
                          std::unique_ptr<juce::Label>&, const juce::String& suffix, const juce::String& text);
    void createTypeControls (juce::AudioProcessorValueTreeState&);
    void createPitchShifterControls (juce::AudioProcessorValueTreeState&);
    void createRingControls (juce::AudioProcessorValueTreeState&);
    void syncComponentsHandle (juce::AudioProcessorValueTreeState&);
    void createRepeaterControls (juce::AudioProcessorValueTreeState&);

    void appendSliders (juce::AudioProcessorValueTreeState&, bool makeEachVisible);
    void makeSlidersVisible();
    juce::ComboBox& addComboBox (juce::AudioProcessorValueTreeState&, const juce::String& suffix,
                                 const juce::StringArray& items, int defaultId, bool useComboLook);
    juce::TextButton& addToggle (juce::AudioProcessorValueTreeState&, const juce::String& suffix,
                                 const juce::String& text);
    std::unique_ptr<juce::Label> makeUnitLabel (const juce::String& name, const juce::String& text);
    bool isParameterOn (juce::AudioProcessorValueTreeState&, const juce::String& suffix) const;

    void applySyncRule (bool syncOn);
    void applyPitchMusicalRule (bool musicalOn);
    void applyRingMusicalRule (bool musicalOn);
    void applyRepeaterTypeRule();

    void layoutRowSlider (juce::Label&, ModernCoverageSlider&, int labelColumnWidth, int& y, int& remainingHeight);
    void layoutTypeRows (int& y, int& remainingHeight, int areaWidth, int cellHeight);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectComponent)
};
