#include "FuzzHarness.h"

// Feeds each input to the host-state reader as a chunk the host hands back.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static FuzzHarness harness;
    harness.processor.setStateInformation (data, FuzzHarness::clampedSize (size));
    harness.checkInvariants();
    return 0;
}
