/*
 * Parameter callbacks record the on/off state and queue onRequest, which then runs on the message
 * thread.
 */
#include "ResetRequestWatcher.h"

ResetRequestWatcher::ResetRequestWatcher (juce::RangedAudioParameter* parameterToWatch,
                                          std::function<bool()> isApplyingStoredValuesToUse,
                                          std::function<void()> onRequestToUse)
    : parameter (parameterToWatch), isApplyingStoredValues (std::move (isApplyingStoredValuesToUse)),
      onRequest (std::move (onRequestToUse))
{
    if (parameter == nullptr)
        return;

    // Seeds the edge state so that a switch already on at construction is not reported.
    wasOn = parameter->getValue() >= 0.5f;
    parameter->addListener (this);
}

ResetRequestWatcher::~ResetRequestWatcher()
{
    if (parameter != nullptr)
        parameter->removeListener (this);

    cancelPendingUpdate();
}

void ResetRequestWatcher::parameterValueChanged (int, float newValue)
{
    const auto on = newValue >= 0.5f;
    // Swaps atomically, so each off-to-on change is seen by one callback only; stored-value writes
    // still update the state.
    const auto previous = wasOn.exchange (on);

    if (on && !previous && !isApplyingStoredValues())
        triggerAsyncUpdate();
}

void ResetRequestWatcher::handleAsyncUpdate()
{
    onRequest();
}
