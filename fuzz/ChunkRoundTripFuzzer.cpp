#include "FuzzHarness.h"

// Restores each input as a chunk the host hands back, then checks the processor it leaves. An
// input the reader refuses changes nothing: it names a presets folder instead, then the checks run
// on the state that folder leaves, and the run's own folder comes back for the next input.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static FuzzHarness harness;
    const auto sizeInBytes = fuzz_checks::clampedSize (size);
    harness.processor.setStateInformation (data, sizeInBytes);

    if (harness.readsAsState (data, sizeInBytes))
    {
        harness.checkInvariants();
        return 0;
    }

    harness.chooseFolderNamed (data, size);
    harness.checkInvariants();
    harness.restoreOwnFolder();
    return 0;
}
