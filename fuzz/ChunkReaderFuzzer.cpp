#include "FuzzChecks.h"
#include "processor/HostStateFormat.h"

// Reads each input as a chunk the host hands back, as a restore does before it applies it.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static fuzz_checks::ParameterChecks checks;
    const auto contents = host_state_format::read (data, fuzz_checks::clampedSize (size), "PARAMETERS");

    if (! contents.has_value())
        return 0;

    if (contents->customPresetsFolder.has_value())
        fuzz_checks::requireStorable (*contents->customPresetsFolder);

    if (contents->parameters != nullptr)
    {
        fuzz_checks::requireStorable (*contents->parameters);
        checks.checkParameters (*contents->parameters);
    }

    if (contents->slots != nullptr)
        fuzz_checks::checkSlots (contents->slots->getEntries());
    else
        fuzz_checks::require (! contents->listeningPoint.has_value());

    return 0;
}
