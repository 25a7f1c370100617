#include "FuzzHarness.h"

// Writes each input as a preset file into a private presets folder and loads it. A preset it
// loads must save as one that a new instance loads to the same parameters and slots.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static FuzzHarness harness;
    const auto file = harness.processor.getPresetFile ("fuzz");
    fuzz_checks::require (file.getParentDirectory() == harness.presetsFolder);

    if (! file.replaceWithData (data, size))
        std::abort();

    if (harness.processor.loadPreset ("fuzz"))
        harness.checkSavedPresetLoadsInNewInstance();

    harness.checkInvariants();
    return 0;
}
