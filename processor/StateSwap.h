#pragma once

#include "PluginProcessor.h"
#include "RestoredSlotList.h"

/** One whole-state change of the processor (a preset load, a host state restore, a reset, placing
    or removing a slot), made in two steps so that the audio thread never waits for it: everything
    is prepared on the calling thread while the engine holds on to the state it has, then swapped
    in under processLock in one short step, which the next block renders as a whole.

    While a change is held, blocks push no parameters, keep the slot list and the gains they had
    and move nothing, so no block hears new parameter values with the old slots. An earlier swap
    that no block has taken up yet is taken up by the first held block, from the parameters as
    they were before this change began. Changes are serialised with each other; the audio thread
    never takes their lock. */
class StateSwap final
{
public:
    /** Waits for a change in progress on another thread, holds the engine, and waits for a block
        in progress to end. Any thread but the audio thread. */
    explicit StateSwap (AudioPluginAudioProcessor& processorToChange);

    /** Makes slots the processor's slot list and runs alsoSwap with it under processLock, and
        releases the engine in the same step. The Repeaters the list places are told so before,
        those it removes after. alsoSwap must only exchange what was prepared: no allocation, no
        notification, no loop over parameters. */
    template <typename Swap> void swapIn (RestoredSlotList& slots, Swap&& alsoSwap)
    {
        processor.placeRepeatersAhead (slots.getSlotsInUse());

        {
            const juce::ScopedLock lock (processor.processLock);
            slots.commitTo (processor);
            alsoSwap();
            processor.swapAwaitingBlock = true;
            hold.release();
        }

        processor.updateRepeaterPlacement();
    }

private:
    /** Counts the engine held from its construction to its release or its destruction, whichever
        comes first, so that a change that fails half-way still lets the engine go on. */
    class EngineHold final
    {
    public:
        /** Captures the parameters the held blocks may take an earlier swap up with, then holds. */
        explicit EngineHold (AudioPluginAudioProcessor& processorToHold) noexcept;
        ~EngineHold();

        /** Under processLock: no held block is still running, and so none still reads the captured
            parameters when the next change captures them again. */
        void release() noexcept;

    private:
        AudioPluginAudioProcessor& processor;
        bool holding = true;

        JUCE_DECLARE_NON_COPYABLE (EngineHold)
    };

    AudioPluginAudioProcessor& processor;
    const juce::ScopedLock serialised;
    EngineHold hold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateSwap)
};
