#include "StateSwap.h"

StateSwap::StateSwap (AudioPluginAudioProcessor& processorToChange)
    : processor (processorToChange), serialised (processorToChange.stateChangeLock), hold (processorToChange)
{
    // A block that began before the hold may still read the live parameters: wait for it to end.
    // Every later block finds the hold.
    const juce::ScopedLock blockInProgress (processor.processLock);
}

StateSwap::EngineHold::EngineHold (AudioPluginAudioProcessor& processorToHold) noexcept : processor (processorToHold)
{
    processor.captureParameters();
    processor.engineHolds.fetch_add (1);
}

StateSwap::EngineHold::~EngineHold()
{
    if (holding)
    {
        const juce::ScopedLock lock (processor.processLock);
        release();
    }
}

void StateSwap::EngineHold::release() noexcept
{
    if (std::exchange (holding, false))
        processor.engineHolds.fetch_sub (1);
}
