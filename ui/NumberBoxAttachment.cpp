#include "NumberBoxAttachment.h"

namespace
{
bool isOnMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

NumberBoxAttachment::NumberBoxAttachment (juce::AudioProcessorValueTreeState& stateToUse,
                                          const juce::String& parameterID, NumberBox& box)
    : state (stateToUse), paramID (parameterID), numberBox (box), parameter (stateToUse.getParameter (parameterID))
{
    // A wrong ID leaves the box unbound: it shows its own value and writes nowhere.
    if (parameter == nullptr)
        return;

    showInBox (parameter->convertFrom0to1 (parameter->getValue()));
    state.addParameterListener (paramID, this);
    numberBox.onValueChange = [this] (int boxValue) { writeToParameter (boxValue); };
}

NumberBoxAttachment::~NumberBoxAttachment()
{
    if (parameter == nullptr)
        return;

    // Removing the listener waits for a notification in progress on another thread, so none can
    // reach this object afterwards; updates already posted are cancelled by the updaters.
    state.removeParameterListener (paramID, this);
    numberBox.onValueChange = nullptr;
    cancelPendingUpdate();
}

void NumberBoxAttachment::parameterChanged (const juce::String&, float newValue)
{
    if (isOnMessageThread())
        showInBox (newValue);
    else
        displayUpdater.post (newValue);
}

void NumberBoxAttachment::handleAsyncUpdate()
{
    writeToParameter (pendingValue.load());
}

void NumberBoxAttachment::writeToParameter (int boxValue)
{
    if (!isOnMessageThread())
    {
        pendingValue.exchange (boxValue);
        triggerAsyncUpdate();
        return;
    }

    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float)boxValue));
}

void NumberBoxAttachment::showInBox (float parameterValue)
{
    numberBox.setValue ((int)parameterValue, juce::dontSendNotification);
}

void NumberBoxAttachment::DisplayUpdater::post (float parameterValue)
{
    latestValue.store (parameterValue);
    triggerAsyncUpdate();
}

void NumberBoxAttachment::DisplayUpdater::handleAsyncUpdate()
{
    owner.showInBox (latestValue.load());
}
