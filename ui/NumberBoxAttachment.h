#pragma once

#include "NumberBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** Keeps a NumberBox and an integer parameter in step both ways. A value the parameter takes from
    elsewhere (automation on the audio thread, presets) is only shown, never written back; the box's
    own changes are written with host notification. The owner destroys the attachment before the box. */
class NumberBoxAttachment final : private juce::AudioProcessorValueTreeState::Listener, private juce::AsyncUpdater
{
public:
    /** Message thread. Shows the parameter's current value in the box without writing anything. */
    NumberBoxAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, NumberBox& box);
    ~NumberBoxAttachment() override;

private:
    /** Any thread: the value the parameter just took, in its real range. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    /** Message thread: writes the box value left by a notification from another thread. */
    void handleAsyncUpdate() override;

    void writeToParameter (int boxValue);
    void showInBox (float parameterValue);

    /** Carries values from the parameter to the box when they arrive off the message thread,
        apart from the box-to-parameter path so that they can never be written back. */
    class DisplayUpdater final : public juce::AsyncUpdater
    {
    public:
        explicit DisplayUpdater (NumberBoxAttachment& ownerToUse) : owner (ownerToUse) {}
        ~DisplayUpdater() override { cancelPendingUpdate(); }

        void post (float parameterValue);

    private:
        void handleAsyncUpdate() override;

        NumberBoxAttachment& owner;
        std::atomic<float> latestValue{0.0f};
    };

    juce::AudioProcessorValueTreeState& state;
    const juce::String paramID;
    NumberBox& numberBox;
    juce::RangedAudioParameter* const parameter;
    std::atomic<int> pendingValue{0};
    DisplayUpdater displayUpdater{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberBoxAttachment)
};
