#include "FuzzHarness.h"

// Restores each input as a chunk the host hands back, then checks the processor it leaves.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static FuzzHarness harness;
    harness.processor.setStateInformation (data, fuzz_checks::clampedSize (size));
    harness.checkInvariants();
    return 0;
}
