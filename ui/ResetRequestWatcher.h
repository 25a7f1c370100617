#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

/** Watches a switch parameter and reports on the message thread every rising edge that a host
    sets, but none that a preset load or a state restore writes while it applies stored values. */
class ResetRequestWatcher final : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    /** isApplyingStoredValues is asked on the thread that changes the parameter. A null parameter
        is never watched. Message thread. */
    ResetRequestWatcher (juce::RangedAudioParameter* parameterToWatch, std::function<bool()> isApplyingStoredValues,
                         std::function<void()> onRequest);
    ~ResetRequestWatcher() override;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;

    juce::RangedAudioParameter* const parameter;
    const std::function<bool()> isApplyingStoredValues;
    const std::function<void()> onRequest;
    std::atomic<bool> wasOn{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResetRequestWatcher)
};
