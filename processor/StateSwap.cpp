#include "StateSwap.h"

StateSwap::StateSwap (AudioPluginAudioProcessor& processorToChange)
    : processor (processorToChange), serialised (processorToChange.stateChangeLock)
{
    processor.engineHolds.fetch_add (1);

    // A block that began before the hold may still read parameters: wait for it to end. Every
    // later block finds the hold. A state swapped in by the previous change that no block has
    // taken up yet is taken up now, while its parameters are still in place, as the held blocks
    // will render it.
    const juce::ScopedLock blockInProgress (processor.processLock);
    processor.takeUpSwappedState();
}

StateSwap::~StateSwap()
{
    release();
}

void StateSwap::release() noexcept
{
    if (std::exchange (holding, false))
        processor.engineHolds.fetch_sub (1);
}
