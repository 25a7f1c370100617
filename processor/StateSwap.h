#pragma once

#include "PluginProcessor.h"

/** One whole-state change of the processor (a preset load, a host state restore, a reset, placing
    or removing a slot), made in two steps so that the audio thread never waits for it: everything
    is prepared on the calling thread while the engine holds on to the state it has, then swapped
    in under processLock in one short step, which the next block renders as a whole.

    While a change is held, blocks push no parameters, keep the slot list and the gains they had
    and move nothing, so no block hears new parameter values with the old slots. Changes are
    serialised with each other; the audio thread never takes their lock. */
class StateSwap final
{
public:
    /** Waits for a change in progress on another thread and for a block in progress, then holds
        the engine. Any thread but the audio thread. */
    explicit StateSwap (AudioPluginAudioProcessor& processorToChange);

    /** Lets the engine go on, also when nothing was swapped in. */
    ~StateSwap();

    /** Runs the swap under processLock and releases the engine in the same step. The swap must
        only exchange what was prepared: no allocation, no notification, no loop over parameters. */
    template <typename Swap> void swapIn (Swap&& swap)
    {
        const juce::ScopedLock lock (processor.processLock);
        swap();
        processor.swapAwaitingBlock = true;
        release();
    }

private:
    void release() noexcept;

    AudioPluginAudioProcessor& processor;
    const juce::ScopedLock serialised;
    bool holding = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateSwap)
};
