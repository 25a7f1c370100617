#include "PluginEditor.h"

const juce::Rectangle<int> AudioPluginAudioProcessorEditor::workspaceBounds { 10, 10, 500, 500 };

AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& p)
    : AudioProcessorEditor (&p), processorRef (p)
{
    setSize (defaultSize, defaultSize);
    setResizable (true, true);
    setResizeLimits (minimumSize, minimumSize, defaultSize, defaultSize);

    if (auto* sizeConstrainer = getConstrainer())
        sizeConstrainer->setFixedAspectRatio (1.0);

    displayArea = std::make_unique<BlackDisplayArea> (processorRef.apvts);
    addAndMakeVisible (*displayArea);
    addAndMakeVisible (effectIndicator);

    displayArea->onEffectRemoved = [this] (int type, int slot)
    { processorRef.removeEffectSlot (static_cast<AudioPluginAudioProcessor::EffectType> (type), slot); };

    // The first rebuild waits until the host has settled the window's size; a preset loaded in
    // the meantime does it instead.
    juce::Timer::callAfterDelay (50,
                                 [safeThis = juce::Component::SafePointer<AudioPluginAudioProcessorEditor> (this)]
                                 {
                                     if (safeThis != nullptr && ! safeThis->workspaceRestored)
                                         safeThis->restoreWorkspace();
                                 });

    processorRef.addChangeListener (this);
    processorRef.addPresetListener (this);
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    if (displayArea != nullptr)
        displayArea->removeAllEffectInstances();

    setLookAndFeel (nullptr);
    processorRef.removeChangeListener (this);
    processorRef.removePresetListener (this);
}

void AudioPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0a0a0a));
}

void AudioPluginAudioProcessorEditor::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0 || displayArea == nullptr)
        return;

    displayArea->setBounds (workspaceBounds);
    effectIndicator.setBounds (520, 10, getWidth() - 530, effectIndicator.getPreferredHeight());
}

void AudioPluginAudioProcessorEditor::presetLoaded (const juce::String&)
{
    restoreWorkspace();
}

void AudioPluginAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*) {}

void AudioPluginAudioProcessorEditor::restoreWorkspace()
{
    workspaceRestored = true;
    resized();
    displayArea->restoreEffectInstancesFromProcessor();
}
