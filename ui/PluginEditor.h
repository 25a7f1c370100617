#pragma once

#include "BlackDisplayArea.h"
#include "EffectIndicator.h"
#include "processor/PluginProcessor.h"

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

    BlackDisplayArea& getWorkspace() noexcept { return *displayArea; }
    EffectIndicator& getPalette() noexcept { return effectIndicator; }

    static constexpr int defaultSize = 760;
    static constexpr int minimumSize = 720;
    static const juce::Rectangle<int> workspaceBounds;

private:
    /** Lays out, then rebuilds the tiles from the processor's slot list. */
    void restoreWorkspace();

    AudioPluginAudioProcessor& processorRef;
    std::unique_ptr<BlackDisplayArea> displayArea;
    EffectIndicator effectIndicator;
    bool workspaceRestored = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};
