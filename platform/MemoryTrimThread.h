#pragma once

#include <juce_core/juce_core.h>

/** The low-priority thread on which recordings give memory that nothing can read any more back to
    the system. One per process, held through juce::SharedResourcePointer: it runs while anything
    holds it.
*/
class MemoryTrimThread final : public juce::TimeSliceThread
{
public:
    MemoryTrimThread() : juce::TimeSliceThread ("Gyrafield memory trim") { startThread (juce::Thread::Priority::low); }
    ~MemoryTrimThread() override { stopThread (2000); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryTrimThread)
};
